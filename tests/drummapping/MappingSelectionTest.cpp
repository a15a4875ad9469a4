/*
 * Checks how an export turns a stored selection, an id with a name, and a mapping store over a
 * temporary folder into the mapping it uses, and what the user is told on the way. Tests write
 * mapping files, open the store, set the selection and export; then they compare the mapping
 * returned, the collected alerts and the stored selection. One group keeps the selection in
 * memory, so that writes can be counted or made to fail, and the other binds the same functions to
 * real application settings. Whether a warning is told again depends on memory shared by the whole
 * process, so the setup clears it before each test.
 */
#include "drummapping/MappingSelection.h"

#include "core/AppSettings.h"
#include "platform/Platform.h"

#include "FolderLockHolder.h"
#include "MappingTestSupport.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mappingtest;
using DrumMidi::Mapping;

namespace
{
    /** Selection kept in memory, with a switch that makes every write fail. */
    struct MemorySelection
    {
        // Same values as untouched application settings give, so a test that leaves them alone
        // stands for a first run.
        std::string id = "builtin.general-midi";
        std::string name = "General MIDI";
        bool failWrites = false;
        // Counts successful stores only: a refused write returns before the increment.
        int writes = 0;

        // On failure it returns before changing a field, so the old id and name stay together and
        // a test can check that nothing was half stored.
        juce::Result store (const Mapping& m)
        {
            if (failWrites)
                return juce::Result::fail ("Cannot save the selected drum mapping to application settings.");

            id = m.id;
            name = m.name;
            ++writes;
            return juce::Result::ok();
        }

        DrumMidi::SelectionSettings bind()
        {
            // The lambdas hold a pointer to this object, so it must outlive the settings returned
            // and must not be moved. The last one writes only if the mapping is still the selected
            // one; for another id it reports success and leaves the selection alone.
            return { [this] { return id; },
                     [this] { return name; },
                     [this] (const Mapping& m) { return store (m); },
                     [this] (const Mapping& m) { return m.id == id ? store (m) : juce::Result::ok(); } };
        }
    };
}

struct MappingSelectionTest  : ::testing::Test
{
    zantic::test::ScopedTempFolder temp;
    // Initialised from temp, so temp has to stay declared above it.
    juce::File folder = temp.folder.getChildFile ("DrumMidiMappings");
    // Empty until open() is called; exportMapping() dereferences it, so open() has to come first.
    std::unique_ptr<DrumMidi::MappingStore> store;
    MemorySelection selection;
    std::vector<std::pair<juce::String, juce::String>> alerts;

    void SetUp() override
    {
        // The export's warning memory lives for the process: an export without warnings clears it.
        DrumMidi::MappingStore clean (temp.folder.getChildFile ("clean"));
        // A General MIDI selection over a folder without mappings gives no warning, which is the
        // kind of export that clears the memory. It uses its own folder and drops alerts, so the
        // test's own state stays untouched.
        MemorySelection gm;
        DrumMidi::ResolveMappingForExport (clean, gm.bind(), [] (auto&&...) {});
    }

    DrumMidi::MappingStore& open()
    {
        // Replaces an earlier store, so a reference from a previous open() must not be used
        // afterwards.
        store = std::make_unique<DrumMidi::MappingStore> (folder);
        return *store;
    }

    /** How long an export waits for a held folder; short unless a test is about the wait. */
    int busyWaitMs = 200;
    // Rewritten through the pointer that exportMapping() passes, so it tells about the latest
    // export.
    bool stillBusy = false;

    Mapping exportMapping()
    {
        // Alerts are appended and not cleared between exports, so the sizes checked in the tests
        // are running totals.
        return DrumMidi::ResolveMappingForExport (*store, selection.bind(),
                                                  [this] (const juce::String& title, const juce::String& message)
                                                  { alerts.emplace_back (title, message); },
                                                  &stillBusy, busyWaitMs);
    }

    // Writes straight to disk past the store, so the store learns of the file only when it next
    // loads the folder.
    void put (const juce::String& name, const std::string& bytes) { writeRaw (folder.getChildFile (name), bytes); }
};

TEST_F (MappingSelectionTest, FreshSettingsExportWithGeneralMidiAndNoAlert)
{
    open();
    EXPECT_EQ (exportMapping().id, "builtin.general-midi");
    EXPECT_TRUE (alerts.empty());
    EXPECT_EQ (selection.writes, 0);
}

