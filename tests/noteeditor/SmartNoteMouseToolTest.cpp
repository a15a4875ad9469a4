/*
 * Drives the note editor with synthesised mouse and key events and checks the notes, the selection
 * and the undo history afterwards. A typical test presses on a marker worked out from a note's
 * time and lane, drags, lets go and looks the notes up again by start and note number. A finished
 * edit has to leave one named undo step, while a cancelled or interrupted drag has to put the
 * notes back and leave none. For velocity edits a second thread holds the list's lock, to show
 * that the writes wait for it.
 */
#include "NoteEditingTestKit.h"

#include "support/ara/SimulatedAraHost.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace zantic::test;
using zantic::ara::testing::SimulatedPlaybackController;

namespace
{
/** Holds a note list's lock on another thread, as a player does while it reads the notes, and
    watches one note's velocity meanwhile. A write that waits for the lock changes nothing while
    it is held; one that does not shows up at once. */
class LockHoldingReader
{
public:
    // Returns only once the thread holds the lock and has noted the starting velocity, so a write
    // made after construction is sure to meet a held lock.
    LockHoldingReader (NoteEventList& l, const NoteEvent& n)
        : list (l), velocity (reinterpret_cast<const volatile float&> (n.velocity))
    {
        reader = std::thread ([this]
        {
            while (! list.tryLock())
                std::this_thread::yield();

            // Read before held is set: the constructor lets the writer go on only after that, so
            // the first value cannot already be the new one.
            const auto seen = velocity;
            held = true;
            // The longest time the lock is held. A write that ignores the lock ends the loop
            // sooner, one that waits costs the test the full 250 ms.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (250);

            while (velocity == seen && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();

            // Decided before the unlock, since a writer that waited properly may change the
            // velocity right after it.
            changedWhileHeld = velocity != seen;
            list.unlock();
        });

        while (! held)
            std::this_thread::yield();
    }

    /** Waits for the reader to let go; true when the velocity changed under its lock. */
    bool finish()
    {
        // Has to run once before the object goes, because destroying a std::thread that is still
        // joinable ends the program.
        reader.join();
        return changedWhileHeld;
    }

private:
    NoteEventList& list;
    const volatile float& velocity;
    std::atomic<bool> held { false }, changedWhileHeld { false };
    std::thread reader;
};
} // namespace

/** Synthesised mouse and key events on the real editor. Drum track in compact lanes of 50 px;
    80 px a second; a sixteenth (0.125 s) is 10 px. */
struct SmartNoteMouseToolTest  : ::testing::Test
{
    EditingScene scene;
    // Initialised from scene, so it has to stay declared after it.
    NoteEditor& editor = scene.ed();

    SmartNoteMouseToolTest()
    {
        // Commands invoked directly or through key mappings start their search for a target at the
        // editor.
        scene.commands.setFirstCommandTarget (&editor);
    }

