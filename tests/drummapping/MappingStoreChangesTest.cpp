/*
 * Checks what a mapping store does to its folder and its published list when mappings are saved,
 * imported, created, updated or deleted, and what is left when a change is refused or breaks off
 * halfway. Tests put files on disk, open the store, make a change and compare both sides; equal
 * folder snapshots before and after show that a refusal wrote nothing. Two rules guard against
 * lost work: a draft must match the published mapping it started from, and an overwrite needs a
 * confirmation holding the file's current contents. FindSaveConflict supplies that confirmation
 * and save takes it back, so any edit between the two calls makes it stale. A folder held by
 * another process refuses every change.
 */
#include "FolderLockHolder.h"
#include "MappingStoreFixture.h"

#include "drummapping/BuiltInMappings.h"
#include "drummapping/MappingFiles.h"

using namespace mappingtest;
using DrumMidi::Mapping;
using DrumMidi::MappingStore;

namespace
{
    // Returns a copy that a test may edit as a draft. An unknown id gives a default Mapping
    // instead of a failure, so a mistyped id shows up only in the later checks.
    Mapping builtIn (const std::string& id)
    {
        for (const auto& m : DrumMidi::BuiltInMappings())
            if (m.id == id)
                return m;

        return {};
    }

    bool hasTemporaryFiles (const juce::File& folder)
    {
        // Temporary files of a commit carry this prefix. The leading dot hides them on Unix, but
        // findFiles without the flag for ignoring hidden files still counts them.
        return folder.getNumberOfChildFiles (juce::File::findFiles, ".drum-midi-*") > 0;
    }
}

//==============================================================================
TEST_F (MappingStoreTest, SavingABuiltInDraftUnderANewNameMakesAUserMappingInItsOwnFile)
{
    auto& s = open();
    ChangeCounter changes (s);
    auto draft = builtIn ("builtin.bfd3");
    // The surrounding spaces must be gone from both the published name and the file name.
    draft.name = "  My BFD ";
    draft.notes[0] = 25;

    const auto [result, id] = save (draft);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE (DrumMidi::IsUserMappingId (id));
    // "user." takes 5 characters, which leaves 32 for the generated part.
    EXPECT_EQ (id.size(), 37u);

    const auto saved = published (id);
    EXPECT_EQ (saved.name, "My BFD");
    EXPECT_EQ (saved.revision, 1);
    EXPECT_EQ (saved.sourcePresetId, "builtin.bfd3");
    EXPECT_EQ (saved.notes[0], 25);
    EXPECT_FALSE (saved.builtIn);
    EXPECT_EQ (s.GetUserPresetFile (id), file ("My BFD.json"));
    // The file is compared byte for byte with the text of the published mapping, so list and disk
    // cannot drift apart unnoticed.
    EXPECT_EQ (readRaw (file ("My BFD.json")), DrumMidi::MappingDocumentText (saved).toStdString());
    EXPECT_FALSE (hasTemporaryFiles (folder));
    EXPECT_EQ (changes.flush(), 1);

    // A second store shares no memory with the first, so what it finds was read from disk.
    MappingStore second (folder);
    EXPECT_EQ (DrumMidi::MappingContentText (*second.FindMapping (id)), DrumMidi::MappingContentText (saved)) << "round trip";

    // Names are compared without regard to case or surrounding spaces, and against all built-ins,
    // not just the draft's source: "general midi" is refused for a draft made from BFD3. The
    // message quotes the name as typed, but trimmed.
    for (const char* name : { "BFD3", "bfd3 ", "general midi" })
    {
        SCOPED_TRACE (name);
        auto again = builtIn ("builtin.bfd3");
        again.name = name;
        const auto [refused, untouched] = save (again);
        EXPECT_EQ (refused.getErrorMessage(), "Mapping names must be unique: " + juce::String (name).trim());
        EXPECT_EQ (untouched, "unchanged") << "the id output is written on success only";
    }
}

TEST_F (MappingStoreTest, SavingAUserMappingRaisesItsRevisionAndMovesItsFileOnlyWithItsName)
{
    // The file name has nothing to do with the mapping name, which lets the test tell a kept file
    // name from a derived one.
    put ("hand named.json", document ("user.kit", "Kit", 3));
    auto& s = open();

    auto draft = published ("user.kit");
    draft.notes[1] = 40;
    auto [result, id] = save (draft);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (id, "user.kit");
    EXPECT_EQ (published (id).revision, 4);
    EXPECT_EQ (s.GetUserPresetFile (id), file ("hand named.json")) << "a file a person named keeps its name";

    // Taken afresh, because the first save raised the revision from 3 to 4 and the old draft would
    // now count as stale.
    draft = published ("user.kit");
    draft.name = "Renamed";
    std::tie (result, id) = save (draft);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (published (id).revision, 5);
    // One file in the folder means that the rename moved the mapping and left no copy under the
    // hand-made name.
    EXPECT_EQ (snapshot (folder).size(), 1u);
    EXPECT_TRUE (file ("Renamed.json").existsAsFile());
    EXPECT_EQ (s.GetUserPresetFile (id), file ("Renamed.json"));
}