TEST_F (MappingSelectionTest, AnUnavailableSelectionIsToldOnceWhileItLasts)
{
    // The first note, 20, is the mark by which the tests tell this mapping from a fall back.
    put ("Kit.json", document ("user.kit", "Kit", 1, "20, 38, 42, 46, 43, 47, 50, 49, 51"));
    open();
    selection.id = "user.kit";
    selection.name = "Kit";
    EXPECT_EQ (exportMapping().notes[0], 20);

    folder.getChildFile ("Kit.json").deleteFile();   // as another process would
    // Started after the good export, so the lines captured come from the failing exports alone.
    LogCapture log;

    struct Step { const char* what; int alerts; };
    // Totals, not increments: 1 and then 1 again means that the second export added no alert.
    const Step steps[] = { { "first export tells", 1 }, { "the same problem again is quiet", 1 } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        EXPECT_EQ (exportMapping().id, "builtin.general-midi");
        EXPECT_EQ ((int) alerts.size(), step.alerts);
    }

    EXPECT_EQ (alerts[0].first, "Drum Mapping");
    EXPECT_EQ (alerts[0].second, "Selected drum mapping is unavailable; using General MIDI: user.kit\n\n"
                                 "This export uses \"General MIDI\".");
    // Two exports, one line: the log follows the same once-only rule as the alerts.
    EXPECT_EQ (log.lines, juce::StringArray ("Drum MIDI mappings: Selected drum mapping is unavailable; using General MIDI: user.kit"));
    EXPECT_EQ (selection.id, "user.kit") << "a fall back never changes the stored selection";
    EXPECT_EQ (selection.writes, 0);

    // The store is not reopened; the export itself picks up the returned file. It has no warning,
    // so it clears the memory, and the next deletion counts as a new problem: 2 alerts in total.
    put ("Kit.json", document ("user.kit", "Kit"));
    EXPECT_EQ (exportMapping().id, "user.kit");
    folder.getChildFile ("Kit.json").deleteFile();
    exportMapping();
    EXPECT_EQ (alerts.size(), 2u) << "the problem coming back after a clean export is told again";
}

TEST_F (MappingSelectionTest, AnInvalidFileIsInEveryExportsWarningsButAlertedOnce)
{
    // Revision 0 is refused, so this file is left out with a warning while the valid one beside it
    // still loads.
    put ("Bad.json", document ("user.bad", "Bad", 0));
    put ("Kit.json", document ("user.kit", "Kit"));
    auto& s = open();
    selection.id = "user.kit";
    selection.name = "Kit";

    juce::StringArray warnings;
    // Resolving directly fills the warnings without using up the alert: the first export below
    // still tells the same problem.
    EXPECT_EQ (DrumMidi::ResolveActiveMapping (s, selection.bind(), &warnings).id, "user.kit");
    EXPECT_EQ (warnings, juce::StringArray ("Ignored Bad.json: Invalid mapping revision."));

    exportMapping();
    exportMapping();
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].second, "Ignored Bad.json: Invalid mapping revision.\n\nThis export uses \"Kit\".");
}

TEST_F (MappingSelectionTest, ARenamedSelectionStoresItsNewNameWithoutAWarning)
{
    // The selection is matched by id. The stored name, "Kit", is merely out of date and is brought
    // up to the name inside the file.
    put ("Kit.json", document ("user.kit", "Renamed Kit"));
    auto& s = open();
    selection.id = "user.kit";
    selection.name = "Kit";

    juce::StringArray warnings;
    EXPECT_EQ (DrumMidi::ResolveActiveMapping (s, selection.bind(), &warnings).name, "Renamed Kit");
    EXPECT_TRUE (warnings.isEmpty());
    EXPECT_EQ (selection.name, "Renamed Kit");
    EXPECT_EQ (selection.writes, 1);

    DrumMidi::ResolveActiveMapping (s, selection.bind(), &warnings);
    EXPECT_EQ (selection.writes, 1) << "an unchanged name is not written again";

    // Another new name forces another write, which now fails. The export still uses the mapping,
    // and the failed write reaches the user as a warning.
    put ("Kit.json", document ("user.kit", "Third Name"));
    selection.failWrites = true;
    EXPECT_EQ (exportMapping().name, "Third Name");
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].second, "Cannot save the selected drum mapping to application settings.\n\nThis export uses \"Third Name\".");
}

