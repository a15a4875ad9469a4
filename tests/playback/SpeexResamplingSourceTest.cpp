/*
 * Tests a rate-converting audio source by comparing its output with a computed tone, with other
 * runs of itself and with the input positions it reads. SignalSource supplies a reproducible
 * signal and records block reads; Rig couples one to a resampler and renders in chosen block
 * sizes. A seek takes three steps in order: the resampler turns the output position into an input
 * position, the source is moved there, and the filter history is primed with the samples before
 * it. Separate runs are compared bit for bit, so neither a seek nor a different split into blocks
 * may change a single sample.
 */
#include "playback/SpeexResamplingSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    /** Serves a fixed signal (zeros outside it), optionally with a stretch that reads as
        silence, and records which input positions block reads touched. */
    struct SignalSource  : juce::PositionableAudioSource
    {
        SignalSource (int channels, int length, double rate, float noise)
            : data (channels, length)
        {
            // The fixed seed gives two sources built with the same arguments identical samples,
            // which the exact comparisons between separate rigs rely on.
            juce::Random random (1234);

            // Channel c carries 997 * (c + 1) Hz, so swapped channels would not compare equal. A
            // noise of 0.1 adds at most 0.05 in either direction.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                    data.setSample (c, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * (c + 1) * i / rate)
                                                   + noise * (random.nextFloat() - 0.5f)));
        }

        // Positions before the start and past the end read as zero, so filter history that reaches
        // below position 0 is well defined. The hole is half-open and hides the signal only if
        // honourHole is set.
        float sampleAt (int channel, juce::int64 position, bool honourHole) const
        {
            if (position < 0 || position >= data.getNumSamples())
                return 0.0f;

            if (honourHole && position >= holeStart && position < holeEnd)
                return 0.0f;

            return data.getSample (channel, (int) position);
        }

        void prepareToPlay (int, double) override {}
        void releaseResources() override {}

        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            // An empty request must not count as a read, or it would pull the recorded span to a
            // position nobody touched.
            if (info.numSamples > 0)
            {
                firstRead = std::min (firstRead, position);
                endRead = std::max (endRead, position + info.numSamples);
            }

            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                for (int i = 0; i < info.numSamples; ++i)
                    info.buffer->setSample (c, info.startSample + i, sampleAt (c % data.getNumChannels(), position + i, true));

            // Moves on without stopping at the end of the data; later reads simply return zeros.
            position += info.numSamples;
        }

        void setNextReadPosition (juce::int64 p) override   { position = p; }
        juce::int64 getNextReadPosition() const override    { return position; }
        juce::int64 getTotalLength() const override         { return data.getNumSamples(); }
        bool isLooping() const override                     { return false; }

        // Reads the true signal even inside the hole, and changes neither the read position nor
        // the recorded span. That difference from getNextAudioBlock is what lets a primed history
        // hold samples that the block reads got as silence.
        bool readChannel (int channel, float* destination, juce::int64 p, int count)
        {
            for (int i = 0; i < count; ++i)
                destination[i] = sampleAt (channel, p + i, false);

            return true;
        }

        // The extremes are swapped so that the first read sets both ends through min and max.
        // Until then endRead is below firstRead, which the range test uses to recognise a block
        // that read nothing.
        void forgetReads()
        {
            firstRead = std::numeric_limits<juce::int64>::max();
            endRead = std::numeric_limits<juce::int64>::min();
        }

        juce::AudioBuffer<float> data;
        // Equal hole bounds mean no hole, since the span is half-open.
        juce::int64 position = 0, holeStart = 0, holeEnd = 0;
        juce::int64 firstRead = std::numeric_limits<juce::int64>::max(), endRead = std::numeric_limits<juce::int64>::min();
    };

    struct Rig
    {
        // The signal lasts 1.5 seconds at the input rate, longer than the longest run here (15345
        // output samples, about 0.35 s at 44100 Hz), so renders don't run off its end.
        Rig (int channels, double inRate, double outRate, int maxBlock = 512, float noise = 0.1f)
            : source (channels, (int) (inRate * 1.5), inRate, noise),
              resampler (&source, false, channels, inRate, outRate, 4),
              channelCount (channels)
        {
            resampler.prepareToPlay (maxBlock, outRate);
        }

        void seekAndPrime (juce::int64 outputPosition)
        {
            // The resampler and the source must agree on the position: priming fills the history
            // for the input just before inputPosition, and the next block read continues from
            // there.
            const auto inputPosition = resampler.seekToOutputPosition (outputPosition);
            source.setNextReadPosition (inputPosition);
            EXPECT_TRUE (resampler.primeHistory (inputPosition, source));
        }

        /** Renders count samples in blocks cycling through the given sizes. */
        juce::AudioBuffer<float> render (int count, std::initializer_list<int> blockSizes, bool primeEveryBlock = false)
        {
            juce::AudioBuffer<float> out (channelCount, count);
            out.clear();
            const std::vector<int> sizes (blockSizes);
            size_t next = 0;

            for (int done = 0; done < count;)
            {
                // The last block is cut to fit. For 15345 samples in sizes 17, 512, 1, 333,
                // seventeen full cycles of 863 leave 674, so the final block has 144 samples
                // instead of 333.
                const auto n = std::min (sizes[next++ % sizes.size()], count - done);

                // Noted before rendering, so entry k is where the source stood when output block k
                // began.
                blockReadStarts.push_back (source.getNextReadPosition());

                if (primeEveryBlock)
                {
                    // Rewrites the history from the source's current position before each block,
                    // so silence read earlier can't reach this block through the filter.
                    EXPECT_TRUE (resampler.primeHistory (source.getNextReadPosition(), source));
                }

                resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, done, n));
                done += n;
            }

            return out;
        }

        // Declared ahead of the resampler, which is given its address: members are built in this
        // order and destroyed in reverse, so the source outlives its user.
        SignalSource source;
        SpeexResamplingSource resampler;
        int channelCount;
        std::vector<juce::int64> blockReadStarts;
    };

    // Compares exactly, without a tolerance. Both buffers must hold count samples from their
    // start, and b needs at least as many channels as a.
    bool sameSamples (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart, int count)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < count; ++i)
                if (a.getSample (c, aStart + i) != b.getSample (c, bStart + i))
                    return false;

        return true;
    }

    struct RatePair { double in, out; };
    // In lowest terms these are 147/160, 160/147, 147/320, 320/147, 2/1 and 1/2 input samples per
    // output sample, so both directions and both long and short phase cycles are covered.
    const RatePair ratePairs[] = { { 44100, 48000 }, { 48000, 44100 }, { 22050, 48000 }, { 96000, 44100 }, { 88200, 44100 }, { 44100, 88200 } };
}

