/*
 * Tests the application settings through the file they are stored in. Each test starts from a
 * deleted data folder, builds one or more AppSettings on the same file, and compares what the
 * getters return with what a fresh parse of the file finds. Each instance holds its own copy of
 * the values, so many tests depend on the exact order of loading, saving, reloading and closing
 * between two instances. Watcher events are delivered by hand, which lets a test act before an
 * instance has heard of another's save.
 */
#include "core/AppSettings.h"
#include "lookandfeel/DrumTheme.h"
#include "platform/Platform.h"
#include "common/AsyncWait.h"
#include "common/HostileXml.h"
#include "common/ScopedLogCapture.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct CountingListener  : AppSettings::Listener
{
    void settingsChanged() override   { ++calls; }
    int calls = 0;
};

// Takes the path from the settings' own options, so the helpers follow it if it changes; the
// fresh-profile test pins the expected name.
juce::File settingsFile()   { return makeSettingsFileOptions().getDefaultFile(); }

// Null when the file is missing or does not parse, so callers check before using it.
std::unique_ptr<juce::XmlElement> readSettingsXml()   { return juce::parseXML (settingsFile()); }

// Parses the file anew on each call, so it shows what is on disk and not what an instance holds in
// memory. A missing file, broken XML and a missing key all give "<absent>", which keeps them apart
// from a stored empty value.
juce::String storedValue (const juce::String& key)
{
    if (auto xml = readSettingsXml())
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");

    return "<absent>";
}

/** Delivers the instance's watcher events as its timer would, each time there are some, until
    the condition holds: one save reaches the kernel's queue as several events. */
void deliverFileEventsUntil (AppSettings& settings, const std::function<bool()>& condition)
{
    auto& watcher = settings.getWatcher();
    // The 5000 ms limit covers the whole loop, however many deliveries it takes.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    // When the inner wait runs out without events, nothing is delivered and the loop looks at the
    // condition and the deadline again.
    while (! condition() && juce::Time::getMillisecondCounter() < deadline)
        if (zantic::test::waitUntil ([&] { return watcher.hasPendingEvents(); }, 50))
            watcher.deliverPendingEvents();

    // A fatal assertion returns from this helper only, so the caller goes on to its own checks
    // after a timeout.
    ASSERT_TRUE (condition());
}
} // namespace

/** Every test starts from a fresh user profile. */
struct AppSettingsTest  : ::testing::Test
{
    // Also run by hand at the start of each case in the looping tests. No AppSettings may be alive
    // then, since closing one can write its unsaved changes back to the file. The second folder is
    // removed as well because one test puts a plain file in its place.
    void SetUp() override
    {
        zantic::platform::getZanticDataFolder().deleteRecursively();
        zantic::platform::getUserApplicationDataFolder().getChildFile ("Harlune").deleteRecursively();
    }

    // Runs after the test body's own instances are gone, so nothing they write on closing is left
    // behind.
    void TearDown() override { SetUp(); }
};

TEST_F (AppSettingsTest, AFreshProfileGetsTheFolderTheDefaultsAndNoFile)
{
    AppSettings settings;

    EXPECT_TRUE (zantic::platform::getZanticDataFolder().isDirectory());
    EXPECT_EQ (settingsFile(), zantic::platform::getZanticDataFolder().getChildFile ("Zantic Drums.settings.xml"));
    // Constructing the settings creates the folder but must not write a file of defaults.
    EXPECT_FALSE (settingsFile().exists());
    // The watch is on the folder, so it can be in place before the settings file exists.
    EXPECT_EQ (settings.getWatcher().getWatchedFolders(), juce::Array<juce::File> { zantic::platform::getZanticDataFolder() });

    EXPECT_EQ (settings.GetDrumTheme().id, "violet-hot-pink");
    EXPECT_EQ (settings.GetCaptureFolder(), zantic::platform::getUserMusicFolder().getChildFile ("ZanticDrums_Captures"));
    EXPECT_EQ (settings.GetDrumMidiMappingId(), "builtin.general-midi");
    EXPECT_EQ (settings.GetDrumMidiMappingName(), "General MIDI");
    EXPECT_EQ (settings.GetSnapSettings(), "5|1/16|0.25|0");
    EXPECT_EQ (settings.GetMouseWheelAction(), 1);
    EXPECT_FALSE (settings.GetReverseMouseWheel());
    EXPECT_EQ (settings.GetWaveformColor(), "ff99a3b6");
    EXPECT_EQ (settings.GetMidiNoteColor(), "ff99a3b6");
    // The fallback is passed in here, so these two lines show that a fresh profile holds no
    // opposite value, not that a default is stored.
    EXPECT_FALSE (settings.GetPropertiesFile().getBoolValue ("FollowDawSelection", false));
    EXPECT_TRUE (settings.GetPropertiesFile().getBoolValue ("CompactDrumRows", true));
    EXPECT_TRUE (settings.midiExportFolder.isEmpty());
}