TEST_F (MappingSelectionTest, SelectingStoresTheMappingAndNotifiesOnce)
{
    put ("Kit.json", document ("user.kit", "Kit"));
    auto& s = open();
    ChangeCounter changes (s);

    EXPECT_TRUE (DrumMidi::SelectMapping (s, selection.bind(), "builtin.bfd3").wasOk());
    EXPECT_EQ (selection.id, "builtin.bfd3");
    EXPECT_EQ (selection.name, "BFD3");
    EXPECT_EQ (changes.flush(), 1);

    EXPECT_EQ (DrumMidi::SelectMapping (s, selection.bind(), "user.gone").getErrorMessage(), "Unknown drum mapping.");
    EXPECT_EQ (DrumMidi::SelectMapping (s, selection.bind(), "").getErrorMessage(), "Unknown drum mapping.");
    EXPECT_EQ (selection.id, "builtin.bfd3");
    // flush() gives a running total, so 1 again means that the two refused selections notified
    // nobody.
    EXPECT_EQ (changes.flush(), 1);

    put ("Late.json", document ("user.late", "Late"));
    EXPECT_TRUE (DrumMidi::SelectMapping (s, selection.bind(), "user.late").wasOk()) << "the store reloads first";
    EXPECT_EQ (selection.name, "Late");

    // "user.kit" exists and passes the lookup, so the failing write is the sole reason for the
    // refusal, and the earlier selection has to survive it.
    selection.failWrites = true;
    EXPECT_EQ (DrumMidi::SelectMapping (s, selection.bind(), "user.kit").getErrorMessage(),
               "Cannot save the selected drum mapping to application settings.");
    EXPECT_EQ (selection.id, "user.late");
}

TEST_F (MappingSelectionTest, AFallBackBecauseTheFolderIsBusyIsToldEveryTime)
{
    put ("Kit.json", document ("user.kit", "Kit", 1, "20, 38, 42, 46, 43, 47, 50, 49, 51"));
    selection.id = "user.kit";
    selection.name = "Kit";
    // The busy warning comes first and the reason for the fall back follows in the same paragraph.
    // With a free folder the second part stands alone.
    const juce::String told ("Drum mapping folder is busy. Selected drum mapping is unavailable; using General MIDI: user.kit\n\n"
                             "This export uses \"General MIDI\".");
    {
        FolderLockHolder holder (folder);
        ASSERT_TRUE (holder.isHolding());
        open();   // loads nothing: the folder is held from the start

        EXPECT_EQ (exportMapping().id, "builtin.general-midi");
        EXPECT_TRUE (stillBusy);
        EXPECT_EQ (exportMapping().id, "builtin.general-midi");
        ASSERT_EQ (alerts.size(), 2u) << "the second fall back must not be silent";
        EXPECT_EQ (alerts[0].second, told);
        EXPECT_EQ (alerts[1].second, told);
    }

    // The holder's scope has ended, so this export can load the folder at last. It also publishes
    // the list that the next part relies on.
    EXPECT_EQ (exportMapping().notes[0], 20) << "once the folder is free the chosen mapping is used";
    EXPECT_FALSE (stillBusy);
    EXPECT_EQ (alerts.size(), 2u);

    // Held again, but now a list has been published: the chosen mapping is still found, so the
    // alert names "Kit" and there is no fall back.
    FolderLockHolder holder (folder);
    ASSERT_TRUE (holder.isHolding());
    EXPECT_EQ (exportMapping().notes[0], 20) << "a busy folder keeps the last published list";
    ASSERT_EQ (alerts.size(), 3u);
    EXPECT_EQ (alerts[2].second, "Drum mapping folder is busy.\n\nThis export uses \"Kit\".");
    EXPECT_TRUE (stillBusy) << "the header tells a user mapping behind a busy folder";
    exportMapping();
    EXPECT_EQ (alerts.size(), 3u) << "no fall back: told once like any other warning";
}

// A change in another process holds the folder for a moment; the export fell back to General
// MIDI at once, although the chosen mapping was there a moment later.
TEST_F (MappingSelectionTest, AnExportWaitsForAFolderHeldForAMomentInsteadOfFallingBack)
{
    put ("Kit.json", document ("user.kit", "Kit", 1, "20, 38, 42, 46, 43, 47, 50, 49, 51"));
    selection.id = "user.kit";
    selection.name = "Kit";
    // The folder stays held for 400 ms, so the fixture's usual wait of 200 ms would give up too
    // early.
    busyWaitMs = DrumMidi::MappingStore::changeLockTimeoutMs;

    FolderLockHolder holder (folder);
    ASSERT_TRUE (holder.isHolding());
    open();   // loads nothing: the folder is held from the start

    // The thread uses holder by reference, so it must be joined before holder goes out of scope.
    std::thread otherProcessFinishes ([&holder] { juce::Thread::sleep (400); holder.release(); });
    const auto started = juce::Time::getMillisecondCounter();
    const auto mapping = exportMapping();
    // Both values are unsigned 32-bit counters, so the difference stays right even if the counter
    // wraps between them.
    const auto waited = juce::Time::getMillisecondCounter() - started;
    otherProcessFinishes.join();

    EXPECT_EQ (mapping.id, "user.kit");
    EXPECT_EQ (mapping.notes[0], 20);
    EXPECT_TRUE (alerts.empty());
    EXPECT_FALSE (stillBusy);
    // Staying under the full timeout shows that the export went on when the folder came free and
    // did not sit out the whole wait.
    EXPECT_LT (waited, (juce::uint32) DrumMidi::MappingStore::changeLockTimeoutMs);
}

