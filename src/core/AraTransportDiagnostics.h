#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace zantic
{
/** Opt-in trace of what the host gives one processor, one JSON object per line in a file of
    its own: on "created", "bound", "destroyed" and once a second ("snapshot").

    Switched on for an instance at construction by ZANTIC_TRACE_ARA_TRANSPORT=1 or by a file
    "ara-transport.enabled" in the trace folder.
*/
class AraTransportDiagnostics
{
public:
    /** One processor's trace. The audio thread writes the per-block values, the message
        thread the rest; writing a line takes the lock. Made by create(). */
    class State  : public std::enable_shared_from_this<State>
    {
    public:
        State (const void* processorAddress, const juce::File& traceFolder);
        ~State();

        /** Audio thread, once per block; no lock. */
        void countBlock (bool hasPlayhead, const std::optional<juce::AudioPlayHead::PositionInfo>& position,
                         bool nonRealtime, int numSamples) noexcept;

        /** Writes one line, unless closed or the file could not be opened. */
        void writeEvent (const juce::String& eventName);

        /** Arranges the next "snapshot" line in 1000 ms (message thread). The chain ends when
            the State is closed or released; nothing is left pending behind it. */
        void schedule();

        /** What the scheduled call does: a "snapshot" line and the next schedule, unless closed. */
        void writeScheduledSnapshot();

        /** Writes "destroyed" and closes the file. */
        void close();

        std::recursive_mutex& getLock() noexcept      { return lock; }
        juce::File getTraceFile() const               { return traceFile; }

        //==============================================================================
        // Written directly by the processor, the display-query observer and the editor.
        // Under the lock:
        juce::String document { "unbound" };
        juce::String wrapper { "unspecified" };
        bool araBound = false, playbackRenderer = false, editorRenderer = false, editorView = false;

        // Single atomics; one line need not show a consistent set of them.
        std::atomic<juce::int64> blocks { 0 }, prepares { 0 }, releases { 0 }, missingPlayheadBlocks { 0 },
                                 missingPositionBlocks { 0 }, playingBlocks { 0 }, nonRealtimeBlocks { 0 },
                                 displayQueries { 0 }, editorOpens { 0 }, editorCloses { 0 };
        std::atomic<juce::int64> samplePosition { 0 };
        std::atomic<double> seconds { 0.0 }, sampleRate { 0.0 }, displaySeconds { 0.0 };
        std::atomic<int> blockSize { 0 }, samplesInBlock { 0 };
        std::atomic<bool> editorOpen { false }, hasPlayhead { false }, hasPosition { false }, hasSeconds { false },
                          hasSamples { false }, playing { false }, recording { false }, looping { false },
                          nonRealtime { false }, displayHostOverride { false }, displayDocumentFallback { false };

    private:
        std::recursive_mutex lock;
        juce::File traceFile;
        std::unique_ptr<juce::FileOutputStream> stream;
        std::unique_ptr<juce::Timer> snapshotTimer;   // owned, so no callback outlives the State
        juce::String instance;
        bool closed = false;
        juce::int64 previousBlocks = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (State)
    };

    //==============================================================================
    /** "diagnostics" beside the settings file. */
    static juce::File getFolder();

    /** True when ZANTIC_TRACE_ARA_TRANSPORT is exactly "1" or the marker file exists. */
    static bool isEnabled();

    /** Null when tracing is off. Message thread (the processor's constructor). */
    static std::shared_ptr<State> create (const void* processorAddress);

private:
    AraTransportDiagnostics() = delete;
};
} // namespace zantic
