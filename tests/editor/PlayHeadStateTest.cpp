/*
 * Tests how transport state travels from a host to the display and back. update() takes the host's
 * position as the audio thread would and queues changes, which deliver() hands to the listeners on
 * the message thread; a provider can put display snapshots in place of the host's flags. In the
 * other direction, loop and position requests go to a simulated ARA host, whose list of requests
 * is compared. The fixture shares one state and one recorder, so calls pile up within a test until
 * they are cleared.
 */
#include "editor/PlayHeadState.h"

#include "common/AllocationTracker.h"
#include "common/AsyncWait.h"
#include "support/ara/SimulatedAraHost.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace
{
/** Delivers every message posted so far. */
void flushMessages()
{
    // The flag is shared with the posted lambda, so it still exists if the wait gives up before
    // the lambda has run.
    auto done = std::make_shared<bool> (false);
    // Messages arrive in the order they were posted, so once this marker has run, those posted
    // before it have run too.
    juce::MessageManager::callAsync ([done] { *done = true; });
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_TRUE (zantic::test::dispatchMessagesUntil ([done] { return *done; }));
}

juce::Optional<juce::AudioPlayHead::PositionInfo> position (bool playing, double seconds, bool loopingFlag = false,
                                                            std::optional<std::pair<double, double>> loopPpq = {})
{
    // Fields not set here, such as the musical position and the tempo, stay absent from the
    // position.
    juce::AudioPlayHead::PositionInfo p;
    p.setIsPlaying (playing);
    p.setTimeInSeconds (seconds);
    p.setIsLooping (loopingFlag);
    if (loopPpq.has_value())
        p.setLoopPoints (juce::AudioPlayHead::LoopPoints { loopPpq->first, loopPpq->second });
    return p;
}

// Turns each callback into a short string, so that one vector comparison checks the kind, the
// value, the order and the number of calls. A range of 1.0f to 3.0f becomes "range 1-3".
struct Recorder  : PlayHeadState::Listener
{
    std::vector<juce::String> calls;
    void playingChanged (bool on) override                    { calls.push_back (on ? "play" : "stop"); }
    void loopingChanged (bool on) override                    { calls.push_back (on ? "loop" : "noloop"); }
    void loopRangeChanged (juce::Range<float> r) override     { calls.push_back ("range " + juce::String (r.getStart()) + "-" + juce::String (r.getEnd())); }
};

struct PlayHeadStateTest  : ::testing::Test
{
    PlayHeadStateTest()    { state.addListener (&recorder); }
    // This body runs before the members are destroyed, so the recorder is unregistered while both
    // it and the state still exist. The recorder, declared last, is destroyed first.
    ~PlayHeadStateTest() override   { state.removeListener (&recorder); }

    /** Hands over the host's queued changes, then delivers every message posted so far. */
    void deliver()
    {
        state.deliverHostChanges();
        flushMessages();
    }

    PlayHeadState state;
    Recorder recorder;
};
} // namespace

TEST_F (PlayHeadStateTest, HostChangesReachListenersInOrderOnlyWhenTheyChange)
{
    state.update (position (true, 1.0), false);
    state.update (position (true, 1.1), false);   // no change: nothing more posted
    deliver();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play" }));

    // Back and forth between two deliveries: both values, in order.
    state.update (position (false, 1.2), false);
    // A state that kept just the latest value would find "playing" again, equal to what listeners
    // last heard, and tell them nothing. The expected "stop", "play" needs both changes to be
    // queued.
    state.update (position (true, 1.3), false);
    deliver();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play", "stop", "play" }));
    EXPECT_TRUE (state.IsHostPlaying());
    EXPECT_DOUBLE_EQ (state.GetHostTime(), 1.3);

    // Without a position the host counts as stopped, and listeners hear of it; looping only
    // counts when bound to ARA.
    state.update (position (true, 2.0, true), false);
    EXPECT_FALSE (state.IsLooping());
    // The host flag falls within update() itself, so it can be read before deliver(); the
    // listeners hear of it afterwards.
    state.update ({}, false);
    EXPECT_FALSE (state.IsHostPlaying());
    deliver();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play", "stop", "play", "stop" }));

    // The same position as above, now with the ARA flag set: the looping flag counts this time,
    // and "loop" follows "play".
    state.update (position (true, 2.0, true), true);
    deliver();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play", "stop", "play", "stop", "play", "loop" }));
}

