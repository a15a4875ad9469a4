/*
 * Checks the finer data a waveform source loads when a view zooms in below its stored overview. A
 * call to readPeaks registers a request in the view's handle and reserves memory for it, later
 * time slices read the chunks, and a second readPeaks with the same range shows them. The fixture
 * has no running worker and a clock the test moves by hand, so nothing loads until a test runs
 * slices. The tests cover the choice of resolution, memory limits, scrolling, failing reads and
 * samples that are not finite.
 */
#include "analysis/WaveformSourceFixture.h"

#include "common/TestHome.h"

#include <cmath>

using namespace zantic::waveform;
using zantic::test::MemoryAudioReader;
using zantic::test::makeTestSignal;

namespace
{
    // Detail is read and reserved in whole chunks of this many samples, so a range costs every
    // chunk it touches, however little of it is used.
    constexpr juce::int64 chunk = 32768;
}

TEST_F (WaveformSourceTest, ZoomingBelowTheBaseResolutionRegistersDetailOfTheFittingSize)
{
    // Times are whole 128ths of a second, so sample positions come out exact.
    const auto signal = makeTestSignal (2, 10 * (int) chunk);
    auto source = makeViewedSource (signal);
    runUntilIdle (*source);
    DetailRequestHandle handle;

    // 288 samples per pixel: the pyramid answers.
    auto result = source->readPeaks (handle, 1.0, 2.5, 250);
    EXPECT_EQ (handle.getRequest(), nullptr);
    EXPECT_FALSE (result.detail);

    // 96 samples per pixel: peaks of 64 samples, granted, arriving with the next slices.
    result = source->readPeaks (handle, 1.0, 1.5, 250);
    // 0.5 s is 24,000 samples over 250 points, 96 each, and 64 fits within that. The range 48,000
    // to 72,000 touches chunks 1 and 2, so the request starts at sample 32,768.
    ASSERT_NE (handle.getRequest(), nullptr);
    EXPECT_EQ (handle.getRequest()->samplesPerPeak, 64);
    EXPECT_TRUE (handle.getRequest()->granted);
    EXPECT_EQ (handle.getRequest()->start, chunk);
    EXPECT_FALSE (result.detail);
    // Counted as soon as the request is granted, before a slice has read anything. A chunk holds
    // 32768 / 64 = 512 pairs per channel at 4 bytes a pair, 8,192 bytes in all.
    EXPECT_EQ (source->getDetailBytes(), 2 * 2 * 512 * 4);   // two chunks of 512 pairs, stereo

    runUntilIdle (*source);
    result = source->readPeaks (handle, 1.0, 1.5, 250);
    EXPECT_TRUE (result.detail);
    EXPECT_FALSE (result.exact);

    // Each point merges the 64-sample groups it touches.
    for (int h = 0; h < 250; ++h)
    {
        const juce::int64 first = 48000 + h * 96, end = first + 96;
        PeakRange expected;

        // Rounds outwards to whole groups. Point 1 covers 48,096 to 48,192, and 48,096 lies inside
        // a group, so merging starts at 48,064; point 0 uses that same group, and neighbours can
        // overlap.
        for (auto i = first / 64 * 64; i < (end + 63) / 64 * 64; ++i)
            expected.merge ({ signal.getSample (1, (int) i), signal.getSample (1, (int) i) });

        // The stored minimum may be rounded down but not up, so a peak is not drawn smaller than
        // it is. The tolerance is two steps of a 16-bit sample.
        EXPECT_LE (result.channels[1][(size_t) h].min, expected.min) << h;
        EXPECT_NEAR (result.channels[1][(size_t) h].min, expected.min, 2.0 / 32767.0) << h;
        EXPECT_NEAR (result.channels[1][(size_t) h].max, expected.max, 2.0 / 32767.0) << h;
    }

    // Zooming out again drops the request; the next prune frees its memory.
    source->readPeaks (handle, 0.0, seconds (10 * chunk), 200);
    EXPECT_EQ (handle.getRequest(), nullptr);
    runSlices (*source, 1);
    EXPECT_EQ (source->getDetailBytes(), 0);
    EXPECT_EQ (source->getNumDetailChunks(), 0);
}

