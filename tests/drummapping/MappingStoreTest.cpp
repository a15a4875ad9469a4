/*
 * Checks how a mapping store loads its folder, reports ignored files, announces changes, names its
 * lock and resolves a selected id. The tests write files first and then call open(), because
 * constructing the store already loads the folder; Reload() repeats that load on demand. Outcomes
 * are read from the returned result, the published list, and captured change messages or log
 * lines. A failed result can still come with a newly published list, so the two are checked
 * separately.
 */
#include "MappingStoreFixture.h"

#include "drummapping/BuiltInMappings.h"
#include "drummapping/MappingFiles.h"

#include <sys/stat.h>

using namespace mappingtest;
using DrumMidi::MappingStore;

TEST_F (MappingStoreTest, LoadsTheFixtureFolderInNameOrderWithOneWarningPerIgnoredFile)
{
    const juce::File fixtures (ZANTIC_TEST_FIXTURES "/drummapping/folder");
    ASSERT_TRUE (fixtures.copyDirectoryTo (folder));

    // The member calls bind before the +, so the three byte order mark bytes are prepended to a
    // std::string and reach the file unaltered. The id user.bom in the expected list shows that
    // the mark and the CRLF line ends are accepted.
    put ("n-bom-crlf.json", "\xEF\xBB\xBF" + juce::String (document ("user.bom", "Marked")).replace ("\n", "\r\n").toStdString());
    // Trailing spaces are valid JSON, so size is the only ground for refusal: the padding alone
    // fills the limit and the document's own length exceeds it.
    put ("o-huge.json", document ("user.huge", "Huge") + std::string ((size_t) DrumMidi::maxMappingFileBytes, ' '));
    ASSERT_EQ (::mkfifo (file ("p-fifo.json").getFullPathName().toRawUTF8(), 0600), 0);
    // A directory with a .json name is skipped silently, which is why the expected warnings end at
    // p-fifo.json.
    file ("q-folder.json").createDirectory();

    juce::var ignored;
    // The expected text comes from the parser itself, so the test does not depend on the wording
    // of JUCE's syntax errors.
    const auto malformed = juce::JSON::parse (file ("c-malformed.json").loadFileAsString(), ignored);
    ASSERT_TRUE (malformed.failed());

    const juce::StringArray expectedWarnings {
        "Ignored c-malformed.json: " + malformed.getErrorMessage(),
        "Ignored d-duplicate-id.json: Duplicate mapping ID: user.bee",
        "Ignored e-note-out-of-range.json: Invalid MIDI note for kick",
        "Ignored f-revision-decimal.json: Invalid mapping revision.",
        "Ignored g-ten-notes.json: A mapping must contain exactly nine drum classes.",
        "Ignored h-description-null.json: Invalid mapping metadata.",
        "Ignored j-list-without-active.json: Invalid mapping identity.",
        "Ignored k-builtin-id.json: User mappings must have a nonempty user. ID and cannot replace built-ins.",
        "Ignored l-schema-two.json: Unsupported mapping schema.",
        "Ignored o-huge.json: File is larger than 1 MiB.",
        "Ignored p-fifo.json: Not a regular file.",
    };

    auto& s = open();   // the FIFO has no writer: a blocking open would hang here
    const auto result = s.Reload();

    // The warnings form one error message, one line per ignored file in name order, although the
    // valid mappings are still published.
    EXPECT_EQ (result.getErrorMessage(), expectedWarnings.joinIntoString ("\n"));
    EXPECT_EQ (s.GetLastLoadResult().getErrorMessage(), result.getErrorMessage());
    EXPECT_EQ (userIds (s), (std::vector<std::string> { "user.upper", "user.lower", "user.bee", "user.m", "user.bom" }))
        << "A.json, a.json, b.json, ...: code point order; two mappings may share a name";

    EXPECT_EQ (s.GetUserPresetFile ("user.upper"), file ("A.json"));
    EXPECT_EQ (s.GetUserPresetFile ("user.lower"), file ("a.json"));
    EXPECT_EQ (s.GetUserPresetFile ("user.bee"), file ("b.json")) << "the first file of a duplicated id wins";
    EXPECT_EQ (s.GetUserPresetFile ("builtin.bfd3"), juce::File());

    const auto bee = published ("user.bee");
    EXPECT_EQ (bee.name, "Bee");
    EXPECT_EQ (bee.revision, 4);
    EXPECT_EQ (bee.sourcePresetId, "builtin.bfd3");
    EXPECT_EQ (bee.description, "Hand made.");
    EXPECT_FALSE (bee.builtIn);
    EXPECT_EQ (published ("user.lower").notes[0], 35);

    const auto all = s.GetAllMappings();
    // Eight built-ins come first, so index 8 is the first user mapping.
    ASSERT_EQ (all.size(), 8u + 5u);
    EXPECT_EQ (all[0].id, "builtin.general-midi");
    EXPECT_EQ (all[8].id, "user.upper");
    EXPECT_EQ (s.FindMapping ("builtin.bfd3")->name, "BFD3") << "built-ins are searched first";
    EXPECT_FALSE (s.FindMapping ("User.upper").has_value()) << "ids are exact byte strings";
}

