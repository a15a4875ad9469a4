/*
 * Connects the note editor to JUCE's command system by listing its commands, reporting their state
 * and running them. A static table supplies the editor's own commands, while the standard edit
 * commands appear once a note layer is active. Undo, tool, velocity and view commands are carried
 * out by the editor itself, and the rest go to the active layer. The tool and velocity setters
 * call each other to keep the two modes exclusive. Undo works across all note layers, and marking
 * a track as edited is itself an undoable step.
 */
#include "noteeditor/NoteEditor.h"

#include "noteeditor/NoteLayer.h"

namespace
{
namespace Ids
{
// SetEditTool receives the distance from smartTool, so smartTool, splitTool and deleteTool must
// stay consecutive: 0x302215 - 0x302213 gives tool 2 for deleteTool.
constexpr juce::CommandID quantize = 0x302200, quantizeStarts = 0x302201, quantizeDurations = 0x302202, join = 0x302205,
                          split = 0x302206, monophonic = 0x302207, velocityTool = 0x302208, overlapPerRow = 0x302211,
                          addNote = 0x302212, smartTool = 0x302213, splitTool = 0x302214, deleteTool = 0x302215,
                          legato = 0x302216, fixedLength = 0x302217, chordify = 0x302224, autoFit = 0x302225,
                          compactDrums = 0x302226;
}

// Holds untranslated literals; getCommandInfo translates them on each query, which lets the table
// stay constexpr.
struct CommandText
{
    juce::CommandID id;
    const char* name;
    const char* description;
    const char* category;
};

// A row here makes HandlesCommand accept the ID and getAllCommands list it, in this order. An ID
// without a row would be refused by getCommandInfo and by the default path of perform.
constexpr CommandText ownCommands[] = {
    { Ids::addNote, "Add Note", "Add a note at the clicked location", "Editing" },
    { Ids::quantize, "Quantize Notes", "Quantize selected note starts and durations", "Editing" },
    { Ids::quantizeStarts, "Quantize Starts", "Quantize the start time of the selected notes", "Editing" },
    { Ids::quantizeDurations, "Quantize Durations", "Quantize the duration of the selected notes", "Editing" },
    { Ids::join, "Join Notes", "Join multiple MIDI notes into one note", "Editing" },
    { Ids::chordify, "Chordify Notes", "Extend the selected notes to a common start and end time", "Editing" },
    { Ids::split, "Split Note", "Split the selected note at the mouse cursor", "Editing" },
    { Ids::monophonic, "Make Monophonic", "Remove all overlap between the selected notes", "Editing" },
    { Ids::overlapPerRow, "Remove Overlap (same row)", "Remove overlap between selected notes on each pitch row", "Editing" },
    { Ids::legato, "Legato", "Make the selected notes legato", "Editing" },
    { Ids::fixedLength, "Fixed Length", "Set the selected notes to a fixed length", "Editing" },
    { Ids::velocityTool, "Velocity Tool", "Select notes and drag to edit their velocities", "Editing" },
    { Ids::smartTool, "Smart Tool", "Use the default note editing tool", "Editing" },
    { Ids::splitTool, "Split Tool", "Use the split note tool", "Editing" },
    { Ids::deleteTool, "Delete Tool", "Use the delete note tool", "Editing" },
    { Ids::autoFit, "Auto-Fit MIDI Notes", "Fit the active track's MIDI notes vertically in the pitch view", "View" },
    { Ids::compactDrums, "Compact drums", "Show only the nine drum rows the model generates", "View" },
};

const CommandText* findOwnCommand (juce::CommandID id)
{
    for (const auto& c : ownCommands)
        if (c.id == id)
            return &c;

    return nullptr;
}

// JUCE numbers these IDs consecutively, with cut, copy, paste, selectAll, deselectAll and undo
// between del and redo, so a range test covers them. deselectAll lies inside the range but is not
// offered, hence the exception.
bool isEditCommand (juce::CommandID id)
{
    return id >= juce::StandardApplicationCommandIDs::del && id <= juce::StandardApplicationCommandIDs::redo
           && id != juce::StandardApplicationCommandIDs::deselectAll;
}
} // namespace

