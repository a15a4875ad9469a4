/*
 * Checks how a channel's peaks are encoded, stacked into coarser levels and read back, and what
 * that storage costs. The cases size a `ChannelLevels` with `init`, add one minimum and maximum
 * per block in time order, then compare `query` results with the values that were fed. Queries
 * take sample positions with an exclusive end and return an encoded pair, which `toRange` turns
 * back into floats. The last cases work on byte counts alone and tie the choice of resolution to a
 * memory cap.
 */
#include "analysis/ChannelLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace zantic::waveform;

namespace
{
    /** Feeds a constant-per-block ramp: block b holds values from -v(b) to +v(b). */
    void feedBlocks (ChannelLevels& levels, juce::int64 lengthInSamples, juce::int64 blocksToFeed)
    {
        // Rounds up so that a short last block is fed too: 1124 samples in blocks of 256 make 5
        // blocks, the fifth covering only 100 samples.
        const auto totalBlocks = (lengthInSamples + peakBlockSize - 1) / peakBlockSize;

        // A caller may ask for more blocks than the source has, as the 1124-sample case does with
        // 1000; the smaller count wins.
        for (juce::int64 b = 0; b < juce::jmin (blocksToFeed, totalBlocks); ++b)
        {
            // The peak climbs from 0.1 to 1.0 and starts again every ten blocks, so a maximum
            // tells which blocks a query reached.
            const auto v = (float) ((b % 10) + 1) / 10.0f;
            levels.addBlock (-v, v);
        }
    }

    PeakRange queryRange (const ChannelLevels& levels, juce::int64 first, juce::int64 end)
    {
        return levels.query (first, end).toRange();
    }
}