    // Searches again on every call, so it gives null once the note has left 1.0 s or its lane.
    // Tests use this to tell whether the snare moved or came back.
    NoteEvent* snare() const        { return scene.find (1.0f, 38); }
    /** A point on a drum note's marker, 3 px right of its start. */
    juce::Point<float> on (const NoteEvent* n) const
    {
        // Note starts count from the layer's own origin, so the layer's offset is added to get a
        // time in the editor.
        return scene.at (n->startTime + scene.active().GetTimeOffset(), n->note) + juce::Point<float> (3.0f, 0.0f);
    }
};

//==============================================================================
TEST_F (SmartNoteMouseToolTest, TwoPixelsAreAClickThreeADrag)
{
    auto& layer = scene.active();
    layer.Select (scene.find (2.0f, 36), true);
    const auto p = on (snare());

    scene.mouse.down (editor, p, left);
    scene.mouse.drag (editor, p + juce::Point<float> (2.0f, 0.0f));
    EXPECT_FALSE (layer.IsDragging());
    scene.mouse.up (editor, p + juce::Point<float> (2.0f, 0.0f));
    // Below the threshold the release counts as a click, which replaces the selected kick with the
    // snare.
    EXPECT_EQ (layer.GetSelection(), std::vector<NoteEvent*> { snare() });

    scene.mouse.down (editor, p, left);
    scene.mouse.drag (editor, p + juce::Point<float> (3.0f, 0.0f));
    EXPECT_TRUE (layer.IsDragging());
    scene.mouse.up (editor, p + juce::Point<float> (3.0f, 0.0f));
    EXPECT_NE (snare(), nullptr);   // 3 px snap back to the same sixteenth
    // 3 px are 0.0375 s, and 1.0375 s is nearer to 1.0 than to 1.125. A drag that ends where it
    // began must not leave an empty undo step.
    EXPECT_FALSE (scene.undo.canUndo());
}

TEST_F (SmartNoteMouseToolTest, ADragOnTheGridLandsTheGrabbedStartOnTheGridInOneStep)
{
    auto& layer = scene.active();
    const auto p = on (snare());
    scene.gesture (p, { p + juce::Point<float> (20.0f, 0.0f), p + juce::Point<float> (37.0f, 0.0f) });

    ASSERT_NE (scene.find (1.5f, 38), nullptr);   // 1.4625 s snapped
    // The stop at 20 px on the way is not recorded; the whole gesture makes one step.
    EXPECT_EQ (scene.steps(), juce::StringArray ("Move Note"));
    EXPECT_TRUE (isConsistent (*layer.GetNotes()));

    {
        SCOPED_TRACE ("two selected notes move together and name the step in the plural");
        auto* kick = scene.find (2.0f, 36);
        scene.mouse.click (editor, on (kick), shiftLeft);
        ASSERT_EQ (layer.GetSelectionCount(), 2);
        // Worked out anew, because the first drag has moved the snare to 1.5 s.
        const auto q = on (scene.find (1.5f, 38));
        // The snare goes from 1.5 to 1.9625 s and snaps to 2.0; the kick moves by the same half
        // second, from 2.0 to 2.5.
        scene.gesture (q, { q + juce::Point<float> (37.0f, 0.0f) });
        EXPECT_NE (scene.find (2.0f, 38), nullptr);
        EXPECT_NE (scene.find (2.5f, 36), nullptr);
        EXPECT_EQ (scene.undo.getUndoDescription(), "Move Notes");
        EXPECT_EQ (scene.steps().size(), 2);
    }
    {
        SCOPED_TRACE ("Ctrl+Z and Ctrl+Shift+Z through the command manager's key mappings");
        auto* keys = scene.commands.getKeyMappings();
        ASSERT_TRUE (keys->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0), &editor));
        EXPECT_NE (scene.find (1.5f, 38), nullptr);
        EXPECT_NE (scene.find (2.0f, 36), nullptr);
        // Undo moves the notes back but leaves both selected.
        EXPECT_EQ (layer.GetSelectionCount(), 2);
        ASSERT_TRUE (keys->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0), &editor));
        EXPECT_NE (scene.find (2.0f, 38), nullptr);
        EXPECT_NE (scene.find (2.5f, 36), nullptr);
    }
}

TEST_F (SmartNoteMouseToolTest, ModifiersShapeTheMove)
{
    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        juce::Point<float> by;
        float start;
        int note;
    };

    // In compact lanes a vertical step leads to the neighbouring lane's note, not to the next
    // semitone: 50 px down turn 38 into 36, 50 px up turn it into 43. With Ctrl the 40 px sideways
    // count for nothing.
    const Case cases[] = {
        { "Shift: unsnapped", shiftLeft, { 37.0f, 0.0f }, 1.4625f, 38 },
        { "Ctrl: vertically only, one lane down", ctrlLeft, { 40.0f, 50.0f }, 1.0f, 36 },
        { "plain: snapped and one lane up", left, { 37.0f, -50.0f }, 1.5f, 43 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& layer = scene.active();
        // A fresh list for each case, so that no move carries over to the next. The snare has to
        // be looked up after this call, not before.
        layer.SetNotes (makeNoteList (NoteEditorScene::defaultHits()));
        layer.Select (snare(), true);
        const auto p = on (snare());
        scene.gesture (p, { p + c.by }, c.mods);

        ASSERT_EQ (layer.GetSelectionCount(), 1);
        EXPECT_NEAR (layer.GetSelection().front()->startTime, c.start, 1.0e-5f);
        EXPECT_EQ (layer.GetSelection().front()->note, c.note);
    }
}

TEST_F (SmartNoteMouseToolTest, ASelectedKickAndCrashCannotLeaveTheLanes)
{
    auto& layer = scene.active();
    auto* kick = scene.find (0.5f, 36);
    auto* crash = scene.find (2.5f, 49);
    layer.Select (kick, true);
    layer.Select (crash, true);

    for (const auto dy : { -120.0f, 120.0f })
    {
        SCOPED_TRACE (dy);
        const auto p = on (kick);
        // The crash stops the way up and the kick the way down. The other note then stays as well,
        // so the selection keeps its shape instead of being squeezed against the edge.
        scene.gesture (p, { p + juce::Point<float> (0.0f, dy) }, ctrlLeft);
        EXPECT_EQ (kick->note, 36);
        EXPECT_EQ (crash->note, 49);
    }

    EXPECT_FALSE (scene.undo.canUndo());
}

