/*
 * Exports the scene's notes as MIDI, mostly into files in a temporary folder that are read back
 * and compared by tick, channel, pitch and velocity. SetUp selects the General MIDI mapping, gives
 * the editor a mapping store and collects its alerts in a list, so a test can check both the
 * returned result and what the user is told. Some tests run the whole of ExportMidi; others call
 * single stages for the range, the sequence, the default file name or the drag file. Failure tests
 * also check that files already on disk keep their content.
 */
#include "NoteEditorTestKit.h"

#include "common/ScopedLogCapture.h"
#include "common/TestHome.h"
#include "drummapping/BuiltInMappings.h"
#include "drummapping/FolderLockHolder.h"
#include "drummapping/MappingStore.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zantic::test
{
namespace
{
    struct ExportedNote
    {
        double tick;
        int channel, pitch, velocity;
        // Ticks are compared exactly, which works because a MIDI file stores whole ticks. Expected
        // values computed from seconds must therefore be whole or rounded first.
        bool operator== (const ExportedNote& o) const
        {
            return tick == o.tick && channel == o.channel && pitch == o.pitch && velocity == o.velocity;
        }
    };

    // Lets the test library print readable values when two note lists differ.
    std::ostream& operator<< (std::ostream& os, const ExportedNote& n)
    {
        return os << "{" << n.tick << ", ch " << n.channel << ", " << n.pitch << ", v " << n.velocity << "}";
    }

    juce::MidiFile readMidi (const juce::File& file)
    {
        juce::MidiFile midi;
        juce::FileInputStream in (file);
        // An EXPECT, because ASSERT can't be used in a function that returns a value. On failure
        // the caller gets whatever was read, possibly an empty file, and its own checks run on
        // that.
        EXPECT_TRUE (in.openedOk() && midi.readFrom (in)) << file.getFullPathName();
        return midi;
    }

    // Times stay in ticks, as nothing converts them to seconds. Notes come track by track in file
    // order, so comparing two lists also checks order and duplicates.
    std::vector<ExportedNote> noteOnsOf (const juce::MidiFile& midi)
    {
        std::vector<ExportedNote> notes;

        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* holder : *midi.getTrack (t))
                if (holder->message.isNoteOn())
                    notes.push_back ({ holder->message.getTimeStamp(), holder->message.getChannel(),
                                       holder->message.getNoteNumber(), holder->message.getVelocity() });

        return notes;
    }

    // Finds the bytes as one unbroken run anywhere in the data; it says nothing about where they
    // stand. The values are ints so that status bytes above 127 can be written without a narrowing
    // error, and each is cut to one byte below.
    bool containsBytes (const juce::MemoryBlock& data, std::initializer_list<int> bytes)
    {
        juce::MemoryBlock wanted;

        for (auto b : bytes)
        {
            const auto byte = (uint8_t) b;
            wanted.append (&byte, 1);
        }

        const auto* begin = static_cast<const char*> (data.getData());
        const auto* end = begin + data.getSize();
        const auto* w = static_cast<const char*> (wanted.getData());
        return std::search (begin, end, w, w + wanted.getSize()) != end;
    }

    struct Alert
    {
        juce::String title, message;
    };
} // namespace

class NoteEditorExportTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before each test, so a test that needs another mapping overrides it through
        // select.
        ASSERT_TRUE (scene.settings.SaveDrumMidiMappingSelection ("builtin.general-midi", "General MIDI").wasOk());
        scene.editor->SetMappingStore (&store, 300);
        scene.editor->showAlert = [this] (const juce::String& t, const juce::String& m) { alerts.push_back ({ t, m }); };
    }

    void select (const juce::String& id, const juce::String& name)
    {
        // A failed ASSERT leaves only this helper: the test is marked failed but carries on with
        // the previous selection.
        ASSERT_TRUE (scene.settings.SaveDrumMidiMappingSelection (id, name).wasOk());
    }

    juce::File target (const juce::String& name) const   { return temp.folder.getChildFile (name); }

    ScopedTempFolder temp;
    ScopedTempFolder mappingFolder;
    // Declared after the folder it works in and before the scene, so it is destroyed after the
    // editor that holds a pointer to it.
    DrumMidi::MappingStore store { mappingFolder.folder };
    NoteEditorScene scene;
    std::vector<Alert> alerts;
};

