/*
 * Follows an audio source's playback cache as edits plan its blocks, worker threads fill them, and
 * replaced samples, lost sample access or undo deactivation make them unusable. Preparation is
 * asynchronous, so tests wait for it before they look at blocks or ranges. Where a moment in
 * between matters, the host's reads are held so that workers cannot get past them. Most tests shut
 * the host down before they count its breaches, so that mistakes during teardown count too.
 */
#include "playback/CachedPlaybackReader.h"
#include "playback/PlaybackPreparationPool.h"

#include "ara/AraPlaybackFixture.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <thread>

using zantic::test::AraPlaybackDocument;

namespace
{
int countWorkerThreads()
{
    return zantic::ara::PlaybackPreparationPool::getNumRunningWorkers();
}

} // namespace

// The ranges come from the fixture's regions: 0.5 s to 1.5 s at 48 kHz is 24000 to 72000, 5 s to 6
// s is 240000 to 288000, and 2 s to 4 s at 44.1 kHz is 88200 to 176400.
TEST (ZanticAraAudioSource, AfterAnEditCycleTheWorkersPrepareExactlyThePlannedBlocks)
{
    AraPlaybackDocument d;
    ASSERT_TRUE (d.waitForAll());

    // Stereo: [24000, 72000) and [240000, 288000) with their margins; mono: [88200, 176400).
    EXPECT_EQ (AraPlaybackDocument::readyBlocks (d.stereo), (std::set<juce::int64> { 0, 1, 3, 4 }));
    EXPECT_EQ (AraPlaybackDocument::readyBlocks (d.mono), (std::set<juce::int64> { 1, 2 }));
    // Four blocks of two channels at four bytes a sample; unused block 2 takes no memory.
    EXPECT_EQ (d.stereo->getPlaybackCache().getByteCount(), 4 * 2 * CacheBlock::blockSize * 4);
    EXPECT_EQ (d.mono->getPlaybackCache().getByteCount(), 2 * 1 * CacheBlock::blockSize * 4);

    EXPECT_TRUE (d.stereo->isRangePrepared (24000, 72000));
    EXPECT_TRUE (d.stereo->isRangePrepared (240000, 288000));
    // A range counts as prepared only if every block it touches is ready, and this one spans the
    // gap.
    EXPECT_FALSE (d.stereo->isRangePrepared (24000, 288000)) << "block 2 is not used";
    EXPECT_TRUE (d.mono->isRangePrepared (88200, 176400));
    EXPECT_TRUE (d.stereo->getPreparationClient().lastPreparationOk.load());

    d.host.shutDown();
    EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
}

TEST (ZanticAraAudioSource, AfterTheHostReplacesSamplesStrictReadsFailUntilPreparedAgain)
{
    AraPlaybackDocument d;
    ASSERT_TRUE (d.waitForAll());
    zantic::ara::CachedPlaybackReader reader (d.stereo->getPlaybackCache(), 48000.0, 2, 480000);
    reader.strict = true;
    juce::AudioBuffer<float> buffer (2, 2048);

    const auto readRegionStart = [&]
    {
        buffer.clear();
        // The reader interface takes int pointers even for float data, hence the cast. Reading
        // starts at source sample 24000, so buffer index 1000 holds source sample 25000.
        return reader.readSamples (reinterpret_cast<int* const*> (buffer.getArrayOfWritePointers()), 2, 0, 24000, 2048);
    };

    ASSERT_TRUE (readRegionStart());
    EXPECT_EQ (buffer.getSample (1, 1000), d.stereoSamples[1][25000]);

    auto replaced = zantic::test::sweepSamples (2, 480000, 2.0f);
    // Reads are held before the samples change; otherwise the workers could prepare the new
    // content before the checks below have seen the range unprepared.
    d.host.getAudioAccess().holdReads (true);
    d.host.replaceAudioSourceSamples (d.stereo, 48000.0, replaced);

    EXPECT_FALSE (d.stereo->isRangePrepared (24000, 72000));
    buffer.setSample (0, 100, 1.0f);
    EXPECT_FALSE (readRegionStart());
    EXPECT_EQ (buffer.getSample (0, 100), 0.0f) << "a strict read gives silence for all of it";

    reader.strict = false;
    EXPECT_TRUE (readRegionStart()) << "realtime plays what is there until new blocks arrive";
    reader.strict = true;

    d.host.getAudioAccess().holdReads (false);
    ASSERT_TRUE (AraPlaybackDocument::waitForPreparation (d.stereo));
    EXPECT_TRUE (d.stereo->isRangePrepared (24000, 72000));
    EXPECT_TRUE (readRegionStart());
    EXPECT_EQ (buffer.getSample (1, 1000), replaced[1][25000]);

    d.host.shutDown();
    EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
}

TEST (ZanticAraAudioSource, PreparationStopsBeforeSampleAccessGoesAndNothingReadsMeanwhile)
{
    AraPlaybackDocument d;
    ASSERT_TRUE (d.waitForAll());
    auto& access = d.host.getAudioAccess();

    // A new edit with a region over unprepared audio: catch a worker inside its host read.
    access.holdReads (true);
    // The region starts 8 s into the source and lasts 1 s, so it needs 384000 to 432000, which no
    // earlier region covered.
    d.host.edit ([&] { d.host.addPlaybackRegion (d.stereo->getAudioModifications().front(), d.track, { 5.0, 1.0, 8.0 }); });
    ASSERT_TRUE (access.waitForHeldRead (5000));

    // Disabling access blocks this thread until the held read ends, so another thread has to
    // release it. Without that thread the test would hang.
    std::thread releaser ([&] { juce::Thread::sleep (50); access.holdReads (false); });
    d.host.enableSampleAccess (d.stereo, false);   // returns only once the held read has ended
    releaser.join();

    EXPECT_EQ (access.getNumOpenReaders (d.stereo->getHostRef()), 0);
    EXPECT_FALSE (d.stereo->getPreparationClient().isRunning());
    // An unchanged count over 50 ms shows that no worker goes on reading after access was
    // withdrawn.
    const auto reads = access.getNumReads();
    juce::Thread::sleep (50);
    EXPECT_EQ (access.getNumReads(), reads);
    EXPECT_FALSE (d.stereo->isRangePrepared (384000, 432000));

    d.host.enableSampleAccess (d.stereo, true);
    ASSERT_TRUE (AraPlaybackDocument::waitForPreparation (d.stereo));
    EXPECT_TRUE (d.stereo->isRangePrepared (384000, 432000)) << "access back outside an edit cycle prepares again";

    d.host.shutDown();
    EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
}