TEST_F (SmartNoteMouseToolTest, EdgeZonesAreAThirdOfTheNoteAtMostTenPixels)
{
    auto& layer = scene.pitched ({ { 1.0f, 1.3f, 60 }, { 3.0f, 3.75f, 60 }, { 5.0f, 5.025f, 60 } });
    using Mode = NoteLayer::DragState;

    struct Case { const char* what; float start, x; int mode; };
    // At 80 px a second the note at 1.0 s covers x 80 to 104, and a third of its 24 px is 8. A
    // third of 60 px would be 20, so the cap of 10 applies. A third of 2 px would be 0.67 and
    // would take in x 400.5, yet so short a note has no edge zones and can still be moved.
    const Case cases[] = {
        { "24 px: inside the first 8", 1.0f, 80.0f + 7.5f, Mode::start },
        { "24 px: just past them", 1.0f, 80.0f + 8.5f, Mode::move },
        { "24 px: inside the last 8", 1.0f, 104.0f - 7.5f, Mode::end },
        { "24 px: just before them", 1.0f, 104.0f - 8.5f, Mode::move },
        { "60 px: 10 at the start", 3.0f, 240.0f + 9.5f, Mode::start },
        { "60 px: not 11", 3.0f, 240.0f + 10.5f, Mode::move },
        { "60 px: 10 at the end", 3.0f, 300.0f - 9.5f, Mode::end },
        { "2 px: only moves", 5.0f, 400.5f, Mode::move },
        { "2 px: only moves, at its end", 5.0f, 401.8f, Mode::move },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto* note = scene.find (c.start, 60);
        const auto p = juce::Point<float> (c.x, scene.at (c.start, 60).y);
        // Makes sure that the point really hits the note, since GetDragMode is handed the note and
        // would not reveal a miss.
        ASSERT_EQ (layer.HitTest (p), note);
        EXPECT_EQ (layer.GetDragMode (note, scene.mouse.makeEvent (editor, p, left)), c.mode);
    }
}