// One table for the codec, the pyramid's shapes and its cost.
TEST (ChannelLevels, CodecPyramidAndCostCases)
{
    // Each check captures nothing and builds its own levels, so the cases don't depend on their
    // order.
    struct Case { const char* what; std::function<void()> check; };

    const Case cases[] = {
        { "fromRange (-1, 1) stores the full scale and decodes exactly", []
          {
              const auto p = PeakPair::fromRange (-1.0f, 1.0f);
              EXPECT_EQ (p.min, -32767);
              EXPECT_EQ (p.max, 32767);
              EXPECT_EQ (p.toRange().min, -1.0f);
              EXPECT_EQ (p.toRange().max, 1.0f);
          } },
        { "fromRange (0.5, 0.5) rounds outwards and decodes around 0.5", []
          {
              // 0.5 * 32767 is 16383.5, so the minimum goes down to 16383 and the maximum up to
              // 16384. Rounding both the same way would leave 0.5 outside the decoded range.
              const auto p = PeakPair::fromRange (0.5f, 0.5f);
              EXPECT_EQ (p.min, 16383);
              EXPECT_EQ (p.max, 16384);
              EXPECT_LT (p.toRange().min, 0.5f);
              EXPECT_GT (p.toRange().max, 0.5f);
          } },
        { "decoding encloses every stored value", []
          {
              // Tiny values of both signs are included because rounding towards zero would lose
              // them on one side of the range.
              for (auto v : { -0.999f, -0.3333f, -1.0e-6f, 1.0e-6f, 0.1f, 0.77777f, 0.99999f })
              {
                  const auto r = PeakPair::fromRange (v, v).toRange();
                  EXPECT_LE (r.min, v) << v;
                  EXPECT_GE (r.max, v) << v;
              }
          } },
        { "NaN and min > max give the empty pair; infinities clamp", []
          {
              EXPECT_TRUE (PeakPair::fromRange (std::nanf (""), 0.5f).isEmpty());
              EXPECT_TRUE (PeakPair::fromRange (0.0f, std::nanf ("")).isEmpty());
              EXPECT_TRUE (PeakPair::fromRange (0.5f, -0.5f).isEmpty());
              EXPECT_TRUE (PeakPair::empty().toRange().isEmpty());
              EXPECT_EQ (PeakPair::fromRange (-INFINITY, INFINITY), PeakPair::fromRange (-1.0f, 1.0f));
          } },
        { "a source of 0 samples is single and every query is empty", []
          {
              ChannelLevels levels;
              levels.init (0, 256);
              EXPECT_TRUE (levels.single);
              EXPECT_TRUE (levels.query (0, 1000).isEmpty());
          } },
        { "a source of one base peak has no levels and answers from its partial pair", []
          {
              ChannelLevels levels;
              levels.init (200, 256);
              // This has to hold first: with no level arrays to look in, the partial pair is the
              // only source for an answer.
              ASSERT_TRUE (levels.single);
              EXPECT_TRUE (levels.levels.empty());
              // Before the first block the answer is the empty pair, not silence at zero.
              EXPECT_TRUE (levels.query (0, 200).isEmpty());
              levels.addBlock (-0.25f, 0.5f);
              EXPECT_EQ (levels.query (0, 200), PeakPair::fromRange (-0.25f, 0.5f));
          } },
        { "a source of just over one base peak gets two levels", []
          {
              ChannelLevels levels;
              levels.init (257, 256);
              EXPECT_FALSE (levels.single);
              ASSERT_EQ (levels.levels.size(), 2u);
              // 257 samples need two base peaks, the second for one sample. The level above halves
              // that to one entry, which ends the pyramid.
              EXPECT_EQ (levels.levels[0].capacity, 2);
              EXPECT_EQ (levels.levels[1].capacity, 1);
          } },
        { "a length that is no multiple of the resolution keeps its last peak in the partial pair", []
          {
              // 1124 samples at 512: two complete base peaks and one partial one (block 5).
              ChannelLevels levels;
              levels.init (1124, 512);
              feedBlocks (levels, 1124, 1000);
              // Four of the five blocks fill two base peaks of 512 samples; the fifth is half of a
              // third peak, so it isn't counted as a stored entry.
              EXPECT_EQ (levels.levels[0].count, 2);
              EXPECT_FALSE (levels.partial.isEmpty());
              EXPECT_EQ (queryRange (levels, 1024, 1124).max, PeakPair::fromRange (-0.5f, 0.5f).toRange().max);
              EXPECT_NEAR (queryRange (levels, 0, 1024).max, 0.4f, 1.0e-4f);   // blocks 0-3, not the partial's 0.5
          } },
        { "queries at or beyond highWater give empty points", []
          {
              ChannelLevels levels;
              levels.init (100000, 256);
              feedBlocks (levels, 100000, 10);
              // The mark counts blocks, not samples: ten blocks of 256 put the first unanswered
              // sample at 2560, the start of the next query.
              EXPECT_EQ (levels.highWater, 10);
              EXPECT_FALSE (levels.query (0, 2560).isEmpty());
              EXPECT_TRUE (levels.query (2560, 5000).isEmpty());
              EXPECT_TRUE (levels.query (90000, 100000).isEmpty());
          } },
        { "a query merges whole upper-level entries and matches the blocks it covers", []
          {
              ChannelLevels levels;
              levels.init (256 * 64, 256);
              feedBlocks (levels, 256 * 64, 64);
              // 64 base peaks halve through 32, 16, 8, 4 and 2 to 1, which makes seven levels.
              ASSERT_EQ (levels.levels.size(), 7u);
              EXPECT_EQ (levels.levels[6].count, 1);
              EXPECT_EQ (queryRange (levels, 0, 256 * 64).max, 1.0f);
              // Blocks 20 to 28 hold 0.1 .. 0.9: the peak is 0.9 (block 28 is value 9/10).
              EXPECT_NEAR (queryRange (levels, 20 * 256, 29 * 256).max, 0.9f, 1.0e-4f);
              // A single block must come back alone. Its neighbours hold 1.0 and 0.2, so a query
              // reaching one block too far on either side would show a larger peak.
              EXPECT_NEAR (queryRange (levels, 20 * 256, 21 * 256).max, 0.1f, 1.0e-4f);
          } },
        { "level arrays are allocated in 1024s, filled with empty pairs", []
          {
              ChannelLevels levels;
              levels.init (256 * 1500, 256);
              // 1025 blocks fill the first array and one slot of the second, so slot 1 of the
              // second array has been allocated but not yet written.
              feedBlocks (levels, 256 * 1500, 1025);
              ASSERT_EQ (levels.levels[0].blocks.size(), 2u);
              EXPECT_TRUE (levels.levels[0].blocks[1][1].isEmpty());
          } },
        { "level cost and pyramid cost", []
          {
              // The three results fit 40 bytes plus 4 per entry plus 8 per started array of 1024:
              // 40 + 4 + 8 = 52, and entry 1025 adds 4 + 8 = 12.
              EXPECT_EQ (levelCost (1), 52);
              EXPECT_EQ (levelCost (1024), 4144);
              EXPECT_EQ (levelCost (1025), 4156);
              // A source that fits in one base peak has no levels, so it costs nothing however
              // many channels it has.
              EXPECT_EQ (pyramidCost (256, 256, 2), 0);
              EXPECT_EQ (pyramidCost (257, 256, 1), 108);
              // Three base peaks halve to one, rounding down, so the cost is levelCost (3) +
              // levelCost (1) = 60 + 52.
              EXPECT_EQ (pyramidCost (513, 256, 1), 112);
              // 1280 base peaks give eleven levels, 1280 down to 1, with 2558 entries in total:
              // 10232 + 11 * 40 + 12 * 8 = 10768 bytes per channel.
              EXPECT_EQ (pyramidCost (327680, 256, 3), 3 * 10768);
              EXPECT_EQ (pyramidCost (1000, 256, 0), 0);
          } },
        { "peakMemoryFor stays at 256 samples per peak up to the 262,144-byte cap, then halves", []
          {
              // 4,167,424 stereo samples cost 262,136 bytes at 256; one more sample would cost
              // 262,168, so 512 samples per peak is used: 131,592 bytes.
              EXPECT_EQ (pyramidCost (4167424, 256, 2), 262136);
              EXPECT_EQ (peakMemoryFor (4167424, 2), 262136);
              EXPECT_EQ (pyramidCost (4167425, 256, 2), 262168);
              EXPECT_EQ (peakMemoryFor (4167425, 2), 131592);
              EXPECT_EQ (peakMemoryFor (10 * 60 * 48000, 2), 226632);   // ten minutes at 2048
              EXPECT_EQ (peakMemoryFor (0, 2), 0);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A failed ASSERT returns only from the case's lambda, so the remaining cases still run.
        c.check();
    }
}