//==============================================================================
struct MappingSelectionSettingsTest  : MappingSelectionTest
{
    // The base setup must still run, as it clears the warning memory. These tests use the user's
    // application data folder, not the temporary one, so leftovers there would replace the
    // defaults they expect.
    void SetUp() override
    {
        MappingSelectionTest::SetUp();
        zantic::platform::getUserApplicationDataFolder().getChildFile ("Harlune").deleteRecursively();
    }

    // One test leaves a folder in place of the settings file, which would make later saves fail if
    // it stayed.
    void TearDown() override { zantic::platform::getUserApplicationDataFolder().getChildFile ("Harlune").deleteRecursively(); }
};

TEST_F (MappingSelectionSettingsTest, SettingsForReadsAndWritesTheSettingsFile)
{
    AppSettings settings;
    // The getters are asked again after each change below, so they have to read the current
    // settings and not values taken at binding.
    const auto bound = DrumMidi::SettingsFor (settings);
    EXPECT_EQ (bound.getActiveId(), "builtin.general-midi");
    EXPECT_EQ (bound.getActiveName(), "General MIDI");

    const auto kit = mapping ("user.kit", "Kit \xE2\x80\x93 live");
    ASSERT_TRUE (bound.select (kit).wasOk());
    {
        // A second instance reads from disk, which shows that select() saved at once and did not
        // just change memory.
        AppSettings reread;
        EXPECT_EQ (reread.GetDrumMidiMappingId(), "user.kit");
        EXPECT_EQ (reread.GetDrumMidiMappingName(), juce::String (juce::CharPointer_UTF8 ("Kit \xE2\x80\x93 live")));
    }
    EXPECT_EQ (bound.getActiveName(), kit.name) << "UTF-8 both ways";

    // Another id is not the active one: the call succeeds and the stored name stays. The next call
    // carries the active id and does change it.
    EXPECT_TRUE (bound.refreshIfActive (mapping ("user.other", "Other")).wasOk());
    EXPECT_EQ (bound.getActiveName(), kit.name);
    EXPECT_TRUE (bound.refreshIfActive (mapping ("user.kit", "Kit renamed")).wasOk());
    EXPECT_EQ (bound.getActiveName(), "Kit renamed");

    // A folder where the settings file should be makes every save fail.
    const auto file = makeSettingsFileOptions().getDefaultFile();
    // The directory cannot be created while a file of that name exists.
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory().wasOk());
    EXPECT_EQ (bound.select (mapping ("user.new", "New")).getErrorMessage(),
               "Cannot save the selected drum mapping to application settings.");
    // A failed save must also put back the values in memory, or the running application would show
    // a selection that is gone after a restart.
    EXPECT_EQ (bound.getActiveId(), "user.kit");
    EXPECT_EQ (bound.getActiveName(), "Kit renamed");
    // PropertiesFile saves pending changes when destroyed; clearing the flag stops another attempt
    // at the path that is now a folder.
    settings.GetPropertiesFile().setNeedsToBeSaved (false);
}

TEST_F (MappingSelectionSettingsTest, ExportUsesTheMappingChosenInTheSettings)
{
    put ("Kit.json", document ("user.kit", "Kit", 1, "20, 38, 42, 46, 43, 47, 50, 49, 51"));
    auto& s = open();
    AppSettings settings;
    const auto bound = DrumMidi::SettingsFor (settings);
    LogCapture log;
    const auto exportWith = [&]
    {
        return DrumMidi::ResolveMappingForExport (s, bound, [this] (const juce::String& title, const juce::String& message)
                                                  { alerts.emplace_back (title, message); });
    };

    // The mapping file is already there, but it is not used until it is selected.
    EXPECT_EQ (exportWith().id, "builtin.general-midi");
    ASSERT_TRUE (DrumMidi::SelectMapping (s, bound, "user.kit").wasOk());
    EXPECT_EQ (exportWith().notes[0], 20);
    EXPECT_TRUE (alerts.empty());

    // Both exports below fall back, yet alert and log line each appear once, now with the
    // selection held in real settings.
    folder.getChildFile ("Kit.json").deleteFile();
    EXPECT_EQ (exportWith().id, "builtin.general-midi");
    EXPECT_EQ (exportWith().id, "builtin.general-midi");
    EXPECT_EQ (alerts.size(), 1u);
    EXPECT_EQ (log.lines, juce::StringArray ("Drum MIDI mappings: Selected drum mapping is unavailable; using General MIDI: user.kit"));
    EXPECT_EQ (settings.GetDrumMidiMappingId(), "user.kit") << "the stored id stays";
}