TEST_F (SmartNoteMouseToolTest, ResizingKeepsAGridCellOrTheMinimumLength)
{
    struct Case
    {
        const char* what;
        float fromX, toX;
        juce::ModifierKeys mods;
        float start, end;
        const char* step;
    };

    // The note covers x 80 to 120, so 119 grabs its end and 81 its start. Dragging the end to x 20
    // would put it before the start: it stops at 1.0 + 0.125 with snapping and at 1.0 + 0.05 with
    // Shift. The start stops at 1.5 - 0.05 even with snapping on, off the grid. x 150 and x 50 are
    // 1.875 s and 0.625 s, both sixteenths.
    const Case cases[] = {
        { "the end, snapped: never below one grid cell", 119.0f, 20.0f, left, 1.0f, 1.125f, "Adjust Note End" },
        { "the end, with Shift: down to 0.05 s", 119.0f, 20.0f, shiftLeft, 1.0f, 1.05f, "Adjust Note End" },
        { "the end, snapped to the grid", 119.0f, 150.0f, left, 1.0f, 1.875f, "Adjust Note End" },
        { "the start: never within 0.05 s of the end", 81.0f, 300.0f, left, 1.45f, 1.5f, "Adjust Note Start" },
        { "the start, snapped to the grid", 81.0f, 50.0f, left, 0.625f, 1.5f, "Adjust Note Start" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& layer = scene.pitched ({ { 1.0f, 1.5f, 60 } });
        const auto y = scene.at (1.0, 60).y;
        scene.gesture ({ c.fromX, y }, { { (c.fromX + c.toX) * 0.5f, y }, { c.toX, y } }, c.mods);

        ASSERT_EQ (layer.GetNotes()->notes.size(), 1u);
        const auto& n = *layer.GetNotes()->notes.front();
        EXPECT_NEAR (n.startTime, c.start, 1.0e-5f);
        EXPECT_NEAR (n.endTime, c.end, 1.0e-5f);
        EXPECT_EQ (scene.undo.getUndoDescription(), juce::String (c.step));
    }
}

TEST_F (SmartNoteMouseToolTest, AVelocityDragOfAScaleSpansTheWholeRange)
{
    editor.setSize (NoteEditorScene::editorWidth, 600);   // 0.45 of the height is more than 250 px
    auto& layer = scene.active();
    auto* ride = scene.find (3.0f, 51);   // 0.3
    auto* soft = scene.find (5.5f, 38);   // 0.2
    // The false asks for a synchronous call, so the mode is already on when the next line checks
    // it.
    ASSERT_TRUE (scene.commands.invokeDirectly (0x302208, false));
    ASSERT_TRUE (editor.GetVelocityMode());
    layer.Select (ride, true);
    layer.Select (soft, true);

    const auto p = on (ride);
    scene.mouse.down (editor, p, left);
    // Half of the 250 px scale adds 0.5 to each selected note: 0.3 becomes 0.8 and 0.2 becomes
    // 0.7, so their difference is kept.
    scene.mouse.drag (editor, p - juce::Point<float> (0.0f, 125.0f));
    EXPECT_NEAR (ride->velocity, 0.8f, 1.0e-5f);
    EXPECT_NEAR (soft->velocity, 0.7f, 1.0e-5f);
    // The full 250 px would give 1.3 and 1.2; both stop at 1.0.
    scene.mouse.drag (editor, p - juce::Point<float> (0.0f, 250.0f));
    EXPECT_EQ (ride->velocity, 1.0f);
    EXPECT_EQ (soft->velocity, 1.0f);
    EXPECT_EQ (ride->startTime, 3.0f);
    scene.mouse.up (editor, p - juce::Point<float> (0.0f, 250.0f));

    EXPECT_EQ (scene.steps(), juce::StringArray ("Adjust Note Volumes"));
    editor.PerformUndoRedo (true);
    // Exact comparison: undo has to bring back the old values themselves. Taking the drag's 1.0
    // off the capped velocities would give 0 for both notes.
    EXPECT_EQ (ride->velocity, 0.3f);
    EXPECT_EQ (soft->velocity, 0.2f);
}

TEST_F (SmartNoteMouseToolTest, AVelocityDragMarksTheTrackEditedAndItsUndoClearsTheMark)
{
    // Velocity edits left the list's stamp alone, so new analysis results replaced them unasked.
    const auto g = scene.pitchModel.FindGroup ("kit");
    auto* ride = scene.find (3.0f, 51);
    ASSERT_FALSE (scene.pitchModel.GetNotesEdited (g));
    ASSERT_TRUE (scene.commands.invokeDirectly (0x302208, false));
    scene.active().Select (ride, true);

    const auto p = on (ride);
    scene.gesture (p, { p - juce::Point<float> (0.0f, 40.0f) });
    // Without a real change of velocity the checks of the edited mark below would prove nothing.
    ASSERT_NE (ride->velocity, 0.3f);
    EXPECT_TRUE (scene.pitchModel.GetNotesEdited (g));
    EXPECT_EQ (scene.steps(), juce::StringArray ("Adjust Note Volume"));

    editor.PerformUndoRedo (true);
    EXPECT_EQ (ride->velocity, 0.3f);
    EXPECT_FALSE (scene.pitchModel.GetNotesEdited (g));
}

TEST_F (SmartNoteMouseToolTest, VelocityWritesWaitForTheListsLock)
{
    auto& layer = scene.active();
    auto* ride = scene.find (3.0f, 51);
    auto& list = *layer.GetNotes();
    ASSERT_TRUE (scene.commands.invokeDirectly (0x302208, false));
    layer.Select (ride, true);
    const auto p = on (ride);
    const auto up = p - juce::Point<float> (0.0f, 40.0f);
    // Pressed before the first reader starts, so the first step covers the drag alone.
    scene.mouse.down (editor, p, left);

    struct Step { const char* what; std::function<void()> write; };
    // The order matters: each step goes on from the state the one before it left, and undo needs
    // the step that letting go records.
    const Step steps[] = {
        { "dragging", [&] { scene.mouse.drag (editor, up); } },
        { "letting go", [&] { scene.mouse.up (editor, up); } },
        { "undo", [&] { editor.PerformUndoRedo (true); } },
        { "redo", [&] { editor.PerformUndoRedo (false); } },
    };

    std::vector<float> velocities;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        LockHoldingReader reader (list, *ride);
        // Runs on the test's own thread. A write that takes the lock blocks here until the reader
        // gives it up, so the velocity read after finish() is the written one.
        step.write();
        EXPECT_FALSE (reader.finish()) << "written while a reader held the lock";
        velocities.push_back (ride->velocity);
    }

    const auto dragged = velocities.front();
    EXPECT_GT (dragged, 0.3f);
    // Letting go keeps the dragged value, undo returns to 0.3 and redo gives exactly the dragged
    // value again.
    EXPECT_EQ (velocities, (std::vector<float> { dragged, dragged, 0.3f, dragged }));
}

