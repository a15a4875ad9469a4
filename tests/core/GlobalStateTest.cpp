/*
 * Checks what a GlobalState owns for its document and what it shares with the rest of the process.
 * Each state opens a log file of its own, fed through the LogRouter, which remains JUCE's current
 * logger while states come and go. The inference runtime is bound once for the process, while
 * adopted dialogs and registered editors belong to one state. Log files are pruned as states
 * close, so the fixture empties the log folder around each test, and tests that need a finished
 * log let the state go out of scope before reading it.
 */
#include "core/GlobalState.h"
#include "analysis/DrumModelRuntime.h"
#include "analysis/WaveformCache.h"
#include "platform/onnxruntime/InferenceRuntime.h"
#include "core/LogRouter.h"
#include "core/ProcessWideObjects.h"
#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"
#include "lookandfeel/ZanticLookAndFeel.h"
#include "common/AsyncWait.h"

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

namespace
{
// Reads the file anew at each call, so a message is found only once it has really been written
// out.
juce::String logText (const juce::File& file)   { return file.loadFileAsString(); }

/** A line that can only have come from one place. */
juce::String uniqueLine (const char* what)   { return juce::String (what) + " " + juce::Uuid().toString(); }
} // namespace

struct GlobalStateTest  : ::testing::Test
{
    void SetUp() override      { GlobalState::getLogFolder().deleteRecursively(); }
    void TearDown() override   { SetUp(); }
};

TEST_F (GlobalStateTest, TwoStatesBindTheRuntimeOnceAndWriteTwoLogs)
{
    auto first = std::make_unique<GlobalState>();
    auto second = std::make_unique<GlobalState>();

    // The count is kept for the process, not per state, so it is still 1 when earlier tests have
    // already made states.
    EXPECT_EQ (GlobalState::getRuntimeBindCount(), 1);
    const auto library = juce::File (GetPluginModuleFolder()).getChildFile (zantic::ort::InferenceRuntime::libraryFileName);
    // The runtime may or may not lie beside the plug-in module. Comparing with the file's presence
    // lets the test hold in both setups.
    EXPECT_EQ (GetInferenceRuntime().isAvailable(), library.existsAsFile());
    EXPECT_NE (first->getLogFile(), second->getLogFile());
    EXPECT_TRUE (first->getLogFile().existsAsFile());
    EXPECT_TRUE (second->getLogFile().existsAsFile());
    EXPECT_EQ (first->getLogFile().getParentDirectory(), GlobalState::getLogFolder());
    EXPECT_TRUE (first->getLogFile().getFileName().matchesWildcard ("Zantic Drums_*-*-*_*-*-*.txt", false));

    // Made within one second, the second name gets a bracketed number.
    const auto stem = first->getLogFile().getFileNameWithoutExtension();
    // If the clock moves on a second between the two constructions, the names differ by themselves
    // and there is no bracket to check.
    if (second->getLogFile().getFileName().startsWith (stem))
    {
        EXPECT_EQ (second->getLogFile().getFileName(), stem + "(2).txt");
    }

    EXPECT_EQ (first->lookAndFeel, second->lookAndFeel);
    // The factory must point at the format manager of its own state. A pointer into another state
    // would dangle once that document closes.
    EXPECT_EQ (first->synthFactory.getFormatManager(), &first->formatManager);
    EXPECT_EQ (first->songModel, nullptr);
    EXPECT_EQ (first->pitchModel.GetAlgorithmName(), "drums");
    EXPECT_TRUE (first->pitchModel.GetState().hasType ("PitchViewer"));
    // ValueTree compares by identity, not by content, so two trees of the same type and properties
    // still count as different here.
    EXPECT_NE (first->pitchModel.GetState(), second->pitchModel.GetState());
    EXPECT_NE (first->formatManager.findFormatForFileExtension ("wav"), nullptr);
    ASSERT_NE (first->waveformCache, nullptr);   // one per document, empty
    EXPECT_NE (first->waveformCache, second->waveformCache);
    EXPECT_EQ (first->waveformCache->getNumSources(), 0);
}