//==============================================================================
bool NoteEditor::HandlesCommand (juce::CommandID id) const
{
    // Edit commands need a layer to act on. The editor's own IDs are accepted without one, and
    // getCommandInfo then reports those that need a layer as inactive.
    if (isEditCommand (id))
        return activeNoteLayer != nullptr;

    return findOwnCommand (id) != nullptr;
}

void NoteEditor::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    for (const auto& c : ownCommands)
        ids.add (c.id);

    // Lists the same IDs that isEditCommand accepts, so the two must change together.
    if (activeNoteLayer != nullptr)
    {
        namespace Std = juce::StandardApplicationCommandIDs;
        for (auto id : { Std::undo, Std::redo, Std::cut, Std::copy, Std::paste, Std::del, Std::selectAll })
            ids.add (id);
    }
}

void NoteEditor::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    if (! HandlesCommand (id))
        return;

    if (isEditCommand (id))
    {
        // HandlesCommand has already required a layer for edit commands, so the pointer is not
        // null here.
        activeNoteLayer->GetCommandInfo (id, info);
        return;
    }

    const auto* text = findOwnCommand (id);
    info.setInfo (juce::translate (text->name), juce::translate (text->description), juce::translate (text->category), 0);

    if (id == Ids::autoFit)
    {
        info.setActive (activeNoteLayer != nullptr);
        return;
    }

    // Depends on the kind of track and not on a note layer, so it returns before the layer test
    // below.
    if (id == Ids::compactDrums)
    {
        info.setActive (IsDrumTrack());
        info.setTicked (IsCompactDrumMode());
        return;
    }

    // Shortcuts are added before the layer test, so they are reported even while the command is
    // inactive.
    if (id == Ids::quantize)
        info.addDefaultKeypress ('q', juce::ModifierKeys::altModifier);
    else if (id == Ids::join)
        info.addDefaultKeypress ('j', juce::ModifierKeys::noModifiers);

    if (activeNoteLayer == nullptr)
    {
        info.setActive (false);
        return;
    }

    activeNoteLayer->GetCommandInfo (id, info);

    // The three tools and velocity mode are one radio group.
    if (id == Ids::velocityTool)
        info.setTicked (velocityMode);
    else if (id == Ids::smartTool || id == Ids::splitTool || id == Ids::deleteTool)
        info.setTicked (! velocityMode && editTool == (int) (id - Ids::smartTool));
}

bool NoteEditor::perform (const InvocationInfo& invocation)
{
    const auto id = invocation.commandID;

    switch (id)
    {
        case juce::StandardApplicationCommandIDs::undo:
        case juce::StandardApplicationCommandIDs::redo:
            // Runs ahead of the HandlesCommand test, so undo works with no active layer, and the
            // command counts as handled even when the history is empty.
            PerformUndoRedo (id == juce::StandardApplicationCommandIDs::undo);
            return true;

        case Ids::velocityTool:
            SetVelocityMode (true);
            commandManager.commandStatusChanged();
            return true;

        case Ids::smartTool:
        case Ids::splitTool:
        case Ids::deleteTool:
            SetEditTool ((int) (id - Ids::smartTool));
            commandManager.commandStatusChanged();
            return true;

        case Ids::autoFit:
            AutoFitNotes();
            return true;

        case Ids::compactDrums:
            if (! IsDrumTrack())
                return false;

            SetCompactDrumRows (! IsCompactDrumMode());
            return true;

        default:
            break;
    }

    if (! HandlesCommand (id))
        return false;

    // One of the editor's own commands without a layer does nothing but still counts as handled;
    // edit commands without a layer were turned away just above.
    return activeNoteLayer != nullptr ? activeNoteLayer->PerformCommand (id) : true;
}

//==============================================================================
void NoteEditor::PerformUndoRedo (bool undo)
{
    std::vector<NoteLayer*> noteLayers;

    for (const auto& layer : layers)
        if (auto* noteLayer = dynamic_cast<NoteLayer*> (layer.get()))
            noteLayers.push_back (noteLayer);

    // The history's positions hold only for the list as it was before the drag reordered it.
    for (auto* noteLayer : noteLayers)
        noteLayer->CancelDrag();

    // Closes the open transaction, so an edit made later starts its own undo step.
    undoManager.beginNewTransaction();

    // The history is shared, so the flag is raised on every note layer and not just the active
    // one. It is lowered again before the early return below, so an undo that finds nothing cannot
    // leave it set.
    for (auto* noteLayer : noteLayers)
        noteLayer->SetReplaying (true);

    const auto done = undo ? undoManager.undo() : undoManager.redo();

    for (auto* noteLayer : noteLayers)
        noteLayer->SetReplaying (false);

    // UndoManager answers false when it has no step in that direction, so there is nothing to
    // refresh.
    if (! done)
        return;

    auto changed = false;

    // The call stands to the left of || so that it runs for each layer; the other way round, the
    // first true would skip the remaining ones.
    for (auto* noteLayer : noteLayers)
        changed = noteLayer->RefreshAfterListChange() || changed;

    if (changed)
        repaint();
}