TEST_F (MappingStoreTest, AMissingFolderIsAnEmptyListAndNotAnError)
{
    auto& s = open();
    EXPECT_TRUE (s.Reload().wasOk());
    EXPECT_TRUE (s.GetUserPresets().presets.empty());
    EXPECT_EQ (idsOf (s.GetAllMappings()), idsOf (DrumMidi::BuiltInMappings()));
    EXPECT_FALSE (folder.exists()) << "reading creates nothing";
}

TEST_F (MappingStoreTest, AFolderPathNamingAFileFailsAndKeepsThePublishedList)
{
    put ("Kit.json", document ("user.kit", "Kit"));
    auto& s = open();
    // No Reload() has run yet: the list comes from the load made by the constructor.
    ASSERT_EQ (userIds (s), std::vector<std::string> { "user.kit" });

    const auto moved = temp.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (folder.moveFileTo (moved));
    // The path now exists but is a file. Unlike a missing folder, which loads as an empty list,
    // this must fail and leave user.kit published.
    writeRaw (folder, "not a folder");

    const auto result = s.Reload();
    EXPECT_EQ (result.getErrorMessage(), "Mapping folder is not a directory: " + folder.getFullPathName());
    EXPECT_EQ (userIds (s), std::vector<std::string> { "user.kit" });
}

TEST_F (MappingStoreTest, ReloadSendsAChangeMessageOnlyWhenTheListChanged)
{
    put ("Kit.json", document ("user.kit", "Kit"));
    auto& s = open();
    // Attached after open(), so the first load is not part of the count.
    ChangeCounter changes (s);

    s.Reload();
    s.Reload();
    EXPECT_EQ (changes.flush(), 0);

    put ("Other.json", document ("user.other", "Other"));
    s.Reload();
    s.Reload();
    // The totals are cumulative. Of these two reloads only the first finds a new file, so the
    // count goes from 0 to 1.
    EXPECT_EQ (changes.flush(), 1);

    put ("Other.json", document ("user.other", "Other", 2));
    s.Reload();
    EXPECT_EQ (changes.flush(), 2) << "a changed revision is a change";
}

TEST_F (MappingStoreTest, TheLockNameIsTheHashOfTheFolderPath)
{
    const auto path = folder.getFullPathName();
    juce::uint64 hash = 0;

    // Works on code points, not UTF-8 bytes, and wraps modulo 2^64 on long paths. For "ab" it
    // gives 97 * 101 + 98 = 9895, printed as 26a7.
    for (auto p = path.getCharPointer(); ! p.isEmpty();)
        hash = hash * 101 + (juce::uint64) p.getAndAdvance();

    // Sixteen hex digits hold any 64-bit value, plus the terminator; %llx adds no leading zeros.
    char hex[17] {};
    std::snprintf (hex, sizeof (hex), "%llx", (unsigned long long) hash);

    EXPECT_EQ (MappingStore::LockNameFor (folder), "Harlune.DrumMidiMappings." + juce::String (hex));
    EXPECT_EQ (MappingStore::LockNameFor (juce::File (path)), MappingStore::LockNameFor (folder));
    EXPECT_NE (MappingStore::LockNameFor (folder.getSiblingFile ("Other")), MappingStore::LockNameFor (folder));
    // An empty path never enters the loop, so the hash stays 0.
    EXPECT_EQ (MappingStore::LockNameFor (juce::File()), "Harlune.DrumMidiMappings.0");
}