TEST_F (GlobalStateTest, TheLogIsHandedBackWhicheverStateClosesFirst)
{
    struct Case { const char* what; bool newerClosesFirst; };
    const Case cases[] = { { "newer closes first", true }, { "older closes first", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto older = std::make_unique<GlobalState>();
        auto newer = std::make_unique<GlobalState>();
        // The paths are copied now because the states that could supply them are gone by the time
        // the files are compared.
        const auto olderFile = older->getLogFile(), newerFile = newer->getLogFile();

        const auto whileBoth = uniqueLine ("both open");
        juce::Logger::writeToLog (whileBoth);
        // While both are open, the newer state's file receives the messages and the older one's
        // does not.
        EXPECT_TRUE (logText (newerFile).contains (whileBoth));
        EXPECT_FALSE (logText (olderFile).contains (whileBoth));

        // A reference to the unique_ptr itself, so the reset below destroys the chosen state and
        // leaves the other open.
        auto& closing = c.newerClosesFirst ? newer : older;
        const auto remainingFile = c.newerClosesFirst ? olderFile : newerFile;
        const auto closedFile = c.newerClosesFirst ? newerFile : olderFile;
        closing.reset();

        const auto afterOne = uniqueLine ("one open");
        juce::Logger::writeToLog (afterOne);
        EXPECT_TRUE (logText (remainingFile).contains (afterOne));
        EXPECT_FALSE (logText (closedFile).contains (afterOne));

        // One of the two is already empty, and resetting an empty unique_ptr does nothing, so both
        // orders can share these lines.
        older.reset();
        newer.reset();
        EXPECT_EQ (juce::Logger::getCurrentLogger(), &zantic::LogRouter::getInstance()) << "never swapped";
    }
}

TEST_F (GlobalStateTest, TheLogStartsWithTheHeaderAndTheHost)
{
    juce::File file;

    {
        // The inner scope closes the state, so the log is read after its writer has finished.
        GlobalState state;
        file = state.getLogFile();
    }

    juce::StringArray lines;
    lines.addLines (logText (file));

    ASSERT_GT (lines.size(), 30);
    EXPECT_EQ (lines[0], "");
    EXPECT_EQ (lines[1], "**********************************************************");
    // the library's build date, not this file's: a build may straddle midnight
    // the version the host's plug-in scan reports
    EXPECT_TRUE (lines[2].matchesWildcard (juce::String ("Zantic Drums ") + JucePlugin_VersionString + "  ---  Build date: ??? ?? ????", false))
        << lines[2];
    EXPECT_TRUE (lines[3].startsWith ("Log started: "));
    EXPECT_EQ (lines[4], "");   // the welcome block ends in a line break of its own
    EXPECT_EQ (lines[5], juce::SystemStats::getOperatingSystemName());
    EXPECT_TRUE (lines[6].matchesWildcard ("CPU: *MHz  Cores: *  *MB", false)) << lines[6];
    EXPECT_EQ (lines[7], "Device type:      Linux (Desktop)");
    EXPECT_TRUE (lines[8].startsWith ("CPU vendor:       "));
    EXPECT_TRUE (lines[10].startsWith ("CPU has SSE:      yes") || lines[10].startsWith ("CPU has SSE:      no"));
    EXPECT_GE (lines.indexOf ("File System roots: /"), 0);
    EXPECT_GE (lines.indexOf ("Orientation: Upright"), 0);

    // If the orientation line were missing, indexOf would give -1 and this index would be 1, the
    // row of asterisks, so the check below fails instead of passing by chance.
    const auto host = lines.indexOf ("Orientation: Upright") + 2;   // the report's last entry ends in a line break
    EXPECT_TRUE (lines[host].startsWith ("Host DAW: ")) << lines[host];
}

// Regression: the plug-in pointed the host's std::cout at its log while loaded, so a host's (or a
// validator's) own report landed in our log file instead of its output.
TEST_F (GlobalStateTest, TheHostsStandardStreamsStayItsOwn)
{
    // A redirected stream would have another buffer, so comparing these pointers shows whether a
    // state has touched it, both while open and after closing.
    auto* const out = std::cout.rdbuf();
    auto* const err = std::cerr.rdbuf();
    const auto word = uniqueLine ("host says");

    auto older = std::make_unique<GlobalState>();
    auto newer = std::make_unique<GlobalState>();
    EXPECT_EQ (std::cout.rdbuf(), out);
    EXPECT_EQ (std::cerr.rdbuf(), err);

    std::cout << word << std::endl;
    // The newer state's file is the one that takes log messages while both are open, so stray host
    // output would have landed there.
    const auto file = newer->getLogFile();
    older.reset();
    newer.reset();

    EXPECT_EQ (std::cout.rdbuf(), out);
    EXPECT_EQ (std::cerr.rdbuf(), err);
    EXPECT_FALSE (logText (file).contains (word));
    // A missing file reads as empty text and would satisfy the previous check too, so this proves
    // that there was a log to search.
    EXPECT_TRUE (logText (file).isNotEmpty());
}

// Regression: closing a document deleted the file logger while worker threads were still
// writing through JUCE's current logger.
TEST_F (GlobalStateTest, ThreadsLoggingWhileDocumentsOpenAndCloseNeverMeetAFreedLogger)
{
    std::atomic<bool> stop { false };
    std::vector<std::thread> writers;

    for (int t = 0; t < 3; ++t)
        writers.emplace_back ([&stop, t]
        {
            for (int i = 0; ! stop; ++i)
            {
                juce::Logger::writeToLog ("worker " + juce::String (t) + " line " + juce::String (i));
                std::cout << "cout " << t << " " << i << std::endl;
            }
        });

    // Stays open through the loop, so each passing state takes the log over and hands it back to a
    // state that still exists, ten times while the writers run.
    auto keep = std::make_unique<GlobalState>();

    for (int i = 0; i < 10; ++i)
    {
        GlobalState passing;
        std::this_thread::yield();
    }

    // Closed before the writers are told to stop, so they also log across the moment when no state
    // is left.
    keep.reset();
    stop = true;

    // The threads hold a reference to the local stop flag, so they must end before it goes out of
    // scope.
    for (auto& w : writers)
        w.join();

    EXPECT_EQ (juce::Logger::getCurrentLogger(), &zantic::LogRouter::getInstance()) << "never swapped";
}

TEST_F (GlobalStateTest, ClosingKeepsTheTenNewestLogFiles)
{
    // The state's own log counts towards the ten. With 12 old files there are 13 in total, so
    // three go: the check at the end expects survivors from i = 12 + 1 - 10 = 3 upwards. With 9 or
    // 3 old files that bound is 0 and none are deleted.
    struct Case { int oldFiles; int expectedRemaining; };
    const Case cases[] = { { 12, 10 }, { 9, 10 }, { 3, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.oldFiles);
        SetUp();
        const auto folder = GlobalState::getLogFolder();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto now = juce::Time::getCurrentTime();

        // Names sort the other way round from times: only the times may decide.
        for (int i = 0; i < c.oldFiles; ++i)
        {
            auto f = folder.getChildFile ("old-" + juce::String (100 - i) + ".txt");
            ASSERT_TRUE (f.replaceWithText ("old"));
            // The first file is the oldest, and the last is still one hour old, so the log of the
            // state made below is the newest in the folder.
            ASSERT_TRUE (f.setLastModificationTime (now - juce::RelativeTime::hours (c.oldFiles - i)));
        }

        juce::File ownLog;

        {
            GlobalState state;
            ownLog = state.getLogFile();
        }

        const auto remaining = folder.findChildFiles (juce::File::findFiles, false, "*");
        EXPECT_EQ (remaining.size(), c.expectedRemaining);
        EXPECT_TRUE (ownLog.existsAsFile());

        // The survivors are the newest of the old files.
        for (int i = 0; i < c.oldFiles; ++i)
            EXPECT_EQ (folder.getChildFile ("old-" + juce::String (100 - i) + ".txt").existsAsFile(),
                       i >= c.oldFiles + 1 - c.expectedRemaining);
    }
}

// Closing one document cancelled every modal component of the process: another document's
// dialogs and the host's own went with it.
TEST_F (GlobalStateTest, ClosingDismissesOnlyItsOwnDialogsWithResultZero)
{
    // A result of -1 means the dialog has not been dismissed. The callback stores the exit code
    // through this, so a Dialog must stay at its address until the callback has run. The last
    // argument of enterModalState is false because the component is a member and must not be
    // deleted on dismissal.
    struct Dialog
    {
        juce::Component component;
        int result = -1;

        Dialog()
        {
            component.enterModalState (false, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }), false);
        }
    };

    // Two are adopted by different states and the third by none, like a dialog of the host.
    // Declared before the staying state, they also outlive it.
    Dialog own, another, hosts;
    auto closing = std::make_unique<GlobalState>();
    GlobalState staying;
    closing->adoptDialog (own.component);
    staying.adoptDialog (another.component);
    closing.reset();

    // JUCE delivers modal callbacks later, from the message loop, so the result is not there yet
    // when the reset returns.
    EXPECT_TRUE (zantic::test::dispatchMessagesUntil ([&] { return own.result != -1; }));
    EXPECT_EQ (own.result, 0);
    EXPECT_FALSE (own.component.isCurrentlyModal (false));
    EXPECT_TRUE (another.component.isCurrentlyModal (false));
    EXPECT_TRUE (hosts.component.isCurrentlyModal (false));
    EXPECT_EQ (another.result, -1);
    EXPECT_EQ (hosts.result, -1);

    // The callbacks write into these local dialogs, so the two still open are ended and their
    // callbacks awaited before the function returns.
    another.component.exitModalState (0);
    hosts.component.exitModalState (0);
    zantic::test::dispatchMessagesUntil ([&] { return another.result != -1 && hosts.result != -1; });
}

