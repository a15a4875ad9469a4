/*
 * Checks when ARA transport tracing switches on and what the trace file then holds: one JSON
 * object per line, read back with readLines and compared by key. The environment variable and the
 * trace folder both decide whether create returns a state, so the fixture clears them around each
 * test. Some tests go through create; others construct a State directly on a folder and so need no
 * switch. A test counts blocks or sets fields first, then writes an event, which puts the values
 * held at that moment on a new line. Closing the state ends the trace.
 */
#include "core/AraTransportDiagnostics.h"
#include "platform/Platform.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using zantic::AraTransportDiagnostics;

namespace
{
// A line that fails to parse is reported but still added, so the array's size and indices keep
// matching the non-empty lines of the file.
juce::Array<juce::var> readLines (const juce::File& file)
{
    juce::Array<juce::var> result;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    // With false, a line of blanks is kept and then fails the object check, instead of being
    // dropped unnoticed.
    lines.removeEmptyStrings (false);

    for (auto& line : lines)
    {
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (line, parsed).wasOk()) << line;
        EXPECT_TRUE (parsed.isObject()) << line;
        result.add (parsed);
    }

    return result;
}
} // namespace

struct AraTransportDiagnosticsTest  : ::testing::Test
{
    // The variable belongs to the whole process and would carry over into the next test. Deleting
    // the folder takes the marker file away together with old traces.
    void SetUp() override
    {
        unsetenv ("ZANTIC_TRACE_ARA_TRANSPORT");
        AraTransportDiagnostics::getFolder().deleteRecursively();
    }

    // Cleaning up again afterwards keeps a variable or marker set by the last test from switching
    // tracing on elsewhere in the process.
    void TearDown() override { SetUp(); }

    // Its address is what matters, not its value: it is passed as the instance, and the trace
    // writes that address as hex text.
    const int processor = 0;
};