TEST (ZanticAraAudioSource, UndoDeactivationEmptiesTheCacheAndReactivationFillsItAgain)
{
    AraPlaybackDocument d;
    ASSERT_TRUE (d.waitForAll());

    d.host.deactivateAudioSourceForUndo (d.stereo, true);
    EXPECT_TRUE (AraPlaybackDocument::readyBlocks (d.stereo).empty());
    EXPECT_EQ (d.stereo->getPlaybackCache().getByteCount(), 0);
    // Nothing may stay pending while the source is deactivated, or a waiter would wait for blocks
    // that nobody prepares.
    EXPECT_FALSE (d.stereo->getPreparationClient().isPending());

    d.host.deactivateAudioSourceForUndo (d.stereo, false);
    ASSERT_TRUE (AraPlaybackDocument::waitForPreparation (d.stereo));
    EXPECT_EQ (AraPlaybackDocument::readyBlocks (d.stereo), (std::set<juce::int64> { 0, 1, 3, 4 }));

    d.host.shutDown();
    EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
}

TEST (ZanticAraAudioSource, TheLastSourceEndsTheWorkersAndANewSourceStartsFourNewOnes)
{
    AraPlaybackDocument d;
    ASSERT_TRUE (d.waitForAll());
    EXPECT_TRUE (zantic::test::waitUntil ([] { return countWorkerThreads() == 4; }, 2000));

    // The workers are shared by the sources: one remaining source keeps all four, and removing the
    // last one ends them. Threads start and stop asynchronously, so the counts are polled.
    d.host.removeAudioSource (d.stereo);
    EXPECT_TRUE (zantic::test::waitUntil ([] { return countWorkerThreads() == 4; }, 2000));
    d.host.removeAudioSource (d.mono);
    EXPECT_TRUE (zantic::test::waitUntil ([] { return countWorkerThreads() == 0; }, 2000));

    auto* again = static_cast<ZanticAraAudioSource*> (d.host.addAudioSource ("again", 48000.0, zantic::test::sweepSamples (1, 100000)));
    EXPECT_TRUE (zantic::test::waitUntil ([] { return countWorkerThreads() == 4; }, 2000));
    d.host.edit ([&] { d.host.addPlaybackRegion (d.host.addAudioModification (again, "A"), d.track, { 0.0, 1.0 }); });
    ASSERT_TRUE (AraPlaybackDocument::waitForPreparation (again));
    EXPECT_TRUE (again->isRangePrepared (0, 48000));

    d.host.shutDown();
    EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
}

TEST (ZanticAraAudioSource, WithoutWorkersTheEditCycleLogsAndLeavesTheSourceFinishedWithoutSuccess)
{
    // Declared before the document, so that it is in force for the document's first edit cycle and
    // until the document is gone.
    const zantic::ara::PlaybackPreparationPool::ScopedNoWorkersForTesting noWorkers;
    AraPlaybackDocument d;

    // The document's own log takes the lines while it exists; a capture made after it is newer.
    const zantic::test::ScopedLogCapture log;
    d.host.movePlaybackRegionInSource (d.first, 1.0);
    EXPECT_TRUE (log.getLines().contains ("Could not start ARA playback preparation workers"));
    auto& client = d.stereo->getPreparationClient();
    EXPECT_GT (client.stagedGeneration.load(), 0);
    // Finished catching up with staged is what ends the pending state, even without success;
    // otherwise the offline wait below would run into its timeout.
    EXPECT_EQ (client.finishedGeneration.load(), client.stagedGeneration.load());
    EXPECT_FALSE (client.lastPreparationOk.load());
    EXPECT_FALSE (d.stereo->isRangePrepared (24000, 72000));
    EXPECT_FALSE (d.stereo->waitForPreparedRange (24000, 72000)) << "nothing is pending, so no wait";
}

TEST (ZanticAraAudioSource, AnOfflineWaitForAJobThatNeverRunsGivesUp)
{
    AraPlaybackDocument d;
    ASSERT_TRUE (d.waitForAll());

    // Staging alone makes the job pending, but workers get it only through
    // startPlaybackPreparation().
    d.stereo->invalidatePlaybackContent();
    d.stereo->stagePlaybackCache();   // staged, never released
    ASSERT_TRUE (d.stereo->getPreparationClient().isPending());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (d.stereo->waitForPreparedRange (24000, 72000, 200));
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
    // The lower bound leaves 10 ms for timer inaccuracy; the wide upper one only tells a timeout
    // from a hang on a slow machine.
    EXPECT_GE (waited, 190.0);
    EXPECT_LT (waited, 5000.0);

    d.stereo->startPlaybackPreparation();
    EXPECT_TRUE (d.stereo->waitForPreparedRange (24000, 72000, 5000)) << "a released job is waited for";
}

