/*
 * Drives waveform sources through their background work with a clock, a reader and memory budgets
 * that the tests control. A source reads audio in steps when useTimeSlice is called and reduces it
 * to min/max peaks, which readPeaks merges into the points asked for. The tests move nowMs by hand
 * and judge the worker by the log of reads it leaves in the reader. Peak memory comes from one
 * budget shared by the sources, so a Filler leaves just the room a case needs, and the order in
 * which sources are made or lose their viewers decides which of them gets fine peaks and which is
 * evicted.
 */
#include "analysis/WaveformSourceFixture.h"

#include "common/TestHome.h"
#include "common/WavBytes.h"

#include <functional>

#include <sys/stat.h>

using namespace zantic::waveform;
using zantic::test::MemoryAudioReader;
using zantic::test::makeTestSignal;

namespace
{
    // The step of the main pass: 100,000 samples are read at 0, 32,768, 65,536 and 98,304, the
    // last read covering the remaining 1,696. The expected read starts below are multiples of it.
    constexpr juce::int64 chunk = 32768;

    /** Min and max of the samples [first, end) of a channel. */
    PeakRange trueRange (const juce::AudioBuffer<float>& samples, int channel, juce::int64 first, juce::int64 end)
    {
        // Starts empty, so the first sample merged sets both ends; an empty span gives an empty
        // range.
        PeakRange r;

        for (auto i = first; i < end; ++i)
            r.merge ({ samples.getSample (channel, (int) i), samples.getSample (channel, (int) i) });

        return r;
    }

    // Keeps the order of the reads and any repeats, so a test can tell a second pass from a first
    // one.
    std::vector<juce::int64> readStarts (const MemoryAudioReader& reader)
    {
        std::vector<juce::int64> starts;

        for (const auto& r : reader.getReads())
            starts.push_back (r.start);

        return starts;
    }
}

TEST_F (WaveformSourceTest, FirstPassGivesPeaksOfTheBaseBlocksEachPointCovers)
{
    const auto signal = makeTestSignal (2, 300000);
    auto source = makeViewedSource (signal);

    EXPECT_EQ (runUntilIdle (*source), 1000);
    const auto state = source->getState();
    EXPECT_EQ (state.samplesReady, 300000);
    EXPECT_EQ (state.samplesPerPeak, 256);
    EXPECT_FALSE (state.rebuilding);

    zantic::waveform::DetailRequestHandle handle;
    // 300,000 samples over 100 points is 3,000 samples a point. That is coarser than the
    // 256-sample base, so the pyramid answers without a detail read.
    const auto result = source->readPeaks (handle, 0.0, seconds (300000), 100);
    ASSERT_EQ (result.channels.size(), 2u);
    EXPECT_FALSE (result.exact);
    EXPECT_FALSE (result.detail);
    EXPECT_EQ (result.changeCounter, state.changeCounter);

    for (int c = 0; c < 2; ++c)
    {
        for (int h = 0; h < 100; ++h)
        {
            // Each point merges whole 256-sample base peaks around its 3000 samples.
            const auto first = (juce::int64) h * 3000 / 256 * 256;
            // The span is widened to base peak borders and cut at the signal's end. Point 1 covers
            // 3,000 to 6,000 and is compared over 2,816 to 6,144; point 99 would end at 300,032
            // and is cut to 300,000.
            const auto end = juce::jmin ((juce::int64) 300000, ((juce::int64) (h + 1) * 3000 + 255) / 256 * 256);
            const auto expected = trueRange (signal, c, first, end);
            const auto got = result.channels[(size_t) c][(size_t) h];
            SCOPED_TRACE ("channel " + std::to_string (c) + " point " + std::to_string (h));
            // Stored peaks may be rounded outwards but not inwards, or a drawn waveform could hide
            // a sample. The two checks after these limit the rounding to two 16-bit steps.
            EXPECT_LE (got.min, expected.min);
            EXPECT_GE (got.max, expected.max);
            EXPECT_NEAR (got.min, expected.min, 2.0 / 32767.0);
            EXPECT_NEAR (got.max, expected.max, 2.0 / 32767.0);
        }
    }
}

