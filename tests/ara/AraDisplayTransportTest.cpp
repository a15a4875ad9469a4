/*
 * Tests how playback positions published by audio sources reach readers through a shared
 * transport. A read picks the source whose predicate claims the key, or the sole live source when
 * no claim is needed, and returns its latest snapshot. Predicate answers are cached for a short
 * time, measured by the time the reader passes in, so the tests choose their own clock values. A
 * read that overlaps a publish must give a consistent earlier snapshot or nothing, never a
 * mixture.
 */
#include "ara/AraDisplayTransport.h"

#include <gtest/gtest.h>

#include <thread>

using zantic::AraDisplayTransport;
using zantic::DisplayTransportSnapshot;

struct zantic::AraDisplayTransport::Source::TestAccess
{
    /** Leaves the source as if its audio thread were stopped half-way through a publish. */
    static void beginPublish (Source& s)   { s.sequence.fetch_add (1); }
    // Must follow each beginPublish: both add one to the sequence, and a lone call would leave it
    // out of step with the real publishes that come after.
    static void endPublish (Source& s)     { s.sequence.fetch_add (1); }
};

namespace
{
juce::AudioPlayHead::PositionInfo position (double seconds, bool playing = true)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setTimeInSeconds (seconds);
    info.setIsPlaying (playing);
    return info;
}

juce::AudioPlayHead::PositionInfo loopingPosition (double seconds, double startPpq, double endPpq)
{
    auto info = position (seconds);
    info.setIsLooping (true);
    info.setLoopPoints (juce::AudioPlayHead::LoopPoints { startPpq, endPpq });
    return info;
}

// Keys are compared by address. The equal values do not matter, but these must be two separate
// objects.
const int regionA = 0, regionB = 0;
const AraDisplayTransport::Key keyA = &regionA;
const AraDisplayTransport::Key keyB = &regionB;

// The answer may be yes, no, or empty for a source that knows of no regions. The calls pointer is
// kept in the predicate, so the counter must live as long as the source uses it.
AraDisplayTransport::Predicate answers (std::optional<bool> answer, int* calls = nullptr)
{
    return [answer, calls] (AraDisplayTransport::Key) -> std::optional<bool>
    {
        if (calls != nullptr)
            ++*calls;
        return answer;
    };
}

AraDisplayTransport::Predicate plays (AraDisplayTransport::Key key)
{
    return [key] (AraDisplayTransport::Key k) -> std::optional<bool> { return k == key; };
}
} // namespace

TEST (AraDisplayTransport, WhichSourceAnswersForAKey)
{
    struct SourceSpec { AraDisplayTransport::Predicate predicate; double seconds; };
    struct Case
    {
        const char* what;
        std::vector<SourceSpec> sources;
        AraDisplayTransport::Key key;
        std::optional<double> expectedSeconds;
    };

    // A key needs exactly one source that says yes; two claims give nothing, as the position would
    // be ambiguous. An empty answer or an empty predicate counts only when the source is alone. A
    // null key skips the predicates, so even a source that says no answers it, again only when
    // alone.
    const Case cases[] = {
        { "one source plays the key",             { { plays (keyA), 1.0 }, { plays (keyB), 2.0 } }, keyA, 1.0 },
        { "the other source plays the other key", { { plays (keyA), 1.0 }, { plays (keyB), 2.0 } }, keyB, 2.0 },
        { "two sources claim the key",            { { answers (true), 1.0 }, { answers (true), 2.0 } }, keyA, std::nullopt },
        { "single source without regions",        { { answers (std::nullopt), 3.0 } }, keyA, 3.0 },
        { "without regions, but not alone",       { { answers (std::nullopt), 3.0 }, { answers (false), 4.0 } }, keyA, std::nullopt },
        { "single source that says no",           { { answers (false), 3.0 } }, keyA, std::nullopt },
        { "null key, single source",              { { answers (false), 5.0 } }, nullptr, 5.0 },
        { "null key, two sources",                { { answers (true), 5.0 }, { answers (true), 6.0 } }, nullptr, std::nullopt },
        { "empty predicate, single source",       { { nullptr, 7.0 } }, keyA, 7.0 },
        { "no sources",                           {}, keyA, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AraDisplayTransport transport;
        // Holds the sources for the length of the case; the transport does not keep them alive.
        std::vector<std::shared_ptr<AraDisplayTransport::Source>> held;

        for (auto& s : c.sources)
        {
            held.push_back (transport.addSource (s.predicate));
            held.back()->publish (position (s.seconds), false);
        }

        const auto result = transport.read (c.key, 1000.0);
        // Must stop the test on a mismatch, because the value below is taken from expectedSeconds
        // without a check.
        ASSERT_EQ (result.has_value(), c.expectedSeconds.has_value());

        if (result)
        {
            EXPECT_EQ (result->seconds, *c.expectedSeconds);
        }
    }
}

TEST (AraDisplayTransport, ANullKeyNeverAsksThePredicate)
{
    AraDisplayTransport transport;
    int calls = 0;
    auto source = transport.addSource (answers (true, &calls));
    source->publish (position (1.0), false);

    EXPECT_TRUE (transport.read (nullptr, 0.0).has_value());
    EXPECT_EQ (calls, 0);
}

TEST (AraDisplayTransport, PredicateAnswersAreReusedForLessThan250Milliseconds)
{
    AraDisplayTransport transport;
    int calls = 0;
    auto source = transport.addSource (answers (true, &calls));
    source->publish (position (1.0), false);

    struct Step { double now; int expectedCalls; };
    // An answer's age counts from when it was asked, not from its last use. The read at 1249 does
    // not extend it, so at 1250 it is 250 ms old and is asked again; that answer lasts until 1500.
    const Step steps[] = { { 1000.0, 1 }, { 1249.0, 1 }, { 1250.0, 2 }, { 1499.0, 2 }, { 1500.0, 3 } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.now);
        transport.read (keyA, s.now);
        EXPECT_EQ (calls, s.expectedCalls);
    }
}