TEST (SpeexResamplingSource, ReducesTheRateRatioAndMapsOutputPositions)
{
    SignalSource source (1, 100, 44100, 0.0f);
    SpeexResamplingSource resampler (&source, false, 1, 44100, 48000, 4);

    // 44100 / 48000 divided through by 300.
    EXPECT_EQ (resampler.getRatioNumerator(), 147u);
    EXPECT_EQ (resampler.getRatioDenominator(), 160u);

    const auto half = resampler.getFilterLength() / 2;
    ASSERT_GT (half, 0);

    // The position is floor (output * 147 / 160) plus half the filter length, and the phase is the
    // remainder in 160ths. Output 175 gives 25725 = 160 * 160 + 125, hence 160 + half and phase
    // 125. Output -1 gives -147 = -1 * 160 + 13, hence half - 1 and phase 13: the division rounds
    // down, so the phase stays non-negative.
    struct Case { juce::int64 output, input, phase; };
    const Case cases[] = {
        { 0,    half,                      0 },
        { 1,    half,                      147 },
        { 160,  147 + half,                0 },
        { 161,  147 + half,                147 },
        { 175,  147 + half + 13,           (147 * 15) % 160 },
        { -1,   -147 + half + 146,         (147 * 159) % 160 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto mapped = resampler.mapOutputToInput (c.output);
        EXPECT_EQ (mapped.position, c.input);
        EXPECT_EQ (mapped.phase, c.phase);
    }
}

TEST (SpeexResamplingSource, OutputFromPositionZeroIsTheInputResampledWithoutDelay)
{
    // The filter delay is compensated by the seek: a 997 Hz tone comes out in phase.
    for (const auto& rates : ratePairs)
    {
        SCOPED_TRACE (juce::String (rates.in) + " -> " + juce::String (rates.out));
        // Without noise the expected output is a plain sine that can be computed at the output
        // rate.
        Rig rig (1, rates.in, rates.out, 512, 0.0f);
        rig.seekAndPrime (0);
        const auto out = rig.render (4000, { 512 });

        double worst = 0.0;

        // Past the first filter length, where the window still reaches before the tone starts.
        for (int j = 250; j < 4000; ++j)
        {
            const auto expected = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * j / rates.out);
            worst = std::max (worst, std::abs (out.getSample (0, j) - expected));
        }

        // One sample of misalignment would show as an error of about 0.07.
        EXPECT_LT (worst, 0.01);
    }
}