bool NoteEditor::HasNoteSelection() const
{
    // Selected notes count only while the layer can be edited and no drag is running.
    return activeNoteLayer != nullptr && activeNoteLayer->IsEditingEnabled() && activeNoteLayer->GetSelectionCount() > 0
           && ! activeNoteLayer->IsDragging();
}

// Returns whether there was a layer to act on; true says nothing about how many notes were
// selected.
bool NoteEditor::SelectAllNotes()
{
    if (activeNoteLayer == nullptr)
        return false;

    activeNoteLayer->SelectAll();
    return true;
}

std::optional<juce::Range<double>> NoteEditor::GetFullViewNoteRange() const
{
    if (! compactActive)
        return std::nullopt;

    // Nothing kept yet reads back as the whole axis anyway; saying so keeps a saved state stable.
    return savedNoteRange.isEmpty() ? juce::Range<double> (0.0, 792.0) : savedNoteRange;
}

// Outside compact mode the range is dropped, matching the getter, which returns nullopt then.
void NoteEditor::SetFullViewNoteRange (juce::Range<double> range)
{
    if (compactActive)
        savedNoteRange = range;
}

void NoteEditor::SetDocAsDirty()
{
    /** Marks the track as edited, so that new analysis results no longer replace its notes;
        undoing the first edit clears the mark again. */
    class NotesEditedAction  : public juce::UndoableAction
    {
    public:
        NotesEditedAction (PitchModel& m, juce::String key) : model (m), layerKey (std::move (key)) {}

        // Reports success even if the group has gone: a false from undo would make UndoManager
        // clear its whole history.
        bool perform() override       { mark (true); return true; }
        bool undo() override          { mark (false); return true; }
        int getSizeInUnits() override { return 24; }

    private:
        // Held by reference, so the model must outlive the undo history.
        PitchModel& model;
        // The group is found again by key on each call, since an index could have shifted while
        // the action sat in the history.
        juce::String layerKey;

        void mark (bool edited)
        {
            if (const auto g = model.FindGroup (layerKey); g >= 0)
                model.SetNotesEdited (g, edited);
        }
    };

    if (activeNoteLayer == nullptr)
        return;

    const auto g = pitchModel.FindGroup (activeNoteLayer->getName());

    // The test lets only the first edit add an action, because performing it sets the flag at
    // once. UndoManager takes ownership and puts the action in the current transaction, so it is
    // undone along with whatever else that transaction holds.
    if (g >= 0 && ! pitchModel.GetNotesEdited (g))
        undoManager.perform (new NotesEditedAction (pitchModel, activeNoteLayer->getName()));
}

// Leaves velocity mode first. That call passes false, so it cannot come back here and the two
// setters do not recurse endlessly.
void NoteEditor::SetEditTool (int tool)
{
    SetVelocityMode (false);
    editTool = tool;

    if (activeNoteLayer != nullptr)
        activeNoteLayer->SetTool (tool);
}

// Velocity mode implies tool 0. Switching it on with tool 2 active goes through SetEditTool (0),
// which switches the mode off and stores 0; only then is the mode set to true below.
void NoteEditor::SetVelocityMode (bool on)
{
    if (on && editTool != 0)
        SetEditTool (0);

    if (on != velocityMode)
    {
        velocityMode = on;

        if (activeNoteLayer != nullptr)
            repaint();
    }
}

// Clears undo and redo for the remaining layers too, since the history is one shared list.
void NoteEditor::forgetHistoryOfDroppedLayers (bool droppedANoteLayer)
{
    if (droppedANoteLayer)
        undoManager.clearUndoHistory();
}
