#pragma once

#include "HostSession.h"

#include "core/NonAraSongState.h"

namespace zantic::testhost
{
/** What a saved state of a host without ARA holds, read with the plug-in's own reader code. */
struct SavedSong
{
    bool readWhole = false;
    juce::String currentTrack;
    std::vector<NonAraSongState::StoredTrack> tracks;

    static SavedSong parse (const juce::MemoryBlock& state);
    const NonAraSongState::StoredTrack* find (const juce::String& trackKey) const;
};

/** The session of a user who records a drum loop onto two tracks: for each, capture armed
    through the test build's hook, the transport running over the loop, capture stopped and the
    analysis awaited; then the state saved and restored into a fresh instance, which must show
    both tracks with the same clips and notes. Then every cut of the state saved after the first
    take is restored into one more instance, which must keep working.
*/
class CaptureRoundTrip
{
public:
    explicit CaptureRoundTrip (HostSession& session);
    ~CaptureRoundTrip();

    /** Runs on the message loop; `next` is called once everything is checked. */
    void run (std::function<void()> next);

    /** The instance that recorded both takes, prepared, for the editor step; null after a failure. */
    std::unique_ptr<juce::AudioPluginInstance> takeRecorder()   { return std::move (recorder); }

private:
    using StartCapture = int (*) (const char*);
    using StopCapture = int (*)();
    using IsAnalysing = int (*) (const char*);

    HostSession& session;
    std::unique_ptr<juce::AudioPluginInstance> recorder;
    std::function<void()> done;
    StartCapture startCapture = nullptr;
    StopCapture stopCapture = nullptr;
    IsAnalysing isAnalysing = nullptr;
    juce::uint32 waitStarted = 0;
    size_t takesRecorded = 0;
    /** The state after the first take: its every cut is restored (the state of both is twice as long). */
    juce::MemoryBlock firstTakeState;

    bool findHooks();
    juce::AudioBuffer<float> makeDrumLoop (double sampleRate, double seconds);
    void recordNextTake();
    void waitForAnalysis (const juce::String& trackKey);
    void checkRestore();
    void checkTruncations (const juce::MemoryBlock& saved);
    void finish();
};
} // namespace zantic::testhost