TEST_F (MappingStoreTest, AStaleDraftIsRefused)
{
    put ("Kit.json", document ("user.kit", "Kit", 4));
    auto& s = open();
    const auto before = snapshot (folder);

    auto draft = published ("user.kit");
    // The published revision is 4, so a draft at 3 was made from an older state, and saving it
    // would undo the change between them.
    draft.revision = 3;
    EXPECT_EQ (save (draft).first.getErrorMessage(), "This preset changed elsewhere. Revert to load it before saving.");

    // Here the draft itself is current, but the source passed along differs in one note at the
    // same revision. The refusal shows that contents are compared and not just revision numbers.
    auto source = published ("user.kit");
    source.notes[2] = 1;
    EXPECT_EQ (save (published ("user.kit"), false, nullptr, &source).first.getErrorMessage(),
               "This preset changed elsewhere. Revert to load it before saving.");

    auto gone = published ("user.kit");
    gone.id = "user.gone";
    EXPECT_EQ (save (gone).first.getErrorMessage(), "The source preset is unavailable. Revert before saving.");

    // With the flag cleared, the built-in id is looked up among user mappings, where it does not
    // exist. The flag alone cannot turn a built-in into an editable mapping.
    auto pretendBuiltIn = builtIn ("builtin.bfd3");
    pretendBuiltIn.builtIn = false;
    EXPECT_EQ (save (pretendBuiltIn).first.getErrorMessage(), "The source preset is unavailable. Revert before saving.");

    EXPECT_EQ (snapshot (folder), before);
    EXPECT_EQ (s.GetUserPresets().presets.size(), 1u);
}

TEST_F (MappingStoreTest, TakingAnotherMappingsNameNeedsAConfirmationThatStillMatches)
{
    // The two mappings differ in id, revision and first note, so the checks at the end can tell
    // which parts of each survived.
    put ("Rock.json", document ("user.rock", "Rock", 2));
    put ("Jazz.json", document ("user.jazz", "Jazz", 1, "30, 38, 42, 46, 43, 47, 50, 49, 51"));
    auto& s = open();

    auto draft = published ("user.jazz");
    draft.name = "ROCK";
    draft.notes[8] = 60;

    // The conflict carries the full text of the file at this moment. That text, not just the path,
    // is what a later save compares.
    const auto conflict = s.FindSaveConflict (draft, false);
    ASSERT_TRUE (conflict.has_value());
    EXPECT_EQ (conflict->file, file ("Rock.json"));
    EXPECT_EQ (conflict->contents.toStdString(), readRaw (file ("Rock.json")));

    EXPECT_EQ (save (draft).first.getErrorMessage(), "A mapping already exists: Rock.json. Confirm overwrite before saving.");

    // One added space is enough to make the confirmed text differ from the file, as if someone had
    // edited it since the question was asked.
    auto stale = *conflict;
    stale.contents += " ";
    EXPECT_EQ (save (draft, false, &stale).first.getErrorMessage(),
               "The destination mapping changed. Save again to confirm the current file.");

    // The reverse case: under its own name the draft conflicts with nothing, so a confirmation
    // left over from another name is refused instead of being ignored.
    auto noConflict = published ("user.jazz");
    EXPECT_FALSE (s.FindSaveConflict (noConflict, false).has_value());
    EXPECT_EQ (save (noConflict, false, &*conflict).first.getErrorMessage(),
               "The destination mapping changed. Save again before overwriting.");

    const auto [result, id] = save (draft, false, &*conflict);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (id, "user.rock") << "the draft takes the overwritten mapping's id";
    // The revision continues from the overwritten mapping: 2 becomes 3. The 1 of the draft's own
    // mapping plays no part.
    EXPECT_EQ (published ("user.rock").revision, 3);
    EXPECT_EQ (published ("user.rock").notes[8], 60);
    EXPECT_EQ (published ("user.jazz").name, "Jazz") << "the draft's own mapping stays";
    EXPECT_EQ (published ("user.jazz").notes[0], 30);
}

TEST_F (MappingStoreTest, NameChecksCompareOnlyNewAndChangedNames)
{
    // Two files with one name can exist because people edit the folder by hand; both load, since
    // their ids differ.
    put ("one.json", document ("user.one", "Twin"));
    put ("two.json", document ("user.two", "Twin"));
    put ("kit.json", document ("user.kit", "kit"));
    auto& s = open();

    auto twin = published ("user.one");
    twin.notes[0] = 33;
    EXPECT_TRUE (s.UpdateUserPreset (twin).wasOk()) << "names that already clash on disk do not block a change";

    // A mapping does not conflict with itself, so changing just the case of its name needs no
    // confirmation.
    auto recased = published ("user.kit");
    recased.name = "KIT";
    EXPECT_FALSE (s.FindSaveConflict (recased, false).has_value());
    const auto [result, id] = save (recased);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (s.GetUserPresetFile (id), file ("KIT.json")) << "a case-only rename moves the file";
    EXPECT_FALSE (file ("kit.json").exists());

    // Unlike the first edit in this test, this one changes the name, so it is checked and clashes
    // with "Twin" despite the case.
    auto clash = published ("user.kit");
    clash.name = "twin";
    EXPECT_EQ (s.UpdateUserPreset (clash).getErrorMessage(), "Mapping names must be unique: twin");
}

