/*
 * Feeds a PlayHeadSnapshotLog with made-up host positions, one per audio block, and checks which
 * of them it keeps. log adds a snapshot to a fixed number of slots when a bar starts or the tempo
 * or signature changes, and drain moves the pending ones to the list that getDrained returns. The
 * tests call reset with the sample rate first. They cover the choice of snapshots, a log that is
 * full, and background draining with a logging path that must not allocate.
 */
#include "playback/PlayHeadSnapshotLog.h"

#include "common/AllocationTracker.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;   // 10 ms

/** A host at a steady tempo giving time, tempo, signature and quarter positions, no bar start. */
juce::AudioPlayHead::PositionInfo hostAt (double ppq, double bpm = 120.0, int numerator = 4)
{
    juce::AudioPlayHead::PositionInfo p;
    // Keeps time in step with the quarter position: quarter 2 at 120 BPM is 1 second.
    p.setTimeInSeconds (ppq * 60.0 / bpm);
    p.setPpqPosition (ppq);
    p.setBpm (bpm);
    p.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, 4 });
    p.setIsPlaying (true);
    return p;
}

/** Plays from a quarter position for a number of blocks and drains the log. */
std::vector<PlayHeadSnapshot> playFrom (PlayHeadSnapshotLog& log, double startPpq, int numBlocks, double bpm = 120.0)
{
    // At 120 BPM this is 0.01 s * 2 = 0.02 quarters, so a bar of four quarters takes 200 blocks.
    const auto ppqPerBlock = blockSize / rate * bpm / 60.0;

    for (int b = 0; b < numBlocks; ++b)
        log.log (hostAt (startPpq + b * ppqPerBlock, bpm), (int64_t) b * blockSize);

    log.drain();
    return log.getDrained();
}
} // namespace

TEST (PlayHeadSnapshotLog, LogsOneSnapshotPerBarAtASteadyTempo)
{
    struct Case { double startPpq; std::vector<double> barStarts; std::vector<int> barNumbers; };
    // The host gives no bar start, so the log has to derive it: 37.5 lies in the bar from 36 to
    // 40, and 36 / 4 + 1 makes it bar 10.
    const Case cases[] = {
        { 0.0, { 0, 4, 8, 12 }, { 1, 2, 3, 4 } },
        { 37.5, { 36, 40, 44, 48 }, { 10, 11, 12, 13 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.startPpq);
        PlayHeadSnapshotLog log;
        log.reset (rate);
        // 8 seconds at 120 BPM: 16 quarter notes
        const auto snapshots = playFrom (log, c.startPpq, 800);
        // The second case yields more than its four listed bars: 16 quarters from 37.5 reach
        // beyond 52, where a fifth one starts.
        ASSERT_GE (snapshots.size(), c.barStarts.size());

        for (size_t i = 0; i < c.barStarts.size(); ++i)
        {
            EXPECT_NEAR (snapshots[i].ppqOfLastBarStart, c.barStarts[i], 1.0e-9);
            EXPECT_EQ (snapshots[i].barNumber, c.barNumbers[i]);
            EXPECT_EQ (snapshots[i].bpm, 120.0);
        }

        EXPECT_EQ (log.getNumPending(), 0);
    }
}

TEST (PlayHeadSnapshotLog, OnlyTempoChangesAboveAHundredthAreLogged)
{
    struct Case { double newTempo; size_t expected; };
    // The first block logs one snapshot in any case, so 1 means the tempo change was ignored and 2
    // means it was logged.
    const Case cases[] = { { 120.005, 1u }, { 120.02, 2u }, { 90.0, 2u } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.newTempo);
        PlayHeadSnapshotLog log;
        log.reset (rate);
        log.log (hostAt (0.0), 0);
        log.log (hostAt (0.5, c.newTempo), blockSize);   // still in the first bar
        log.drain();
        EXPECT_EQ (log.getDrained().size(), c.expected);
    }
}

TEST (PlayHeadSnapshotLog, AFullLogDropsTheChangeAndOffersItAgainAtTheNextBlock)
{
    PlayHeadSnapshotLog log;
    log.reset (rate);

    // One snapshot per block: every block starts a new bar.
    for (int b = 0; b < PlayHeadSnapshotLog::numSlots + 5; ++b)
        log.log (hostAt (b * 4.0), b * blockSize);

    // Five more bars were offered than there are slots. The pending snapshots stay as they are and
    // the new ones are dropped.
    EXPECT_EQ (log.getNumPending(), PlayHeadSnapshotLog::numSlots);
    log.drain();
    ASSERT_EQ (log.getDrained().size(), (size_t) PlayHeadSnapshotLog::numSlots);
    // The block with index b starts bar b + 1, so the last bar that found a slot is bar numSlots.
    EXPECT_EQ (log.getDrained().back().barNumber, PlayHeadSnapshotLog::numSlots);

    // The bar that found the log full is logged at the next block, still in that bar.
    log.log (hostAt ((PlayHeadSnapshotLog::numSlots + 4) * 4.0 + 1.0), 0);
    log.drain();
    // Only the current bar is made up for; the four bars dropped before it stay lost.
    ASSERT_EQ (log.getDrained().size(), (size_t) PlayHeadSnapshotLog::numSlots + 1);
    EXPECT_EQ (log.getDrained().back().barNumber, PlayHeadSnapshotLog::numSlots + 5);
}

TEST (PlayHeadSnapshotLog, LoggingAllocatesNothingAndStopDrainsTheRest)
{
    PlayHeadSnapshotLog log;
    log.reset (rate);
    log.startDraining();
    EXPECT_TRUE (log.isDraining());

    size_t allocations = 0;
    {
        zantic::test::ScopedAllocationTracker counter;
        // The signature changes from 4/4 to 3/4 at block 500, which is quarter 10 and inside a
        // bar, so the run contains both bar starts and a signature change.
        for (int b = 0; b < 1000; ++b)
            log.log (hostAt (b * 0.02, 120.0, b < 500 ? 4 : 3), (int64_t) b * blockSize);
        // Read inside the tracker's scope and checked outside it, so that allocations made by the
        // test macros do not count.
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (log.getNumPending(), 4);

    log.stopDraining();
    EXPECT_FALSE (log.isDraining());
    EXPECT_EQ (log.getNumPending(), 0);
    ASSERT_GT (log.getDrained().size(), 4u);
    // The newest signature at the end of the list shows that stopDraining also fetched the last
    // pending snapshots.
    EXPECT_EQ (log.getDrained().back().timeSigNumerator, 3);

    log.reset (rate);
    log.clearDrained();
    EXPECT_TRUE (log.getDrained().empty());
}
