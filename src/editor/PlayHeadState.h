#pragma once

#include "core/DisplayTransportSnapshot.h"
#include "platform/ListenerList.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

/** The user interface's one view of the host transport: playing, looping, the loop range and
    the time at which the playhead is drawn.

    The processor owns one for its whole life and feeds it on the audio thread (update; the
    audio thread also reads IsHostPlaying and GetHostTime). Changes travel to the message
    thread as posted messages that hold a shared record, so one delivered after the state is
    gone does nothing. Listeners are called on the message thread only.
*/
class PlayHeadState
{
public:
    PlayHeadState();
    ~PlayHeadState();

    //==============================================================================
    /** Audio thread, once per block: the host's position (empty when the host gave none). */
    void update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, bool boundToAra);

    /** On the message thread: computed at most once per turn of the message loop from the
        providers (display time, then snapshot, then host time); elsewhere the host time. */
    double GetDisplayPlayheadTime() const;
    bool IsPlaying() const;
    bool IsHostPlaying() const noexcept            { return playing.load(); }
    double GetHostTime() const noexcept            { return hostTime.load(); }
    bool IsLooping() const noexcept                { return looping.load(); }
    juce::Range<float> GetLoopRange() const noexcept;

    /** Message thread. Tells the listeners; looping itself follows the host's report. */
    void SetLooping (bool on);
    /** Message thread. Stores and tells the listeners when the range changed. */
    void SetLoopRange (const juce::Range<float>& rangeSeconds);

    //==============================================================================
    void SetDisplayTimeProvider (std::function<std::optional<double>()> provider);
    void SetTransportSnapshotProvider (std::function<std::optional<zantic::DisplayTransportSnapshot>()> provider);
    void SetDisplayTimeObserver (std::function<void (double, bool, bool)> observer);

    //==============================================================================
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void playingChanged (bool /*isPlaying*/) {}
        virtual void loopingChanged (bool /*isLooping*/) {}
        virtual void loopRangeChanged (juce::Range<float> /*loopRangeSeconds*/) {}
    };

    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

    /** Message thread: later deliveries of posted messages find no owner. Waits for a
        delivery in progress. */
    void DetachNotifications();

    /** Any thread: runs the function with this state on the message thread, unless the state
        was detached or destroyed by then. */
    void postNotification (std::function<void (PlayHeadState&)> function) const;

private:
    struct DisplayTimeCache
    {
        double displayTime = 0.0;
        std::optional<bool> snapshotPlaying;
        std::optional<zantic::DisplayTransportSnapshot> lastSnapshot;
        uint64_t generation = 0;
        std::atomic<bool> refreshPending { true };
    };

    struct AsyncNotifications
    {
        std::recursive_mutex mutex;
        PlayHeadState* owner = nullptr;
    };

    std::atomic<bool> playing { false }, looping { false };
    double hostLoopStart = 0.0, hostLoopEnd = 0.0;   // quarter notes; audio thread, then message thread
    std::atomic<uint64_t> loopRange { 0 };
    zantic::ListenerList<Listener> listeners;
    std::atomic<double> hostTime { 0.0 };
    bool notifiedPlaying = false, notifiedLooping = false;
    std::function<std::optional<double>()> displayTimeProvider;
    std::function<std::optional<zantic::DisplayTransportSnapshot>()> transportSnapshotProvider;
    std::function<void (double, bool, bool)> displayTimeObserver;
    std::shared_ptr<DisplayTimeCache> displayTimeCache;
    std::shared_ptr<AsyncNotifications> asyncNotifications;

    static uint64_t packRange (juce::Range<float>) noexcept;
    void applyHostLoopRange (double startPpq, double endPpq);
    void applySnapshot (const zantic::DisplayTransportSnapshot&, uint64_t generation);
    void restoreHostView (uint64_t generation);

    JUCE_DECLARE_NON_COPYABLE (PlayHeadState)
};
