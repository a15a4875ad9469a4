/*
 * Drives the note editor through command ids, key presses and mouse events, and checks which
 * commands it offers, ticks and refuses and what they leave in the undo history. The fixture
 * builds one editing scene per test and makes the editor the command manager's first target, so
 * invoking a command and asking for its flags both go through the editor. The editor and its
 * active layer each hold a tool, and several tests compare the two. Layers come and go with tracks
 * and regions, while the undo history is shared by the whole scene, so steps must not outlive the
 * layer they edited.
 */
#include "NoteEditingTestKit.h"

#include "editor/ZanticToolbarComponent.h"

#include <functional>

using namespace zantic::test;

namespace
{
constexpr juce::CommandID velocityTool = 0x302208, smartTool = 0x302213, splitTool = 0x302214, deleteTool = 0x302215,
                          compactDrums = 0x302226, autoFit = 0x302225;

// The flags are valid only after getTargetForCommand has found a target and let it fill in the
// info, hence the order of the two conditions. A command without a target counts as not ticked.
bool isTicked (juce::ApplicationCommandManager& commands, juce::CommandID id)
{
    juce::ApplicationCommandInfo info (id);
    return commands.getTargetForCommand (id, info) != nullptr && (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
}

// False has two meanings here: no target takes the id, or the target marks it disabled. Tests that
// need to tell them apart also ask HandlesCommand.
bool isEnabled (juce::ApplicationCommandManager& commands, juce::CommandID id)
{
    juce::ApplicationCommandInfo info (id);
    return commands.getTargetForCommand (id, info) != nullptr && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}
} // namespace

struct NoteEditorCommandsTest  : ::testing::Test
{
    // Must stay ahead of the editor reference, which is initialised from it.
    EditingScene scene;
    NoteEditor& editor = scene.ed();