TEST_F (MappingStoreTest, ResolveSelectionFallsBackToGeneralMidiAndLogsEachNewWarningOnce)
{
    auto& s = open();
    LogCapture log;
    const juce::String unavailable ("Selected drum mapping is unavailable; using General MIDI: user.gone");

    struct Step { const char* what; std::string id; const char* expectedId; bool warns; int logLines; };
    // The order matters, since every step uses the same store and logLines is a running total.
    // Repeating user.gone adds no line, but the clean resolution in between makes the store forget
    // the last warning, so the final step raises the total from 1 to 2.
    const Step steps[] = {
        { "empty id is General MIDI",          "",               "builtin.general-midi", false, 0 },
        { "built-in id",                       "builtin.ssd55",  "builtin.ssd55",        false, 0 },
        { "missing id warns and logs",         "user.gone",      "builtin.general-midi", true,  1 },
        { "the same warning is not relogged",  "user.gone",      "builtin.general-midi", true,  1 },
        { "a clean resolution",                "builtin.bfd3",   "builtin.bfd3",         false, 1 },
        { "then the warning is logged again",  "user.gone",      "builtin.general-midi", true,  2 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        juce::StringArray warnings;
        EXPECT_EQ (s.ResolveSelection (step.id, &warnings).id, step.expectedId);
        // The caller receives the warning even when the log suppresses it as a repeat.
        EXPECT_EQ (warnings, step.warns ? juce::StringArray (unavailable) : juce::StringArray());
        EXPECT_EQ (log.lines.size(), step.logLines);
    }

    EXPECT_EQ (log.lines[0], "Drum MIDI mappings: " + unavailable);
    EXPECT_EQ (s.ResolveSelection ("user.gone", nullptr).id, "builtin.general-midi") << "warnings are optional";
}

TEST_F (MappingStoreTest, ResolveSelectionPutsLoadWarningsFirst)
{
    put ("Bad.json", "{");
    put ("Kit.json", document ("user.kit", "Kit", 1, "40, 38, 42, 46, 43, 47, 50, 49, 51"));
    auto& s = open();

    juce::StringArray warnings;
    EXPECT_EQ (s.ResolveSelection ("user.kit", &warnings).notes[0], 40);
    // A selection that resolves still reports the load problem.
    ASSERT_EQ (warnings.size(), 1);
    EXPECT_TRUE (warnings[0].startsWith ("Ignored Bad.json: ")) << warnings[0];

    // Emptied so that the count below covers the second call alone.
    warnings.clear();
    s.ResolveSelection ("user.gone", &warnings);
    // Both problems share one entry, the load warning first and the selection warning after a
    // space, so the size is 1 and not 2.
    ASSERT_EQ (warnings.size(), 1);
    EXPECT_TRUE (warnings[0].startsWith ("Ignored Bad.json: "));
    EXPECT_TRUE (warnings[0].endsWith (" Selected drum mapping is unavailable; using General MIDI: user.gone"));
}

// Regression: the JSON parser recurses once per level, so a file of brackets overflowed the
// stack while loading the folder or importing.
TEST_F (MappingStoreTest, DeeplyNestedDocumentsAreRefusedUnparsed)
{
    // Exactly at the size limit, so the file passes that check and must be refused for its depth.
    const std::string deep ((size_t) DrumMidi::maxMappingFileBytes, '[');
    put ("deep.json", deep);
    put ("Kit.json", document ("user.kit", "Kit"));

    auto& s = open();
    // The refusal concerns one file only; Kit.json beside it still loads.
    EXPECT_EQ (s.GetLastLoadResult().getErrorMessage(), "Ignored deep.json: JSON is nested too deeply.");
    EXPECT_EQ (userIds (s), std::vector<std::string> { "user.kit" });

    std::vector<std::string> ids;
    // Importing applies the same depth check, but its message has no "Ignored" prefix with a file
    // name, and no id is handed back.
    EXPECT_EQ (s.ImportUserPresetsFromFile (file ("deep.json"), MappingStore::ImportConflict::AddAsCopy, ids).getErrorMessage(),
               "JSON is nested too deeply.");
    EXPECT_TRUE (ids.empty());
}