// The scene's two regions at 120 bpm: one second is 1920 ticks; r2 plays source 2 s at song 10 s.
TEST_F (NoteEditorExportTest, TheSceneExportsTheCommittedFileWithEveryNote)
{
    const auto file = target ("kit.mid");
    ASSERT_TRUE (scene.editor->ExportMidi (file.getFullPathName()).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const juce::File fixture (juce::String (ZANTIC_TEST_FIXTURES) + "/noteeditor/kit-export.mid");

    // With this variable set, the fixture is overwritten by the current export and the comparison
    // below can't fail. The byte and note checks further down still test the new content.
    if (juce::SystemStats::getEnvironmentVariable ("ZANTIC_UPDATE_FIXTURES", {}).isNotEmpty())
        fixture.replaceWithData (bytes.getData(), bytes.getSize());

    juce::MemoryBlock expected;
    ASSERT_TRUE (fixture.loadFileAsData (expected)) << fixture.getFullPathName();
    EXPECT_TRUE (bytes == expected) << "the export differs from " << fixture.getFullPathName();

    EXPECT_TRUE (containsBytes (bytes, { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x03, 0xc0 })) << "format 1, two tracks, 960 ticks";
    // A time signature event at delta time 0: four beats, with the note value given as a power of
    // two, 2 for quarters.
    EXPECT_TRUE (containsBytes (bytes, { 0x00, 0xff, 0x58, 0x04, 0x04, 0x02, 0x01, 0x60 }));
    // The tempo as microseconds per quarter note: 0x07a120 is 500000, which is 120 bpm.
    EXPECT_TRUE (containsBytes (bytes, { 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 }));
    EXPECT_TRUE (containsBytes (bytes, { 0xff, 0x03, 11, 'Z', 'a', 'n', 't', 'i', 'c', ' ', 'm', 'i', 'd', 'i' }));
    // The low half of the status byte is the channel counted from 0, so 0x99 is a note-on and 0x89
    // a note-off on channel 10.
    EXPECT_TRUE (containsBytes (bytes, { 0x99, 36, 127 }));
    EXPECT_TRUE (containsBytes (bytes, { 0x89, 36, 0 }));

    std::vector<ExportedNote> wanted;

    for (const auto& hit : NoteEditorScene::defaultHits())
        wanted.push_back ({ std::round (hit.time * 1920.0), 10, hit.note, (int) std::lround (hit.velocity * 127.0f) });

    // The second region's note: source 3 s, less the region's source start of 2 s, plus its song
    // start of 10 s, gives 11 s.
    wanted.push_back ({ 11.0 * 1920.0, 10, 38, 64 });
    EXPECT_EQ (noteOnsOf (readMidi (file)), wanted);
    EXPECT_TRUE (alerts.empty());
}

TEST_F (NoteEditorExportTest, MappingsMoveClassNotesAndKeepOthersOnceLogged)
{
    select ("builtin.bfd3", "BFD3");
    scene.addKitTrack ({ { 0.5f, 36 }, { 1.0f, 38 }, { 1.5f, 49 }, { 2.0f, 51 }, { 2.5f, 37 } }, {});
    scene.editor->SetTrack ("kit");
    // Created just before the export, so the exact comparison below proves that the export logs
    // this one line and nothing else.
    ScopedLogCapture log;
    const auto file = target ("bfd3.mid");

    ASSERT_TRUE (scene.editor->ExportMidi (file.getFullPathName()).wasOk());

    // Four notes are moved by the mapping, such as 36 to 24 and 49 to 72. Note 37 has no entry, so
    // it keeps its number and makes up the count of 1 in the log.
    const std::vector<ExportedNote> wanted { { 960, 10, 24, 95 }, { 1920, 10, 26, 95 }, { 2880, 10, 72, 95 },
                                             { 3840, 10, 60, 95 }, { 4800, 10, 37, 95 } };
    EXPECT_EQ (noteOnsOf (readMidi (file)), wanted);
    EXPECT_EQ (log.getLines().joinIntoString ("\n"), "Drum MIDI export preserved unsupported source notes: 1");
}

TEST_F (NoteEditorExportTest, NoteOnVelocitiesStayAudible)
{
    struct Case { float velocity; int expected; };
    // Velocities are scaled by 127, rounded and held within 1 to 127: 0.75 gives 95.25, so 95, and
    // 1.5 is capped at 127. 0.001 rounds to 0 but is raised to 1, because a note-on with velocity
    // 0 means a note-off in MIDI.
    const Case cases[] { { 0.75f, 95 }, { 1.0f, 127 }, { 0.001f, 1 }, { 0.0f, 1 }, { 1.5f, 127 } };

    for (const auto& c : cases)
    {
        auto list = makeNoteList ({ { 1.0f, 36, c.velocity } });
        juce::MidiMessageSequence sequence;
        int unmapped = 0;
        NoteEditor::AddNotesToSequence (sequence, *list, 0.0, 10.0, 0.0, 10, nullptr, unmapped);

        ASSERT_EQ (sequence.getNumEvents(), 2) << c.velocity;
        EXPECT_EQ (sequence.getEventPointer (0)->message.getVelocity(), c.expected) << c.velocity;
        // False excludes a note-on with velocity 0, so a real note-off message is required.
        EXPECT_TRUE (sequence.getEventPointer (1)->message.isNoteOff (false)) << "a note-off keeps velocity 0";
        EXPECT_EQ (sequence.getEventPointer (1)->message.getVelocity(), 0);
    }
}

TEST_F (NoteEditorExportTest, TheRangeFollowsTheLoopOrTheRegions)
{
    // Long notes: one across the loop start, one inside, one across its end, one after it.
    auto list = makeNoteList ({ { 0.5f, 36 }, { 1.2f, 38 }, { 1.8f, 42 }, { 3.0f, 46 } }, 0.6f);
    juce::MidiMessageSequence cut;
    int unmapped = 0;
    NoteEditor::AddNotesToSequence (cut, *list, 1.0, 2.0, 0.0, 10, nullptr, unmapped);
    // Links each note-on to its note-off; the key-up times read below depend on it.
    cut.updateMatchedPairs();

    std::vector<std::tuple<double, double, int>> spans;

    for (const auto* e : cut)
        if (e->message.isNoteOn())
            spans.emplace_back (e->message.getTimeStamp(), cut.getTimeOfMatchingKeyUp (cut.getIndexOf (e)), e->message.getNoteNumber());

    using Span = std::tuple<double, double, int>;
    ASSERT_EQ (spans.size(), 3u);
    // The end is compared with itself, so this line checks only start and pitch. The end gets a
    // tolerance on the next line, since 0.5 plus 0.6 isn't exact in floats.
    EXPECT_EQ (spans[0], Span (1.0, std::get<1> (spans[0]), 36));
    EXPECT_NEAR (std::get<1> (spans[0]), 1.1, 1e-6);
    EXPECT_NEAR (std::get<0> (spans[1]), 1.2, 1e-6);
    EXPECT_NEAR (std::get<0> (spans[2]), 1.8, 1e-6);
    EXPECT_DOUBLE_EQ (std::get<1> (spans[2]), 2.0) << "cut at the loop end";

    EXPECT_EQ (scene.editor->GetExportRange(), juce::Range<double> (0.0, 18.0)) << "loop off: the regions' extent";
    juce::AudioPlayHead::PositionInfo host;
    host.setIsLooping (true);
    scene.playHead.update (host, true);   // the host reports its loop switch only while bound to ARA
    scene.playHead.SetLoopRange ({ 2.0f, 4.0f });
    EXPECT_EQ (scene.editor->GetExportRange(), juce::Range<double> (2.0, 4.0));

    const auto file = target ("loop.mid");
    ASSERT_TRUE (scene.editor->ExportMidi (file.getFullPathName()).wasOk());
    const auto notes = noteOnsOf (readMidi (file));
    ASSERT_EQ (notes.size(), 4u) << "2.0, 2.5, 3.0 and 3.5 s lie in the loop";
    EXPECT_EQ (notes.front(), (ExportedNote { 0, 10, 36, 102 })) << "the file starts at the loop start";
    // Ticks count from the loop start: the hit at 3.5 s is 1.5 s after 2.0 s, which gives tick
    // 2880.
    EXPECT_EQ (notes.back().tick, 1.5 * 1920);
}

TEST_F (NoteEditorExportTest, ARegionLaterInTheSongShiftsItsNotes)
{
    scene.controller.regionKeys["late"] = { "late|r1" };
    scene.pitchModel.AddGroup ("late", "Late", juce::Colours::red);
    // The region plays from song second 4 to 12 and starts 2 s into its source, so the hit at
    // source 3 s falls at 3 - 2 + 4 = 5 s.
    scene.pitchModel.SetResults ({ "r1", "late", 1, 0 }, makeDrumResults ({ { 3.0f, 38 } }, 4.0, 12.0, 2.0),
                                 PitchModel::restoredResults);

    const auto exported = scene.editor->BuildExportSequence ("late", 0.0, 20.0, {}, DrumMidi::GeneralMidiMapping());
    ASSERT_EQ (exported.sequence->getNumEvents(), 2);
    // Still in seconds at this stage; ticks appear only in the written file.
    EXPECT_DOUBLE_EQ (exported.sequence->getEventPointer (0)->message.getTimeStamp(), 5.0);
    EXPECT_EQ (exported.sequence->getEventPointer (0)->message.getChannel(), 10);
    EXPECT_EQ (exported.unmapped, 0);
}

TEST_F (NoteEditorExportTest, TheFileStartsNoEarlierThanTheSong)
{
    // A take begun in a host's pre-roll (Ardour plays 1,776 samples of it at 48 kHz before zero)
    // or count-in starts before the song. A host puts a file's first tick at the song's start or
    // later, so tick 0 must be song time 0 there, or every note lands the pre-roll's length late.
    // Each take has a hit 0.25 s into the song (480 ticks at the scene's 120 bpm).
    struct Case { const char* what; double songStart; juce::Range<double> range; };
    const Case cases[] {
        { "a take from the song's start",      0.0,               { 0.0, 4.0 } },
        { "a take begun in Ardour's pre-roll", -1776.0 / 48000.0, { 0.0, 4.0 } },
        { "a take begun in a count-in",        -2.0,              { 0.0, 4.0 } },
        { "a take from later in the song",     1.5,               { 1.5, 4.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::String track ("take");
        scene.controller.regionKeys[track] = { track + "|r1" };

        if (scene.pitchModel.FindGroup (track) < 0)
            scene.pitchModel.AddGroup (track, "Take", juce::Colours::red);

        // The hit's song time: 0.25 s for takes that start at or before zero, 1.75 s for the one
        // that starts at 1.5 s. The results take source time, so the take's start is subtracted
        // again below; in the count-in case the hit lies 2.25 s into the take.
        const auto hitAt = std::max (0.25, c.songStart + 0.25);
        scene.pitchModel.SetResults ({ "r1", "take", 1, 0 }, makeDrumResults ({ { (float) (hitAt - c.songStart), 36 } }, c.songStart, 4.0),
                                     PitchModel::restoredResults);
        scene.editor->SetTrack (track);

        const auto range = scene.editor->GetExportRange();
        EXPECT_EQ (range.getStart(), c.range.getStart());
        EXPECT_EQ (range.getEnd(), c.range.getEnd());
        const auto file = target (juce::String (c.what).replaceCharacter (' ', '-') + ".mid");
        ASSERT_TRUE (scene.editor->ExportMidi (file.getFullPathName()).wasOk());
        const auto notes = noteOnsOf (readMidi (file));
        // The loop reuses one track and region, so a single note also shows that each pass
        // replaced the results of the one before.
        ASSERT_EQ (notes.size(), 1u);
        // This comes to 480 in every case. If the range began with the pre-roll, 0.037 s before
        // zero, that hit would land about 71 ticks late.
        EXPECT_EQ (notes[0].tick, std::round ((hitAt - c.range.getStart()) * 1920.0));
    }

    // A take wholly in the count-in holds nothing of the song.
    scene.pitchModel.SetResults ({ "r1", "take", 1, 0 }, makeDrumResults ({ { 0.5f, 36 } }, -2.0, -0.5), PitchModel::restoredResults);
    // The take ends at -0.5 s, so once the range is held to the song's start nothing is left, and
    // the export must fail without creating a file.
    EXPECT_TRUE (scene.editor->GetExportRange().isEmpty());
    EXPECT_TRUE (scene.editor->ExportMidi (target ("count-in.mid").getFullPathName()).failed());
    EXPECT_FALSE (target ("count-in.mid").exists());
}

TEST_F (NoteEditorExportTest, NothingToExportWritesNothing)
{
    scene.editor->SetTrack ("none");
    const auto file = target ("empty.mid");

    EXPECT_TRUE (scene.editor->ExportMidi (file.getFullPathName()).failed());
    EXPECT_FALSE (file.exists());
    // An empty path fails in the same silent way.
    EXPECT_TRUE (scene.editor->ExportMidi ({}).failed());
    EXPECT_TRUE (alerts.empty()) << "nothing to export is not an error to tell";
}

TEST_F (NoteEditorExportTest, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    const juce::String old ("the user's earlier export");
    const auto readOnly = target ("locked");
    ASSERT_TRUE (readOnly.createDirectory().wasOk());
    const auto kept = readOnly.getChildFile ("kit.mid");
    ASSERT_TRUE (kept.replaceWithText (old));
    ASSERT_TRUE (target ("folder.mid").createDirectory().wasOk());
    ASSERT_TRUE (target ("plain").replaceWithText ("a file"));

    struct Case { juce::File file; bool needsPermissions; };
    // Three ways for a write to fail: the folder is read-only, the destination is itself a folder,
    // and the parent is a plain file. Only the first relies on permissions, which is what the flag
    // records.
    const Case cases[] { { kept, true }, { target ("folder.mid"), false }, { target ("plain").getChildFile ("kit.mid"), false } };
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0555);

    for (const auto& c : cases)
    {
        if (c.needsPermissions && ::geteuid() == 0)
            continue;   // root writes into read-only folders

        // Cleared for each case, so the count of 1 below means exactly one alert per failed
        // export.
        alerts.clear();
        EXPECT_TRUE (scene.editor->ExportMidi (c.file.getFullPathName()).failed()) << c.file.getFullPathName();
        ASSERT_EQ (alerts.size(), 1u) << c.file.getFullPathName();
        EXPECT_EQ (alerts[0].title, "MIDI Export Failed");
        EXPECT_TRUE (alerts[0].message.isNotEmpty());
    }

    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0755);
    // Read after the folder has its write permission back, which its removal at the end of the
    // test needs too.
    EXPECT_EQ (kept.loadFileAsString(), old);
    EXPECT_EQ (readOnly.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file left";
    EXPECT_TRUE (target ("folder.mid").isDirectory());
    EXPECT_EQ (target ("plain").loadFileAsString(), "a file");

    // And an export over an existing file replaces it.
    const auto replaced = target ("again.mid");
    ASSERT_TRUE (replaced.replaceWithText (old));
    ASSERT_TRUE (scene.editor->ExportMidi (replaced.getFullPathName()).wasOk());
    // The extra note is the one from the second region.
    EXPECT_EQ (noteOnsOf (readMidi (replaced)).size(), NoteEditorScene::defaultHits().size() + 1);
}

TEST_F (NoteEditorExportTest, AUserMappingBehindABusyFolderWritesNothing)
{
    select ("user.kit", "Kit");
    const auto file = target ("busy.mid");
    ASSERT_TRUE (file.replaceWithText ("old"));

    // Holds the folder's lock until the end of the test, so the export meets it while looking up
    // the user's mapping.
    mappingtest::FolderLockHolder holder (mappingFolder.folder);
    // Without the lock in place, the export would not be meeting a busy folder at all.
    ASSERT_TRUE (holder.isHolding());

    const auto result = scene.editor->ExportMidi (file.getFullPathName());
    EXPECT_EQ (result.getErrorMessage(), "Drum mapping folder is busy.");
    EXPECT_EQ (file.loadFileAsString(), "old") << "no file in General MIDI instead of the user's notes";
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].message, "Drum mapping folder is busy.");
}