TEST (AraDisplayTransport, FourKeysAreCachedAndTheOldestAnswerMakesRoom)
{
    AraDisplayTransport transport;
    std::vector<AraDisplayTransport::Key> asked;
    auto source = transport.addSource ([&] (AraDisplayTransport::Key k) -> std::optional<bool> { asked.push_back (k); return true; });
    source->publish (position (1.0), false);

    // Five elements for their five different addresses; their values are not used.
    const int regions[5] {};

    for (int i = 0; i < 4; ++i)
        transport.read (&regions[i], 10.0 + i);

    transport.read (&regions[4], 20.0);   // replaces regions[0], the oldest
    asked.clear();

    // Times stay within 250 ms of the first answers, so a repeated question can only mean that the
    // entry was replaced, not that it grew too old.
    transport.read (&regions[1], 30.0);
    EXPECT_TRUE (asked.empty());
    transport.read (&regions[0], 31.0);
    EXPECT_EQ (asked, std::vector<AraDisplayTransport::Key> { &regions[0] });
}

TEST (AraDisplayTransport, SnapshotCarriesTheLoopAndNonRealtimeBlocksGiveNothing)
{
    AraDisplayTransport transport;
    auto source = transport.addSource (answers (true));

    source->publish (loopingPosition (2.5, 4.0, 8.0), false);
    auto snap = transport.read (keyA, 0.0);
    ASSERT_TRUE (snap.has_value());
    EXPECT_EQ (*snap, (DisplayTransportSnapshot { 2.5, true, true, true, 4.0, 8.0 }));

    source->publish (loopingPosition (3.0, 4.0, 8.0), true);
    // The block before was valid, so this shows that an unusable one withdraws the earlier
    // position instead of leaving it in place. The same holds for a missing position and an
    // infinite time below.
    EXPECT_FALSE (source->read (10.0).has_value());

    source->publish (std::nullopt, false);
    EXPECT_FALSE (source->read (20.0).has_value());

    source->publish (position (std::numeric_limits<double>::infinity()), false);
    EXPECT_FALSE (source->read (30.0).has_value());

    source->publish (position (4.0), false);
    snap = source->read (40.0);
    ASSERT_TRUE (snap.has_value());
    EXPECT_TRUE (snap->isPlaying);
    EXPECT_FALSE (snap->hasLoopRange);
    // The loop end of 8.0 from the earlier block must not linger in a block that has no loop.
    EXPECT_EQ (snap->loopEndPpq, 0.0);
}

TEST (AraDisplayTransport, AHostThatStopsCallingKeepsThePositionButStopsPlaying)
{
    AraDisplayTransport transport;
    auto source = transport.addSource (answers (true));
    source->publish (position (9.0), false);

    struct Step { double now; bool playing; };
    // A publish carries no time, so its age is counted from the read that first sees it, here at
    // 1000. At 1500 it is 500 ms old and still plays; one millisecond later it does not.
    const Step steps[] = { { 1000.0, true }, { 1500.0, true }, { 1501.0, false }, { 5000.0, false } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.now);
        const auto snap = source->read (s.now);
        ASSERT_TRUE (snap.has_value());
        EXPECT_EQ (snap->seconds, 9.0);
        EXPECT_EQ (snap->isPlaying, s.playing);
    }

    source->publish (position (9.5), false);
    // A new publish starts the count again, although the last read already reported a stop.
    EXPECT_TRUE (source->read (5001.0)->isPlaying);
}