TEST_F (MappingStoreTest, FileNamesAreLegalVersionsOfTheMappingName)
{
    auto& s = open();
    const juce::String longName = juce::String::repeatedString ("x", 200);
    const juce::String sun (juce::CharPointer_UTF8 ("\xe6\x97\xa5"));   // three bytes in UTF-8
    const juce::String emoji (juce::CharPointer_UTF8 ("\xf0\x9f\xa5\x81"));   // four

    // Two limits show in the cases below: 128 characters, and 240 bytes of UTF-8 before ".json".
    // Eighty three-byte characters make exactly 240 bytes; "x" and 59 four-byte characters make
    // 237, and a sixtieth would make 241. Characters not allowed in file names are dropped, and a
    // name with none left gets a fixed default.
    struct Case { juce::String name; juce::String expectedFile; };
    const Case cases[] = {
        { "Kit: A/B", "Kit AB.json" },
        { "<>?*", "Drum mapping.json" },
        { longName, juce::String::repeatedString ("x", 128) + ".json" },
        { juce::CharPointer_UTF8 ("Caf\xc3\xa9"), juce::CharPointer_UTF8 ("Caf\xc3\xa9.json") },
        { juce::String::repeatedString (sun, 100), juce::String::repeatedString (sun, 80) + ".json" },   // was too long to write
        { "x" + juce::String::repeatedString (emoji, 60), "x" + juce::String::repeatedString (emoji, 59) + ".json" },   // cut between characters
        { "Kit\tLive\r\n" + juce::String::charToString (0x7f) + juce::String::charToString (0x85) + "2", "KitLive2.json" },   // a pasted tab was kept
        { "~Kit", "~Kit.json" },   // was read as a path from a home folder, outside the mapping folder
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedFile);
        auto draft = builtIn ("builtin.general-midi");
        // The mapping keeps its full name; the limits apply to the file name alone.
        draft.name = c.name.toStdString();
        const auto [result, id] = save (draft, true);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (s.GetUserPresetFile (id), file (c.expectedFile));
        EXPECT_TRUE (file (c.expectedFile).existsAsFile());
        EXPECT_TRUE (MappingStore (folder).FindMapping (id).has_value()) << "found again on reload";
    }
}

TEST_F (MappingStoreTest, AFileNamedByAnEarlierRuleKeepsItsNameWhileTheMappingKeepsItsName)
{
    const juce::String sun (juce::CharPointer_UTF8 ("\xe6\x97\xa5"));
    // A newly derived name would be cut to 80 of these characters. With ".json" this one has 254
    // bytes, which still fits the common limit of 255 bytes for a file name.
    const auto fileName = juce::String::repeatedString (sun, 83) + ".json";   // 249 bytes before ".json"
    const auto name = juce::String::repeatedString (sun, 100).toStdString();
    const auto text = document ("user.sun", name);
    // The file is written without the put() helper, so the folder has to be made by hand first.
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (file (fileName).appendData (text.data(), text.size()));   // no temporary: its name would be too long
    auto& s = open();

    auto changed = published ("user.sun");
    changed.notes[0] = 40;
    const auto result = save (changed).first;
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (s.GetUserPresetFile ("user.sun"), file (fileName));
    // Still one file: the save wrote to the old name and did not add a second file under the
    // shorter one.
    EXPECT_EQ (snapshot (folder).size(), 1u);
    EXPECT_EQ (MappingStore (folder).FindMapping ("user.sun")->notes[0], 40);
}

TEST_F (MappingStoreTest, MappingsAChangeLeavesAloneAreNotRewritten)
{
    const auto handWritten = document ("user.keep", "Keep");   // LF ends: a rewrite would show
    put ("Keep.json", handWritten);
    put ("Edit.json", document ("user.edit", "Edit"));
    auto& s = open();

    auto edit = published ("user.edit");
    edit.notes[3] = 47;
    ASSERT_TRUE (s.UpdateUserPreset (edit).wasOk());
    EXPECT_EQ (readRaw (file ("Keep.json")), handWritten);
    // The store writes CRLF line ends, so unchanged LF ends in Keep.json prove that it was not
    // rewritten, and CRLF here proves that the edited file was.
    EXPECT_NE (readRaw (file ("Edit.json")).find ("\r\n"), std::string::npos);
}