TEST_F (AraTransportDiagnosticsTest, OffByDefaultOnByExactVariableOrMarkerFile)
{
    // A nullptr leaves that switch untouched, while an empty marker string still creates an empty
    // file, whose presence is enough. The variable must be exactly "1", so "1 " and "true" stay
    // off. The two switches are joined by "or": in the last row "0" does not overrule the marker.
    struct Case { const char* what; const char* variable; const char* marker; bool folderMarker; bool on; };
    const Case cases[] = {
        { "nothing set",          nullptr, nullptr, false, false },
        { "variable 1",           "1",     nullptr, false, true },
        { "variable true",        "true",  nullptr, false, false },
        { "variable with blank",  "1 ",    nullptr, false, false },
        { "variable 0",           "0",     nullptr, false, false },
        { "marker file",          nullptr, "",      false, true },
        { "marker folder",        nullptr, nullptr, true,  false },
        { "variable 0, marker",   "0",     "",      false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The rows share one process and one folder. Without this reset, the marker file of the
        // sixth row would still lie where the seventh wants to make a folder of the same name.
        SetUp();
        ASSERT_TRUE (AraTransportDiagnostics::getFolder().createDirectory().wasOk());
        const auto marker = AraTransportDiagnostics::getFolder().getChildFile ("ara-transport.enabled");

        if (c.variable != nullptr)
            setenv ("ZANTIC_TRACE_ARA_TRANSPORT", c.variable, 1);

        if (c.marker != nullptr)
        {
            ASSERT_TRUE (marker.replaceWithText (c.marker));
        }

        if (c.folderMarker)
        {
            // A folder with the marker's name must not count, so a test for mere existence in
            // create would fail this row.
            ASSERT_TRUE (marker.createDirectory().wasOk());
        }

        auto state = AraTransportDiagnostics::create (&processor);
        EXPECT_EQ (state != nullptr, c.on);

        if (state != nullptr)
        {
            EXPECT_EQ (state->getTraceFile().getParentDirectory(), AraTransportDiagnostics::getFolder());
            // The next row, or TearDown, deletes the folder, so the trace is closed before that.
            state->close();
        }
    }

    EXPECT_EQ (AraTransportDiagnostics::getFolder(), zantic::platform::getZanticDataFolder().getChildFile ("diagnostics"));
}

TEST_F (AraTransportDiagnosticsTest, EveryEventIsOneJsonObjectOnItsOwnLine)
{
    setenv ("ZANTIC_TRACE_ARA_TRANSPORT", "1", 1);
    auto state = AraTransportDiagnostics::create (&processor);
    ASSERT_NE (state, nullptr);

    const auto name = state->getTraceFile().getFileName();
    // The name holds the process id, then 32 lower-case hex digits between the last dash and the
    // first dot.
    EXPECT_TRUE (name.matchesWildcard ("ara-transport-" + juce::String (zantic::platform::getProcessId()) + "-*.jsonl", false));
    EXPECT_EQ (name.fromLastOccurrenceOf ("-", false, false).upToFirstOccurrenceOf (".", false, false)
                   .containsOnly ("0123456789abcdef"), true);
    EXPECT_EQ (name.fromLastOccurrenceOf ("-", false, false).upToFirstOccurrenceOf (".", false, false).length(), 32);

    juce::AudioPlayHead::PositionInfo info;
    info.setTimeInSeconds (1.5);
    info.setTimeInSamples (66150);
    info.setIsPlaying (true);

    for (int i = 0; i < 3; ++i)
        state->countBlock (true, info, false, 512);

    // This one block raises the missing playhead, missing position and non-realtime counters to 1
    // each and leaves playingBlocks at 3. Being the latest, it also decides samplesInBlock: 64,
    // not 512.
    state->countBlock (false, std::nullopt, true, 64);

    {
        // The fields and the event that reports them stay together under one lock. The mutex is
        // recursive, so the same thread can take it again further down.
        const std::lock_guard<std::recursive_mutex> lock (state->getLock());
        state->document = "doc-1";
        state->wrapper = "VST3";
        state->araBound = state->editorRenderer = true;
        state->writeEvent ("bound");
    }

    state->writeScheduledSnapshot();
    state->close();
    state->writeScheduledSnapshot();   // a closed trace writes nothing more

    const auto lines = readLines (state->getTraceFile());
    // The lines come from create, the "bound" event, the first snapshot and close. A snapshot
    // written after close would make five. The assertion stops the test here because the indexing
    // below needs these lines.
    ASSERT_EQ (lines.size(), 4);

    struct Expected { const char* event; int blocksSincePrevious; };
    const Expected expected[] = { { "created", 0 }, { "bound", 4 }, { "snapshot", 0 }, { "destroyed", 0 } };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (expected[i].event);
        EXPECT_EQ (lines[i]["event"].toString(), expected[i].event);
        EXPECT_EQ ((int) lines[i]["blocksSincePrevious"], expected[i].blocksSincePrevious);
        EXPECT_EQ (lines[i]["instance"].toString(), "0x" + juce::String::toHexString ((juce::pointer_sized_int) &processor));
    }

    const auto& bound = lines[1];
    EXPECT_EQ (bound["document"].toString(), "doc-1");
    EXPECT_EQ (bound["wrapper"].toString(), "VST3");
    EXPECT_TRUE ((bool) bound["araBound"]);
    EXPECT_FALSE ((bool) bound["playbackRenderer"]);
    EXPECT_EQ ((int) bound["blocks"], 4);
    EXPECT_EQ ((int) bound["playingBlocks"], 3);
    EXPECT_EQ ((int) bound["missingPlayheadBlocks"], 1);
    EXPECT_EQ ((int) bound["missingPositionBlocks"], 1);
    EXPECT_EQ ((int) bound["nonRealtimeBlocks"], 1);
    EXPECT_EQ ((int) bound["samplesInBlock"], 64);
    EXPECT_FALSE ((bool) bound["hasPosition"]);
    EXPECT_EQ ((int) bound["traceSchema"], 1);
    EXPECT_EQ (bound["product"].toString(), "Zantic Drums");
    EXPECT_EQ (bound["version"].toString(), JucePlugin_VersionString);
    EXPECT_EQ ((int) bound["process"], zantic::platform::getProcessId());
    EXPECT_EQ (bound["host"].toString(), zantic::platform::getExecutableName());

    // The comparison below is sensitive to order as well as to names, so a field added to, moved
    // in or removed from the trace has to change at the same place in this list.
    const juce::StringArray keyOrder { "event", "traceSchema", "build", "process", "timestamp", "instance", "document",
        "product", "version", "wrapper", "host", "araBound", "playbackRenderer", "editorRenderer", "editorView", "blocks",
        "blocksSincePrevious", "prepares", "releases", "missingPlayheadBlocks", "missingPositionBlocks", "playingBlocks",
        "nonRealtimeBlocks", "samplePosition", "displayQueries", "editorOpens", "editorCloses", "editorOpen", "hasPlayhead",
        "hasPosition", "hasSeconds", "hasSamples", "playing", "recording", "looping", "nonRealtime", "displayHostOverride",
        "displayDocumentFallback", "blockSize", "samplesInBlock", "seconds", "sampleRate", "displaySeconds" };

    juce::StringArray keys;

    for (auto& p : bound.getDynamicObject()->getProperties())
        keys.add (p.name.toString());

    EXPECT_EQ (keys, keyOrder);
}

