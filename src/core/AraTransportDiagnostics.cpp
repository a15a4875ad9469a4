/*
 * Writes JSON lines about one processor's transport state while tracing is on. create() opens the
 * trace, writes the first line and starts a timer, whose callback writes a line and starts it
 * again until close(). countBlock() only stores atomics, so it does not wait for the file;
 * writeEvent() later gathers them, with the fields guarded by the lock, into one line.
 */
#include "core/AraTransportDiagnostics.h"

#include "core/AppSettings.h"
#include "core/ProductVersion.h"
#include "platform/Platform.h"

#include <cmath>

namespace zantic
{
namespace
{
    // JSON has no number for NaN or infinity, so these go out as text; whoever parses the trace
    // must accept both types in such a field.
    juce::var numberOrText (double value)
    {
        if (std::isnan (value))   return "nan";
        if (std::isinf (value))   return value > 0 ? "inf" : "-inf";
        return value;
    }

    juce::var count (const std::atomic<juce::int64>& counter)   { return counter.load(); }

    struct OneShotTimer  : juce::Timer
    {
        explicit OneShotTimer (std::function<void()> f) : onTick (std::move (f)) {}
        ~OneShotTimer() override   { stopTimer(); }
        // Stops before calling onTick, because onTick may start the timer again; in the other
        // order that new start would be cancelled at once.
        void timerCallback() override   { stopTimer(); onTick(); }
        std::function<void()> onTick;
    };
}

juce::File AraTransportDiagnostics::getFolder()
{
    return makeSettingsFileOptions().getDefaultFile().getParentDirectory().getChildFile ("diagnostics");
}

bool AraTransportDiagnostics::isEnabled()
{
    // Another value, such as "true", does not switch tracing on by itself; the marker file is
    // still looked for then.
    if (platform::getEnvironmentVariable ("ZANTIC_TRACE_ARA_TRANSPORT") == "1")
        return true;

    return getFolder().getChildFile ("ara-transport.enabled").existsAsFile();
}

std::shared_ptr<AraTransportDiagnostics::State> AraTransportDiagnostics::create (const void* processorAddress)
{
    if (! isEnabled())
        return nullptr;

    // The result is non-null even when the trace file could not be opened: events are then dropped
    // while the counters go on.
    auto state = std::make_shared<State> (processorAddress, getFolder());
    state->writeEvent ("created");
    state->schedule();
    return state;
}

//==============================================================================
AraTransportDiagnostics::State::State (const void* processorAddress, const juce::File& folder)
    : snapshotTimer (std::make_unique<OneShotTimer> ([this] { writeScheduledSnapshot(); })),
      instance ("0x" + juce::String::toHexString ((juce::pointer_sized_int) processorAddress))
{
    (void) folder.createDirectory();

    // The process id and a fresh Uuid keep the files of several instances and several running
    // hosts apart.
    traceFile = folder.getChildFile ("ara-transport-" + juce::String (platform::getProcessId()) + "-"
                                     + juce::Uuid().toString() + ".jsonl");

    stream = std::make_unique<juce::FileOutputStream> (traceFile, 32768);

    if (! stream->openedOk())
    {
        // The null stream makes writeEvent() return early from here on.
        stream.reset();
        juce::Logger::writeToLog ("ARA transport diagnostics: cannot open " + traceFile.getFullPathName());
    }
}

// Writes no "destroyed" line; that takes close(). Members go in reverse order, so the timer is
// gone before the stream its callback writes to.
AraTransportDiagnostics::State::~State() = default;

void AraTransportDiagnostics::State::countBlock (bool playhead, const std::optional<juce::AudioPlayHead::PositionInfo>& position,
                                                 bool offline, int numSamples) noexcept
{
    // An empty position must not be dereferenced, so an empty value of the same type takes its
    // place; decltype only names that type and evaluates nothing.
    const auto timeSeconds = position.has_value() ? position->getTimeInSeconds() : decltype (position->getTimeInSeconds()) {};
    const auto timeSamples = position.has_value() ? position->getTimeInSamples() : decltype (position->getTimeInSamples()) {};

    hasPlayhead = playhead;
    hasPosition = position.has_value();
    hasSeconds = timeSeconds.hasValue();
    hasSamples = timeSamples.hasValue();
    // Zero can also be a real position; hasSeconds and hasSamples tell it from a missing one.
    seconds = timeSeconds.orFallback (0.0);
    samplePosition = (juce::int64) timeSamples.orFallback (0);

    const bool isPlaying = position.has_value() && position->getIsPlaying();
    playing = isPlaying;
    recording = position.has_value() && position->getIsRecording();
    looping = position.has_value() && position->getIsLooping();
    nonRealtime = offline;
    samplesInBlock = numSamples;

    // The counters overlap: a playhead without a position raises missingPositionBlocks and blocks,
    // while an offline block that plays raises playingBlocks, nonRealtimeBlocks and blocks.
    if (! playhead)               ++missingPlayheadBlocks;
    if (! position.has_value())   ++missingPositionBlocks;
    if (isPlaying)                ++playingBlocks;
    if (offline)                  ++nonRealtimeBlocks;
    // Raised last here and read first in writeEvent(), so the other counters in a line cover at
    // least the blocks it reports.
    ++blocks;
}

void AraTransportDiagnostics::State::writeEvent (const juce::String& eventName)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (closed || stream == nullptr || stream->failedToOpen() || stream->getStatus().failed())
        return;