// A stop followed by a release (no position) left a display on "playing" for ever.
TEST_F (PlayHeadStateTest, LosingThePositionStopsAndEndsTheCycleForListeners)
{
    struct Case { const char* what; bool boundToAra; std::vector<juce::String> calls; };
    // Both cases leave the state stopped and not looping, so the second can expect a fresh "play"
    // although the fixture's state is shared. With ARA, the empty position has to end two things,
    // and playing is reported before looping.
    const Case cases[] = {
        { "without ARA", false, { "play", "stop" } },
        { "bound to ARA", true, { "play", "loop", "stop", "noloop" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        recorder.calls.clear();
        state.update (position (true, 1.0, true), c.boundToAra);
        // No delivery happens between the start and the loss of the position, so both changes must
        // wait in the queue together.
        state.update ({}, c.boundToAra);
        state.update ({}, c.boundToAra);   // still stopped: told once
        deliver();
        EXPECT_EQ (recorder.calls, c.calls);
        EXPECT_FALSE (state.IsHostPlaying());
        EXPECT_FALSE (state.IsLooping());
    }
}

TEST_F (PlayHeadStateTest, HostChangesCostTheAudioThreadNoAllocation)
{
    // Each start or stop of the host posted a message from the audio thread: an allocation and a lock.
    struct Case { const char* what; juce::Optional<juce::AudioPlayHead::PositionInfo> position; bool boundToAra; };
    // The positions are built before a tracker exists, so that their own construction is not
    // counted.
    const Case cases[] = {
        { "the host starts",    position (true, 1.0),                                false },
        { "the host stops",     position (false, 1.1),                               false },
        { "it cycles and plays", position (true, 1.2, true, std::pair (4.0, 8.0)),  true },
        { "the cycle moves",    position (true, 1.3, true, std::pair (8.0, 12.0)),   true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Created after SCOPED_TRACE, which may allocate for its message; between here and the
        // count there is nothing but the update.
        zantic::test::ScopedAllocationTracker tracker;
        state.update (c.position, c.boundToAra);
        EXPECT_EQ (tracker.count(), 0u);
    }

    deliver();
    // The four updates were still waiting and arrive in order. The cycle points bring no "range"
    // call, because no musical context has been set that could turn quarters into seconds.
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play", "stop", "play", "loop" }));
}

TEST_F (PlayHeadStateTest, DisplayTimeIsComputedOncePerMessageLoopTurn)
{
    // The three counters together tell a computed time from a remembered one: asked rises with
    // each call of the provider, and observed gets an entry for a computation, holding the time
    // and where it came from.
    int asked = 0;
    double providerTime = 5.0;
    std::vector<std::tuple<double, bool, bool>> observed;
    state.SetHostTimeProvider ([&]() -> std::optional<double> { ++asked; return providerTime; });
    state.SetDisplayQueryObserver ([&] (double t, bool fromProvider, bool fromSnapshot) { observed.emplace_back (t, fromProvider, fromSnapshot); });

    EXPECT_EQ (state.GetDisplayPlayheadTime(), 5.0);
    providerTime = 6.0;
    // The provider already says 6.0, but the first answer holds for the rest of this turn, so
    // things drawn in the same turn agree on one time.
    EXPECT_EQ (state.GetDisplayPlayheadTime(), 5.0);
    EXPECT_EQ (state.GetDisplayPlayheadTime(), 5.0);
    EXPECT_EQ (asked, 1);
    ASSERT_EQ (observed.size(), 1u);
    EXPECT_EQ (observed[0], std::make_tuple (5.0, true, false));

    // Running the message loop ends the turn; the next query asks the provider again and sees 6.0.
    deliver();
    EXPECT_EQ (state.GetDisplayPlayheadTime(), 6.0);
    EXPECT_EQ (asked, 2);

    // Off the message thread: the host's time, whatever the providers say.
    double offThread = -1.0;
    // Joining at once makes the thread's write to offThread visible here and keeps the two threads
    // from running the test side by side.
    std::thread ([&] { offThread = state.GetDisplayPlayheadTime(); }).join();
    // No update has come in yet, so the host's time is still 0.0, not the provider's 6.0.
    EXPECT_EQ (offThread, 0.0);
    state.update (position (true, 3.25), false);
    std::thread ([&] { offThread = state.GetDisplayPlayheadTime(); }).join();
    EXPECT_EQ (offThread, 3.25);
    deliver();
}

TEST_F (PlayHeadStateTest, SnapshotsDriveListenersAndTheHostViewReturnsWhenTheyStop)
{
    // Captured by reference below: assigning or resetting this variable changes what the provider
    // returns at the next query.
    std::optional<zantic::DisplayTransportSnapshot> snapshot;
    state.SetDocumentTransportProvider ([&] { return snapshot; });

    zantic::DisplayTransportSnapshot s;
    s.seconds = 4.0;
    s.isPlaying = true;
    snapshot = s;

    // The query itself fetches the snapshot. IsPlaying() follows it from then on, while
    // IsHostPlaying() keeps to what update() was told, hence true and false side by side.
    EXPECT_EQ (state.GetDisplayPlayheadTime(), 4.0);
    EXPECT_TRUE (state.IsPlaying());
    EXPECT_FALSE (state.IsHostPlaying());
    deliver();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play" }));

    // The host's own play messages are ignored while snapshots come in.
    state.update (position (true, 4.1), false);
    state.update (position (false, 4.2), false);
    deliver();
    EXPECT_EQ (recorder.calls.size(), 1u);

    // Snapshots stop: listeners get the host's flags back.
    snapshot.reset();
    // The return is noticed by a query, not by a timer, so the display has to keep asking. Two
    // rounds are run, which would also expose a second "stop". The host last said "not playing" at
    // 4.2 s, so listeners go from the snapshot's "play" to "stop"; the host's brief start in
    // between is not replayed.
    state.GetDisplayPlayheadTime();
    deliver();
    state.GetDisplayPlayheadTime();
    deliver();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play", "stop" }));
}

TEST_F (PlayHeadStateTest, AnOvertakenSnapshotMessageChangesNothing)
{
    std::optional<zantic::DisplayTransportSnapshot> snapshot;
    state.SetDocumentTransportProvider ([&] { return snapshot; });

    zantic::DisplayTransportSnapshot playingSnapshot;
    playingSnapshot.isPlaying = true;
    snapshot = playingSnapshot;
    state.GetDisplayPlayheadTime();             // posts generation 1: playing
    deliver();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play" }));

    zantic::DisplayTransportSnapshot stopped;
    snapshot = stopped;
    state.GetDisplayPlayheadTime();             // generation 2: stopped, not delivered yet
    snapshot = playingSnapshot;
    // Without setting the provider again, the next query would reuse the time remembered for this
    // turn and never see the changed snapshot.
    state.SetDocumentTransportProvider ([&] { return snapshot; });   // re-arms
    state.GetDisplayPlayheadTime();             // generation 3 supersedes 2
    // Both messages run now, the older one first. If generation 2 were still applied, the recorder
    // would read "play", "stop", "play".
    deliver();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play" }));
}

TEST_F (PlayHeadStateTest, LoopRequestsNotifyOnlyRealChanges)
{
    state.SetLoopRange ({ 1.0f, 3.0f });
    // An equal range is dropped, so the expected list holds "range 1-3" once.
    state.SetLoopRange ({ 1.0f, 3.0f });
    EXPECT_EQ (state.GetLoopRange(), juce::Range<float> (1.0f, 3.0f));

    state.SetLooping (false);   // already off
    state.SetLooping (true);    // told, but the host has not confirmed
    // Listeners are told of the wish at once, without deliver(), whereas IsLooping() reports what
    // the host has said.
    EXPECT_FALSE (state.IsLooping());
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "range 1-3", "loop" }));
}