TEST_F (SmartNoteMouseToolTest, ALayerDroppedInTheMiddleOfADragPutsTheDraggedNotesBack)
{
    // The dragged notes stayed where the drag had left them, with no undo step and no mark.
    struct Case { const char* what; std::function<void()> drop; };
    const Case cases[] = {
        { "another track", [&] { editor.SetTrack ("other"); } },
        { "another track with notes of its own", [&] { editor.SetTrack ("kit2"); } },
        { "the region removed", [&] { editor.regionRemoved ("kit", "r1"); } },
    };

    scene.pitchModel.AddGroup ("kit2", "Kit 2", juce::Colours::orange);
    // Gives the second track a region with notes, so that a layer able to take the rest of the
    // gesture is there after the switch.
    scene.controller.regionKeys["kit2"] = { "kit2|r3" };
    scene.pitchModel.SetResults ({ "r3", "kit2", 1, 0 }, makeDrumResults (NoteEditorScene::defaultHits(), 0.0, 8.0), PitchModel::restoredResults);
    const auto g = scene.pitchModel.FindGroup ("kit");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A case may have left the editor on another track, so each round goes back to "kit" and
        // starts with r1's layer.
        editor.SetTrack ("");
        editor.SetTrack ("kit");
        auto& layer = scene.active();
        ASSERT_EQ (&layer, scene.layer ("r1"));
        // Held apart from the layer, which may be gone when the notes are compared. For the same
        // reason layer is not used after drop().
        const auto list = layer.GetNotes();
        const auto before = spansOf (*list);

        const auto p = on (snare());
        scene.mouse.down (editor, p, left);
        scene.mouse.drag (editor, p + juce::Point<float> (30.0f, 0.0f));
        ASSERT_TRUE (layer.IsDragging());
        // 30 px are 0.375 s, enough to leave the grid position. Had nothing moved, finding the old
        // spans later would be no proof that they were put back.
        ASSERT_NE (spansOf (*list), before);

        c.drop();
        // The button is still down for the editor, so the leftover drag and release arrive as they
        // would from a real mouse. They must move nothing and record nothing.
        scene.mouse.drag (editor, p + juce::Point<float> (400.0f, 200.0f));
        scene.mouse.up (editor, p + juce::Point<float> (400.0f, 200.0f));

        EXPECT_EQ (spansOf (*list), before);
        EXPECT_TRUE (isConsistent (*list));
        EXPECT_FALSE (scene.undo.canUndo());
        EXPECT_FALSE (scene.pitchModel.GetNotesEdited (g));

        // The rest of the gesture belongs to no layer: the one left in the editor took it as a
        // rubber band of its own.
        if (auto* layerLeft = editor.GetActiveNoteLayer())
        {
            EXPECT_TRUE (layerLeft->GetSelection().empty());
        }
    }
}

TEST_F (SmartNoteMouseToolTest, ARubberBandSelectsExactlyTheNotesInside)
{
    auto& layer = scene.active();
    layer.Select (snare(), true);

    // Begins on empty space. The snare at 1.0 s lies outside the band and drops out, since a plain
    // band replaces the selection.
    scene.gesture ({ 112.0f, 5.0f }, { { 200.0f, 200.0f }, { 256.0f, 445.0f } });   // 1.4 to 3.2 s, every lane
    auto selectedStarts = [&]
    {
        std::vector<float> starts;
        for (auto* n : layer.GetSelection())
            starts.push_back (n->startTime);
        return starts;
    };

    EXPECT_EQ (selectedStarts(), (std::vector<float> { 1.5f, 2.0f, 2.5f, 3.0f }));
    EXPECT_FALSE (layer.GetDragState().lassoActive);

    // Shift keeps the four notes of the first band and adds those at 5.0 and 5.5 s.
    scene.gesture ({ 392.0f, 5.0f }, { { 448.0f, 445.0f } }, shiftLeft);   // 4.9 to 5.6 s, added
    EXPECT_EQ (selectedStarts(), (std::vector<float> { 1.5f, 2.0f, 2.5f, 3.0f, 5.0f, 5.5f }));
    EXPECT_FALSE (scene.undo.canUndo());
}

TEST_F (SmartNoteMouseToolTest, AltClickAddsANoteThatTheDragStretchesOrMoves)
{
    {
        SCOPED_TRACE ("pitched: one grid cell, then the drag stretches its end");
        auto& layer = scene.pitched ({});
        const auto p = scene.at (2.03, 60);
        // The click at 2.03 s puts the start on 2.0. Adding and stretching are one gesture and one
        // undo step.
        scene.gesture (p, { p + juce::Point<float> (15.0f, 0.0f), p + juce::Point<float> (30.0f, 0.0f) }, altLeft);
        ASSERT_EQ (layer.GetNotes()->notes.size(), 1u);
        const auto& n = *layer.GetNotes()->notes.front();
        EXPECT_EQ (n.note, 60);
        EXPECT_EQ (n.startTime, 2.0f);
        EXPECT_NEAR (n.endTime, 2.375f, 1.0e-5f);   // the end follows the pointer to 2.40 s, snapped
        EXPECT_EQ (n.velocity, 0.75f);
        EXPECT_EQ (scene.steps(), juce::StringArray ("Add Note"));

        scene.mouse.click (editor, scene.at (4.0, 62), altLeft);
        ASSERT_NE (scene.find (4.0f, 62), nullptr);
        // The new note ends a hair before the next grid line, so a note that starts there does not
        // overlap it.
        EXPECT_NEAR (scene.find (4.0f, 62)->getLength(), 0.125f - 0.00001f, 1.0e-6f);
        EXPECT_EQ (layer.GetSelection(), std::vector<NoteEvent*> { scene.find (4.0f, 62) });
    }
    {
        SCOPED_TRACE ("drums: the drag moves the new note");
        editor.SetCompactDrumRows (true);
        // The block above left the scene pitched, so lanes, drum mode and an empty list are set up
        // again.
        auto& layer = scene.active();
        layer.SetDrumMode (true);
        layer.SetNotes (makeNoteList ({}));
        const auto p = scene.at (2.2, 38);
        // 2.2 s plus 40 px, or 0.5 s, is 2.7 s, and the nearest sixteenth is 2.75. A drum note is
        // not stretched by the drag.
        scene.gesture (p, { p + juce::Point<float> (40.0f, 0.0f) }, altLeft);
        ASSERT_EQ (layer.GetNotes()->notes.size(), 1u);
        EXPECT_EQ (layer.GetNotes()->notes.front()->note, 38);
        EXPECT_EQ (layer.GetNotes()->notes.front()->startTime, 2.75f);
        EXPECT_EQ (scene.steps(), juce::StringArray ("Add Note"));
    }
}