TEST_F (WaveformSourceTest, SampleLevelZoomServesRawSamplesAndExactLines)
{
    const auto signal = makeTestSignal (1, 4 * (int) chunk);
    auto source = makeViewedSource (signal);
    runUntilIdle (*source);
    DetailRequestHandle handle;

    // 375 samples from 1 s on: exact sample positions at 48 kHz.
    struct Case { const char* what; int points; double samplesPerPoint; bool exact; };
    const Case cases[] = {
        { "1.5 samples per point: raw samples drawn as an envelope", 250, 1.5, false },
        { "1 sample per point: the samples themselves",              375, 1.0, true },
        { "half a sample per point: interpolated between samples",   750, 0.5, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::int64 first = 48000;
        const auto points = c.points;
        const auto t0 = 1.0, t1 = 1.0 + 1.0 / 128.0;

        source->readPeaks (handle, t0, t1, points);
        ASSERT_NE (handle.getRequest(), nullptr);
        // 0 stands for raw samples instead of peaks. One request kind serves all three cases; only
        // the drawing differs.
        EXPECT_EQ (handle.getRequest()->samplesPerPeak, 0);
        runUntilIdle (*source);

        const auto result = source->readPeaks (handle, t0, t1, points);
        EXPECT_TRUE (result.detail);
        EXPECT_EQ (result.exact, c.exact);

        for (int h = 0; h < points; ++h)
        {
            const auto l = (double) first + h * c.samplesPerPoint;
            const auto i = (int) std::floor (l);
            const auto& got = result.channels[0][(size_t) h];

            if (c.exact)
            {
                const auto s0 = signal.getSample (0, i), s1 = signal.getSample (0, i + 1);
                // Linear interpolation between neighbours. At half a sample per point, point 1
                // lies at 48,000.5 and gets the mean of samples 48,000 and 48,001; at one sample
                // per point the fraction is 0 and the sample comes back unchanged.
                const auto expected = (float) ((l - i) * (s1 - s0) + s0);
                EXPECT_FLOAT_EQ (got.min, expected) << h;
                EXPECT_EQ (got.min, got.max) << h;
            }
            else
            {
                // At 1.5 samples a point always touches two neighbours, so the first and the last
                // are enough for its range. Point 1 runs from 48,001.5 to 48,003 and takes samples
                // 48,001 and 48,002.
                const auto end = (int) std::ceil (l + c.samplesPerPoint);
                EXPECT_EQ (got.min, juce::jmin (signal.getSample (0, i), signal.getSample (0, end - 1))) << h;
                EXPECT_EQ (got.max, juce::jmax (signal.getSample (0, i), signal.getSample (0, end - 1))) << h;
            }
        }
    }
}

TEST_F (WaveformSourceTest, DetailIsRefusedForRangesTooWideOrTooLarge)
{
    DetailRequestHandle handle;

    {
        SCOPED_TRACE ("a range over 8,323,072 samples never registers, even below the base resolution");
        // At 65,536 Hz the limits are exact in seconds.
        auto source = makeSource();
        // A format without a reader is enough here, since registering and granting happen before
        // any audio is read.
        source->setFormat (65536.0, 1, 9000000);
        source->setViewerState (1, std::nullopt);

        // One sample over the limit is refused and the limit itself, below, is accepted. Both come
        // to about 208 samples per point, so the zoom level is not what separates them.
        source->readPeaks (handle, 0.0, 8323073.0 / 65536.0, 40000);   // 208 samples per point
        EXPECT_EQ (handle.getRequest(), nullptr);
        source->readPeaks (handle, 0.0, 8323072.0 / 65536.0, 40000);
        ASSERT_NE (handle.getRequest(), nullptr);
        EXPECT_EQ (handle.getRequest()->samplesPerPeak, 128);
    }

    struct Case { int channels; bool granted; };

    for (const auto c : { Case { 8, true }, Case { 16, false } })
    {
        SCOPED_TRACE ("raw samples over two chunks, channels: " + std::to_string (c.channels));
        auto source = makeSource();
        source->setFormat (rate, c.channels, 10 * chunk);
        source->setViewerState (1, std::nullopt);

        // Samples 48,000 to 78,000, two chunks of raw samples: 2 x channels x 32768 x 4 bytes;
        // 16 channels exceed 2 MiB.
        const auto result = source->readPeaks (handle, 1.0, 1.625, 20000);
        ASSERT_NE (handle.getRequest(), nullptr);
        EXPECT_EQ (handle.getRequest()->granted, c.granted);
        // Eight channels need 2 x 8 x 32768 x 4 = 2,097,152 bytes, exactly 2 MiB, so the limit
        // itself is still allowed. A refused request stays registered but reserves nothing.
        EXPECT_EQ (source->getDetailBytes(), c.granted ? 2 * c.channels * chunk * 4 : 0);
        EXPECT_FALSE (result.detail);
        // Lets go of the request before this case's source is destroyed and the next case reuses
        // the handle.
        handle.release();
    }
}

TEST_F (WaveformSourceTest, ScrollingFreesTheOldRangeBeforeReservingTheNewOne)
{
    auto source = makeViewedSource (makeTestSignal (2, 10 * (int) chunk));
    runUntilIdle (*source);

    // Room for one range of two raw stereo chunks only.
    const juce::int64 rangeBytes = 2 * 2 * chunk * 4;
    // With 524,288 bytes left, the second range fits only if the first is given back beforehand;
    // holding both would take twice that.
    Filler filler (GetDetailMemoryBudget(), rangeBytes);
    DetailRequestHandle handle;

    const auto show = [&] (juce::int64 firstChunk)
    {
        // 40,000 points of 1.5 samples span 60,000 samples. Starting 100 past a chunk's edge, that
        // touches two chunks: show (1) covers 32,868 to 92,868, chunks 1 and 2. show (5) needs
        // chunks 5 and 6, so the ranges have none in common.
        const auto t0 = seconds (firstChunk * chunk + 100);
        return source->readPeaks (handle, t0, t0 + 1.5 * 40000 / rate, 40000);
    };

    show (1);
    ASSERT_TRUE (handle.getRequest()->granted);
    runUntilIdle (*source);
    EXPECT_TRUE (show (1).detail);

    show (5);
    EXPECT_TRUE (handle.getRequest()->granted);
    EXPECT_EQ (source->getDetailBytes(), rangeBytes);
    EXPECT_EQ (source->getNumDetailChunks(), 0);   // the old chunks went with their reservation
    runUntilIdle (*source);
    EXPECT_TRUE (show (5).detail);

    // A refused request is granted once the budget frees memory.
    DetailRequestHandle otherView;
    const auto t0 = seconds (8 * chunk);
    source->readPeaks (otherView, t0, t0 + 1.5 * 1000 / rate, 1000);
    // The first view holds all the room, so not even one stereo chunk of 262,144 bytes fits.
    EXPECT_FALSE (otherView.getRequest()->granted);
    handle.release();
    source->readPeaks (otherView, t0, t0 + 1.5 * 1000 / rate, 1000);
    EXPECT_TRUE (otherView.getRequest()->granted);
}

TEST_F (WaveformSourceTest, AFailingChunkDoesNotHoldUpChunksNeverTried)
{
    MemoryAudioReader* reader = nullptr;
    auto source = makeViewedSource (makeTestSignal (1, 10 * (int) chunk), &reader);
    runUntilIdle (*source);
    // Forgets the reads of the overview scan, so that the indices below count from the first
    // detail read.
    reader->clearReads();
    reader->setFailure ([] (juce::int64 start, int) { return start == 2 * chunk; });

    DetailRequestHandle handle;
    // Half a sample past the edge, so that rounding in the division cannot bring in chunk 1.
    const auto t0 = (2 * chunk + 0.5) / rate;
    source->readPeaks (handle, t0, t0 + 1.5 * 40000 / rate, 40000);   // chunks 2 and 3, raw
    ASSERT_TRUE (handle.getRequest()->granted);

    EXPECT_EQ (source->useTimeSlice(), 1);   // chunk 2 fails
    // A slice returns how many milliseconds to wait, and 1 means there is more to do now. Chunk 3
    // has not been tried yet, but it waits as well.
    EXPECT_EQ (source->useTimeSlice(), 200); // every chunk waits out the shared back-off
    // The clock moves only here; without this step the back-off would not run out.
    nowMs += 200;
    runUntilIdle (*source);

    const auto reads = reader->getReads();
    ASSERT_GE (reads.size(), 3u);
    EXPECT_EQ (reads[0].start, 2 * chunk);
    EXPECT_FALSE (reads[0].ok);
    EXPECT_EQ (reads[1].start, 3 * chunk);   // never tried: before the retry
    EXPECT_TRUE (reads[1].ok);
    EXPECT_EQ (reads[2].start, 2 * chunk);
    EXPECT_EQ (source->getNumDetailChunks(), 1);

    // The failing chunk keeps its own back-off: 400 ms now.
    EXPECT_EQ (runUntilIdle (*source), 400);
}

TEST_F (WaveformSourceTest, NonFiniteSamplesDrawGapsOrZerosNeverGarbage)
{
    // A float file as a host or an editor may leave it: runs of NaN and of infinities.
    zantic::test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("broken.wav");
    const int length = 4 * (int) chunk;
    auto signal = makeTestSignal (1, length);

    // Needs a floating-point file, as integer samples cannot hold NaN or infinity.
    for (int i = 20000; i < 30000; ++i)
        signal.setSample (0, i, std::nanf (""));

    // Alternating signs put both infinities into any two neighbouring samples, so the minimum and
    // the maximum are both affected.
    for (int i = 50000; i < 60000; ++i)
        signal.setSample (0, i, (i & 1) ? INFINITY : -INFINITY);

    {
        // The block destroys the writer, which completes the file before the source opens it.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (signal, 0, length);
    }

    auto source = makeSource();
    source->setViewerState (1, std::nullopt);
    source->setPendingFile (file.getFullPathName());
    runUntilIdle (*source);
    // Bad samples must not count as failed reads: the scan still gets to the end.
    ASSERT_EQ (source->getState().samplesReady, length);

    // Comparisons with NaN are false, so a range holding NaN fails this test just as an infinite
    // one does.
    const auto isSound = [] (PeakRange r) { return r.min >= -1.0f && r.max <= 1.0f && r.min <= r.max; };
    DetailRequestHandle handle;

    // Windows over the bad runs at [20000, 30000) and [50000, 60000), in whole 128ths of a second.
    struct Case { const char* what; juce::int64 first; int points; double samplesPerPoint; };
    const Case cases[] = {
        { "overview",       0,     256,  512.0 },
        { "detail peaks",   0,     1250, 96.0 },
        { "raw envelope",   19125, 2000, 1.5 },
        { "samples",        49875, 3000, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto t0 = (double) c.first / rate, t1 = t0 + c.points * c.samplesPerPoint / rate;
        source->readPeaks (handle, t0, t1, c.points);
        // The first call only asks for the detail; the slices load it, and the call after them
        // gets it.
        runUntilIdle (*source);
        const auto result = source->readPeaks (handle, t0, t1, c.points);
        const auto raw = c.samplesPerPoint < 2.0;
        // Points near the edge of a run may take in good samples from groups that stick out past
        // them, so only points well inside must be blank. With 512 samples per point, the first
        // one inside the NaN run is point 40, from 20,480 to 20,992.
        const auto margin = raw ? 2.0 : 256.0;
        int inside = 0;

        for (int h = 0; h < c.points; ++h)
        {
            const auto first = (double) c.first + h * c.samplesPerPoint, end = first + c.samplesPerPoint;
            const auto& p = result.channels[0][(size_t) h];
            const auto insideRun = [&] (double runStart, double runEnd) { return first >= runStart + margin && end <= runEnd - margin; };

            if (insideRun (20000, 30000) || insideRun (50000, 60000))
            {
                ++inside;

                // Raw samples that are not finite come back as zero, while peaks made only of such
                // samples come back empty and leave a gap.
                if (raw)
                    EXPECT_EQ (p, (PeakRange { 0.0f, 0.0f })) << h;
                else
                    EXPECT_TRUE (p.isEmpty()) << h;
            }
            else if (! p.isEmpty())
            {
                EXPECT_TRUE (isSound (p)) << h;
            }
        }

        // Makes sure the window reached a bad run; otherwise the blank checks would pass without
        // having run.
        EXPECT_GT (inside, 0);
    }
}