TEST_F (GlobalStateTest, TheLastEditorToRegisterIsActiveAndClosingItActivatesTheFirstLeft)
{
    struct Recorder  : ActiveEditorRegistry::Listener
    {
        void activeEditorChanged (juce::Component* e) override   { changes.push_back (e); }
        std::vector<juce::Component*> changes;
    };

    GlobalState state;
    Recorder recorder;
    state.editorRegistry.addListener (&recorder);

    // Declared before the editors, so that each processor is destroyed after the editor made for
    // it.
    ZanticPluginProcessor p1, p2, p3;
    auto e1 = std::make_unique<ZanticEditor> (p1);
    auto e2 = std::make_unique<ZanticEditor> (p2);
    auto e3 = std::make_unique<ZanticEditor> (p3);

    state.registerEditor (e1.get());
    state.registerEditor (e2.get());
    state.registerEditor (e3.get());
    EXPECT_EQ (state.editorRegistry.getActiveEditor(), e3.get());
    EXPECT_EQ (state.editors, (std::vector<ZanticEditor*> { e1.get(), e2.get(), e3.get() }));

    state.unregisterEditor (e3.get());
    EXPECT_EQ (state.editorRegistry.getActiveEditor(), e1.get());
    // Closing the active editor first announces nullptr and then the new one. The choice falls on
    // e1, the first in the list, not on e2, which registered just before e3.
    EXPECT_EQ (recorder.changes, (std::vector<juce::Component*> { e1.get(), e2.get(), e3.get(), nullptr, e1.get() }));

    // This editor is not the active one, so removing it leaves e1 active.
    state.unregisterEditor (e2.get());
    EXPECT_EQ (state.editorRegistry.getActiveEditor(), e1.get());
    state.unregisterEditor (e1.get());
    EXPECT_EQ (state.editorRegistry.getActiveEditor(), nullptr);
    EXPECT_TRUE (state.editors.empty());

    // The recorder is declared after the state and destroyed before it, so it has to leave the
    // registry first.
    state.editorRegistry.removeListener (&recorder);
}
