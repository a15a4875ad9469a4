#pragma once

#include "core/DisplayTransportSnapshot.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

/** The user interface's one view of the host transport: playing, looping, the loop range and
    the time at which the playhead is drawn.

    The processor owns one for its whole life and feeds it on the audio thread (update; the
    audio thread also reads IsHostPlaying and GetHostTime). The host's changes wait in a fixed
    queue that a timer on the message thread empties, so the audio thread never posts a message.
    Changes of the message thread's own travel as posted messages that hold a shared record, so
    one delivered after the state is gone does nothing. Listeners are called on the message
    thread only.

    In ARA mode it also carries the user's loop and position requests to the host's playback
    controller, and turns the host's loop points into seconds through the musical context.
*/
class PlayHeadState  : private juce::Timer
{
public:
    PlayHeadState();
    ~PlayHeadState();

    //==============================================================================
    /** Audio thread, once per block: the host's position (empty when the host gave none, which
        counts as stopped and not looping). Allocates nothing and posts nothing. */
    void update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, bool boundToAra);

    /** Message thread: tells the listeners the host's changes queued since the last call, in
        order. A timer calls it; a queue that overflowed is made good from the current flags. */
    void deliverHostChanges();

    /** On the message thread: computed at most once per turn of the message loop from the
        providers (display time, then snapshot, then host time); elsewhere the host time. */
    double GetDisplayPlayheadTime() const;
    bool IsPlaying() const;
    bool IsHostPlaying() const noexcept            { return playing.load(); }
    double GetHostTime() const noexcept            { return hostTime.load(); }
    bool IsLooping() const noexcept                { return looping.load(); }
    juce::Range<float> GetLoopRange() const noexcept;

    /** Message thread. Asks an ARA host to switch its cycle and tells the listeners; looping
        itself follows the host's report. */
    void SetLooping (bool on);
    /** Message thread. When the range changed: stores it, asks an ARA host to cycle over it
        (enabled unless the new range is empty) and tells the listeners. */
    void SetLoopRange (const juce::Range<float>& rangeSeconds);
    /** Message thread. Asks an ARA host to move its playhead unless it is drawn there already. */
    void RequestPlaybackPosition (double timeSeconds);
    /** Message thread. Asks an ARA host to stop; false when no host playback controller is reachable. */
    bool RequestStopPlayback();

    /** Message thread: the ARA document (which leads to the host's playback controller) and the
        musical context whose tempo map turns host loop points into seconds. Either may be null;
        both must outlive this state or be replaced first. */
    void SetAraContext (juce::ARADocument* document, juce::ARAMusicalContext* musicalContext);
    /** Message thread: the next display query asks the providers again (the edited track, and
        so the transport the display follows, changed). */
    void InvalidateDisplayTime() noexcept   { displayTimeCache->refreshPending = true; }

    //==============================================================================
    void SetHostTimeProvider (std::function<std::optional<double>()> provider);
    void SetDocumentTransportProvider (std::function<std::optional<zantic::DisplayTransportSnapshot>()> provider);
    void SetDisplayQueryObserver (std::function<void (double, bool, bool)> observer);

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

    struct HostChange
    {
        enum Kind { playingChange, loopingChange, loopPointsChange };
        Kind kind = playingChange;
        bool on = false;
        double startPpq = 0.0, endPpq = 0.0;
    };

    static constexpr int hostChangeSlots = 64;

    juce::ARADocument* document = nullptr;               // not owned
    juce::ARAMusicalContext* musicalContext = nullptr;   // not owned
    std::atomic<bool> playing { false }, looping { false };
    std::atomic<double> hostLoopStart { 0.0 }, hostLoopEnd { 0.0 };   // quarter notes; audio and message thread
    std::atomic<uint64_t> loopRange { 0 };
    juce::ListenerList<Listener> listeners;
    std::atomic<double> hostTime { 0.0 };
    bool notifiedPlaying = false, notifiedLooping = false;
    std::function<std::optional<double>()> displayTimeProvider;
    std::function<std::optional<zantic::DisplayTransportSnapshot>()> transportSnapshotProvider;
    std::function<void (double, bool, bool)> displayTimeObserver;
    std::shared_ptr<DisplayTimeCache> displayTimeCache;
    std::shared_ptr<AsyncNotifications> asyncNotifications;
    juce::AbstractFifo hostChangeFifo { hostChangeSlots };
    std::array<HostChange, hostChangeSlots> hostChanges;
    std::atomic<bool> hostChangesLost { false };

    static uint64_t packRange (juce::Range<float>) noexcept;
    void ApplyHostLoopRange (double startPpq, double endPpq);
    ARA::PlugIn::HostPlaybackController* getHostPlaybackController() const noexcept;
    void applySnapshot (const zantic::DisplayTransportSnapshot&, uint64_t generation);
    void restoreHostView (uint64_t generation);
    void queueHostChange (const HostChange&) noexcept;
    void applyHostChange (const HostChange&);
    void timerCallback() override   { deliverHostChanges(); }

    JUCE_DECLARE_NON_COPYABLE (PlayHeadState)
};