TEST (SpeexResamplingSource, SeekingLandsOnTheSamplesOfAStraightRun)
{
    // 146 and 159 to 161 lie around the points where the phase wraps for denominators 147 and 160,
    // where an off-by-one in the mapping would show.
    const juce::int64 positions[] = { 1, 146, 159, 160, 161, 1000, 12345 };

    for (const auto& rates : ratePairs)
        for (int channels : { 1, 2 })
        {
            Rig straight (channels, rates.in, rates.out);
            straight.seekAndPrime (0);
            // Long enough for the last position: 12345 + 2500 stays below 15345.
            const auto reference = straight.render (12345 + 3000, { 17, 512, 1, 333 });

            for (const auto p : positions)
            {
                SCOPED_TRACE (juce::String (rates.in) + " -> " + juce::String (rates.out) + ", channels "
                              + juce::String (channels) + ", position " + juce::String (p));
                Rig seeked (channels, rates.in, rates.out);
                seeked.render (700, { 256 });   // some history that the seek must forget
                seeked.seekAndPrime (p);
                // Other block sizes than the straight run's, so the match also shows that the
                // output doesn't depend on how it is split.
                const auto out = seeked.render (2500, { 100, 7, 512 });
                EXPECT_TRUE (sameSamples (out, 0, reference, (int) p, 2500));
            }
        }
}

TEST (SpeexResamplingSource, PrimingReplacesSilenceThatWasReadForMissingInput)
{
    for (const auto& rates : ratePairs)
    {
        SCOPED_TRACE (juce::String (rates.in) + " -> " + juce::String (rates.out));

        Rig reference (2, rates.in, rates.out);
        reference.seekAndPrime (0);
        const auto expected = reference.render (6000, { 97 });

        // Reads don't depend on the samples: a probe run tells where each block starts reading.
        // The hole ends exactly where one block starts, so that block's filter history lies in
        // the hole unless priming replaced it.
        Rig probe (2, rates.in, rates.out);
        probe.seekAndPrime (0);
        probe.render (6000, { 97 });
        const auto& starts = probe.blockReadStarts;
        // At 22050 -> 48000 a block of 97 outputs uses only about 45 inputs, so reaching input
        // 2600 takes close to 60 blocks. This is why 6000 samples are rendered.
        const auto blockAfterHole = std::find_if (starts.begin(), starts.end(), [] (auto p) { return p >= 2600; }) - starts.begin();
        const auto holeEnd = starts[(size_t) blockAfterHole];

        const auto render = [&] (bool prime)
        {
            Rig gappy (2, rates.in, rates.out);
            gappy.source.holeStart = holeEnd - 600;
            gappy.source.holeEnd = holeEnd;
            gappy.seekAndPrime (0);
            return gappy.render (6000, { 97 }, prime);
        };

        const auto primed = render (true);
        const auto unprimed = render (false);

        // Block k starts at output 97 * k, because the probe used the same block size.
        const auto start = (int) blockAfterHole * 97;
        ASSERT_LT (start + 97 * 3, 6000);
        // The primed run must match from the first block after the hole to the end. The unprimed
        // one is checked only over that first block, where the silence is still in its history;
        // this proves that the hole matters at all.
        EXPECT_TRUE (sameSamples (primed, start, expected, start, 6000 - start));
        EXPECT_FALSE (sameSamples (unprimed, start, expected, start, 97));
    }
}