TEST (PlayHeadState, MessagesDeliveredAfterDestructionDoNothing)
{
    // Still registered when the state goes, and it outlives the state, so a late call would show
    // up in its list.
    Recorder recorder;
    auto state = std::make_unique<PlayHeadState>();
    state->addListener (&recorder);
    state->update (position (true, 1.0), false);
    state.reset();
    flushMessages();   // would crash or call the recorder if the message still reached the state
    EXPECT_TRUE (recorder.calls.empty());
}

//==============================================================================
namespace
{
using Host = zantic::ara::testing::SimulatedAraHost;
using Requests = std::vector<zantic::ara::testing::SimulatedPlaybackController::Request>;
using zantic::ara::testing::SimulatedPlaybackController;
} // namespace

TEST_F (PlayHeadStateTest, LoopAndPositionRequestsReachTheHostPlaybackController)
{
    Host host;
    // With a document and no musical context, requests can be sent, but loop points in quarters
    // cannot be converted.
    state.SetAraContext (host.getDocument(), nullptr);
    // A reference to the controller's own list, so clear() below really empties what the host has
    // received.
    auto& requests = host.getPlaybackController().requests;

    state.SetLooping (true);
    state.SetLooping (true);   // the host has not confirmed yet, so this is asked again
    // The host's answer takes effect inside update(), so the next SetLooping() sees it without a
    // delivery.
    state.update (position (false, 0.0, true), true);
    state.SetLooping (true);   // confirmed: nothing to ask
    EXPECT_EQ (requests, (Requests { SimulatedPlaybackController::enableCycle (true), SimulatedPlaybackController::enableCycle (true) }));

    // The new range decides: one dragged out of nothing cycles (it switched the host's cycle
    // off), a moved one keeps cycling, an emptied one ends the cycle.
    requests.clear();
    // Each real change sends two requests, the cycle switch first and then the range as start and
    // length: 1.0 .. 3.0 is sent as (1.0, 2.0). The equal second call sends nothing.
    state.SetLoopRange ({ 1.0f, 3.0f });
    state.SetLoopRange ({ 1.0f, 3.0f });
    state.SetLoopRange ({ 2.0f, 2.5f });
    state.SetLoopRange ({ 2.0f, 2.0f });
    EXPECT_EQ (requests, (Requests { SimulatedPlaybackController::enableCycle (true), SimulatedPlaybackController::cycleRange (1.0, 2.0),
                                     SimulatedPlaybackController::enableCycle (true), SimulatedPlaybackController::cycleRange (2.0, 0.5),
                                     SimulatedPlaybackController::enableCycle (false), SimulatedPlaybackController::cycleRange (2.0, 0.0) }));

    // A position equal to the drawn one sends nothing.
    requests.clear();
    state.update (position (true, 4.0, true), true);
    // This brings the drawn position to 4.0, the value the first request below is compared with.
    deliver();
    state.RequestPlaybackPosition (4.0);
    state.RequestPlaybackPosition (7.25);
    EXPECT_EQ (requests, (Requests { SimulatedPlaybackController::position (7.25) }));
}

