#include "editor/PlayHeadState.h"

#include "common/AsyncWait.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** Delivers every message posted so far. */
void flushMessages()
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    ASSERT_TRUE (zantic::test::dispatchMessagesUntil ([done] { return *done; }));
}

juce::Optional<juce::AudioPlayHead::PositionInfo> position (bool playing, double seconds, bool loopingFlag = false)
{
    juce::AudioPlayHead::PositionInfo p;
    p.setIsPlaying (playing);
    p.setTimeInSeconds (seconds);
    p.setIsLooping (loopingFlag);
    return p;
}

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
    ~PlayHeadStateTest() override   { state.removeListener (&recorder); }

    PlayHeadState state;
    Recorder recorder;
};
} // namespace

TEST_F (PlayHeadStateTest, HostChangesReachListenersInOrderOnlyWhenTheyChange)
{
    state.update (position (true, 1.0), false);
    state.update (position (true, 1.1), false);   // no change: nothing more posted
    flushMessages();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play" }));

    // Back and forth between two deliveries: both values, in order.
    state.update (position (false, 1.2), false);
    state.update (position (true, 1.3), false);
    flushMessages();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play", "stop", "play" }));
    EXPECT_TRUE (state.IsHostPlaying());
    EXPECT_DOUBLE_EQ (state.GetHostTime(), 1.3);

    // Without a position both flags drop without a message; looping only counts when bound to ARA.
    state.update (position (true, 2.0, true), false);
    EXPECT_FALSE (state.IsLooping());
    state.update ({}, false);
    EXPECT_FALSE (state.IsHostPlaying());
    flushMessages();
    EXPECT_EQ (recorder.calls.size(), 3u);

    state.update (position (true, 2.0, true), true);
    flushMessages();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play", "stop", "play", "play", "loop" }));
}

TEST_F (PlayHeadStateTest, DisplayTimeIsComputedOncePerMessageLoopTurn)
{
    int asked = 0;
    double providerTime = 5.0;
    std::vector<std::tuple<double, bool, bool>> observed;
    state.SetDisplayTimeProvider ([&]() -> std::optional<double> { ++asked; return providerTime; });
    state.SetDisplayTimeObserver ([&] (double t, bool fromProvider, bool fromSnapshot) { observed.emplace_back (t, fromProvider, fromSnapshot); });

    EXPECT_EQ (state.GetDisplayPlayheadTime(), 5.0);
    providerTime = 6.0;
    EXPECT_EQ (state.GetDisplayPlayheadTime(), 5.0);
    EXPECT_EQ (state.GetDisplayPlayheadTime(), 5.0);
    EXPECT_EQ (asked, 1);
    ASSERT_EQ (observed.size(), 1u);
    EXPECT_EQ (observed[0], std::make_tuple (5.0, true, false));

    flushMessages();
    EXPECT_EQ (state.GetDisplayPlayheadTime(), 6.0);
    EXPECT_EQ (asked, 2);

    // Off the message thread: the host's time, whatever the providers say.
    double offThread = -1.0;
    std::thread ([&] { offThread = state.GetDisplayPlayheadTime(); }).join();
    EXPECT_EQ (offThread, 0.0);
    state.update (position (true, 3.25), false);
    std::thread ([&] { offThread = state.GetDisplayPlayheadTime(); }).join();
    EXPECT_EQ (offThread, 3.25);
    flushMessages();
}

TEST_F (PlayHeadStateTest, SnapshotsDriveListenersAndTheHostViewReturnsWhenTheyStop)
{
    std::optional<zantic::DisplayTransportSnapshot> snapshot;
    state.SetTransportSnapshotProvider ([&] { return snapshot; });

    zantic::DisplayTransportSnapshot s;
    s.seconds = 4.0;
    s.isPlaying = true;
    snapshot = s;

    EXPECT_EQ (state.GetDisplayPlayheadTime(), 4.0);
    EXPECT_TRUE (state.IsPlaying());
    EXPECT_FALSE (state.IsHostPlaying());
    flushMessages();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play" }));

    // The host's own play messages are ignored while snapshots come in.
    state.update (position (true, 4.1), false);
    state.update (position (false, 4.2), false);
    flushMessages();
    EXPECT_EQ (recorder.calls.size(), 1u);

    // Snapshots stop: listeners get the host's flags back.
    snapshot.reset();
    state.GetDisplayPlayheadTime();
    flushMessages();
    state.GetDisplayPlayheadTime();
    flushMessages();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play", "stop" }));
}

TEST_F (PlayHeadStateTest, AnOvertakenSnapshotMessageChangesNothing)
{
    std::optional<zantic::DisplayTransportSnapshot> snapshot;
    state.SetTransportSnapshotProvider ([&] { return snapshot; });

    zantic::DisplayTransportSnapshot playingSnapshot;
    playingSnapshot.isPlaying = true;
    snapshot = playingSnapshot;
    state.GetDisplayPlayheadTime();             // posts generation 1: playing
    flushMessages();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play" }));

    zantic::DisplayTransportSnapshot stopped;
    snapshot = stopped;
    state.GetDisplayPlayheadTime();             // generation 2: stopped, not delivered yet
    snapshot = playingSnapshot;
    state.SetTransportSnapshotProvider ([&] { return snapshot; });   // re-arms
    state.GetDisplayPlayheadTime();             // generation 3 supersedes 2
    flushMessages();
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "play" }));
}

TEST_F (PlayHeadStateTest, LoopRequestsNotifyOnlyRealChanges)
{
    state.SetLoopRange ({ 1.0f, 3.0f });
    state.SetLoopRange ({ 1.0f, 3.0f });
    EXPECT_EQ (state.GetLoopRange(), juce::Range<float> (1.0f, 3.0f));

    state.SetLooping (false);   // already off
    state.SetLooping (true);    // told, but the host has not confirmed
    EXPECT_FALSE (state.IsLooping());
    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "range 1-3", "loop" }));
}

TEST (PlayHeadState, MessagesDeliveredAfterDestructionDoNothing)
{
    Recorder recorder;
    auto state = std::make_unique<PlayHeadState>();
    state->addListener (&recorder);
    state->update (position (true, 1.0), false);
    state.reset();
    flushMessages();   // would crash or call the recorder if the message still reached the state
    EXPECT_TRUE (recorder.calls.empty());
}