TEST_F (SmartNoteMouseToolTest, EscapeDuringAMovePutsTheNotesBackWithoutAStep)
{
    auto& layer = scene.active();
    const auto p = on (snare());
    scene.mouse.down (editor, p, left);
    scene.mouse.drag (editor, p + juce::Point<float> (37.0f, -50.0f));
    ASSERT_NE (scene.find (1.5f, 43), nullptr);

    // Pressed while the button is still down: the notes have to be back at once, not only on
    // release.
    pressKey (editor, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_NE (snare(), nullptr);
    EXPECT_EQ (scene.find (1.5f, 43), nullptr);

    // The release still carries the dragged position and must not apply it again.
    scene.mouse.up (editor, p + juce::Point<float> (37.0f, -50.0f));
    EXPECT_NE (snare(), nullptr);
    EXPECT_FALSE (scene.undo.canUndo());
    EXPECT_TRUE (isConsistent (*layer.GetNotes()));
}

TEST_F (SmartNoteMouseToolTest, KeysDeleteAndExtendTheSelection)
{
    auto& layer = scene.active();
    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;

    layer.Select (snare(), true);
    // The arrows add the nearest note in time on their side: from 1.0 s, first the one at 1.5 s,
    // then the one at 0.5 s.
    EXPECT_TRUE (pressKey (editor, juce::KeyPress (juce::KeyPress::rightKey, ctrl | shift, 0)));
    EXPECT_TRUE (layer.IsSelected (scene.find (1.5f, 42)));
    EXPECT_TRUE (pressKey (editor, juce::KeyPress (juce::KeyPress::leftKey, ctrl | shift, 0)));
    EXPECT_TRUE (layer.IsSelected (scene.find (0.5f, 36)));
    EXPECT_EQ (layer.GetSelectionCount(), 3);

    // With Shift held the key is not taken and all 12 notes stay; Ctrl+D alone then deletes the
    // three selected ones.
    EXPECT_FALSE (pressKey (editor, juce::KeyPress ('d', ctrl | shift, 0)));
    EXPECT_EQ (layer.GetNotes()->notes.size(), 12u);
    EXPECT_TRUE (pressKey (editor, juce::KeyPress ('d', ctrl, 0)));
    EXPECT_EQ (layer.GetNotes()->notes.size(), 9u);
    EXPECT_EQ (scene.undo.getUndoDescription(), "Delete Notes");

    layer.Select (scene.find (2.0f, 36), true);
    EXPECT_TRUE (pressKey (editor, juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (layer.GetNotes()->notes.size(), 8u);
    // steps() lists the newest step first, so the later single deletion comes before the plural
    // one.
    EXPECT_EQ (scene.steps(), juce::StringArray ({ "Delete Note", "Delete Notes" }));
}

TEST_F (SmartNoteMouseToolTest, AClickOnEmptySpaceAsksTheHostForTheSnappedTime)
{
    zantic::ara::testing::SimulatedAraHost host;
    scene.playHead.SetAraContext (host.getDocument(), nullptr);
    auto& requests = host.getPlaybackController().requests;
    auto& layer = scene.active();

    layer.Select (snare(), true);
    // Shift both keeps the selection and passes the time on unsnapped. The plain click after it
    // clears the selection and sends 2.275 s as 2.25, the nearest sixteenth.
    scene.mouse.click (editor, { 182.0f, 25.0f }, shiftLeft);   // 2.275 s, lane 0 is empty there
    EXPECT_TRUE (layer.HasSelection());
    scene.mouse.click (editor, { 182.0f, 25.0f }, left);
    EXPECT_FALSE (layer.HasSelection());

    ASSERT_EQ (requests.size(), 2u);
    EXPECT_NEAR (requests[0].time, 2.275, 1.0e-9);   // Shift: as pressed
    EXPECT_EQ (requests[1], SimulatedPlaybackController::position (2.25));
    // The host is local to this test while the scene lives until the fixture goes, so the play
    // head has to let go of the host's document first.
    scene.playHead.SetAraContext (nullptr, nullptr);
}

TEST_F (SmartNoteMouseToolTest, TheSplitAndDeleteToolsActOnTheClickedNote)
{
    auto& layer = scene.pitched ({ { 1.0f, 2.0f, 60 }, { 3.0f, 3.5f, 62 } });
    scene.song.SetSnapEnabled (false);

    ASSERT_TRUE (scene.commands.invokeDirectly (0x302214, false));
    EXPECT_EQ (layer.GetTool(), 1);
    // Cuts the note from 1.0 to 2.0 s at the clicked time. The two halves and the untouched 62
    // make three notes.
    scene.mouse.click (editor, scene.at (1.5, 60), left);
    EXPECT_EQ (layer.GetNotes()->notes.size(), 3u);
    EXPECT_NE (scene.find (1.5f, 60), nullptr);
    EXPECT_EQ (scene.undo.getUndoDescription(), "Split Note");

    ASSERT_TRUE (scene.commands.invokeDirectly (0x302215, false));
    EXPECT_EQ (layer.GetTool(), 2);
    // 3.2 s is inside the note from 3.0 to 3.5 s; one click removes the whole note, without
    // selecting it first.
    scene.mouse.click (editor, scene.at (3.2, 62), left);
    EXPECT_EQ (scene.find (3.0f, 62), nullptr);
    EXPECT_EQ (scene.steps(), juce::StringArray ({ "Delete Note", "Split Note" }));
}

TEST_F (SmartNoteMouseToolTest, NewNotesInTheMiddleOfADragPutTheDraggedNotesBackFirst)
{
    auto& layer = scene.active();
    // Keeps the old list at hand, because the layer switches to a new one in the middle of the
    // drag.
    const auto old = layer.GetNotes();
    const auto p = on (snare());
    scene.mouse.down (editor, p, left);
    scene.mouse.drag (editor, p + juce::Point<float> (37.0f, -50.0f));
    ASSERT_NE (scene.find (1.5f, 43), nullptr);

    // The document state's polling hands over a new analysis between two mouse events.
    scene.pitchModel.SetResults ({ "r1", "kit", 1, 0 }, makeDrumResults ({ { 4.0f, 38 } }, 0.0, 8.0), PitchModel::restoredResults);
    // Unless the layer has really switched lists, the comparisons below would not test the
    // replacement.
    ASSERT_NE (layer.GetNotes(), old);

    EXPECT_EQ (spansOf (*old), spansOf (*makeNoteList (NoteEditorScene::defaultHits())));
    EXPECT_TRUE (isConsistent (*old));

    // The drag began on the old notes, so its remainder must neither move the new note at 4.0 s
    // nor open a rubber band.
    scene.mouse.drag (editor, p + juce::Point<float> (80.0f, 0.0f));
    scene.mouse.up (editor, p + juce::Point<float> (80.0f, 0.0f));
    EXPECT_EQ (spansOf (*layer.GetNotes()), spansOf (*makeNoteList ({ { 4.0f, 38 } })));
    EXPECT_FALSE (layer.HasSelection());
    EXPECT_FALSE (layer.GetDragState().lassoActive);
    EXPECT_FALSE (scene.undo.canUndo());
}

TEST_F (SmartNoteMouseToolTest, DraggingOffTheRowsKeepsEveryNoteOnTheKeyboard)
{
    auto& layer = scene.pitched ({ { 1.0f, 1.5f, 60 }, { 1.0f, 1.5f, 100 } });
    editor.SetVisibleArea ({ 0.0, 0.0, 100.0, 792.0 });   // the whole keyboard: above and below it are no rows
    layer.SelectAll();
    const auto p = scene.at (1.25, 60);
    const auto y80 = scene.at (1.25, 80).y;

    scene.mouse.down (editor, p, left);

    struct Step { const char* what; float y; int low, high; };
    // 20 rows up would make 80 and 120. The upper note may rise by only 8 to 108, so the lower one
    // also rises by 8, to 68. Outside the rows the pointer names no note, and the last valid step
    // is kept.
    const Step steps[] = {
        { "20 rows up, held at 108", y80, 68, 108 },
        { "above the rows: the last step stays", -20.0f, 68, 108 },
        { "below the rows: the last step stays", 500.0f, 68, 108 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        scene.mouse.drag (editor, { p.x, s.y });
        ASSERT_EQ (layer.GetSelectionCount(), 2);
        EXPECT_EQ (layer.GetSelection()[0]->note, s.low);
        EXPECT_EQ (layer.GetSelection()[1]->note, s.high);
    }

    // Letting go outside the rows still commits the last step, and both notes share one undo step.
    scene.mouse.up (editor, { p.x, 500.0f });
    EXPECT_NE (scene.find (1.0f, 68), nullptr);
    EXPECT_NE (scene.find (1.0f, 108), nullptr);
    EXPECT_EQ (scene.steps(), juce::StringArray ("Move Notes"));
}

TEST_F (SmartNoteMouseToolTest, SnapshotsOfTheLassoTheVelocityReadoutAndTheOutlinedSelection)
{
    auto& layer = scene.active();
    const auto c = juce::Colour (layer.getColour());
    // Brightens a channel by dividing its distance from 255 by 1.4: for 100, 155 / 1.4 is cut to
    // 110 and gives 145.
    const auto up = [] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) / 1.4f)); };
    const auto lassoOutline = juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()));

    {
        SCOPED_TRACE ("a lasso with its label");
        scene.mouse.down (editor, { 112.0f, 5.0f }, left);
        scene.mouse.drag (editor, { 256.0f, 300.0f });
        // Taken with the button still down, because the band is gone after the release.
        const auto image = NoteEditorScene::snapshot (editor, "noteediting", "lasso");
        // The band runs from x 112 to 256 and starts at y 5, so (184, 5) is the middle of its top
        // edge and (112, 150) lies on its left edge.
        EXPECT_TRUE (near (pixelAt (image, 184, 5), lassoOutline, 40)) << pixelAt (image, 184, 5).toDisplayString (true);
        EXPECT_TRUE (near (pixelAt (image, 112, 150), lassoOutline, 40));
        EXPECT_GT (countPixels (image, { 115, 7, 40, 14 }, near (lassoOutline, 60)), 15);   // "Select"
        scene.mouse.up (editor, { 256.0f, 300.0f });
    }
    {
        SCOPED_TRACE ("velocity mode with the readout");
        ASSERT_TRUE (scene.commands.invokeDirectly (0x302208, false));
        layer.Select (snare(), true);
        const auto p = on (snare());
        scene.mouse.down (editor, p, left);
        scene.mouse.drag (editor, p - juce::Point<float> (0.0f, 30.0f));
        const auto image = NoteEditorScene::snapshot (editor, "noteediting", "velocity-readout");
        // Looked for beside the point that was pressed, not at the pointer, which is 30 px higher
        // by now.
        const auto box = pixelAt (image, juce::roundToInt (p.x + 27.0f), juce::roundToInt (p.y - 5.0f));
        EXPECT_LT (box.getBrightness(), 0.06f) << box.toDisplayString (true);
        EXPECT_GT (countPixels (image, { juce::roundToInt (p.x) + 23, juce::roundToInt (p.y) - 9, 38, 18 }, near (juce::Colours::white, 60)), 3);
        scene.mouse.up (editor, p - juce::Point<float> (0.0f, 30.0f));
        ASSERT_TRUE (scene.commands.invokeDirectly (0x302213, false));
    }
    {
        SCOPED_TRACE ("selected notes outlined");
        layer.ClearSelection();
        for (const auto t : { 2.0f, 2.5f, 3.0f })
            layer.Select (scene.find (t, t == 2.0f ? 36 : (t == 2.5f ? 49 : 51)), true);

        const auto image = NoteEditorScene::snapshot (editor, "noteediting", "selected-outlined");
        const auto outline = near (layer.GetSelectedColour(), 30);
        // Counts outline pixels around a note's start. The box reaches 24 px up and down, so it
        // stays within the note's own 50 px lane and does not pick up a neighbour's outline.
        const auto around = [&] (const NoteEvent* n)
        {
            const auto p = scene.at (n->startTime, n->note);
            return countPixels (image, juce::Rectangle<int> ((int) p.x - 3, (int) p.y - 24, 28, 48), outline);
        };

        EXPECT_GT (around (scene.find (2.5f, 49)), 20);
        EXPECT_EQ (around (scene.find (0.5f, 36)), 0);
    }
}

TEST_F (SmartNoteMouseToolTest, ARightClickSelectsTheNoteAndItsMenuOutlivesTheLayerHarmlessly)
{
    auto& layer = scene.active();
    layer.Select (scene.find (2.0f, 36), true);
    scene.mouse.click (editor, on (snare()), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (layer.GetSelection(), std::vector<NoteEvent*> { snare() });

    // Destroys what layer refers to, so the reference must not be used from here on.
    editor.RemoveLayer ("kit|r1:midi");   // the region goes while its menu is open
    closePopupMenus();
    // Closing a menu delivers its result through the message queue. Running the queue now makes
    // that result arrive when the layer no longer exists.
    dispatchPendingMessages();
    EXPECT_EQ (scene.layer ("r1"), nullptr);
}