    const auto blockCount = blocks.load();
    // Counts from the previous line of whatever event, not from the last snapshot: lines written
    // at 100, 130 and 190 blocks give 30 and 60 for the last two.
    const auto sincePrevious = blockCount - previousBlocks;
    previousBlocks = blockCount;

    auto line = std::make_unique<juce::DynamicObject>();
    line->setProperty ("event", eventName);
    line->setProperty ("traceSchema", 1);
    line->setProperty ("build", __DATE__ " " __TIME__);
    line->setProperty ("process", platform::getProcessId());
    line->setProperty ("timestamp", juce::Time::getCurrentTime().toISO8601 (true));
    line->setProperty ("instance", instance);
    line->setProperty ("document", document);
    line->setProperty ("product", "Zantic Drums");
    line->setProperty ("version", productVersion);
    line->setProperty ("wrapper", wrapper);
    line->setProperty ("host", platform::getExecutableName());
    line->setProperty ("araBound", araBound);
    line->setProperty ("playbackRenderer", playbackRenderer);
    line->setProperty ("editorRenderer", editorRenderer);
    line->setProperty ("editorView", editorView);
    line->setProperty ("blocks", blockCount);
    line->setProperty ("blocksSincePrevious", sincePrevious);
    line->setProperty ("prepares", count (prepares));
    line->setProperty ("releases", count (releases));
    line->setProperty ("missingPlayheadBlocks", count (missingPlayheadBlocks));
    line->setProperty ("missingPositionBlocks", count (missingPositionBlocks));
    line->setProperty ("playingBlocks", count (playingBlocks));
    line->setProperty ("nonRealtimeBlocks", count (nonRealtimeBlocks));
    line->setProperty ("samplePosition", samplePosition.load());
    line->setProperty ("displayQueries", count (displayQueries));
    line->setProperty ("editorOpens", count (editorOpens));
    line->setProperty ("editorCloses", count (editorCloses));
    line->setProperty ("editorOpen", editorOpen.load());
    line->setProperty ("hasPlayhead", hasPlayhead.load());
    line->setProperty ("hasPosition", hasPosition.load());
    line->setProperty ("hasSeconds", hasSeconds.load());
    line->setProperty ("hasSamples", hasSamples.load());
    line->setProperty ("playing", playing.load());
    line->setProperty ("recording", recording.load());
    line->setProperty ("looping", looping.load());
    line->setProperty ("nonRealtime", nonRealtime.load());
    line->setProperty ("displayHostOverride", displayHostOverride.load());
    line->setProperty ("displayDocumentFallback", displayDocumentFallback.load());
    line->setProperty ("blockSize", blockSize.load());
    line->setProperty ("samplesInBlock", samplesInBlock.load());
    line->setProperty ("seconds", numberOrText (seconds.load()));
    line->setProperty ("sampleRate", numberOrText (sampleRate.load()));
    line->setProperty ("displaySeconds", numberOrText (displaySeconds.load()));

    // release() hands the object to the var, which frees it. The true puts the JSON on a single
    // line, which the one-object-per-line format needs; 15 limits the decimal places.
    const auto text = juce::JSON::toString (juce::var (line.release()), true, 15) + "\n";
    stream->writeText (text, false, false, nullptr);
    // Flushed for each event, so that the lines so far are not lost in the stream's buffer if the
    // host crashes.
    stream->flush();
}

void AraTransportDiagnostics::State::schedule()
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (! closed)
        snapshotTimer->startTimer (1000);
}

void AraTransportDiagnostics::State::writeScheduledSnapshot()
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (closed)
        return;

    // Both calls take the lock again while it is held here, which is why the mutex is recursive.
    writeEvent ("snapshot");
    schedule();
}

void AraTransportDiagnostics::State::close()
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    // Must come before closed is set, or writeEvent() would drop the line. For the same reason a
    // second close() writes nothing.
    writeEvent ("destroyed");
    closed = true;
    stream.reset();
    snapshotTimer->stopTimer();
}
} // namespace zantic