TEST_F (AraTransportDiagnosticsTest, PerBlockValuesFollowTheLatestBlock)
{
    // SetUp has deleted the folder and nothing creates it here, so the state itself must make it
    // before its first line can be read back.
    auto state = std::make_shared<AraTransportDiagnostics::State> (&processor, AraTransportDiagnostics::getFolder());

    juce::AudioPlayHead::PositionInfo info;
    info.setTimeInSeconds (2.0);
    info.setTimeInSamples (88200);
    info.setIsPlaying (true);
    info.setIsRecording (true);
    info.setIsLooping (true);
    state->countBlock (true, info, false, 256);

    state->writeEvent ("snapshot");
    // Earlier lines remain in the file, so the event just written is the last one.
    auto line = readLines (state->getTraceFile()).getLast();
    EXPECT_EQ ((double) line["seconds"], 2.0);
    EXPECT_EQ ((juce::int64) line["samplePosition"], 88200);
    EXPECT_TRUE ((bool) line["hasSeconds"] && (bool) line["hasSamples"] && (bool) line["playing"]);
    EXPECT_TRUE ((bool) line["recording"] && (bool) line["looping"] && (bool) line["hasPlayhead"]);

    // A position that is present but empty differs from a missing one: hasPosition stays true,
    // while the seconds fall back from 2.0 to 0.0 and the flags clear. With hasSeconds false, that
    // 0.0 cannot be taken for a real position at zero.
    state->countBlock (true, juce::AudioPlayHead::PositionInfo(), false, 256);
    state->writeEvent ("snapshot");
    line = readLines (state->getTraceFile()).getLast();
    EXPECT_EQ ((double) line["seconds"], 0.0);
    EXPECT_FALSE ((bool) line["hasSeconds"] || (bool) line["playing"] || (bool) line["recording"]);
    EXPECT_TRUE ((bool) line["hasPosition"]);
    state->close();
}

TEST_F (AraTransportDiagnosticsTest, NonFiniteValuesAreWrittenAsText)
{
    auto state = std::make_shared<AraTransportDiagnostics::State> (&processor, AraTransportDiagnostics::getFolder());

    // JSON has no number for these values. Written bare, they would make the whole line
    // unreadable, so they are expected as strings.
    struct Case { double value; const char* text; };
    const Case cases[] = {
        { std::nan (""), "nan" },
        { std::numeric_limits<double>::infinity(), "inf" },
        { -std::numeric_limits<double>::infinity(), "-inf" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        state->displaySeconds = c.value;
        state->writeEvent ("snapshot");
        const auto line = readLines (state->getTraceFile()).getLast();
        EXPECT_TRUE (line["displaySeconds"].isString());
        EXPECT_EQ (line["displaySeconds"].toString(), c.text);
        // An ordinary number on the same line must stay a number. A whole number may be parsed as
        // an integer, hence both types.
        EXPECT_TRUE (line["sampleRate"].isDouble() || line["sampleRate"].isInt());
    }

    state->close();
}

TEST_F (AraTransportDiagnosticsTest, AFileThatCannotBeOpenedIsLoggedOnceAndNothingIsWritten)
{
    const auto blocked = AraTransportDiagnostics::getFolder();
    ASSERT_TRUE (blocked.getParentDirectory().createDirectory().wasOk());
    // A plain file under the folder's name makes it impossible to create anything inside, which
    // forces the open to fail.
    ASSERT_TRUE (blocked.replaceWithText ("a file where the folder should be"));

    // The failure is logged during construction, so the capture has to be in place before the
    // state is made.
    zantic::test::ScopedLogCapture log;
    auto state = std::make_shared<AraTransportDiagnostics::State> (&processor, blocked);

    ASSERT_EQ (log.getLines().size(), 1);
    EXPECT_EQ (log.getLines()[0], "ARA transport diagnostics: cannot open " + state->getTraceFile().getFullPathName());

    state->countBlock (true, std::nullopt, false, 32);
    state->writeScheduledSnapshot();
    state->close();
    // Counting goes on in memory without a file, and the blocking file is left where it was.
    EXPECT_EQ (state->blocks.load(), 1);
    EXPECT_TRUE (blocked.existsAsFile());
    blocked.deleteFile();
}
