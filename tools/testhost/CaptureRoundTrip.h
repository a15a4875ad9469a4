#pragma once

#include "HostSession.h"

#include "model/AAudioToPitch.h"

namespace zantic::testhost
{
/** What a saved state of a host without ARA holds, read with the plug-in's own reader code. */
struct SavedSong
{
    bool readWhole = false;
    juce::String currentTrack;
    std::vector<std::pair<juce::String, std::shared_ptr<AAudioToPitch::OutputResults>>> clips;

    static SavedSong parse (const juce::MemoryBlock& state);
};

/** The session of a user who records a drum loop: capture armed through the plug-in's test hook,
    the transport running over the loop, capture stopped, the analysis awaited, the state saved
    and restored into a fresh instance, which must show the same track, clips and notes. Then
    every cut of that state is restored into one more instance, which must keep working.
*/
class CaptureRoundTrip
{
public:
    explicit CaptureRoundTrip (HostSession& session);
    ~CaptureRoundTrip();

    /** Runs on the message loop; `next` is called once everything is checked. */
    void run (std::function<void()> next);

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

    bool findHooks();
    juce::AudioBuffer<float> makeDrumLoop (double sampleRate, double seconds);
    void waitForAnalysis();
    void checkRestore();
    void checkTruncations (const juce::MemoryBlock& saved);
    void finish();
};
} // namespace zantic::testhost