TEST_F (MappingStoreTest, AFileOfNoMappingIsNotOverwrittenWithoutAMatchingConfirmation)
{
    // Valid JSON but no mapping, so no published name clashes with "Notes"; the protection has to
    // come from looking at the disk.
    put ("Notes.json", "{ \"a person's\": \"own file\" }");
    auto& s = open();
    const auto before = snapshot (folder);

    std::string newId;
    // This call takes no confirmation, so an occupied file name is a plain refusal.
    EXPECT_EQ (s.CreateUserPreset (mapping ("", "Notes"), newId).getErrorMessage(),
               "A mapping file already exists: Notes.json. Confirm overwrite before saving.");
    EXPECT_EQ (snapshot (folder), before) << "no temporary file is left";

    auto draft = builtIn ("builtin.general-midi");
    draft.name = "Notes";
    const auto conflict = s.FindSaveConflict (draft, true);
    ASSERT_TRUE (conflict.has_value());
    EXPECT_EQ (conflict->file, file ("Notes.json"));

    // Changes the file after the conflict was read, so the confirmation now describes contents
    // that no longer exist.
    put ("Notes.json", "{ \"changed\": true }");
    EXPECT_EQ (save (draft, true, &*conflict).first.getErrorMessage(),
               "The destination mapping changed. Save again to confirm the current file.");

    // Asking again picks up the current contents, and the same draft then goes through.
    const auto current = s.FindSaveConflict (draft, true);
    const auto [result, id] = save (draft, true, &*current);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (s.GetUserPresetFile (id), file ("Notes.json"));
    EXPECT_EQ (published (id).sourcePresetId, "builtin.general-midi");
}

TEST_F (MappingStoreTest, TwoMappingsOfOneChangeCannotShareAFile)
{
    auto& s = open();
    const auto result = s.ApplyUserPresetChange ([] (MappingStore::State& state)
                                                 {
                                                     // The two names differ, so they pass the check for
                                                     // unique names. "?" is dropped from file names,
                                                     // however, so both end at Kit.json and the second
                                                     // would overwrite the first.
                                                     state.presets.push_back (mapping ("user.a", "Kit?"));
                                                     state.presets.push_back (mapping ("user.b", "Kit"));
                                                     return juce::Result::ok();
                                                 }, nullptr);

    EXPECT_EQ (result.getErrorMessage(), "Mapping filenames must be unique: Kit.json");
    // The clash is found before the first mapping is written, so the folder holds nothing at all.
    EXPECT_FALSE (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0);
}

TEST_F (MappingStoreTest, ARenameNeverTakesAFileThatDiffersOnlyInCase)
{
    // "Rock.json" was named by hand and holds another mapping. Compared ignoring case it would
    // pass for rock's own file and be overwritten: "Jazz" would be lost.
    put ("rock.json", document ("user.rock", "rock"));
    // Needs a file system that tells case apart; otherwise this would replace the file just
    // written, and the check for two presets below would stop the test.
    put ("Rock.json", document ("user.jazz", "Jazz"));
    auto& s = open();
    ASSERT_EQ (s.GetUserPresets().presets.size(), 2u);
    const auto before = snapshot (folder);

    auto draft = published ("user.rock");
    draft.name = "Rock";
    // The name "Rock" is free among the mappings, since the other one is called "Jazz"; the
    // conflict comes from the file alone.
    const auto conflict = s.FindSaveConflict (draft, false);
    ASSERT_TRUE (conflict.has_value());
    EXPECT_EQ (conflict->file, file ("Rock.json"));
    EXPECT_EQ (save (draft).first.getErrorMessage(), "A mapping already exists: Rock.json. Confirm overwrite before saving.");
    // An update has no way to pass a confirmation, so it must refuse by itself, without relying on
    // the caller to ask for conflicts first.
    EXPECT_EQ (s.UpdateUserPreset (draft).getErrorMessage(),
               "A mapping file already exists: Rock.json. Confirm overwrite before saving.");

    EXPECT_EQ (snapshot (folder), before);
    EXPECT_EQ (published ("user.jazz").name, "Jazz");
}