TEST_F (NoteEditorExportTest, TheDefaultFileIsALegalNameInTheExportFolder)
{
    scene.settings.midiExportFolder = {};
    EXPECT_EQ (scene.editor->DefaultExportFile(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Zantic.midi"));
    // Asking for the default file also writes the chosen folder back into the settings when none
    // was set.
    EXPECT_EQ (scene.settings.midiExportFolder, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName());

    NoteEditor ara (scene.playHead, scene.pitchModel, scene.viewModel, scene.song, scene.settings, scene.commands,
                    scene.undo, scene.keyboard, true);
    scene.settings.midiExportFolder = temp.folder.getFullPathName();

    struct Case { const char* track; const char* file; };
    // Slashes are dropped from the track name, so "../../x/Kick" becomes one file name and can't
    // lead out of the export folder. A name of only dots, or an empty one, falls back to Zantic.
    const Case cases[] { { "Drums", "Drums.midi" }, { "../../x/Kick", "....xKick.midi" }, { "..", "Zantic.midi" }, { "", "Zantic.midi" } };

    for (const auto& c : cases)
    {
        ara.SetTrack (c.track);
        const auto file = ara.DefaultExportFile();
        EXPECT_EQ (file.getParentDirectory(), temp.folder) << c.track;
        EXPECT_EQ (file.getFileName(), c.file) << c.track;
    }
}

TEST_F (NoteEditorExportTest, TheDragFileLivesInAPrivateFolderOfThisProcess)
{
    juce::File file;
    ASSERT_TRUE (NoteEditor::PrepareDragExportFile (file).wasOk());
    const auto folder = file.getParentDirectory();
    EXPECT_EQ (file.getFileName(), "Zantic_export.mid");
    // The process id in the name keeps two running instances from sharing a folder.
    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ZanticDrums-" + juce::String (::getpid())));

    struct stat info {};
    // lstat doesn't follow links, so the mode read here belongs to the entry itself.
    ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    EXPECT_TRUE (NoteEditor::PrepareDragExportFile (file).failed()) << "a folder others can write is refused";

    const auto elsewhere = temp.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    // The folder has to go first, as symlink fails when the name is already taken.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (NoteEditor::PrepareDragExportFile (file).failed()) << "a planted link is refused";

    ::unlink (folder.getFullPathName().toRawUTF8());
    // With the link gone the folder is created again and accepted, so an earlier refusal doesn't
    // last.
    EXPECT_TRUE (NoteEditor::PrepareDragExportFile (file).wasOk());
    ::chmod (elsewhere.getFullPathName().toRawUTF8(), 0700);
}
} // namespace zantic::test