TEST_F (WaveformSourceTest, FailingReadsBackOffUpToTwoSeconds)
{
    MemoryAudioReader* reader = nullptr;
    auto source = makeViewedSource (makeTestSignal (1, 100000), &reader);
    reader->setFailure ([] (juce::int64, int) { return true; });

    std::vector<double> attempts;

    while (attempts.size() < 7)
    {
        // A refused read must still be logged by the reader: the growing log is the sole sign of
        // an attempt, and the loop ends on seven of them.
        const auto readsBefore = reader->getReads().size();
        const auto wait = source->useTimeSlice();

        if (reader->getReads().size() > readsBefore)
            attempts.push_back (nowMs);

        // Only waits longer than 1 ms move the clock, so slices that want to be called again at
        // once add nothing to the measured gaps.
        if (wait > 1)
            nowMs += wait;
    }

    std::vector<double> gaps;

    for (size_t i = 1; i < attempts.size(); ++i)
        gaps.push_back (attempts[i] - attempts[i - 1]);

    // Seven attempts give six gaps. The wait doubles from 200 to 1,600 ms, and the next doubling,
    // 3,200, is held at 2,000.
    EXPECT_EQ (gaps, (std::vector<double> { 200, 400, 800, 1600, 2000, 2000 }));
    EXPECT_EQ (source->getState().samplesReady, 0);

    // Success resets the back-off; nothing is stored before it.
    reader->setFailure ({});
    // The longest back-off is 2,000 ms, so the next attempt is due whatever wait the last failure
    // set.
    nowMs += 2000;
    runUntilIdle (*source);
    EXPECT_EQ (source->getState().samplesReady, 100000);
}

