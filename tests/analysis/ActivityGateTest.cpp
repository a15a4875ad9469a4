#include "analysis/ActivityGate.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    constexpr int block = 512;
    constexpr float loud = 0.5f, quiet = 1.0e-5f;   // quiet lies below the close level
    constexpr float openLevel = 5.0e-4f;

    /** One value per block: 'L' loud, 'Q' quiet. */
    std::vector<float> makeBlocks (const std::string& pattern)
    {
        std::vector<float> x;

        for (auto c : pattern)
            x.insert (x.end(), block, c == 'L' ? loud : quiet);

        return x;
    }

    float fadeGain (int j)   { return (float) (j + 1) / (float) (128 + 1); }
}

TEST (ActivityGate, ASingleLoudBlockNeverOpensAndIsZeroed)
{
    auto x = makeBlocks ("QQLQQQQ");
    ApplyActivityGate (x.data(), (int64_t) x.size(), openLevel, {});

    for (auto v : x)
        ASSERT_EQ (v, 0.0f);
}

TEST (ActivityGate, ShortGapsAreFilledAndLongerOnesZeroedWithFades)
{
    // Open on the second loud block with one block of pre-roll, close on the third quiet block
    // (kept): so a stretch of g quiet blocks between loud runs leaves g - 4 unkept blocks.
    struct Case { const char* what; int quietBlocks; bool gapZeroed; };
    const Case cases[] = {
        { "gap of two blocks is filled",   6, false },
        { "gap of three blocks is zeroed", 7, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string pattern = "QQLLLL" + std::string ((size_t) c.quietBlocks, 'Q') + "LLLLQQQQQQ";
        auto x = makeBlocks (pattern);
        ApplyActivityGate (x.data(), (int64_t) x.size(), openLevel, {});

        const auto at = [&] (int blockIndex, int offset) { return x[(size_t) (blockIndex * block + offset)]; };

        // Block 0 is dropped; block 1 is the pre-roll and fades in.
        EXPECT_EQ (at (0, 511), 0.0f);
        EXPECT_EQ (at (1, 0), quiet * fadeGain (0));
        EXPECT_EQ (at (1, 127), quiet * fadeGain (127));
        EXPECT_EQ (at (1, 128), quiet);

        const int firstQuiet = 6, lastRelease = firstQuiet + 2, secondRun = firstQuiet + c.quietBlocks;
        const int preRoll = secondRun - 1;

        if (c.gapZeroed)
        {
            for (int b = lastRelease + 1; b < preRoll; ++b)
                for (int j = 0; j < block; ++j)
                    ASSERT_EQ (at (b, j), 0.0f) << "block " << b;

            EXPECT_EQ (at (lastRelease, 511), quiet * fadeGain (0));
            EXPECT_EQ (at (lastRelease, 511 - 127), quiet * fadeGain (127));
            EXPECT_EQ (at (lastRelease, 511 - 128), quiet);
            EXPECT_EQ (at (preRoll, 0), quiet * fadeGain (0));
            EXPECT_EQ (at (preRoll, 128), quiet);
        }
        else
        {
            for (int b = firstQuiet; b < secondRun; ++b)
                for (int j = 0; j < block; ++j)
                    ASSERT_EQ (at (b, j), quiet) << "block " << b;
        }

        // After the second run: three release blocks kept, the last one fading out, then silence.
        const int tailRelease = secondRun + 4 + 2;
        EXPECT_EQ (at (tailRelease, 0), quiet);
        EXPECT_EQ (at (tailRelease, 511), quiet * fadeGain (0));
        EXPECT_EQ (at (tailRelease + 1, 0), 0.0f);
    }
}

TEST (ActivityGate, NoFadeAtTheSignalEdges)
{
    auto x = makeBlocks ("LLLL");
    x.resize (x.size() - 100);   // a short last block
    const auto original = x;
    ApplyActivityGate (x.data(), (int64_t) x.size(), openLevel, {});

    EXPECT_EQ (x, original);
}

TEST (ActivityGate, FadesAreLimitedTo256SamplesAndTheBlockLength)
{
    ActivityGateParams params;
    params.fadeSamples = 1000;
    auto x = makeBlocks ("QQQQQQLLLLQQQQQQQQ");
    ApplyActivityGate (x.data(), (int64_t) x.size(), openLevel, params);

    // The pre-roll block 5 fades in over 256 samples.
    EXPECT_EQ (x[5 * block + 0], quiet * (1.0f / 257.0f));
    EXPECT_EQ (x[5 * block + 255], quiet * (256.0f / 257.0f));
    EXPECT_EQ (x[5 * block + 256], quiet);
}

TEST (ActivityGate, LeavesTheSignalAloneWithoutAnOpenLevel)
{
    for (float level : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        auto x = makeBlocks ("QQLQQ");
        const auto original = x;
        ApplyActivityGate (x.data(), (int64_t) x.size(), level, {});
        EXPECT_EQ (x, original);
    }

    ApplyActivityGate (nullptr, 100, openLevel, {});
}
