/*
 * Checks how multichannel audio becomes one mono signal: ReadMonoDownmix averages the channels,
 * ReadSummedSignal adds them, and ResampleMonoSignal changes the rate. GeneratedAudio computes
 * each sample from its channel and position, so the expected output can be worked out again from
 * the same function. It can also fail a chosen read or report a cancel after a number of reads,
 * and its list of reads shows when reading stopped.
 */
#include "analysis/MonoSignal.h"

#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    struct GeneratedAudio  : ZanticAnalysisCallbacks
    {
        // Must be set before the first read that succeeds, as calling an empty std::function
        // throws.
        std::function<float (int channel, int64_t position)> sample;
        int channels = 1;
        // Index of the read that fails, counted from 0; -1 lets every read succeed.
        int failAtRead = -1;
        // Number of reads after which the job counts as cancelled: 0 cancels from the start, -1
        // never does.
        int cancelAfterReads = -1;
        std::vector<std::pair<int64_t, int64_t>> reads;

        void begin() override {}
        void setProgress (float) override {}
        void end() override {}
        bool isCancelled() override { return cancelAfterReads >= 0 && (int) reads.size() >= cancelAfterReads; }

        bool readSamples (int64_t start, int64_t count, float* const* buffers) override
        {
            // Recorded before the failure test, so a failed read is in the list too and its index
            // is the list's size less one.
            reads.emplace_back (start, count);

            if ((int) reads.size() - 1 == failAtRead)
                return false;

            for (int c = 0; c < channels; ++c)
                for (int64_t i = 0; i < count; ++i)
                    buffers[c][i] = sample (c, start + i);

            return true;
        }
    };
}

TEST (MonoSignal, DownmixAveragesTheChannelsInBlocksOf8192)
{
    GeneratedAudio audio;
    audio.channels = 3;
    audio.sample = [] (int c, int64_t p) { return (float) std::sin (0.001 * (double) p * (c + 1)) * 0.3f; };

    std::vector<float> mono;
    ASSERT_TRUE (ReadMonoDownmix (audio, 1000, 20000, 3, mono));
    ASSERT_EQ (mono.size(), 20000u);

    // Each start is the one before plus 8192, and the last block takes what is left: 20000 - 16384
    // = 3616.
    const std::vector<std::pair<int64_t, int64_t>> expectedReads { { 1000, 8192 }, { 9192, 8192 }, { 17384, 3616 } };
    EXPECT_EQ (audio.reads, expectedReads);

    for (int64_t i = 0; i < 20000; i += 101)
    {
        const auto a = audio.sample (0, 1000 + i), b = audio.sample (1, 1000 + i), c = audio.sample (2, 1000 + i);
        // Multiplies by 1.0f / 3.0f instead of dividing by 3, because the two can round
        // differently and the comparison is exact.
        ASSERT_EQ (mono[(size_t) i], (a + b + c) * (1.0f / 3.0f));
    }
}

TEST (MonoSignal, SummedReadAddsTheChannelsAndIsSilentFromAFailedBlockOn)
{
    GeneratedAudio audio;
    audio.channels = 2;
    // The small term that depends on p makes neighbouring samples differ, so a block written to
    // the wrong place would show.
    audio.sample = [] (int c, int64_t p) { return c == 0 ? 0.25f : 0.5f + 1.0e-6f * (float) (p % 7); };
    audio.failAtRead = 2;

    // A longer vector from an earlier job must not leave its samples behind.
    std::vector<float> summed (40000, 9.0f);
    EXPECT_FALSE (ReadSummedSignal (audio, 20000, 2, summed));
    ASSERT_EQ (summed.size(), 20000u);

    const std::vector<std::pair<int64_t, int64_t>> expectedReads { { 0, 8192 }, { 8192, 8192 }, { 16384, 3616 } };
    EXPECT_EQ (audio.reads, expectedReads);

    // Read 2 fails, so the two full blocks before it, 16384 samples, keep their sums and the rest
    // must be zero, neither the old 9.0 nor a partial sum.
    for (int64_t i = 0; i < 20000; ++i)
        ASSERT_EQ (summed[(size_t) i], i < 16384 ? audio.sample (0, i) + audio.sample (1, i) : 0.0f) << i;

    audio.failAtRead = -1;
    audio.reads.clear();
    EXPECT_TRUE (ReadSummedSignal (audio, 100, 2, summed));
    EXPECT_EQ (summed[99], 0.75f + 1.0e-6f * (float) (99 % 7));
}