TEST_F (AppSettingsTest, EveryKeyIsOnDiskWhenItsWriterReturnsAndReadsBackInANewInstance)
{
    struct Case
    {
        const char* key;
        std::function<void (AppSettings&)> write;
        // The text expected in the file, where true is "1" and false is "0".
        const char* stored;
        std::function<juce::String (AppSettings&)> read;
    };

    // Each value written differs from what its reader gives for an absent key, so a lost write
    // cannot pass as a default. Saving a mapping writes two keys, hence its two rows.
    const Case cases[] = {
        { "DrumTheme",           [] (AppSettings& s) { s.SetDrumTheme ("amber-red"); },                  "amber-red",
                                 [] (AppSettings& s) { return s.GetDrumTheme().id; } },
        { "CaptureFolder",       [] (AppSettings& s) { s.SetCaptureFolder ("/nowhere/takes"); },         "/nowhere/takes",
                                 [] (AppSettings& s) { return s.GetCaptureFolder().getFullPathName(); } },
        { "DrumMidiMappingId",   [] (AppSettings& s) { (void) s.SaveDrumMidiMappingSelection ("user.a", "Kit A"); }, "user.a",
                                 [] (AppSettings& s) { return s.GetDrumMidiMappingId(); } },
        { "DrumMidiMappingName", [] (AppSettings& s) { (void) s.SaveDrumMidiMappingSelection ("user.a", "Kit A"); }, "Kit A",
                                 [] (AppSettings& s) { return s.GetDrumMidiMappingName(); } },
        { "SnapSettings",        [] (AppSettings& s) { s.SetValueAndSave ("SnapSettings", "3|1/8|0.5|1"); }, "3|1/8|0.5|1",
                                 [] (AppSettings& s) { return s.GetSnapSettings(); } },
        { "MouseWheelAction",    [] (AppSettings& s) { s.SetValueAndSave ("MouseWheelAction", 0); },      "0",
                                 [] (AppSettings& s) { return juce::String (s.GetMouseWheelAction()); } },
        { "ReverseMouseWheel",   [] (AppSettings& s) { s.SetValueAndSave ("ReverseMouseWheel", true); },  "1",
                                 [] (AppSettings& s) { return juce::String ((int) s.GetReverseMouseWheel()); } },
        { "WaveformColor",       [] (AppSettings& s) { s.SetValueAndSave ("WaveformColor", "ff102030"); }, "ff102030",
                                 [] (AppSettings& s) { return s.GetWaveformColor(); } },
        { "MidiNoteColor",       [] (AppSettings& s) { s.SetValueAndSave ("MidiNoteColor", "80ffffff"); }, "80ffffff",
                                 [] (AppSettings& s) { return s.GetMidiNoteColor(); } },
        { "FollowDawSelection",  [] (AppSettings& s) { s.SetValueAndSave ("FollowDawSelection", true); }, "1",
                                 [] (AppSettings& s) { return juce::String ((int) s.GetPropertiesFile().getBoolValue ("FollowDawSelection", false)); } },
        { "CompactDrumRows",     [] (AppSettings& s) { s.SetValueAndSave ("CompactDrumRows", false); },   "0",
                                 [] (AppSettings& s) { return juce::String ((int) s.GetPropertiesFile().getBoolValue ("CompactDrumRows", true)); } },
        { "AlgoName",            [] (AppSettings& s) { s.SetAlgoName ("drums"); },                       "drums",
                                 [] (AppSettings& s) { return s.GetPropertiesFile().getValue ("AlgoName"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        SetUp();

        {
            AppSettings writer;
            c.write (writer);
            // Checked while the writer is still alive, so a save made only on closing would fail
            // here.
            EXPECT_EQ (storedValue (c.key), c.stored);
            EXPECT_FALSE (writer.GetPropertiesFile().needsToBeSaved());
        }

        // Built after the writer is gone, so the value can only come from the file.
        AppSettings reader;
        EXPECT_EQ (c.read (reader), c.stored);
    }
}

TEST_F (AppSettingsTest, UnknownThemeIdsReadAndStoreAsTheDefaultTheme)
{
    {
        AppSettings settings;
        // Goes round SetDrumTheme to put an unknown id under the key, so the getter has to fall
        // back by itself.
        settings.SetValueAndSave ("DrumTheme", "no-such-theme");
        EXPECT_EQ (settings.GetDrumTheme().id, "violet-hot-pink");

        settings.SetDrumTheme ("Amber-Red");   // ids are case-sensitive
        EXPECT_EQ (storedValue ("DrumTheme"), "violet-hot-pink");

        settings.SetDrumTheme ("bronze-gold");
        EXPECT_EQ (storedValue ("DrumTheme"), "bronze-gold");
    }

    // A new instance reads the theme from the file, which shows that the last valid id was kept.
    EXPECT_EQ (AppSettings().GetDrumTheme().displayName, "Bronze -> gold");
}

TEST_F (AppSettingsTest, SettingTheThemeTellsListenersAtOnceAndTheCaptureFolderTellsNobody)
{
    AppSettings settings;
    CountingListener listener;
    settings.addListener (&listener);

    // The folder need not exist to be accepted and returned.
    settings.SetCaptureFolder ("/somewhere/not/existing");
    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (settings.GetCaptureFolder(), juce::File ("/somewhere/not/existing"));

    settings.SetDrumTheme ("blue-cyan");
    EXPECT_EQ (listener.calls, 1);

    // An empty file stands for no choice, so the getter goes back to the default folder.
    settings.SetCaptureFolder ({});
    EXPECT_EQ (settings.GetCaptureFolder(), zantic::platform::getUserMusicFolder().getChildFile ("ZanticDrums_Captures"));
    // The listener is declared after the settings and is destroyed first, so it must be removed
    // before the scope ends.
    settings.removeListener (&listener);
}

TEST_F (AppSettingsTest, AChangeSavedByOneInstanceReachesTheOtherThroughTheFile)
{
    // Both load before either saves, so the first can learn of the changes below only by
    // reloading.
    AppSettings first, second;
    CountingListener listener;
    first.addListener (&listener);

    second.SetDrumTheme ("deep-teal-vivid-teal");
    second.SetValueAndSave ("MouseWheelAction", 0);
    EXPECT_EQ (first.GetDrumTheme().id, "violet-hot-pink");   // not before the watcher reports

    // Waits for the later of the two saves. A reload may happen between them, with the theme
    // already new and the wheel action still 1, so waiting for the theme would be too early.
    deliverFileEventsUntil (first, [&] { return first.GetMouseWheelAction() == 0; });
    // Not an exact count, because one save can arrive as several events and cause more than one
    // reload.
    EXPECT_GE (listener.calls, 1);
    EXPECT_EQ (first.GetDrumTheme().id, "deep-teal-vivid-teal");
    EXPECT_EQ (first.GetMouseWheelAction(), 0);
    first.removeListener (&listener);
}

TEST_F (AppSettingsTest, OnlyTheSettingsFileItselfCausesAReload)
{
    AppSettings settings;
    CountingListener listener;
    settings.addListener (&listener);

    const auto folder = zantic::platform::getZanticDataFolder();
    ASSERT_TRUE (folder.getChildFile ("Zantic Drums_2024-01-01_00-00-00.txt").replaceWithText ("a log line"));
    ASSERT_TRUE (folder.getChildFile ("logs").createDirectory().wasOk());
    ASSERT_TRUE (zantic::test::waitUntil ([&] { return settings.getWatcher().hasPendingEvents(); }));
    juce::Thread::sleep (50);   // room for the rest of the burst; none of it may reload
    settings.getWatcher().deliverPendingEvents();
    EXPECT_EQ (listener.calls, 0);

    // Differs from the real name only in the case of two letters, so the match has to be exact.
    settings.fileChanged (folder.getChildFile ("zantic drums.settings.xml"), zantic::FileSystemWatcher::fileUpdated);
    EXPECT_EQ (listener.calls, 0);

    // A deletion counts as a change too, even though no settings file was ever written in this
    // test.
    settings.fileChanged (settingsFile(), zantic::FileSystemWatcher::fileDeleted);
    EXPECT_EQ (listener.calls, 1);
    settings.removeListener (&listener);
}

TEST_F (AppSettingsTest, ACorruptFileReadsAsDefaultsAndIsReplacedByTheNextSave)
{
    // Raw bytes and not a string, because one case has a zero byte in the middle.
    struct Case { const char* what; juce::MemoryBlock bytes; };
    const auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };
    const char binaryHeader[] = { 'P', 'R', 'O', 'P', '\xff', '\xff', '\xff', '\x7f', 'x' };
    // The wheel action is 0 here while its default is 1. A damaged file built from this text
    // therefore shows whether any of it was used: reading 1 means that it was all refused.
    const auto valid = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"MouseWheelAction\" val=\"0\"/></PROPERTIES>\n");
    // Takes the length explicitly, since strlen would stop at the tail that starts with a zero
    // byte: that one is 5 bytes long, the zero and the four characters of <x/>.
    const auto followedBy = [&valid] (const char* tail, size_t n)
    {
        juce::MemoryBlock bytes (valid.toRawUTF8(), valid.getNumBytesAsUTF8());
        bytes.append (tail, n);
        return bytes;
    };

    // Puts the content after a valid value and before the closing tag, so the file is well formed
    // unless the content itself breaks it.
    const auto inside = [] (const std::string& content)
    {
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"MouseWheelAction\" val=\"0\"/>" + content + "</PROPERTIES>\n";
        return juce::MemoryBlock (text.data(), text.size());
    };

    // The settings with an element nested so many levels deep inside them.
    const auto nested = [] (int levels)
    {
        // Two levels give <a><a></a></a>: the tags are balanced, so only the depth is unusual.
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"MouseWheelAction\" val=\"0\"/>";
        for (int i = 0; i < levels; ++i) text += "<a>";
        for (int i = 0; i < levels; ++i) text += "</a>";
        text += "</PROPERTIES>\n";
        return juce::MemoryBlock (text.data(), text.size());
    };

    // Regression: trailing 0xFF bytes made JUCE's XML parser read past its buffer on a reload.
    std::vector<Case> cases = {
        { "empty",                     juce::MemoryBlock() },
        { "text",                      text ("not a settings file") },
        { "truncated xml",             text ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"DrumTheme\" val=\"amb") },
        { "other root",                text ("<OTHER><VALUE name=\"MouseWheelAction\" val=\"0\"/></OTHER>") },
        { "binary, huge count",        juce::MemoryBlock (binaryHeader, sizeof (binaryHeader)) },
        { "0xFF bytes after the XML",  followedBy ("\xff\xff\xff\xff", 4) },
        { "a lead byte before ASCII",  followedBy ("<!-- \xC3( -->", 11) },
        { "an overlong NUL",           followedBy ("<!-- \xC0\x80 -->", 11) },
        { "a zero byte after the XML", followedBy ("\0<x/>", 5) },
        // Regression: the parser recurses once per level; these overflowed the stack of every
        // instance at its start.
        { "nested 10,000 levels deep",  nested (10000) },
        { "nested 200,000 levels deep", nested (200000) },
        { "an entity made of itself",   text ("<!DOCTYPE PROPERTIES [<!ENTITY x \"&&x;\">]><PROPERTIES><VALUE name=\"DrumTheme\" val=\"&x;\"/></PROPERTIES>") },
        // Regression: the parser copied the value once per entity, for 38 s at every start.
        { "4 MiB of entities in one value", inside ("<VALUE name=\"DrumTheme\" val=\"" + zantic::test::repeated ("&amp;", 800000) + "\"/>") },
        // Regression: JUCE's properties file looks every key up among those it read before.
        { "one value of 5,000 attributes", inside ([] { std::string t = "<VALUE name=\"DrumTheme\" val=\"x\""; for (int i = 0; i < 5000; ++i) t += " a" + std::to_string (i) + "=\"\""; return t + "/>"; }()) },
        { "20,000 values", inside ([] { std::string t; for (int i = 0; i < 20000; ++i) t += "<VALUE name=\"k" + std::to_string (i) + "\" val=\"0\"/>"; return t; }()) },
    };

    // Regression: a check that ended tags and processing instructions where the parser does not
    // let these through, and every instance overflowed its stack at its start.
    for (const auto& h : zantic::test::deepElementsPastACount (200000))
        cases.push_back ({ h.what, inside (h.text) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        // SetUp has just deleted the folder and no instance exists yet to create it, so the file
        // could not be written without this.
        ASSERT_TRUE (zantic::platform::getZanticDataFolder().createDirectory().wasOk());
        ASSERT_TRUE (settingsFile().replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        // Must come before the settings, because the file is read and the damage logged during
        // construction.
        zantic::test::ScopedLogCapture log;
        AppSettings settings;
        // The suffix goes after the whole file name, extension included.
        const auto kept = settingsFile().getSiblingFile (settingsFile().getFileName() + ".damaged");

        if (c.bytes.isEmpty())
        {
            EXPECT_FALSE (kept.exists()) << "an empty file holds nothing to keep";
        }
        else
        {
            juce::MemoryBlock keptBytes;
            EXPECT_TRUE (kept.loadFileAsData (keptBytes));
            EXPECT_EQ (keptBytes, c.bytes) << "the damaged file is kept aside as it was";
            // Exactly one line, so the same damage is not reported twice.
            EXPECT_EQ (log.getLines().size(), 1) << log.getLines().joinIntoString ("\n");
            // A juce::StringArray returns an empty string for an index out of range, so with no
            // log line this check fails and does not crash.
            EXPECT_TRUE (log.getLines()[0].contains (kept.getFullPathName())) << log.getLines()[0];
        }

        // Defaults throughout: no value may be taken from the readable part of a damaged file.
        EXPECT_EQ (settings.GetDrumTheme().id, "violet-hot-pink");
        EXPECT_EQ (settings.GetMouseWheelAction(), 1);
        EXPECT_EQ (settings.GetSnapSettings(), "5|1/16|0.25|0");

        // The next save has to leave a file that parses again, whatever was there before.
        settings.SetValueAndSave ("ReverseMouseWheel", true);
        auto xml = readSettingsXml();
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
        EXPECT_EQ (storedValue ("ReverseMouseWheel"), "1");
    }
}

// Regression: both were moved aside as damaged and the defaults used, though JUCE reads them.
TEST_F (AppSettingsTest, AFileWithAByteOrderMarkOrACommentMentioningADocumentTypeIsRead)
{
    // The wheel action is 0, not its default 1, so the last check below passes only if the file
    // was really read.
    const std::string values = "<PROPERTIES><VALUE name=\"MouseWheelAction\" val=\"0\"/></PROPERTIES>\n";
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

    struct Case { const char* what; std::string text; };
    const Case cases[] = {
        { "a UTF-8 byte-order mark",              "\xEF\xBB\xBF" + declaration + values },
        { "a byte-order mark, no declaration",    "\xEF\xBB\xBF" + values },
        { "a comment mentioning <!DOCTYPE",       declaration + "<!-- written without a <!DOCTYPE -->\n" + values },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        ASSERT_TRUE (zantic::platform::getZanticDataFolder().createDirectory().wasOk());
        ASSERT_TRUE (settingsFile().replaceWithData (c.text.data(), c.text.size()));

        zantic::test::ScopedLogCapture log;
        AppSettings settings;

        // Neither a log line nor a file kept aside: these files count as undamaged.
        EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");
        EXPECT_FALSE (settingsFile().getSiblingFile (settingsFile().getFileName() + ".damaged").exists());
        EXPECT_EQ (settings.GetMouseWheelAction(), 0);
    }
}

TEST_F (AppSettingsTest, ValuesThatAreNotNumbersReadAsZeroOrFalse)
{
    AppSettings settings;
    settings.SetValueAndSave ("MouseWheelAction", "scroll");
    settings.SetValueAndSave ("ReverseMouseWheel", "yes please");
    // The default 1 is for a missing key. A key that is present but not numeric reads as 0, and a
    // boolean is true only when its number is not 0.
    EXPECT_EQ (settings.GetMouseWheelAction(), 0);
    EXPECT_FALSE (settings.GetReverseMouseWheel());
}

TEST_F (AppSettingsTest, AFailedMappingSaveLeavesKeysAndUnsavedStateExactlyAsBefore)
{
    // keysPresent says whether an older mapping is stored, and unsavedBefore whether another key
    // is waiting to be saved when the mapping save fails.
    struct Case { const char* what; bool keysPresent; bool unsavedBefore; };
    const Case cases[] = {
        { "keys absent, nothing unsaved",  false, false },
        { "keys present, nothing unsaved", true,  false },
        { "keys present, unsaved change",  true,  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        AppSettings settings;

        if (c.keysPresent)
        {
            // This save has to succeed, and it creates the file that is deleted next to make room
            // for the folder.
            ASSERT_TRUE (settings.SaveDrumMidiMappingSelection ("user.old", "Old Kit").wasOk());
        }

        // A folder where the file should be makes every save fail.
        settingsFile().deleteFile();
        ASSERT_TRUE (settingsFile().createDirectory().wasOk());

        auto& file = settings.GetPropertiesFile();

        // Set on the properties file directly, which changes memory only and leaves the change
        // unsaved.
        if (c.unsavedBefore)
            file.setValue ("AlgoName", "drums");

        // Confirms the starting state; otherwise the comparison after the failed save would prove
        // nothing.
        ASSERT_EQ (file.needsToBeSaved(), c.unsavedBefore);

        const auto result = settings.SaveDrumMidiMappingSelection ("user.new", "New Kit");
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), "Cannot save the selected drum mapping to application settings.");
        // Asks for the keys themselves, because the getters return the same defaults whether a key
        // is absent or holds the default value.
        EXPECT_EQ (file.containsKey ("DrumMidiMappingId"), c.keysPresent);
        EXPECT_EQ (file.containsKey ("DrumMidiMappingName"), c.keysPresent);
        EXPECT_EQ (settings.GetDrumMidiMappingId(), c.keysPresent ? "user.old" : "builtin.general-midi");
        EXPECT_EQ (settings.GetDrumMidiMappingName(), c.keysPresent ? "Old Kit" : "General MIDI");
        // Putting old values back marks a juce::PropertiesFile as changed, so undoing the values
        // is not enough: the flag has to return to its earlier state as well.
        EXPECT_EQ (file.needsToBeSaved(), c.unsavedBefore);

        // Cleared before the folder goes, so that closing the instance has nothing left to write.
        file.setNeedsToBeSaved (false);
        settingsFile().deleteRecursively();
    }
}

TEST_F (AppSettingsTest, RenamingChangesOnlyTheSelectedMapping)
{
    AppSettings settings;
    ASSERT_TRUE (settings.SaveDrumMidiMappingSelection ("user.a", "Kit A").wasOk());

    struct Case { const char* id; const char* name; const char* expectedName; };
    // The matching id comes last, because its new name replaces the "Kit A" that the first two
    // rows expect to find.
    const Case cases[] = {
        { "user.b", "Kit B renamed", "Kit A" },
        { "USER.A", "Wrong case",    "Kit A" },
        { "user.a", "Kit A renamed", "Kit A renamed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // An id that is not the selected one is no error: the call succeeds and changes nothing.
        EXPECT_TRUE (settings.RenameDrumMidiMappingSelection (c.id, c.name).wasOk());
        EXPECT_EQ (settings.GetDrumMidiMappingId(), "user.a");
        EXPECT_EQ (storedValue ("DrumMidiMappingName"), c.expectedName);
    }
}

// Regression: the destructor saved its whole stale copy, wiping what another instance had
// saved since this one last loaded the file.
TEST_F (AppSettingsTest, ClosingAnInstanceKeepsNewerValuesSavedByAnother)
{
    // Held by pointer so that it can be closed while the other instance is still open.
    auto stale = std::make_unique<AppSettings>();
    AppSettings other;

    stale->GetPropertiesFile().setValue ("CompactDrumRows", false);   // its own unsaved change
    // These reach the disk while the first instance still holds its copy from before them.
    other.SetValueAndSave ("WaveformColor", "ff0000ff");
    other.SetDrumTheme ("amber-red");

    stale.reset();   // before its watcher reported the other's save

    // Closing has to merge: the file keeps the other's two values and gains only the one key
    // changed here. Writing the whole copy would lose both colour and theme.
    EXPECT_EQ (storedValue ("WaveformColor"), "ff0000ff");
    EXPECT_EQ (storedValue ("DrumTheme"), "amber-red");
    EXPECT_EQ (storedValue ("CompactDrumRows"), "0");
}

// Regression: a save before the watcher reported another instance's save wrote this instance's
// stale copy of every key over it.
TEST_F (AppSettingsTest, ASaveBeforeTheWatcherReportsKeepsTheOtherInstancesNewerValues)
{
    struct Case { const char* what; std::function<void (AppSettings&)> save; const char* key; const char* value; };
    const Case cases[] = {
        { "a value", [] (AppSettings& s) { s.SetValueAndSave ("MidiNoteColor", "ff111111"); }, "MidiNoteColor", "ff111111" },
        { "the theme", [] (AppSettings& s) { s.SetDrumTheme ("amber-red"); }, "DrumTheme", "amber-red" },
        { "a mapping", [] (AppSettings& s) { EXPECT_TRUE (s.SaveDrumMidiMappingSelection ("user.kit", "Kit").wasOk()); },
          "DrumMidiMappingName", "Kit" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        // Both load the empty profile, so the first knows nothing of the colour saved next.
        AppSettings stale, other;
        other.SetValueAndSave ("WaveformColor", "ff0000ff");

        c.save (stale);

        EXPECT_EQ (storedValue ("WaveformColor"), "ff0000ff");
        EXPECT_EQ (storedValue (c.key), c.value);
        // Saving also brings in what the file holds, so the other's colour is visible here without
        // any watcher event.
        EXPECT_EQ (stale.GetWaveformColor(), "ff0000ff");
    }
}

// Regression: choosing again the value this instance had loaded changed nothing in its copy, so
// nothing was written and another instance's newer save stayed on disk and came back here.
TEST_F (AppSettingsTest, ChoosingAgainTheLoadedValueOverridesAnotherInstancesNewerSave)
{
    struct Case
    {
        const char* what;
        std::function<void (AppSettings&, const juce::String&)> choose;
        const char* key;
        std::function<juce::String (AppSettings&)> read;
        // The value both instances load at the start, which the first then chooses again.
        const char* mine;
        const char* theirs;
    };

    const Case cases[] = {
        { "a value", [] (AppSettings& s, const juce::String& v) { s.SetValueAndSave ("MidiNoteColor", v); },
          "MidiNoteColor", [] (AppSettings& s) { return s.GetMidiNoteColor(); }, "ff111111", "ff222222" },
        { "a mapping", [] (AppSettings& s, const juce::String& v) { EXPECT_TRUE (s.SaveDrumMidiMappingSelection (v, "Kit " + v).wasOk()); },
          "DrumMidiMappingId", [] (AppSettings& s) { return s.GetDrumMidiMappingId(); }, "user.a", "user.b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();

        {
            // Leaves the first value on disk and closes, so that both instances below start with
            // it loaded.
            AppSettings earlier;
            c.choose (earlier, c.mine);
        }

        AppSettings stale, other;
        c.choose (other, c.theirs);
        // For the colour, the file goes from ff111111 to ff222222 and must now return to ff111111,
        // although this instance's copy held ff111111 all along. Comparing with the copy alone
        // would find nothing to write.
        c.choose (stale, c.mine);   // before its watcher reported the other's save

        EXPECT_EQ (storedValue (c.key), c.mine);
        EXPECT_EQ (c.read (stale), c.mine);
    }
}

TEST_F (AppSettingsTest, AReloadKeepsUnsavedChangesWithoutUndoingTheOtherInstance)
{
    AppSettings first, second;
    first.SetValueAndSave ("MidiNoteColor", "ff111111");
    // Two unsaved changes of different kinds, one value set and one key removed; a reload has to
    // carry over both.
    first.GetPropertiesFile().setValue ("ReverseMouseWheel", true);
    first.GetPropertiesFile().removeValue ("MidiNoteColor");

    // Loads the note colour the first instance saved, so this instance's next save starts from the
    // current file.
    second.Reload();
    second.SetValueAndSave ("WaveformColor", "ff222222");
    // Takes the new waveform colour from the file, applies the two unsaved changes on top and
    // saves the result.
    first.Reload();

    EXPECT_EQ (first.GetWaveformColor(), "ff222222");
    EXPECT_TRUE (first.GetReverseMouseWheel());
    EXPECT_EQ (first.GetMidiNoteColor(), "ff99a3b6");
    EXPECT_EQ (storedValue ("WaveformColor"), "ff222222");
    EXPECT_EQ (storedValue ("ReverseMouseWheel"), "1");
    // A removal has to be remembered as a change, or the ff111111 still in the file would come
    // back on reload.
    EXPECT_EQ (storedValue ("MidiNoteColor"), "<absent>");
}

TEST_F (AppSettingsTest, AnUncreatableFolderIsLoggedAndNothingIsWatched)
{
    const auto blocker = zantic::platform::getUserApplicationDataFolder().getChildFile ("Harlune");
    // The parent may not exist in an empty profile, and the blocking file could not be written
    // without it.
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder should be"));

    zantic::test::ScopedLogCapture log;
    AppSettings settings;

    // Fatal, since the next check reads the first line.
    ASSERT_EQ (log.getLines().size(), 1);
    // Only the beginning is compared; what follows the last colon is left open.
    EXPECT_TRUE (log.getLines()[0].startsWith ("Cannot create settings directory: "
                                               + zantic::platform::getZanticDataFolder().getFullPathName() + ": "));
    EXPECT_TRUE (settings.getWatcher().getWatchedFolders().isEmpty());
    // The instance still works without its folder and answers with defaults.
    EXPECT_EQ (settings.GetMouseWheelAction(), 1);

    blocker.deleteFile();
}

// Regression: a reload that could not save the changes it carried over counted them as saved,
// so the next reload or closing the instance dropped them without a word.
TEST_F (AppSettingsTest, ChangesAReloadCouldNotSaveAreWrittenByTheNextChance)
{
    // The pointer is passed by reference so that a case can close the instance by resetting it.
    struct Case { const char* what; std::function<void (std::unique_ptr<AppSettings>&)> nextChance; };
    const Case cases[] = {
        { "closing",          [] (std::unique_ptr<AppSettings>& s) { s.reset(); } },
        { "reloading again",  [] (std::unique_ptr<AppSettings>& s) { s->Reload(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        auto settings = std::make_unique<AppSettings>();
        settings->GetPropertiesFile().setValue ("ReverseMouseWheel", true);   // not saved yet

        // A folder where the file should be makes the reload's save fail.
        ASSERT_TRUE (settingsFile().createDirectory().wasOk());
        settings->Reload();
        // With the folder gone, the next save can succeed; the change exists only in the
        // instance's memory at this point.
        ASSERT_TRUE (settingsFile().deleteRecursively());

        c.nextChance (settings);
        EXPECT_EQ (storedValue ("ReverseMouseWheel"), "1");

        // Null after closing, so only the case that reloads can check the flag.
        if (settings != nullptr)
        {
            EXPECT_FALSE (settings->GetPropertiesFile().needsToBeSaved());
        }
    }
}