TEST_F (WaveformSourceTest, BurstsOfContentChangesReScanAfterTheirHold)
{
    // Times are milliseconds from the start of the case. Each change sets the hold to end 200 ms
    // after it, but no later than 1,000 ms after the first: the last change of the long burst, at
    // 900, would give 1,100 and is held to 1,000.
    struct Case { const char* what; std::vector<double> changesAt; double expectedRescanAt; };
    const Case cases[] = {
        { "one change: 200 ms later",                  { 0 },                             200 },
        { "a second change moves the hold",            { 0, 100 },                        300 },
        { "a long burst: never later than 1 s after the first change",
                                                       { 0, 150, 300, 450, 600, 750, 900 }, 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MemoryAudioReader* reader = nullptr;
        auto source = makeViewedSource (makeTestSignal (1, 100000), &reader);
        runUntilIdle (*source);
        // The first pass has logged its own reads; without this the loop would take one of them
        // for the re-scan.
        reader->clearReads();

        // The worker is called every millisecond while the changes arrive.
        const auto start = nowMs;
        double firstReadAt = -1.0;

        // Stops at the first read, and gives up after 2,000 ms, twice the longest hold.
        // firstReadAt then stays -1 and the comparison below fails instead of the test hanging.
        for (int t = 0; t <= 2000 && firstReadAt < 0.0; ++t)
        {
            nowMs = start + t;

            // The change is made before the slice of the same millisecond, so the worker sees it
            // with no delay and the expected times are exact.
            if (std::find (c.changesAt.begin(), c.changesAt.end(), (double) t) != c.changesAt.end())
                source->invalidateContent();

            source->useTimeSlice();

            if (! reader->getReads().empty())
                firstReadAt = t;
        }

        EXPECT_EQ (firstReadAt, c.expectedRescanAt);
        EXPECT_TRUE (source->getState().rebuilding);
        runUntilIdle (*source);
        // The log includes the read that ended the loop. Each start appears once: a burst of seven
        // changes costs one pass over the signal, not seven.
        EXPECT_EQ (readStarts (*reader), (std::vector<juce::int64> { 0, chunk, 2 * chunk, 3 * chunk }));
        EXPECT_FALSE (source->getState().rebuilding);
    }
}

TEST_F (WaveformSourceTest, AChangeDuringTheFirstPassRunsOnThenReReadsUpToAWholeBasePeak)
{
    // Room for 65,536 samples per peak only (176 bytes), so the old position 98,304 is not a
    // whole base peak.
    Filler filler (GetPeakMemoryBudget(), 200);
    MemoryAudioReader* reader = nullptr;
    auto source = makeViewedSource (makeTestSignal (1, 10 * chunk), &reader);
    ASSERT_EQ (source->getState().samplesPerPeak, 65536);

    // Three slices read up to 98,304, which is one and a half base peaks of 65,536.
    runSlices (*source, 3);
    source->invalidateContent();
    runUntilIdle (*source);

    // The change does not restart the pass: it reads on to the end, and then re-reads what came
    // before the change. That part ends inside the second base peak, whose samples must be merged
    // together, so the re-read goes on to 131,072 and takes four chunks instead of three.
    EXPECT_EQ (readStarts (*reader), (std::vector<juce::int64> { 0, chunk, 2 * chunk,
                                                                 3 * chunk, 4 * chunk, 5 * chunk, 6 * chunk, 7 * chunk, 8 * chunk, 9 * chunk,
                                                                 0, chunk, 2 * chunk, 3 * chunk }));
    EXPECT_EQ (source->getState().samplesReady, 10 * chunk);
}

TEST_F (WaveformSourceTest, AShortBudgetGivesACoarserPyramidThatRefinesWhenMemoryFrees)
{
    const auto length = 10 * chunk;                                 // 10,768 bytes at 256, 2,984 at 1024
    // Leaves exactly 13,752 bytes: one pyramid at 256 samples per peak and one at 1,024.
    Filler filler (GetPeakMemoryBudget(), 10768 + 2984);
    const auto signal = makeTestSignal (1, (int) length);

    // Must be made before source: the first one takes the fine pyramid, and the second has to make
    // do with the 2,984 bytes left.
    auto other = makeViewedSource (signal);
    auto source = makeViewedSource (signal);
    EXPECT_EQ (other->getState().samplesPerPeak, 256);
    EXPECT_EQ (source->getState().samplesPerPeak, 1024);
    runUntilIdle (*other);
    runUntilIdle (*source);

    // Frees 10,768 bytes, just enough for source to build a fine pyramid beside its coarse one.
    other.reset();
    runSlices (*source, 2);   // the refinement starts, then one main slice

    const auto state = source->getState();
    EXPECT_EQ (state.samplesPerPeak, 256);
    EXPECT_TRUE (state.rebuilding);
    // Both pyramids are paid for during the rebuild, since the coarse one still serves readers. It
    // is given back when the fine one is complete, which leaves 10,768 below.
    EXPECT_EQ (source->getPeakBytes(), 10768 + 2984);

    // Beyond the new pass's position the old pyramid answers: no gaps anywhere.
    zantic::waveform::DetailRequestHandle handle;
    // Each of the 320 points covers 1,024 samples. One slice has filled 32,768 samples, or 32
    // points, of the new pyramid; the other 288 need the old one.
    const auto result = source->readPeaks (handle, 0.0, seconds (length), 320);

    for (size_t h = 0; h < 320; ++h)
        EXPECT_FALSE (result.channels[0][h].isEmpty()) << h;

    runUntilIdle (*source);
    EXPECT_FALSE (source->getState().rebuilding);
    EXPECT_EQ (source->getPeakBytes(), 10768);
}

TEST_F (WaveformSourceTest, EvictionTakesTheLeastRecentlyMadeCandidateFirst)
{
    const auto signal = makeTestSignal (1, 10 * chunk);   // 10,768 bytes each
    // Room for two full pyramids, so a third source can only get one by evicting.
    Filler filler (GetPeakMemoryBudget(), 2 * 10768);

    auto first = makeViewedSource (signal);
    auto second = makeViewedSource (signal);
    runUntilIdle (*first);
    runUntilIdle (*second);

    // Both keep their peaks when their last viewer leaves; the first becomes a candidate first.
    first->setViewerState (-1, std::nullopt);
    second->setViewerState (-1, std::nullopt);
    EXPECT_TRUE (first->isActive());
    EXPECT_TRUE (EvictionRegistry::getInstance().isCandidate (first.get()));

    // Needs 10,768 bytes while the budget is full. Evicting one candidate is enough, so second
    // keeps its peaks.
    auto third = makeViewedSource (signal);

    EXPECT_FALSE (first->isActive());
    EXPECT_EQ (first->getPeakBytes(), 0);
    EXPECT_FALSE (EvictionRegistry::getInstance().isCandidate (first.get()));
    EXPECT_TRUE (second->isActive());
    EXPECT_EQ (third->getState().samplesPerPeak, 256);

    // A returning viewer brings the evicted source back, at the next candidate's cost.
    first->setViewerState (1, std::nullopt);
    EXPECT_TRUE (first->isActive());
    EXPECT_FALSE (second->isActive());
}

TEST_F (WaveformSourceTest, BothBudgetsAreEmptyOnceEverySourceIsGone)
{
    // The budgets outlive a single test, so bytes left behind by an earlier one would spoil the
    // checks at the end; stop here instead.
    ASSERT_EQ (GetPeakMemoryBudget().getUsed(), 0);
    ASSERT_EQ (GetDetailMemoryBudget().getUsed(), 0);

    {
        std::vector<std::shared_ptr<Source>> sources;
        std::vector<std::unique_ptr<zantic::waveform::DetailRequestHandle>> handles;

        for (int i = 0; i < 3; ++i)
        {
            sources.push_back (makeViewedSource (makeTestSignal (2, 5 * (int) chunk)));
            handles.push_back (std::make_unique<zantic::waveform::DetailRequestHandle>());
            // Completes the peaks before detail is asked for. The read below spreads 32,768
            // samples over 200 points, about 164 each, which is finer than the 256-sample base, so
            // it asks for detail, and the second run loads it.
            runUntilIdle (*sources.back());
            sources.back()->readPeaks (*handles.back(), 0.0, seconds (chunk), 200);
            runUntilIdle (*sources.back());
        }

        EXPECT_GT (GetPeakMemoryBudget().getUsed(), 0);
        EXPECT_GT (GetDetailMemoryBudget().getUsed(), 0);
        sources.front()->setViewerState (-1, std::nullopt);   // one idle candidate
        // Covers a source that is an eviction candidate as well as viewed ones. Cleared by hand
        // because the handles, declared later, would otherwise be destroyed first.
        sources.clear();   // the handles outlive their sources
    }

    EXPECT_EQ (GetPeakMemoryBudget().getUsed(), 0);
    EXPECT_EQ (GetDetailMemoryBudget().getUsed(), 0);
}

TEST_F (WaveformSourceTest, PendingFilesOpenOnlyWhenTheyAreRegularAudioFiles)
{
    zantic::test::ScopedTempFolder temp;
    const auto wav = temp.folder.getChildFile ("take.wav");
    {
        // The inner scope destroys the writer, which completes the WAV header and closes the file
        // before its bytes are loaded below.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), rate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto signal = makeTestSignal (2, 5000);
        writer->writeFromAudioSampleBuffer (signal, 0, 5000);
    }

    // Regression: the overview opened WAVs with JUCE's plain reader, which spent minutes on a
    // header claiming thousands of channels and read silence for a length beyond the file; XML
    // metadata nested deep crashed it in JUCE's XML parser.
    juce::MemoryBlock wavBytes;
    ASSERT_TRUE (wav.loadFileAsData (wavBytes));
    const auto damagedWav = [&] (const char* name, std::function<void (juce::MemoryBlock&)> edit)
    {
        // Works on a copy, so each damaged file differs from the good one in a single way.
        auto bytes = wavBytes;
        edit (bytes);
        const auto file = temp.folder.getChildFile (name);
        // Not an ASSERT, which returns without a value and so cannot stand in a lambda that
        // returns the file.
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    };
    const auto manyChannels = damagedWav ("many.wav", [] (auto& b) { zantic::test::setWavChannels (b, 40, 80); });
    // The real data is 5,000 frames of 4 bytes, or 20,000 bytes; the header now claims 200,000.
    // The source must still report 5,000 samples.
    const auto longClaim = damagedWav ("long.wav", [] (auto& b) { zantic::test::setWavDataBytes (b, 10 * 5000 * 4); });
    const auto deepXml = damagedWav ("deep.wav", [] (auto& b) { b = zantic::test::withChunk (b, zantic::test::riffChunk ("iXML", zantic::test::nestedElements (50000)), true); });

    const auto fifo = temp.folder.getChildFile ("fifo.wav");
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does. A source that opened it like a plain file would hang the test.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto notAudio = temp.folder.getChildFile ("notes.txt");
    ASSERT_TRUE (notAudio.replaceWithText ("no audio here"));

    struct Case { const char* what; juce::File file; bool readable; };
    const Case cases[] = {
        { "a WAV file",                                    wav,                                    true },
        { "a missing file",                                temp.folder.getChildFile ("gone.wav"),  false },
        { "a FIFO where the file was",                     fifo,                                   false },
        { "a folder",                                      temp.folder,                            false },
        { "a file that is no audio",                       notAudio,                               false },
        { "a WAV claiming 40 channels",                    manyChannels,                           false },
        { "a WAV claiming ten times its data",             longClaim,                              true },
        { "a WAV with XML metadata 50,000 elements deep",  deepXml,                                true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto source = makeSource();
        source->setViewerState (1, std::nullopt);
        source->setPendingFile (c.file.getFullPathName());
        // Setting the file only records it; the channel count stays 0 until a time slice has
        // opened it.
        EXPECT_EQ (source->getState().numChannels, 0);

        runUntilIdle (*source);   // returns at once: nothing blocks on the FIFO
        const auto state = source->getState();
        // A file that cannot be used is dropped too and marked unreadable, so it does not stay
        // pending.
        EXPECT_FALSE (source->hasPendingFile());
        EXPECT_EQ (state.unreadable, ! c.readable);
        EXPECT_EQ (state.numChannels, c.readable ? 2 : 0);
        EXPECT_EQ (state.samplesReady, c.readable ? 5000 : 0);
    }
}

TEST_F (WaveformSourceTest, FormatChangesResetAndInactiveSourcesAnswerNothing)
{
    auto source = makeSource();
    zantic::waveform::DetailRequestHandle handle;
    source->setFormat (rate, 2, 100000);
    EXPECT_TRUE (source->readPeaks (handle, 0.0, 1.0, 10).channels.empty());   // no viewer yet
    EXPECT_EQ (source->getPeakBytes(), 0);

    source->setViewerState (1, std::nullopt);
    // The channels are there before any slice has run: a viewer and a format are enough to set up
    // the peaks, and unread audio gives no error.
    EXPECT_EQ (source->readPeaks (handle, 0.0, 1.0, 10).channels.size(), 2u);
    // The whole pyramid is paid for at once, not as the samples arrive.
    EXPECT_EQ (source->getPeakBytes(), peakMemoryFor (100000, 2));

    const auto counter = source->getState().changeCounter;
    // A new format replaces the peaks, so the memory must match the new length and channel count
    // alone, and the higher counter tells readers that what they drew is out of date.
    source->setFormat (rate, 1, 5000);
    EXPECT_GT (source->getState().changeCounter, counter);
    EXPECT_EQ (source->getPeakBytes(), peakMemoryFor (5000, 1));

    // Disabled by the host: inactive whatever its viewers, peaks freed.
    source->setViewerState (0, false);
    EXPECT_FALSE (source->isActive());
    EXPECT_EQ (source->getPeakBytes(), 0);
    EXPECT_TRUE (source->readPeaks (handle, 0.0, 0.1, 10).channels.empty());
}