TEST (MonoSignal, OppositeChannelsCancel)
{
    GeneratedAudio audio;
    audio.channels = 2;
    audio.sample = [] (int c, int64_t p) { return (c == 0 ? 1.0f : -1.0f) * (float) std::sin ((double) p); };

    std::vector<float> mono;
    ASSERT_TRUE (ReadMonoDownmix (audio, 0, 5000, 2, mono));

    for (auto v : mono)
        ASSERT_EQ (v, 0.0f);
}

TEST (MonoSignal, DownmixFailsOnAFailedReadOrAnOverlongJob)
{
    GeneratedAudio audio;
    audio.sample = [] (int, int64_t) { return 0.5f; };
    audio.failAtRead = 1;

    std::vector<float> mono;
    EXPECT_FALSE (ReadMonoDownmix (audio, 0, 20000, 1, mono));
    // 20000 samples need three blocks; only two reads show that the downmix gives up at the first
    // failure.
    EXPECT_EQ (audio.reads.size(), 2u);

    zantic::test::ScopedLogCapture log;
    audio.reads.clear();
    EXPECT_FALSE (ReadMonoDownmix (audio, 0, 268435456, 1, mono));
    EXPECT_TRUE (audio.reads.empty());
    EXPECT_TRUE (log.getLines().contains ("Drum analysis skipped: audio is too long (268435456 samples)"));
}

TEST (MonoSignal, ACancelledJobStopsReadingBeforeItsNextBlock)
{
    // The canceller waits for the job, so a long clip used to be read to its end regardless.
    GeneratedAudio audio;
    audio.sample = [] (int, int64_t) { return 0.5f; };
    audio.cancelAfterReads = 1;

    std::vector<float> mono;
    EXPECT_FALSE (ReadMonoDownmix (audio, 0, 20000, 1, mono));
    EXPECT_EQ (audio.reads.size(), 1u);

    audio.reads.clear();
    audio.cancelAfterReads = 0;
    // With 0 the job is already cancelled on entry, so the flag must be checked ahead of the first
    // block as well.
    EXPECT_FALSE (ReadMonoDownmix (audio, 0, 20000, 1, mono));
    EXPECT_TRUE (audio.reads.empty());
}

TEST (MonoSignal, ResampledLengthIsTheRoundedRateRatio)
{
    struct Case { double rate; size_t input, expected; };
    // In the last row 44100 * 44100 / 44100.5 is just above 44099.5, so it rounds up to 44100.
    const Case cases[] = {
        { 48000.0, 2230, 2049 },    // rint (2048.8125)
        { 96000.0, 4000, 1838 },    // rint (1837.5): ties go to even
        { 22050.0, 1001, 2002 },
        { 44100.5, 44100, 44100 },  // resampled from 44100 to 44100, length from the true ratio
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        std::vector<float> input (c.input);

        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (double) i / c.rate);

        std::vector<float> output;
        ResampleMonoSignal (c.rate, 44100.0, input, output);
        ASSERT_EQ (output.size(), c.expected);

        // A tone survives resampling at its level (past the filter's start-up delay).
        float peak = 0.0f;

        // A 441 Hz cycle takes 100 samples at 44.1 kHz, so even the shortest output leaves about
        // nine cycles in its second half to find the peak in.
        for (size_t i = output.size() / 2; i < output.size(); ++i)
            peak = std::max (peak, std::abs (output[i]));

        EXPECT_NEAR (peak, 1.0f, 0.02f);
    }
}

TEST (MonoSignal, ARateBelowOneHertzGivesNoSignalRatherThanSilence)
{
    // No resampler can be made for 0 Hz; its zeros were transcribed as a clip without hits.
    for (const double rate : { 0.5, 0.999 })
    {
        SCOPED_TRACE (rate);
        const std::vector<float> input (100, 0.5f);
        // Filled beforehand, so an early return that forgot to clear the output would be noticed.
        std::vector<float> output (10, 1.0f);

        ResampleMonoSignal (rate, 44100.0, input, output);
        EXPECT_TRUE (output.empty()) << output.size();
    }
}