    NoteEditorCommandsTest()
    {
        // Without a fixed first target the manager would look for one through the focused
        // component, and the result would depend on window focus.
        scene.commands.setFirstCommandTarget (&editor);
    }
};

//==============================================================================
TEST_F (NoteEditorCommandsTest, TheEditIdsExistOnlyWithAnActiveLayer)
{
    juce::Array<juce::CommandID> ids;
    editor.getAllCommands (ids);
    EXPECT_EQ (ids.size(), 24);
    EXPECT_TRUE (editor.HandlesCommand (juce::StandardApplicationCommandIDs::undo));
    EXPECT_FALSE (editor.HandlesCommand (juce::StandardApplicationCommandIDs::deselectAll));
    EXPECT_FALSE (editor.HandlesCommand (0x302203));
    EXPECT_TRUE (isEnabled (scene.commands, autoFit));

    // The scene has two regions, so both layers must be hidden before no layer is active.
    editor.HideLayer ("kit|r1:midi");
    editor.HideLayer ("kit|r2:midi");
    ASSERT_EQ (editor.GetActiveNoteLayer(), nullptr);
    ids.clear();
    editor.getAllCommands (ids);
    EXPECT_EQ (ids.size(), 17);
    EXPECT_FALSE (editor.HandlesCommand (juce::StandardApplicationCommandIDs::undo));
    EXPECT_TRUE (editor.HandlesCommand (0x302205));
    // This id is still handled, so the false comes from its disabled flag and not from a missing
    // target.
    EXPECT_FALSE (isEnabled (scene.commands, 0x302205));
    EXPECT_FALSE (isEnabled (scene.commands, autoFit));
    EXPECT_TRUE (editor.perform (juce::ApplicationCommandTarget::InvocationInfo (0x302205)));   // nothing to do, done
}

// The cases run as one sequence, each starting from the state the previous one left. Velocity mode
// is entered with the split tool active and left by choosing split again, so reordering the rows
// would lose those transitions.
TEST_F (NoteEditorCommandsTest, ToolsAndVelocityModeAreOneRadioGroup)
{
    // A drum layer keeps tool 0 whatever the editor holds, so the layer is made pitched for the
    // two tools to match.
    editor.SetCompactDrumRows (false);
    scene.active().SetDrumMode (false);

    struct Case { const char* what; juce::CommandID command; int tool; bool velocity; juce::CommandID ticked; };
    const Case cases[] = {
        { "split", splitTool, 1, false, splitTool },
        { "velocity while split: smart and velocity", velocityTool, 0, true, velocityTool },
        { "split ends velocity mode", splitTool, 1, false, splitTool },
        { "delete", deleteTool, 2, false, deleteTool },
        { "smart", smartTool, 0, false, smartTool },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // False makes the call synchronous; an asynchronous one would return before the state
        // checked below had changed.
        ASSERT_TRUE (scene.commands.invokeDirectly (c.command, false));
        // Tool 0 belongs to both smart and velocity, so only the velocity flag and the tick tell
        // those two apart.
        EXPECT_EQ (editor.GetEditTool(), c.tool);
        EXPECT_EQ (scene.active().GetTool(), c.tool);
        EXPECT_EQ (editor.GetVelocityMode(), c.velocity);

        for (auto id : { velocityTool, smartTool, splitTool, deleteTool })
            EXPECT_EQ (isTicked (scene.commands, id), id == c.ticked) << std::hex << id;
    }
}

TEST_F (NoteEditorCommandsTest, ADrumLayerRefusesItsNineIdsAndKeepsItsSmartTool)
{
    auto& layer = scene.active();
    // With notes selected, a refusal can't be put down to an empty selection.
    layer.SelectAll();

    for (auto id : { 0x302200, 0x302202, 0x302205, 0x302206, 0x302207, 0x302211, 0x302216, 0x302217, 0x302224 })
    {
        SCOPED_TRACE (id);
        EXPECT_TRUE (NoteLayer::IsRefusedInDrumLayer (id));
        EXPECT_FALSE (isEnabled (scene.commands, id));
        // Calls the layer directly, past the disabled flag, so the layer itself must refuse too.
        EXPECT_FALSE (layer.PerformCommand (id));
    }

    EXPECT_TRUE (isEnabled (scene.commands, 0x302201));   // quantize starts is allowed on drums
    EXPECT_TRUE (scene.commands.invokeDirectly (0x302201, false));
    EXPECT_EQ (scene.undo.getUndoDescription(), "Quantize Notes");

    ASSERT_TRUE (scene.commands.invokeDirectly (splitTool, false));
    // The editor takes the split tool while the drum layer stays at 0, so the two values may
    // differ on drums.
    EXPECT_EQ (editor.GetEditTool(), 1);
    EXPECT_EQ (layer.GetTool(), 0);
}

TEST_F (NoteEditorCommandsTest, CompactDrumsTogglesTheRowsOnADrumTrackOnly)
{
    ASSERT_TRUE (editor.IsCompactDrumMode());
    EXPECT_TRUE (isTicked (scene.commands, compactDrums));
    ASSERT_TRUE (scene.commands.invokeDirectly (compactDrums, false));
    EXPECT_EQ (editor.NumRows(), 88);
    EXPECT_FALSE (isTicked (scene.commands, compactDrums));
    ASSERT_TRUE (scene.commands.invokeDirectly (compactDrums, false));
    EXPECT_EQ (editor.NumRows(), 9);

    scene.active().SetDrumMode (false);
    ASSERT_FALSE (editor.IsDrumTrack());
    EXPECT_FALSE (isEnabled (scene.commands, compactDrums));
    // Returns false, unlike 0x302205 without a layer, which reports itself done.
    EXPECT_FALSE (editor.perform (juce::ApplicationCommandTarget::InvocationInfo (compactDrums)));
}

TEST_F (NoteEditorCommandsTest, TheFirstEditMarksTheTrackEditedInItsOwnStep)
{
    auto& layer = scene.active();
    const auto g = scene.pitchModel.FindGroup ("kit");
    ASSERT_FALSE (scene.pitchModel.GetNotesEdited (g));

    layer.Select (scene.find (1.0f, 38), true);
    pressKey (editor, juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_TRUE (scene.pitchModel.GetNotesEdited (g));
    EXPECT_EQ (scene.undo.getNumActionsInCurrentTransaction(), 2);   // the removal and the mark

    layer.Select (scene.find (2.0f, 36), true);
    pressKey (editor, juce::KeyPress (juce::KeyPress::deleteKey));
    // The track is already marked, so the second deletion is a step of one action.
    EXPECT_EQ (scene.undo.getNumActionsInCurrentTransaction(), 1);

    // The first undo brings back only the second note, and the mark stays. The next one reverts
    // both actions of the first step, so the mark goes together with the last edit and all 12
    // notes are back.
    editor.PerformUndoRedo (true);
    EXPECT_TRUE (scene.pitchModel.GetNotesEdited (g));
    editor.PerformUndoRedo (true);
    EXPECT_FALSE (scene.pitchModel.GetNotesEdited (g));
    EXPECT_EQ (layer.GetNotes()->notes.size(), 12u);
}

TEST_F (NoteEditorCommandsTest, TheToolbarsToolButtonsFollowTheEditor)
{
    ZanticToolbarComponent toolbar (scene.commands, false, true);
    toolbar.setBounds (0, 0, 1200, 40);
    toolbar.setInterfaceEnabled (true);
    toolbar.updateToolStates();

    auto* smart = toolbar.getItemWithId (ZanticToolbarFactory::smartToolItem);
    auto* remove = toolbar.getItemWithId (ZanticToolbarFactory::deleteToolItem);
    ASSERT_NE (smart, nullptr);
    ASSERT_NE (remove, nullptr);
    EXPECT_TRUE (smart->isEnabled());
    EXPECT_TRUE (smart->getToggleState());

    ASSERT_TRUE (scene.commands.invokeDirectly (deleteTool, false));
    // The buttons are refreshed by this call, so it follows the command before their states are
    // read.
    toolbar.updateToolStates();
    EXPECT_TRUE (remove->getToggleState());
    EXPECT_FALSE (smart->getToggleState());
    EXPECT_EQ (scene.active().GetTool(), 2);
}

TEST_F (NoteEditorCommandsTest, DroppingANoteLayerForgetsTheStepsThatEditedIt)
{
    // The steps point at the layer they edited; an undo after the layer went wrote through it.
    struct Case { const char* what; std::function<void()> drop; };
    const Case cases[] = {
        { "another track", [&] { editor.SetTrack ("other"); } },
        { "the region removed", [&] { editor.regionRemoved ("kit", "r1"); } },
        { "the region gone at a re-sync", [&] { scene.controller.regionKeys["kit"] = { "kit|r2" }; editor.SyncLayers(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The last case takes r1 out of the keys, so they are restored and the track is left and
        // chosen again to get its layer back.
        scene.controller.regionKeys["kit"] = { "kit|r1", "kit|r2" };
        editor.SetTrack ("");
        editor.SetTrack ("kit");
        auto& layer = scene.active();
        ASSERT_EQ (&layer, scene.layer ("r1"));
        layer.Select (layer.GetNotes()->notes.front().get(), true);   // the lists are the model's: each case deletes another
        pressKey (editor, juce::KeyPress (juce::KeyPress::deleteKey));
        ASSERT_TRUE (scene.undo.canUndo());

        c.drop();
        EXPECT_EQ (scene.layer ("r1"), nullptr);
        EXPECT_FALSE (scene.undo.canUndo());
        // Has no check of its own: with the history empty, it must return without touching the
        // layer that is gone.
        editor.PerformUndoRedo (true);
    }
}

TEST_F (NoteEditorCommandsTest, UndoAndTheEditCommandsWaitForARunningDrag)
{
    auto& layer = scene.active();
    auto& list = *layer.GetNotes();
    scene.mouse.click (editor, scene.at (3.25, 38) + juce::Point<float> (0.0f, 0.0f), altLeft);
    ASSERT_NE (scene.find (3.25f, 38), nullptr);
    ASSERT_EQ (scene.steps(), juce::StringArray ("Add Note"));

    // The snare at 1 s dragged past the added note: the list is reordered under the history.
    const auto p = scene.at (1.0, 38) + juce::Point<float> (3.0f, 0.0f);
    scene.mouse.down (editor, p, left);
    // The scene shows 0.125 s as 10 px, so 300 px are 3.75 s and the snare moves from 1.0 to 4.75
    // s, past the added note at 3.25 s.
    scene.mouse.drag (editor, p + juce::Point<float> (300.0f, 0.0f));
    ASSERT_NE (scene.find (4.75f, 38), nullptr);

    namespace Std = juce::StandardApplicationCommandIDs;

    for (auto id : { Std::undo, Std::redo, Std::del, Std::cut, Std::copy, Std::selectAll })
        EXPECT_FALSE (isEnabled (scene.commands, id)) << id;

    EXPECT_FALSE (scene.commands.getKeyMappings()->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0), &editor));
    EXPECT_EQ (list.notes.size(), 13u);

    // This path doesn't ask the command flags. It must put the dragged snare back at 1 s before
    // undoing the added note, which leaves the 12 default hits in order.
    editor.PerformUndoRedo (true);   // as the toolbar's button would
    EXPECT_EQ (scene.find (3.25f, 38), nullptr);
    EXPECT_NE (scene.find (1.0f, 38), nullptr);
    EXPECT_EQ (list.notes.size(), 12u);
    EXPECT_EQ (spansOf (list), spansOf (*makeNoteList (NoteEditorScene::defaultHits())));
    EXPECT_TRUE (isConsistent (list));

    // The mouse is still down when the undo ends the drag. The remaining events must do nothing,
    // since a new step would make undo available and clear the redo.
    scene.mouse.drag (editor, p + juce::Point<float> (200.0f, 0.0f));
    scene.mouse.up (editor, p + juce::Point<float> (200.0f, 0.0f));
    EXPECT_NE (scene.find (1.0f, 38), nullptr);
    EXPECT_FALSE (scene.undo.canUndo());
    EXPECT_TRUE (scene.undo.canRedo());
}
