/*
 * Runs the note layer's edits, from single undoable actions up to whole editor commands, and
 * checks the note list, the selection and the undo history after them. The fixture routes commands
 * to the scene's editor; tests then either perform actions directly, call the layer, or invoke a
 * command by its ID. Most checks pair an edit with its undo, since an edit must leave a consistent
 * list and its undo must bring back the notes as they were. The table-driven tests install fresh
 * notes for each case when the edit changes them, so one case cannot leak into the next.
 */
#include "NoteEditingTestKit.h"
#include "noteeditor/ZanticNoteLayer.h"

#include <functional>

using namespace zantic::test;

namespace
{
// The values are written out here, so they have to stay equal to the IDs the editor answers to;
// the command test asserts that invokeDirectly succeeds for the ones it uses.
constexpr juce::CommandID quantizeBoth = 0x302200, quantizeStarts = 0x302201, quantizeDurations = 0x302202, join = 0x302205,
                          split = 0x302206, monophonic = 0x302207, overlapPerRow = 0x302211, legato = 0x302216,
                          fixedLength = 0x302217, chordify = 0x302224;
using Actual = std::vector<std::tuple<float, float, int>>;
} // namespace

struct NoteLayerEditTest  : ::testing::Test
{
    // Declared before the editor reference, because members are initialised in order and the
    // reference is bound to an object reached through the scene.
    EditingScene scene;
    NoteEditor& editor = scene.ed();

    NoteLayerEditTest()
    {
        // Without a first target, invokeDirectly would have to look for a target through keyboard
        // focus, which a test cannot rely on.
        scene.commands.setFirstCommandTarget (&editor);
    }

    // Passing false adds to the selection instead of replacing it, so the loop ends with every
    // selectable note selected.
    void selectAll (NoteLayer& layer)
    {
        for (auto& n : layer.GetNotes()->notes)
            layer.Select (n.get(), false);
    }
};