TEST_F (PlayHeadStateTest, WithoutAHostPlaybackControllerRequestsAreSkippedButListenersAreTold)
{
    Host hostWithoutTransport ({ false, true });
    struct Case { const char* what; juce::ARADocument* document; };
    const Case cases[] = { { "no document", nullptr }, { "a host without playback control", hostWithoutTransport.getDocument() } };

    // The state keeps its range from one case to the next, and an equal range would not be told
    // again. So the end grows: "range 1-2" in the first case, "range 1-3" in the second.
    float end = 2.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        recorder.calls.clear();
        state.SetAraContext (c.document, nullptr);
        state.SetLooping (true);
        state.SetLoopRange ({ 1.0f, end });
        state.RequestPlaybackPosition (3.0);
        EXPECT_EQ (state.GetLoopRange(), juce::Range<float> (1.0f, end));
        EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "loop", "range 1-" + juce::String (end) }));
        end += 1.0f;
    }

    EXPECT_TRUE (hostWithoutTransport.getPlaybackController().requests.empty());
}

TEST_F (PlayHeadStateTest, HostLoopPointsBecomeSecondsOnTheMusicalContextsTempoMap)
{
    // 120 BPM for four quarters, then 90 BPM.
    Host host;
    // Entries are pairs of seconds and quarters. Four quarters in 2 s give 0.5 s per quarter; the
    // next six take 4 s, or 4/6 s per quarter.
    auto* context = host.addMusicalContext ("song", { { 0.0, 0.0 }, { 2.0, 4.0 }, { 6.0, 10.0 } });
    state.SetAraContext (host.getDocument(), context);

    struct Case { const char* what; double startPpq, endPpq; float start, end; };
    // A point is placed within its own tempo segment: quarter 7 lies 3 quarters past the second
    // entry, so 2 + 3 * 4/6 = 4 s. Outside the map the nearest segment's tempo goes on: quarter 12
    // gives 6 + 2 * 4/6 s, quarter -2 gives -1 s. An end before the start is raised to the start,
    // which leaves an empty range.
    const Case cases[] = {
        { "on the first entries", 0.0, 4.0, 0.0f, 2.0f },
        { "across a tempo change", 2.0, 7.0, 1.0f, 4.0f },
        { "past the last entry", 12.0, 14.0, 6.0f + 8.0f / 6.0f, 6.0f + 16.0f / 6.0f },
        { "before the first entry", -2.0, 0.0, -1.0f, 0.0f },
        { "an end before the start", 5.0, 3.0, 2.0f + 4.0f / 6.0f, 2.0f + 4.0f / 6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        recorder.calls.clear();
        state.update (position (true, 1.0, true, std::pair (c.startPpq, c.endPpq)), true);
        // The time differs but the points do not, so the count below must stay at one range call.
        state.update (position (true, 1.1, true, std::pair (c.startPpq, c.endPpq)), true);   // unchanged: not posted again
        deliver();

        const auto range = state.GetLoopRange();
        EXPECT_NEAR (range.getStart(), c.start, 1.0e-5f);
        EXPECT_NEAR (range.getEnd(), c.end, 1.0e-5f);
        ASSERT_EQ (std::count_if (recorder.calls.begin(), recorder.calls.end(), [] (const juce::String& call) { return call.startsWith ("range"); }), 1);
    }

    // Content readers have to be closed again after the map is read, also in the cases outside the
    // map. The five cases must have made at least five of them.
    EXPECT_EQ (host.getContentAccess().getNumOpenReaders(), 0);
    EXPECT_GE (host.getContentAccess().getNumReadersMade(), 5);

    // No musical context, or no tempo map from the host: the host's points are kept, the range is not touched.
    const auto before = state.GetLoopRange();
    recorder.calls.clear();
    state.SetAraContext (host.getDocument(), nullptr);
    // New points in both steps, 20 .. 24 and then 30 .. 34, so the untouched range cannot be put
    // down to unchanged points. The host was already playing and looping, so the flags cause no
    // calls either.
    state.update (position (true, 1.2, true, std::pair (20.0, 24.0)), true);
    deliver();
    host.getContentAccess().setContentAvailable (false);
    state.SetAraContext (host.getDocument(), context);
    state.update (position (true, 1.3, true, std::pair (30.0, 34.0)), true);
    deliver();
    EXPECT_EQ (state.GetLoopRange(), before);
    EXPECT_TRUE (recorder.calls.empty());

    // A display transport's loop points go the same way.
    host.getContentAccess().setContentAvailable (true);
    std::optional<zantic::DisplayTransportSnapshot> snapshot;
    state.SetDocumentTransportProvider ([&] { return snapshot; });
    zantic::DisplayTransportSnapshot looped;
    looped.isPlaying = looped.isLooping = looped.hasLoopRange = true;
    looped.loopStartPpq = 4.0;
    looped.loopEndPpq = 10.0;
    snapshot = looped;
    state.GetDisplayPlayheadTime();
    deliver();
    // Quarters 4 and 10 fall exactly on map entries, at 2 s and 6 s, so an exact comparison holds.
    EXPECT_EQ (state.GetLoopRange(), juce::Range<float> (2.0f, 6.0f));
}

TEST_F (PlayHeadStateTest, APreRollRaisedToZeroByTheClientTakesItsTimeFromTheMusicalPosition)
{
    struct Case { const char* what; double seconds; std::optional<double> ppq, bpm; double expected; };
    // The time is recomputed as ppq * 60 / bpm if the seconds are 0 and the musical position is
    // negative: -4 * 60 / 120 = -2 s, and -1.5 * 60 / 90 = -1 s. Lacking either value, or with any
    // other time in this table, the given seconds stand.
    const Case cases[] = {
        { "pre-roll raised to zero",          0.0, -4.0,  120.0, -2.0 },
        { "pre-roll at another tempo",        0.0, -1.5,   90.0, -1.0 },
        { "the song's start itself",          0.0,  0.0,  120.0,  0.0 },
        { "negative time given as it is",    -1.0, -2.0,  120.0, -1.0 },
        { "a later time keeps its seconds",   3.0,  5.0,  120.0,  3.0 },
        { "no tempo: nothing to go by",       0.0, -4.0, std::nullopt, 0.0 },
        { "no musical position",              0.0, std::nullopt, 120.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioPlayHead::PositionInfo p;
        p.setIsPlaying (true);
        p.setTimeInSeconds (c.seconds);
        p.setTimeInSamples ((juce::int64) (c.seconds * 44100.0));
        if (c.ppq.has_value())
            p.setPpqPosition (*c.ppq);
        if (c.bpm.has_value())
            p.setBpm (*c.bpm);

        state.update (p, false);
        EXPECT_DOUBLE_EQ (state.GetHostTime(), c.expected);
    }
}

// Regression: such times reached the note player, whose sample arithmetic overflowed on them.
TEST_F (PlayHeadStateTest, AHostTimeThatIsNotFiniteOrAbsurdIsNoPosition)
{
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case { const char* what; double seconds; std::optional<double> ppq, bpm; };
    // At 44100 Hz, 2.1e14 s is about 9.26e18 samples, above the signed 64-bit maximum of about
    // 9.22e18. The last two cases have finite input that goes bad in the conversion: -1.0e300 * 60
    // / 1.0e-300 overflows to minus infinity, and -1.0e12 * 60 / 1.0e-3 is -6.0e16 s. The check
    // must therefore also cover the converted time.
    const Case cases[] = {
        { "NaN",                                 std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt },
        { "infinity",                            inf,      std::nullopt, std::nullopt },
        { "minus infinity",                      -inf,     std::nullopt, std::nullopt },
        { "past any 64-bit sample count",        2.1e14,   std::nullopt, std::nullopt },
        { "far before the song",                 -5.0e13,  std::nullopt, std::nullopt },
        { "a count-in that comes to -infinity",  0.0,      -1.0e300,     1.0e-300 },
        { "a count-in far before the song",      0.0,      -1.0e12,      1.0e-3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Puts a known good time in place for each case, so that the value left standing cannot
        // come from an earlier one.
        state.update (position (true, 12.5), false);
        ASSERT_DOUBLE_EQ (state.GetHostTime(), 12.5);

        juce::AudioPlayHead::PositionInfo p;
        p.setIsPlaying (true);
        p.setTimeInSeconds (c.seconds);
        if (c.ppq.has_value())
            p.setPpqPosition (*c.ppq);
        if (c.bpm.has_value())
            p.setBpm (*c.bpm);

        state.update (p, false);
        EXPECT_DOUBLE_EQ (state.GetHostTime(), 12.5) << "the last good time stands";
        // Just the time is refused; the playing flag of the same position still counts.
        EXPECT_TRUE (state.IsHostPlaying());
    }

    state.update (position (true, 1.0e8), false);
    EXPECT_DOUBLE_EQ (state.GetHostTime(), 1.0e8) << "a long but possible time is taken";
}