//==============================================================================
TEST_F (MappingStoreTest, AFailedCommitPutsTheFolderBackFileByFile)
{
    struct Case { const char* what; bool secondIsNew; };
    // The two cases break the second of three file changes in different ways: one replaces an
    // existing file, the other adds a new one.
    const Case cases[] = {
        { "second entry's temporary file vanishes", false },
        { "a folder appears where a new mapping goes", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both cases use the same folder, so what the previous one left has to go first.
        folder.deleteRecursively();
        put ("A.json", document ("user.a", "A"));
        put ("B.json", document ("user.b", "B"));
        put ("C.json", document ("user.c", "C"));
        auto& s = open();
        const auto before = snapshot (folder);
        const auto second = c.secondIsNew ? file ("New.json") : file ("B.json");

        // The hook runs during the commit with the target about to be written. It lets the first
        // target pass, so the failure comes when "A" has already moved and there is something to
        // undo.
        s.SetBeforeCommitHook ([&] (const juce::File& target)
        {
            if (target != second)
                return;

            // Creating a file inside turns New.json into a folder that is not empty, which a file
            // cannot replace.
            if (c.secondIsNew)
                target.getChildFile ("inside").create();
            else
                for (const auto& t : folder.findChildFiles (juce::File::findFiles, false, ".drum-midi-*"))
                    t.deleteFile();
        });

        LogCapture log;
        const auto result = s.ApplyUserPresetChange ([&] (MappingStore::State& state)
        {
            state.presets[0].name = "A moved";   // first entry: a rename, undone by renaming back
            state.presets[0].revision++;

            if (c.secondIsNew)
                state.presets.insert (state.presets.begin() + 1, mapping ("user.new", "New"));
            else
                state.presets[1].notes[0] = 20;

            // The last entry comes after the failing one. Its file must still hold the old note
            // afterwards, so the commit must not carry on past the failure.
            state.presets.back().notes[0] = 21;
            return juce::Result::ok();
        }, nullptr);

        EXPECT_EQ (result.getErrorMessage(), "Cannot save mapping file: " + second.getFileName());

        // This folder was made by the hook and not by the store, so the undo leaves it there. It
        // has to go before the snapshots can be compared.
        if (c.secondIsNew)
        {
            EXPECT_TRUE (second.deleteRecursively());
        }

        EXPECT_EQ (snapshot (folder), before);
        EXPECT_EQ (userIds (s), (std::vector<std::string> { "user.a", "user.b", "user.c" }));
        EXPECT_EQ (published ("user.a").name, "A") << "nothing is published";
        // An undo that works is silent; the captured lines are printed if the check fails.
        EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");
    }
}

// Regression: on a full disk a save replaced the mapping with a cut-off file and reported success.
TEST_F (MappingStoreTest, ASaveTheDiskCannotHoldFailsAndKeepsTheMapping)
{
    put ("Kit.json", document ("user.kit", "Kit"));
    auto& s = open();
    const auto before = snapshot (folder);

    auto edit = published ("user.kit");
    edit.notes[0] = 35;
    // Declared outside the block so that it can be checked after the limit is lifted. Result has
    // no default constructor, hence the placeholder value.
    juce::Result result = juce::Result::ok();

    {
        // The limit is smaller than a mapping document, so the write breaks off partway, as on a
        // full disk. The block lifts it before the folder is read again.
        ScopedFileSizeLimit fullDisk (100);
        result = s.UpdateUserPreset (edit);
    }

    EXPECT_EQ (result.getErrorMessage(), "Cannot write mapping file: Kit.json");
    EXPECT_EQ (snapshot (folder), before);
    // 36 is the first note that document() writes by default, so the refused 35 was not published
    // either.
    EXPECT_EQ (published ("user.kit").notes[0], 36);
}

//==============================================================================
TEST_F (MappingStoreTest, ImportingAddsCopiesUnderFreeNames)
{
    // Takes the name that two of the imported presets also carry.
    put ("Studio.json", document ("user.studio", "Studio"));
    auto& s = open();
    ChangeCounter changes (s);
    const juce::File threePresets (ZANTIC_TEST_FIXTURES "/drummapping/import/three-presets.json");

    std::vector<std::string> ids;
    ASSERT_TRUE (s.ImportUserPresetsFromFile (threePresets, MappingStore::ImportConflict::AddAsCopy, ids).wasOk());
    ASSERT_EQ (ids.size(), 3u);

    std::vector<std::string> names;
    for (const auto& id : ids)
    {
        const auto m = published (id);
        EXPECT_TRUE (DrumMidi::IsUserMappingId (id));
        EXPECT_EQ (m.revision, 1);
        names.push_back (m.name);
    }

    // Ids come back in the order of the file. "Studio" is taken on disk, so the first copy becomes
    // (2); the third preset must also avoid that new copy and becomes (3). "Live" is free and
    // stays as it is.
    EXPECT_EQ (names, (std::vector<std::string> { "Studio (2)", "Live", "Studio (3)" }));
    EXPECT_EQ (published (ids[1]).description, "Stage kit");
    EXPECT_EQ (published (ids[2]).notes[0], 24);
    // Three mappings arrive in one change, so listeners hear of it once.
    EXPECT_EQ (changes.flush(), 1);

    std::vector<std::string> again;
    ASSERT_TRUE (s.ImportUserPresetsFromFile (threePresets, MappingStore::ImportConflict::AddAsCopy, again).wasOk());
    // The second import counts on from the first: "Live" now exists and becomes (2), and "Studio"
    // has used up (2) and (3).
    EXPECT_EQ (published (again[1]).name, "Live (2)");
    EXPECT_EQ (published (again[0]).name, "Studio (4)");
    // One mapping from the start and three from each of the two imports make 7.
    EXPECT_EQ (s.GetUserPresets().presets.size(), 7u) << "the first copies stay";
}

// Regression: each copy's name was looked for by scanning every mapping and the disk per number
// tried, so 300 presets of one name took 51 s on the message thread and 1,000 did not finish.
TEST_F (MappingStoreTest, ManyCopiesOfOneNameTakeTheFreeNumbersInOrder)
{
    // Takes the plain name and two of the numbers in different ways: (3) by a file that is no
    // mapping, (5) by a mapping whose name differs in case.
    put ("Kit.json", document ("user.kit", "Kit"));
    put ("Kit (3).json", "no mapping, but its file is there");
    put ("KIT (5).json", document ("user.upper", "KIT (5)"));
    auto& s = open();

    constexpr int count = 400;
    std::string list = R"({"schemaVersion": 1, "presets": [)";

    for (int i = 0; i < count; ++i)
    {
        // Cuts the preset object out of a whole document: 10 characters cover the quoted key, the
        // colon and the space, and the last brace closes the document and is left out. Odd entries
        // get a leading space, so they are the same name once trimmed.
        const auto preset = document ("user.copy" + std::to_string (i), i % 2 == 0 ? "Kit" : " Kit");
        list += (i > 0 ? ", " : "") + preset.substr (preset.find ("\"preset\"") + 10, preset.rfind ('}') - preset.find ("\"preset\"") - 10);
    }

    list += "]}";

    std::vector<std::string> ids;
    const auto result = s.ImportUserPresets (juce::String (list), MappingStore::ImportConflict::AddAsCopy, ids);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_EQ (ids.size(), (size_t) count);

    EXPECT_EQ (published (ids[0]).name, "Kit (2)");
    EXPECT_EQ (published (ids[1]).name, "Kit (4)") << "a name that is trimmed shares the numbers";
    EXPECT_EQ (published (ids[2]).name, "Kit (6)") << "a name taken in another case is skipped";
    // The numbers given are 2, 4, 6, 7 and so on without further gaps, so from index 2 on the
    // number is the index plus 4: index 399 gets 403, which is count + 3.
    EXPECT_EQ (published (ids[count - 1]).name, "Kit (" + std::to_string (count + 3) + ")");
    EXPECT_TRUE (file ("Kit (" + juce::String (count + 2) + ").json").existsAsFile());
}

TEST_F (MappingStoreTest, ImportingByIdRefusesOrReplaces)
{
    put ("Kit.json", document ("user.kit", "Kit", 5));
    auto& s = open();
    // Same id, but a lower revision and a first note of 20, so the checks show which side each
    // value came from.
    const auto incoming = document ("user.kit", "Kit", 1, "20, 38, 42, 46, 43, 47, 50, 49, 51");
    std::vector<std::string> ids { "untouched" };

    EXPECT_EQ (s.ImportUserPresets (incoming, MappingStore::ImportConflict::Refuse, ids).getErrorMessage(),
               "Mapping ID already exists: user.kit");
    // The id list is an output on success only; a refused import leaves the caller's value alone.
    EXPECT_EQ (ids, std::vector<std::string> { "untouched" });

    ASSERT_TRUE (s.ImportUserPresets (incoming, MappingStore::ImportConflict::Replace, ids).wasOk());
    EXPECT_EQ (ids, std::vector<std::string> { "user.kit" });
    // Replacing counts on from the stored revision, 5 to 6, and ignores the 1 in the document.
    // Otherwise an import could bring back a revision that an older draft still matches.
    EXPECT_EQ (published ("user.kit").revision, 6);
    EXPECT_EQ (published ("user.kit").notes[0], 20);

    ASSERT_TRUE (s.ImportUserPresets (document ("user.fresh", "Fresh", 9), MappingStore::ImportConflict::Refuse, ids).wasOk());
    EXPECT_EQ (published ("user.fresh").revision, 9) << "a new id comes in as it stands";
}

TEST_F (MappingStoreTest, ImportRefusesUnusableDocumentsAndImportsNothing)
{
    put ("Kit.json", document ("user.kit", "Kit"));
    auto& s = open();
    const auto before = snapshot (folder);
    const auto preset = R"({"id": "user.x", "name": "X", "revision": 1, "notes": {"kick": 36, "snare": 38, "closed_hi_hat": 42, "open_hi_hat": 46, "low_tom": 43, "mid_tom": 47, "high_tom": 50, "crash": 49, "ride": 51}})";
    juce::var ignored;
    // The expected text is taken from the JSON parser itself, so the test does not depend on its
    // wording.
    const auto syntaxError = juce::JSON::parse ("{\"schemaVersion\": 1,", ignored).getErrorMessage();

    // A crafted file of a thousand presets and more kept the message thread busy for minutes:
    // past the cap the document is refused whole; at the cap the count passes.
    const auto manyPresets = [preset] (int count, const char* lastId)
    {
        juce::StringArray presets;

        // Each preset gets its own id and name, so no clash can be the reason for a refusal. The
        // last id is chosen by the caller, which puts a known error at the very end.
        for (int i = 0; i < count; ++i)
            presets.add (juce::String (preset).replace ("\"user.x\"", "\"" + (i == count - 1 ? juce::String (lastId) : "user.p" + juce::String (i)) + "\"")
                                              .replace ("\"X\"", "\"P" + juce::String (i) + "\""));

        return "{\"schemaVersion\": 1, \"presets\": [" + presets.joinIntoString (", ") + "]}";
    };

    // With 1,001 presets the count is the reason for the refusal. With 1,000 the count passes and
    // the import fails on the built-in id in last place, which shows that the cap was not hit
    // without having to write 1,000 files. Among the others, a schema version given as text does
    // not count as the number 1, and note 128 is one above the highest MIDI note.
    struct Case { const char* what; juce::String json; juce::String expected; };
    const Case cases[] = {
        { "1,001 presets",        manyPresets (1001, "user.last"), "Too many mapping presets to import." },
        { "1,000 presets",        manyPresets (1000, "builtin.last"), "Imports cannot override built-in IDs." },
        { "malformed JSON",       "{\"schemaVersion\": 1,", syntaxError },
        { "schema 2",             "{\"schemaVersion\": 2, \"preset\": " + juce::String (preset) + "}", "Unsupported mapping import schema." },
        { "schema as text",       "{\"schemaVersion\": \"1\", \"preset\": " + juce::String (preset) + "}", "Unsupported mapping import schema." },
        { "empty presets",        "{\"schemaVersion\": 1, \"presets\": []}", "No mapping presets to import." },
        { "neither member",       "{\"schemaVersion\": 1}", "No mapping presets to import." },
        { "a built-in id",        juce::String (document ("builtin.general-midi", "GM")), "Imports cannot override built-in IDs." },
        { "one bad of two",       "{\"schemaVersion\": 1, \"presets\": [" + juce::String (preset) + ", {\"id\": \"user.y\"}]}", "Invalid mapping identity." },
        { "bad note",             juce::String (document ("user.z", "Z", 1, "36, 38, 42, 46, 43, 47, 50, 49, 128")), "Invalid MIDI note for ride" },
        { "bare user. id",        juce::String (document ("user.", "Bare")), "User mappings must have a nonempty user. ID and cannot replace built-ins." },
        { "a built-in's name",    juce::String (document ("user.gm", "general MIDI")), "Mapping names must be unique: general MIDI" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::string> ids;
        EXPECT_EQ (s.ImportUserPresets (c.json, MappingStore::ImportConflict::Refuse, ids).getErrorMessage(), c.expected);
        EXPECT_TRUE (ids.empty());
        // In the case with one bad preset of two, the good one comes first; the unchanged folder
        // shows that it was not imported ahead of the failure.
        EXPECT_EQ (snapshot (folder), before);
    }

    std::vector<std::string> ids;
    ASSERT_TRUE (s.ImportUserPresets ("{\"schemaVersion\": 1, \"preset\": " + juce::String (preset)
                                        + ", \"presets\": [" + document ("user.other", "Other") + "]}",
                                      MappingStore::ImportConflict::Refuse, ids).wasOk());
    EXPECT_EQ (ids, std::vector<std::string> { "user.x" }) << "\"preset\" wins over \"presets\"";
}

TEST_F (MappingStoreTest, ImportReadsOnlySmallRegularFiles)
{
    auto& s = open();
    const auto fifo = temp.folder.getChildFile ("pipe.json");
    const auto huge = temp.folder.getChildFile ("huge.json");
    // Opening a pipe for reading blocks until someone writes to it, so the import has to look at
    // the file type before opening; otherwise this test would hang.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // A valid document padded with line breaks past the limit, so that size is the only thing
    // wrong with it.
    writeRaw (huge, document ("user.huge", "Huge") + std::string ((size_t) DrumMidi::maxMappingFileBytes, '\n'));

    struct Case { juce::File file; juce::String expected; };
    const Case cases[] = {
        { fifo, "Ignored pipe.json: Not a regular file." },
        { huge, "Ignored huge.json: File is larger than 1 MiB." },
        { temp.folder, "Ignored " + temp.folder.getFileName() + ": Not a regular file." },
        { temp.folder.getChildFile ("missing.json"), "Cannot read the selected mapping file." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        std::vector<std::string> ids;
        EXPECT_EQ (s.ImportUserPresetsFromFile (c.file, MappingStore::ImportConflict::AddAsCopy, ids).getErrorMessage(), c.expected);
        EXPECT_TRUE (ids.empty());
    }

    EXPECT_TRUE (s.GetUserPresets().presets.empty());
}

//==============================================================================
TEST_F (MappingStoreTest, CreateUpdateAndDeleteChangeOneMappingEach)
{
    auto& s = open();
    std::string id;
    // The id goes in empty and the store makes one up, returning it through the second argument.
    ASSERT_TRUE (s.CreateUserPreset (mapping ("", "Fresh"), id).wasOk());
    EXPECT_TRUE (DrumMidi::IsUserMappingId (id));
    EXPECT_TRUE (file ("Fresh.json").existsAsFile());

    auto changed = published (id);
    changed.name = " Fresher ";
    // An update has to carry the current revision; the store raises it to 2 itself.
    changed.revision = 1;
    ASSERT_TRUE (s.UpdateUserPreset (changed).wasOk());
    EXPECT_EQ (published (id).name, "Fresher");
    EXPECT_EQ (published (id).revision, 2);
    EXPECT_FALSE (file ("Fresh.json").exists());

    EXPECT_EQ (s.UpdateUserPreset (mapping ("user.none", "X")).getErrorMessage(), "Only existing user mappings can be edited.");
    // Built-ins get the same refusal as unknown ids, as neither is an existing user mapping.
    EXPECT_EQ (s.UpdateUserPreset (builtIn ("builtin.bfd3")).getErrorMessage(), "Only existing user mappings can be edited.");
    EXPECT_EQ (s.DeleteUserPreset ("user.none").getErrorMessage(), "Only existing user mappings can be deleted.");

    ASSERT_TRUE (s.DeleteUserPreset (id).wasOk());
    EXPECT_FALSE (s.FindMapping (id).has_value());
    // Counts everything in the folder, so a temporary file left by any of the steps would show
    // too.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (MappingStoreTest, AMappingAtTheRevisionLimitTakesNoFurtherChange)
{
    // Every change to an existing mapping raises its revision by one, and here there is no higher
    // number to give.
    put ("Max.json", document ("user.max", "Max", DrumMidi::maxMappingRevision));
    auto& s = open();
    const auto before = snapshot (folder);
    auto draft = published ("user.max");
    draft.notes[0] = 1;
    std::vector<std::string> ids;

    EXPECT_EQ (save (draft).first.getErrorMessage(), "Mapping revision limit reached.");
    EXPECT_EQ (s.UpdateUserPreset (draft).getErrorMessage(), "Mapping revision limit reached.");
    // The incoming document has revision 1, but replacing counts on from the stored one, so it
    // meets the same limit.
    EXPECT_EQ (s.ImportUserPresets (document ("user.max", "Max"), MappingStore::ImportConflict::Replace, ids).getErrorMessage(),
               "Mapping revision limit reached.");
    EXPECT_EQ (snapshot (folder), before);
}

//==============================================================================
TEST_F (MappingStoreTest, WhileAnotherProcessHoldsTheFolderNothingChanges)
{
    put ("Kit.json", document ("user.kit", "Kit", 2));
    put ("Old.json", document ("user.old", "Old"));
    auto& s = open();
    const auto publishedBefore = userIds (s);

    FolderLockHolder holder (folder);
    ASSERT_TRUE (holder.isHolding());

    // Since the file is on disk but not in the published list, any load during the hold would be
    // visible in the ids.
    put ("New.json", document ("user.new", "New"));   // written behind the lock's back
    const auto beforeChanges = snapshot (folder);

    EXPECT_EQ (s.Reload().getErrorMessage(), "Drum mapping folder is busy.");
    EXPECT_EQ (userIds (s), publishedBefore) << "readers keep the last published list";

    juce::StringArray warnings;
    // The mapping is found in the list published before the hold, so the busy folder is just a
    // warning and does not cause a fall back.
    EXPECT_EQ (s.ResolveSelection ("user.kit", &warnings).id, "user.kit");
    EXPECT_EQ (warnings, juce::StringArray ("Drum mapping folder is busy."));

    // Changes get a longer text than reads, because here the user has to know that the work was
    // not stored.
    const juce::String busy ("Drum mapping folder is busy; no changes saved.");
    // The draft is current and valid, so the held folder is the one reason left for refusing it.
    auto edited = published ("user.kit");
    edited.notes[0] = 30;
    std::string id;
    std::vector<std::string> ids;

    EXPECT_EQ (save (edited).first.getErrorMessage(), busy);
    EXPECT_EQ (s.ImportUserPresets (document ("user.imp", "Imp"), MappingStore::ImportConflict::AddAsCopy, ids).getErrorMessage(), busy);
    EXPECT_EQ (s.CreateUserPreset (mapping ("", "Created"), id).getErrorMessage(), busy);
    EXPECT_EQ (s.UpdateUserPreset (edited).getErrorMessage(), busy);
    EXPECT_EQ (s.DeleteUserPreset ("user.old").getErrorMessage(), busy);

    EXPECT_EQ (snapshot (folder), beforeChanges);
    EXPECT_EQ (userIds (s), publishedBefore);
    // The import and the creation were both refused, so neither may have written an id for the
    // caller to act on.
    EXPECT_TRUE (ids.empty());
    EXPECT_TRUE (id.empty());
}

TEST_F (MappingStoreTest, TheFolderIsFreeAgainOnceTheOtherProcessLetsGo)
{
    auto& s = open();
    {
        // The block ends the hold; the same store must then work again without being reopened.
        FolderLockHolder holder (folder);
        ASSERT_TRUE (holder.isHolding());
        EXPECT_TRUE (s.Reload().failed());
    }

    std::string id;
    EXPECT_TRUE (s.CreateUserPreset (mapping ("", "After"), id).wasOk());
    EXPECT_TRUE (s.Reload().wasOk());
}

TEST_F (MappingStoreTest, ASavedNameWithAnEmojiIsTheSameAfterAReload)
{
    auto& s = open();
    auto draft = builtIn ("builtin.bfd3");
    // Four bytes in UTF-8. If writing or reading changed them, the reloaded mapping would differ
    // from the published one.
    draft.name = "Kit \xf0\x9f\xa5\x81";   // U+1F941
    const auto [result, id] = save (draft);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // Created after the save, so it counts what the reload causes. A reload that finds the same
    // mappings must not notify.
    ChangeCounter changes (s);
    ASSERT_TRUE (s.Reload().wasOk());
    EXPECT_EQ (published (id).name, draft.name);
    EXPECT_EQ (changes.flush(), 0) << "the folder holds what was just published";
}