//==============================================================================
TEST_F (NoteLayerEditTest, ActionsKeepTheListSortedAndTheSelectionInStepWhileReplaying)
{
    auto& layer = scene.active();
    // Looks the list up on each call, because the loop below gives the layer a new list for every
    // case and a stored reference would still mean the previous one.
    const auto listNow = [&]() -> NoteEventList& { return *layer.GetNotes(); };
    using Step = std::function<void()>;

    // The steps are closures over the fixture, so nothing in the table runs until the loop has
    // reset the layer. The act step does the edit and the check step looks at the result,
    // sometimes after a further undo or redo.
    struct Case
    {
        const char* what;
        Step act;
        Step check;
    };

    const Case cases[] = {
        { "deleting three selected notes: undo brings them back selected, redo takes them out again",
          [&] { layer.Select (scene.find (1.0f, 38), false); layer.Select (scene.find (2.0f, 36), false);
                // The new transaction makes the deletion a step of its own. Three of the 12
                // default notes go, which leaves 9, and the selection has to drop them too.
                // PerformUndoRedo (true) undoes and false redoes.
                layer.Select (scene.find (3.0f, 51), false); scene.undo.beginNewTransaction(); layer.DeleteNotes (layer.GetSelection());
                EXPECT_EQ (listNow().notes.size(), 9u); EXPECT_FALSE (layer.HasSelection());
                editor.PerformUndoRedo (true); },
          [&] { EXPECT_EQ (listNow().notes.size(), 12u); EXPECT_EQ (layer.GetSelectionCount(), 3);
                EXPECT_TRUE (layer.IsSelected (scene.find (2.0f, 36)));
                editor.PerformUndoRedo (false);
                EXPECT_EQ (listNow().notes.size(), 9u); EXPECT_FALSE (layer.HasSelection()); } },

        { "a note added and selected comes back selected on redo, an unselected one does not",
          [&] { NoteEvent n; n.startTime = 7.0f; n.endTime = 7.05f; n.note = 42;
                // AddNote returns the index at which the note landed in the list, which is how the
                // test reaches the stored note rather than its local copy.
                scene.undo.beginNewTransaction(); const auto i = layer.AddNote (n);
                layer.Select (listNow().notes[(size_t) i].get(), false);
                editor.PerformUndoRedo (true); EXPECT_EQ (scene.find (7.0f, 42), nullptr); EXPECT_FALSE (layer.HasSelection());
                editor.PerformUndoRedo (false); },
          [&] { ASSERT_NE (scene.find (7.0f, 42), nullptr); EXPECT_TRUE (layer.IsSelected (scene.find (7.0f, 42)));
                EXPECT_EQ (scene.find (7.0f, 42)->onsetProbability, 1.0f);
                // What counts is whether the note was selected when it was undone. Here the
                // selection is cleared before the undo, so the redo restores the note without
                // selecting it, unlike the first round above.
                layer.ClearSelection(); editor.PerformUndoRedo (true); editor.PerformUndoRedo (false);
                EXPECT_FALSE (layer.IsSelected (scene.find (7.0f, 42))); } },

        { "compact drum mode: the undone deletion of a note without a lane is not selected",
          [&] { editor.SetCompactDrumRows (false); NoteEvent n; n.startTime = 6.5f; n.endTime = 6.55f; n.note = 37;
                // Note 37 has no drum lane, so it can only be selected while compact mode is off.
                // The deletion therefore happens first, and compact mode returns before the undo:
                // the note must come back to the list but stay out of the selection.
                scene.undo.beginNewTransaction(); layer.AddNote (n); layer.Select (scene.find (6.5f, 37), false);
                scene.undo.beginNewTransaction(); layer.DeleteNotes (layer.GetSelection()); editor.SetCompactDrumRows (true);
                editor.PerformUndoRedo (true); },
          [&] { EXPECT_NE (scene.find (6.5f, 37), nullptr); EXPECT_FALSE (layer.HasSelection()); } },

        { "a move in a drum layer keeps the note's length",
          [&] { scene.undo.beginNewTransaction();
                // The requested end of 1.21 would shorten the note to 0.01 s. Only the start is
                // honoured: the note lands on 1.2 with its old length of 0.05 s.
                scene.undo.perform (new NoteLayer::MoveNoteEventAction (&layer, layer.GetNotes(), scene.find (1.0f, 38), 1.2, 1.21, 38)); },
          [&] { auto* n = scene.find (1.2f, 38); ASSERT_NE (n, nullptr); EXPECT_NEAR (n->getLength(), 0.05f, 1.0e-6f); } },

        { "a move performed and undone twice is back where it started",
          [&] { auto* n = scene.find (0.5f, 36); NoteLayer::MoveNoteEventAction move (&layer, layer.GetNotes(), n, 5.2, 5.25, 43);
                // Calls the action directly, without an UndoManager. The second round shows that
                // undo leaves the action ready to be performed again, and the pointer n stays good
                // because the same note object is moved.
                for (int i = 0; i < 2; ++i) { move.perform(); EXPECT_TRUE (isConsistent (listNow())); EXPECT_EQ (n->startTime, 5.2f); move.undo(); } },
          [&] { EXPECT_NE (scene.find (0.5f, 36), nullptr); } },

        { "a velocity change with parameter 2 changes nothing and succeeds",
          [&] { NoteLayer::ChangeNoteEventParam change (layer.GetNotes(), scene.find (1.0f, 38), 2, 0.1f);
                // Succeeding matters because juce::UndoManager does not keep an action whose
                // perform returns false, and clears its history when an undo fails.
                EXPECT_TRUE (change.perform()); EXPECT_TRUE (change.undo()); EXPECT_EQ (change.getSizeInUnits(), 60); },
          [&] { EXPECT_EQ (scene.find (1.0f, 38)->velocity, 0.75f); } },

        { "a many-notes move swaps every note and sorts the list and the selection once",
          [&] { selectAll (layer); std::vector<NoteLayer::MoveNoteEventsAction::Record> records;
                // The times are mirrored, so the order is reversed: the note at 0.5 goes to 8.0 -
                // 0.5 = 7.5 and the first note becomes the last. A list or selection that was not
                // sorted again would show up at once.
                for (auto* n : layer.GetSelection()) records.push_back ({ n, 8.0f - n->startTime, 8.05f - n->startTime, n->note });
                NoteLayer::MoveNoteEventsAction move (&layer, layer.GetNotes(), records);
                move.perform(); EXPECT_EQ (scene.find (7.5f, 36), layer.GetSelection().back());
                EXPECT_TRUE (std::is_sorted (layer.GetSelection().begin(), layer.GetSelection().end(), NoteEventList::CompareStartNoteEnd));
                EXPECT_TRUE (isConsistent (listNow())); move.undo(); },
          [&] { EXPECT_EQ (scene.find (0.5f, 36), layer.GetSelection().front()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One case switches compact mode off on its way, so each case starts by setting it again.
        editor.SetCompactDrumRows (true);
        // A new list also empties the selection and the undo history, so each case starts from the
        // same 12 notes with nothing to undo.
        layer.SetNotes (makeNoteList (NoteEditorScene::defaultHits()));
        // An ASSERT that fails inside a step returns from that lambda only; the lines after it in
        // the loop still run.
        c.act();
        c.check();
        EXPECT_TRUE (isConsistent (listNow()));
    }
}

// juce::UndoManager adds these sizes up to decide when to drop old steps, so an action that
// reports too little would let the history grow. The actions are built but not performed, so the
// list stays as it is.
TEST_F (NoteLayerEditTest, ActionSizes)
{
    auto& layer = scene.active();
    auto* n = scene.find (1.0f, 38);
    // One note repeated 40 times will do, because the records are only counted and never applied.
    std::vector<NoteLayer::MoveNoteEventsAction::Record> records (40, { n, 1.0f, 1.05f, 38 });

    struct Case { const char* what; std::unique_ptr<juce::UndoableAction> action; int units; };
    Case cases[] = {
        { "add", std::make_unique<NoteLayer::AddNoteEventAction> (&layer, layer.GetNotes(), std::make_unique<NoteEvent> (*n)), 68 },
        { "remove", std::make_unique<NoteLayer::RemoveNoteEventAction> (&layer, layer.GetNotes(), 0, false), 68 },
        { "move", std::make_unique<NoteLayer::MoveNoteEventAction> (&layer, layer.GetNotes(), n, 1.0, 1.05, 38), 76 },
        { "velocity", std::make_unique<NoteLayer::ChangeNoteEventParam> (layer.GetNotes(), n, 1, 0.5f), 60 },
        { "40 moved notes", std::make_unique<NoteLayer::MoveNoteEventsAction> (&layer, layer.GetNotes(), records), 1016 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.action->getSizeInUnits(), c.units);
    }
}

//==============================================================================
TEST_F (NoteLayerEditTest, NoteCommandsWithSnappingOffUseSixteenths)
{
    // With snapping off the commands fall back to sixteenths, which are 0.125 s long in this
    // scene: the fixed length case turns 1.0 to 1.3 into 1.0 to 1.125.
    scene.song.SetSnapEnabled (false);
    // Ends that are cut or snapped stop this far before the next note or grid line, so that
    // neighbours do not overlap.
    constexpr float gap = 0.00001f;

    struct Case
    {
        const char* what;
        std::vector<Span> notes;
        juce::CommandID command;
        // Zero means that no press position is set.
        double splitAt;   // timeline seconds of the press, for the split
        Actual expected;
        const char* step;   // "" when no undo step is made
        // Start and row of each note that must be selected afterwards. The count is compared as
        // well, so an empty list means nothing may stay selected, as after a split.
        std::vector<std::pair<float, int>> selectedAfter;
    };

    // Some of the numbers: for monophonic, 0 to 10 is cut at the note starting at 1, and the one
    // at 3 then needs no change. For legato, the note at 0.02 is too close to stop the one at 0,
    // so both run on to 0.5. Quantizing durations takes 0.33 / 0.125 = 2.64, rounded to 3
    // sixteenths, so the end is 1.375. Quantizing both moves 1.03 to 1.0 and takes 0.3 / 0.125 =
    // 2.4, rounded to 2 sixteenths, so the end is 1.25.
    const Case cases[] = {
        { "join: one note per row from the earliest start to the latest end",
          { { 1.0f, 1.2f, 60, 0.9f }, { 1.5f, 1.6f, 60 }, { 1.4f, 2.0f, 60 }, { 1.0f, 1.1f, 62 } }, join, 0.0,
          { { 1.0f, 2.0f, 60 }, { 1.0f, 1.1f, 62 } }, "Join Notes", { { 1.0f, 60 }, { 1.0f, 62 } } },
        { "split at 1.5 s",
          { { 1.0f, 2.0f, 60 } }, split, 1.5,
          { { 1.0f, 1.5f - gap, 60 }, { 1.5f, 2.0f, 60 } }, "Split Note", {} },
        { "monophonic compares neighbours only",
          { { 0.0f, 10.0f, 60 }, { 1.0f, 2.0f, 61 }, { 3.0f, 4.0f, 62 } }, monophonic, 0.0,
          { { 0.0f, 1.0f - gap, 60 }, { 1.0f, 2.0f, 61 }, { 3.0f, 4.0f, 62 } }, "Remove Note Overlap (make monophonic)",
          { { 0.0f, 60 }, { 1.0f, 61 }, { 3.0f, 62 } } },
        { "per row: of two notes with one start the longer goes",
          { { 1.0f, 2.0f, 60 }, { 1.0f, 1.5f, 60 }, { 1.2f, 3.0f, 64 } }, overlapPerRow, 0.0,
          { { 1.0f, 1.5f, 60 }, { 1.2f, 3.0f, 64 } }, "Remove Note Overlap (per row)", { { 1.0f, 60 }, { 1.2f, 64 } } },
        { "legato lengthens up to the next note starting 0.03 s later",
          { { 0.0f, 0.1f, 60 }, { 0.02f, 0.05f, 62 }, { 0.5f, 0.6f, 64 } }, legato, 0.0,
          { { 0.0f, 0.5f - gap, 60 }, { 0.02f, 0.5f - gap, 62 }, { 0.5f, 0.6f, 64 } }, "Legato Notes",
          { { 0.0f, 60 }, { 0.02f, 62 }, { 0.5f, 64 } } },
        { "chordify gives every note the common start and end",
          { { 1.0f, 1.5f, 60 }, { 1.2f, 2.0f, 64 } }, chordify, 0.0,
          { { 1.0f, 2.0f, 60 }, { 1.0f, 2.0f, 64 } }, "Chordify Notes", { { 1.0f, 60 }, { 1.0f, 64 } } },
        { "chordify of aligned notes makes no step",
          { { 1.0f, 2.0f, 60 }, { 1.00005f, 2.00005f, 64 } }, chordify, 0.0,
          { { 1.0f, 2.0f, 60 }, { 1.00005f, 2.00005f, 64 } }, "", { { 1.0f, 60 }, { 1.00005f, 64 } } },
        { "fixed length is one sixteenth",
          { { 1.0f, 1.3f, 60 }, { 2.0f, 2.01f, 62 } }, fixedLength, 0.0,
          { { 1.0f, 1.125f - gap, 60 }, { 2.0f, 2.125f - gap, 62 } }, "Fixed Note Length", { { 1.0f, 60 }, { 2.0f, 62 } } },
        { "quantize starts keeps lengths, but not below 0.05 s",
          { { 1.03f, 1.33f, 60 }, { 2.26f, 2.28f, 62 } }, quantizeStarts, 0.0,
          { { 1.0f, 1.3f, 60 }, { 2.25f, 2.3f - gap, 62 } }, "Quantize Notes", { { 1.0f, 60 }, { 2.25f, 62 } } },
        { "quantize durations snaps the end as if the start were on the grid",
          { { 1.0f, 1.33f, 60 } }, quantizeDurations, 0.0,
          { { 1.0f, 1.375f - gap, 60 } }, "Quantize Note", { { 1.0f, 60 } } },
        { "quantize both",
          { { 1.03f, 1.33f, 60 } }, quantizeBoth, 0.0,
          { { 1.0f, 1.25f - gap, 60 } }, "Quantize Note", { { 1.0f, 60 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& layer = scene.pitched (c.notes);
        // Taken before the command runs, for the exact comparison after the undo.
        const auto before = spansOf (*layer.GetNotes());
        selectAll (layer);

        // A command carries no position, so the split takes its time and row from the press stored
        // in the drag state.
        if (c.splitAt > 0.0)
            layer.GetDragState().pressPosition = scene.at (c.splitAt, c.notes.front().note);

        // Passing false runs the command before the call returns; an asynchronous one would not
        // have changed the notes yet when they are read below.
        ASSERT_TRUE (scene.commands.invokeDirectly (c.command, false));

        const auto after = spansOf (*layer.GetNotes());
        // Has to be fatal, because the loop below indexes both vectors with one counter.
        ASSERT_EQ (after.size(), c.expected.size());

        for (size_t i = 0; i < after.size(); ++i)
        {
            // The tolerance is a fifth of the gap, so an end that lacks the gap still fails.
            EXPECT_NEAR (std::get<0> (after[i]), std::get<0> (c.expected[i]), 2.0e-6f) << i;
            EXPECT_NEAR (std::get<1> (after[i]), std::get<1> (c.expected[i]), 2.0e-6f) << i;
            EXPECT_EQ (std::get<2> (after[i]), std::get<2> (c.expected[i])) << i;
        }

        EXPECT_TRUE (isConsistent (*layer.GetNotes()));
        // The description is empty when there is nothing to undo, which is what the aligned
        // chordify case expects.
        EXPECT_EQ (scene.undo.getUndoDescription(), juce::String (c.step));
        ASSERT_EQ (layer.GetSelectionCount(), (int) c.selectedAfter.size());

        for (const auto& [start, midi] : c.selectedAfter)
            EXPECT_TRUE (layer.IsSelected (scene.find (start, midi))) << start << " " << midi;

        // An empty step name means the command left no history, so there is nothing to undo.
        if (*c.step != 0)
        {
            editor.PerformUndoRedo (true);
            // Compared exactly, without a tolerance: undo has to put the stored times back, not
            // recompute them.
            EXPECT_EQ (spansOf (*layer.GetNotes()), before);
            // A single undo must use up the history, which proves that the command made one step
            // however many notes it changed.
            EXPECT_FALSE (scene.undo.canUndo());
        }
    }
}

TEST_F (NoteLayerEditTest, SplitNeedsThePointerOnTheNotesRowAndRoomOnBothSides)
{
    scene.song.SetSnapEnabled (false);

    struct Case { const char* what; double at; int row; size_t notesAfter; };
    // The note runs from 1.0 to 2.0 on row 60. A cut at 1.999 would leave only 0.001 s on the
    // right, so it is refused and the list keeps its single note; 1.25 leaves room on both sides
    // and gives two.
    const Case cases[] = {
        { "another row", 1.5, 62, 1 },
        { "too close to the end", 1.999, 60, 1 },
        { "outside the note", 2.5, 60, 1 },
        { "inside", 1.25, 60, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& layer = scene.pitched ({ { 1.0f, 2.0f, 60 } });
        selectAll (layer);
        // Passes the point straight in, so neither the command nor the stored press position takes
        // part.
        layer.SplitAtPoint (scene.at (c.at, c.row));
        EXPECT_EQ (layer.GetNotes()->notes.size(), c.notesAfter);
    }
}

TEST_F (NoteLayerEditTest, CopyAndPasteAtThePlayheadIsOneStep)
{
    // The earliest copied note lands on the playhead and the others keep their distance from it.
    // Copied from 1.0, 1.5 and 2.0, the notes move by 5.5 s to 6.5, 7.0 and 7.5.
    scene.playheadTime = 6.5;
    auto& layer = scene.active();
    layer.Select (scene.find (1.0f, 38), false);
    layer.Select (scene.find (1.5f, 42), false);
    layer.Select (scene.find (2.0f, 36), false);

    ASSERT_TRUE (scene.commands.invokeDirectly (juce::StandardApplicationCommandIDs::copy, false));
    ASSERT_TRUE (scene.commands.invokeDirectly (juce::StandardApplicationCommandIDs::paste, false));

    // Copying adds no step, and the three pasted notes share one.
    EXPECT_EQ (scene.steps(), juce::StringArray ("Paste Notes"));
    // Three and not six: the pasted notes replace the originals in the selection.
    EXPECT_EQ (layer.GetSelectionCount(), 3);

    for (const auto& [t, midi] : { std::pair<float, int> { 6.5f, 38 }, { 7.0f, 42 }, { 7.5f, 36 } })
        EXPECT_TRUE (layer.IsSelected (scene.find (t, midi))) << t;

    // One undo removes all three pasted notes and leaves the 12 that were there.
    editor.PerformUndoRedo (true);
    EXPECT_EQ (layer.GetNotes()->notes.size(), 12u);
}

TEST_F (NoteLayerEditTest, DeletingNamesTheStepByCount)
{
    auto& layer = scene.active();
    // Each deletion needs its own transaction, or the second would join the first and there would
    // be only one description to read.
    scene.undo.beginNewTransaction();
    layer.DeleteNotes ({ scene.find (1.0f, 38) });
    EXPECT_EQ (scene.undo.getUndoDescription(), "Delete Note");
    scene.undo.beginNewTransaction();
    layer.DeleteNotes ({ scene.find (1.5f, 42), scene.find (2.0f, 36) });
    EXPECT_EQ (scene.undo.getUndoDescription(), "Delete Notes");
    // Both steps together removed 1 + 2 of the 12 notes.
    EXPECT_EQ (layer.GetNotes()->notes.size(), 9u);
}

TEST_F (NoteLayerEditTest, RemovingANoteThatIsNoLongerInTheListRemovesNothing)
{
    // The list's position lookup gives the place where such a note would be: another note's.
    auto& layer = scene.active();
    auto& list = *layer.GetNotes();
    // A copy by value: every field equals the listed note's, but the address differs. Removal must
    // go by identity, or the original would be lost.
    auto twin = *scene.find (1.0f, 38);
    // Remove hands the note's ownership back. Holding it here keeps the pointer used in the table
    // valid.
    auto gone = list.Remove (scene.find (1.5f, 42));
    ASSERT_NE (gone, nullptr);

    struct Case { const char* what; NoteEvent* note; };
    const Case cases[] = { { "a copy of a listed note", &twin }, { "a note taken out of the list", gone.get() } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (layer.RemoveNote (c.note, false));
        // 12 less the one taken out above; neither call may take another.
        EXPECT_EQ (list.notes.size(), 11u);
        EXPECT_NE (scene.find (1.0f, 38), nullptr);
        EXPECT_NE (scene.find (2.0f, 36), nullptr);
        // A refused removal must not leave an empty step behind either.
        EXPECT_FALSE (scene.undo.canUndo());
    }
}

TEST_F (NoteLayerEditTest, ActionsOutliveTheirLayerWithoutTouchingIt)
{
    // The history may outlive a layer that nobody cleared it for: the actions then change the
    // list alone and never reach the freed layer's selection.
    juce::UndoManager history;
    // Held outside the inner block, so the list can still be read once the layer is gone.
    auto list = makeNoteList (NoteEditorScene::defaultHits());

    {
        auto layer = std::make_unique<ZanticNoteLayer> ("kit|r9:midi", 0xff3a7bd5, nullptr, 0, nullptr, nullptr, nullptr, &history);
        layer->SetNotes (list);
        auto* snare = list->notes[1].get();
        layer->Select (snare, false);
        // Separate transactions for the removal and the move, which is why two undos are needed
        // below.
        history.beginNewTransaction();
        ASSERT_TRUE (layer->RemoveNote (snare, false));
        history.beginNewTransaction();
        // The removal took index 1, so index 0 is still the first default note, at 0.5 s.
        history.perform (new NoteLayer::MoveNoteEventAction (layer.get(), list, list->notes[0].get(), 6.25, 6.3, 36));
        // The layer is destroyed with its replaying flag still set.
        layer->SetReplaying (true);
    }

    // The move is undone first, then the removal, and both run after the layer has been freed.
    EXPECT_TRUE (history.undo());
    EXPECT_TRUE (history.undo());
    EXPECT_EQ (spansOf (*list), spansOf (*makeNoteList (NoteEditorScene::defaultHits())));
    // Redo starts with the oldest undone step, so only the removal is repeated: 12 - 1 = 11 notes,
    // with the move still undone.
    EXPECT_TRUE (history.redo());
    EXPECT_EQ (list->notes.size(), 11u);
    EXPECT_TRUE (isConsistent (*list));
}