TEST (SpeexResamplingSource, SourceRangeCoversExactlyWhatTheNextBlockReads)
{
    for (const auto& rates : ratePairs)
    {
        SCOPED_TRACE (juce::String (rates.in) + " -> " + juce::String (rates.out));
        Rig rig (1, rates.in, rates.out, 512);
        rig.seekAndPrime (777);
        const auto historyLength = rig.resampler.getFilterLength() - 1;

        // Block sizes include one above the prepared 512, which grows the input buffer.
        for (int count : { 512, 1, 17, 300, 2000, 64, 512 })
        {
            SCOPED_TRACE (count);
            const auto readPosition = rig.source.getNextReadPosition();
            const auto range = rig.resampler.computeSourceRange (readPosition, count);
            // The range reaches back over input already fetched but not yet used, and over the
            // filter history before that.
            EXPECT_EQ (range.getStart(), readPosition - historyLength - rig.resampler.getBufferedInputCount());

            rig.source.forgetReads();
            juce::AudioBuffer<float> out (1, count);
            rig.resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, count));

            // A short block may be served from buffered input alone; the range then ends at the
            // read position.
            if (rig.source.endRead > rig.source.firstRead)
            {
                EXPECT_EQ (range.getEnd(), rig.source.endRead);
                EXPECT_GE (rig.source.firstRead, range.getStart());
            }
            else
            {
                EXPECT_EQ (range.getEnd(), readPosition);
            }
        }

        // With a seek target the range is that of the block right after the seek.
        for (juce::int64 target : { (juce::int64) 5, (juce::int64) 4321 })
        {
            // The range is asked for before the seek takes place. A seek drops buffered input, so
            // the start below is only the history length before the new position.
            const auto range = rig.resampler.computeSourceRange (rig.source.getNextReadPosition(), 300, target);
            const auto inputPosition = rig.resampler.seekToOutputPosition (target);
            rig.source.setNextReadPosition (inputPosition);
            rig.source.forgetReads();
            juce::AudioBuffer<float> out (1, 300);
            rig.resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 300));

            EXPECT_EQ (range.getStart(), inputPosition - historyLength);
            EXPECT_EQ (range.getEnd(), rig.source.endRead);
        }
    }
}

TEST (SpeexResamplingSource, ResetSilencesTheHistoryOfEveryChannel)
{
    // The library's own memory reset clears only the first channel's history.
    Rig rig (2, 48000, 44100);
    rig.seekAndPrime (0);
    rig.render (3000, { 512 });

    rig.resampler.resetResampler();
    // 200 outputs need about 218 inputs, so reading stays far below position 0. Any sound left in
    // the output could come only from old history.
    rig.source.setNextReadPosition (-100000);   // silence from here on
    const auto out = rig.render (200, { 200 });

    EXPECT_EQ (out.getMagnitude (0, 0, 200), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 200), 0.0f);
}

TEST (SpeexResamplingSource, LatencyCountsBufferedInputAndHistory)
{
    Rig rig (1, 48000, 44100);
    rig.seekAndPrime (0);
    // Right after a seek nothing is buffered, which leaves the history alone.
    EXPECT_EQ (rig.resampler.getInputLatency(), rig.resampler.getFilterLength() - 1);

    rig.render (101, { 101 });
    EXPECT_EQ (rig.resampler.getInputLatency(), rig.resampler.getBufferedInputCount() + rig.resampler.getFilterLength() - 1);

    rig.resampler.releaseResources();
    EXPECT_EQ (rig.resampler.getInputLatency(), 0);
    // Once released there is no history to fill, and priming reports that by returning false.
    EXPECT_FALSE (rig.resampler.primeHistory (0, rig.source));
}