TEST (AraDisplayTransport, AReaderThatMeetsAPublishInProgressFallsBackToTheLastSnapshot)
{
    AraDisplayTransport transport;
    auto source = transport.addSource (answers (true));
    source->publish (position (1.0), false);
    // This read is needed: it stores the snapshot that the read during the publish falls back to.
    ASSERT_TRUE (source->read (0.0).has_value());

    AraDisplayTransport::Source::TestAccess::beginPublish (*source);
    const auto during = source->read (10.0);
    ASSERT_TRUE (during.has_value());
    EXPECT_EQ (during->seconds, 1.0);
    AraDisplayTransport::Source::TestAccess::endPublish (*source);

    // An invalid publish since the snapshot makes the stale snapshot unusable.
    source->publish (std::nullopt, false);
    // No read takes place between the invalid publish and this call, so the reader still holds
    // only the snapshot of 1.0 and has to notice by itself that it is outdated.
    AraDisplayTransport::Source::TestAccess::beginPublish (*source);
    EXPECT_FALSE (source->read (20.0).has_value());
    AraDisplayTransport::Source::TestAccess::endPublish (*source);
}

TEST (AraDisplayTransport, ClosingSourcesAndTheTransport)
{
    AraDisplayTransport transport;
    auto first = transport.addSource (answers (std::nullopt));
    auto second = transport.addSource (answers (false));
    first->publish (position (1.0), false);
    second->publish (position (2.0), false);
    EXPECT_FALSE (transport.read (keyA, 0.0).has_value());   // two live sources

    second->close();
    // Publishing after close has no effect, so an owner that is slow to stop cannot bring the
    // source back.
    second->publish (position (3.0), false);
    EXPECT_FALSE (second->read (0.0).has_value());
    // The first source has no regions to answer with, and is used now only because it is alone.
    EXPECT_EQ (transport.read (keyA, 0.0)->seconds, 1.0);    // the closed one no longer counts

    second.reset();
    auto third = transport.addSource (answers (true));      // drops the expired entry
    third->publish (position (4.0), false);
    // Two sources are live again, and the one that says yes wins over the one without regions.
    EXPECT_EQ (transport.read (keyA, 0.0)->seconds, 4.0);

    transport.close();
    EXPECT_FALSE (transport.read (keyA, 0.0).has_value());
    // A closed transport hands out null, so callers have to check the result.
    EXPECT_EQ (transport.addSource (answers (true)), nullptr);
    EXPECT_TRUE (first->read (0.0).has_value());              // owners keep their sources
}

TEST (AraDisplayTransport, ReaderTokensCountUntilTheirLastCopyGoes)
{
    AraDisplayTransport transport;
    auto source = transport.addSource (answers (true));
    EXPECT_EQ (source->getReaderCount(), 0);

    auto token = transport.addReader();
    auto copy = token;
    auto other = transport.addReader();
    // Two, though three variables hold a token: copies share one count. The source sees readers
    // that were added to its transport after it was.
    EXPECT_EQ (source->getReaderCount(), 2);

    token.reset();
    EXPECT_EQ (source->getReaderCount(), 2);
    copy.reset();
    other.reset();
    EXPECT_EQ (source->getReaderCount(), 0);
}

TEST (AraDisplayTransport, ConcurrentPublishesNeverGiveATornSnapshot)
{
    AraDisplayTransport transport;
    auto source = transport.addSource (answers (true));
    std::atomic<bool> stop { false };

    // Every published position has its loop end at twice its time: a torn read breaks that.
    std::thread publisher ([&]
    {
        // Publishes without a pause, to make overlaps with the reader as frequent as possible.
        for (int i = 1; ! stop; ++i)
        {
            auto info = position ((double) i);
            // Whole numbers of this size and their doubles are exact in floating point, so the
            // checks can use plain equality.
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { (double) i, 2.0 * i });
            source->publish (info, false);
        }
    });

    int checked = 0;
    // Ends the loop after 10 seconds if too few reads succeed, and the final count then fails the
    // test.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    for (int i = 0; checked < 20000 && juce::Time::getMillisecondCounter() < deadline; ++i)
    {
        if (auto snap = source->read ((double) i))
        {
            EXPECT_EQ (snap->loopEndPpq, 2.0 * snap->seconds);
            EXPECT_EQ (snap->loopStartPpq, snap->seconds);

            // One torn snapshot is proof enough. Leaving the loop, instead of returning from the
            // test, makes sure the thread is still joined.
            if (snap->loopEndPpq != 2.0 * snap->seconds)
                break;

            ++checked;
        }
    }

    stop = true;
    // Must come before the locals go out of scope: the thread uses source and stop, and destroying
    // a thread that is still joinable ends the program.
    publisher.join();
    // Without this the test would also pass if no read had given a snapshot.
    EXPECT_EQ (checked, 20000);
}
