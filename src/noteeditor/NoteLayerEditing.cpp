/*
 * Edits the notes of one layer: adding, deleting, clipboard work, quantizing, joining, splitting
 * and reshaping the selection, plus the command table and context menu that start these edits. A
 * command enters through PerformCommand, which ends a running drag and opens a new undo
 * transaction for the note tools; the chosen method then works out new places for the selected
 * notes and hands them to undoable actions. Note times are stored relative to timeOffset, while
 * snapping works on timeline times, so the offset is added before a snap and taken off after it.
 * Afterwards the selection is put in order and the document is marked if the list changed.
 */
#include "noteeditor/NoteLayer.h"

#include "model/PitchModel.h"
#include "model/SongDataModel.h"
#include "noteeditor/NoteEditor.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
// Taken off a note's end so that it stops just before the next start or grid line instead of
// touching it.
constexpr float endGap = 0.00001f;
constexpr float minimumLength = 0.05f;
// MakeLegato treats notes starting within this many seconds of each other as struck together.
constexpr float legatoLookahead = 0.03f;
constexpr float equalityTolerance = 0.0001f;
// The snap type used in place of types 1 and 6, and the fallback of Quantize and SetFixedLength
// when snapping is off.
constexpr int sixteenth = 9;

namespace Ids
{
// All but restoreZoom are command ids that PerformCommand handles. restoreZoom is a plain menu
// item id, dealt with in the callback of ShowContextMenu.
constexpr juce::CommandID quantize = 0x302200, quantizeStarts = 0x302201, quantizeDurations = 0x302202, join = 0x302205,
                          split = 0x302206, monophonic = 0x302207, overlapPerRow = 0x302211, addNote = 0x302212,
                          legato = 0x302216, fixedLength = 0x302217, chordify = 0x302224, restoreZoom = 10;
}
} // namespace

//==============================================================================
int NoteLayer::songSnapType() const
{
    // 0 stands for no snapping, whether it is switched off or there is no song model.
    return songModel != nullptr && songModel->IsSnapEnabled() ? songModel->GetSnapType() : 0;
}

// Gives a type that can be passed on to the snap functions: 1 and 6 become 9, while 0 and the rest
// pass through unchanged. Callers still have to handle 0 themselves.
int NoteLayer::EffectiveSnapType() const
{
    const auto type = songSnapType();
    return type == 1 || type == 6 ? sixteenth : type;
}

juce::String NoteLayer::PluralName (const juce::String& name, int count)
{
    return count >= 2 ? name + "s" : name;
}

void NoteLayer::BeginNewTransaction()
{
    // The undo manager is optional. Without one, edits still run but leave no history, so
    // transaction calls do nothing.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

void NoteLayer::setTransactionName (const juce::String& name)
{
    if (undoManager != nullptr)
        undoManager->setCurrentTransactionName (name);
}

// Takes ownership of the action, so callers must not touch the pointer afterwards. The undo
// manager keeps or deletes it; without a manager it runs once and is deleted here.
void NoteLayer::performAction (juce::UndoableAction* action)
{
    if (undoManager != nullptr)
    {
        undoManager->perform (action);
        return;
    }

    action->perform();
    delete action;
}

// Compares the list's change stamp with the last one seen, so an edit that ended up changing
// nothing does not mark the document. Call it after the actions have run, not before.
void NoteLayer::MarkEditedIfChanged()
{
    if (notes == nullptr || notes->changeStamp.load() == lastListStamp)
        return;

    lastListStamp = notes->changeStamp.load();

    if (noteEditor != nullptr)
        noteEditor->SetDocAsDirty();
}

//==============================================================================
int NoteLayer::AddNote (const NoteEvent& note)
{
    // -1 tells the caller that no note was added; callers check for it before indexing the list.
    if (notes == nullptr)
        return -1;

    auto action = std::make_unique<AddNoteEventAction> (this, notes, std::make_unique<NoteEvent> (note));
    // The undo manager owns the action once it is released, but the new note's index is still
    // needed from it. The raw pointer may be read only after a successful perform, because the
    // manager deletes an action that fails.
    auto* raw = action.get();
    auto performed = false;

    if (undoManager != nullptr)
    {
        performed = undoManager->perform (action.release());
    }
    else
    {
        performed = raw->perform();
    }

    const auto index = performed ? raw->GetIndex() : -1;

    if (performed && noteEditor != nullptr)
        noteEditor->SetDocAsDirty();

    return index;
}

bool NoteLayer::RemoveNote (NoteEvent* note, bool select)
{
    if (note == nullptr || notes == nullptr)
        return false;

    // With select false, the action is still told when the note is in the selection; true is
    // passed on as it is.
    if (! select)
        select = isInSelection (note);

    // IndexOf gives the first note that does not come before this one: for a note that is no
    // longer in the list, that is another note (or -1).
    const auto index = notes->IndexOf (note);

    if (index < 0 || index >= (int) notes->notes.size() || notes->notes[(size_t) index].get() != note)
        return false;

    performAction (new RemoveNoteEventAction (this, notes, index, select));
    return true;
}

// The list is taken by value because callers pass the selection itself, which is cleared here and
// must not change under the loop.
void NoteLayer::DeleteNotes (std::vector<NoteEvent*> toDelete)
{
    if (toDelete.empty())
        return;

    setTransactionName (PluralName ("Delete Note", (int) toDelete.size()));

    for (auto* note : toDelete)
        RemoveNote (note, false);

    // Cleared after the removals, so RemoveNote can still see which notes were selected and no
    // removed note stays in the selection.
    ClearSelection();
    MarkEditedIfChanged();
}

void NoteLayer::Copy()
{
    BeginNewTransaction();

    if (pitchModel != nullptr)
        pitchModel->SetClipboard (selection);
}

void NoteLayer::Cut()
{
    BeginNewTransaction();
    // The copy has to come first, since DeleteNotes empties the selection that it reads.
    Copy();
    DeleteNotes (selection);
}

// Shifts the clipboard notes together so that the earliest one starts at the given timeline time
// and their spacing is kept. With starts 4.0 and 5.0, a timeOffset of 2.0 and a paste at 10.0, the
// shift is 4.0: the notes are stored at 8.0 and 9.0 and appear at 10.0 and 11.0.
void NoteLayer::Paste (double timelineSeconds)
{
    ClearSelection();

    if (pitchModel == nullptr || notes == nullptr || pitchModel->GetClipboard().empty())
        return;

    auto copies = pitchModel->GetClipboard();
    BeginNewTransaction();
    setTransactionName (PluralName ("Paste Note", (int) copies.size()));

    auto first = copies.front().startTime;

    // The first clipboard entry need not be the earliest, so all are searched.
    for (const auto& c : copies)
        first = std::min (first, c.startTime);

    const auto shift = (float) (timelineSeconds - timeOffset - first);

    for (auto& c : copies)
    {
        c.startTime += shift;
        c.endTime += shift;
        const auto index = AddNote (c);

        // A note hidden in compact mode is still pasted, but it is not selected, so the user does
        // not go on to edit something out of view.
        if (index >= 0 && ! IsHiddenInCompactMode (*notes->notes[(size_t) index]))
            insertSorted (notes->notes[(size_t) index].get());
    }

    // Closes the paste as its own undo step, so the next edit does not join it.
    BeginNewTransaction();
    NotifySelectionChanged();
    repaintEditor();
}

//==============================================================================
void NoteLayer::Quantize (bool starts, bool durations, int snapType)
{
    // A drum layer accepts quantized starts but not durations, so a request that includes
    // durations is refused as a whole.
    if (selection.empty() || (durations && isDrumLayer) || songModel == nullptr || notes == nullptr)
        return;

    BeginNewTransaction();
    setTransactionName (PluralName ("Quantize Note", (int) selection.size()));

    // Type 6 means whatever the song currently uses. If that turns out to be no snap, the fallback
    // below still gives the command a grid to work with.
    auto type = snapType == 6 ? EffectiveSnapType() : snapType;

    if (type == 0)
        type = sixteenth;

    // Runs over a copy, so the loop does not depend on the selection staying untouched while the
    // actions run.
    for (auto* n : std::vector<NoteEvent*> (selection))
    {
        const double s = n->startTime + timeOffset, e = n->endTime + timeOffset;
        const double q = songModel->SnapTime (s, type, snapTolerance);
        const auto newStart = starts ? q : s;
        // The length is carried over first: when only starts are quantized, the end moves by as
        // much as the start.
        auto newEnd = e - s + newStart;
        double minLength = minimumLength;

        if (durations)
        {
            // When the start stays off the grid, its distance from the grid is removed before the
            // end is snapped and then added back, so the length fits the grid rather than the end.
            // For a note from 1.1 to 1.65 whose start would snap to 1.0, the shift is 0.1; if 1.55
            // snaps to 1.5, the end becomes 1.6 less the gap, a length of 0.5.
            const auto shift = starts ? 0.0 : newStart - q;
            newEnd = songModel->SnapTime (newEnd - shift, type, snapTolerance) + shift - endGap;
            minLength = songModel->GetBeatLengthAt (newStart, type);
        }

        // Keeps an end that snapped onto or before the start from giving an empty or reversed
        // note. The least length is one grid step when durations are quantized, otherwise 0.05 s.
        // Drum notes keep their length.
        if (! isDrumLayer && newEnd - newStart < minLength)
            newEnd = newStart + minLength - endGap;

        performAction (new MoveNoteEventAction (this, notes, n, newStart - timeOffset, newEnd - timeOffset, n->note));
    }

    // Moved starts can change the order, and the other tools rely on a selection ordered by start.
    sortSelection();
    repaintEditor();
    MarkEditedIfChanged();
}

// Merges the selected notes of each pitch row into one note that runs from the row's first start
// to its latest end. Velocity and the other values come from the first note, and rows with a
// single selected note are left alone. For notes at 1.0 to 2.0 and 2.5 to 3.0 on one row the
// result is 1.0 to 3.0, gap included.
void NoteLayer::JoinNotes()
{
    if (selection.empty() || isDrumLayer || notes == nullptr)
        return;

    std::map<int, std::vector<NoteEvent*>> rows;

    for (auto* n : selection)
        rows[n->note].push_back (n);

    auto newSelection = selection;

    for (auto& [row, rowNotes] : rows)
    {
        if (rowNotes.size() < 2)
            continue;

        // A copy, because the original is removed before the joined note is added. Taking the
        // front note as the earliest relies on the selection being in start order.
        auto joined = *rowNotes.front();

        for (const auto* n : rowNotes)
            joined.endTime = std::max (joined.endTime, n->endTime);

        for (auto* n : rowNotes)
        {
            // Dropped from the new selection before the removal, so no pointer to a removed note
            // is carried into it.
            newSelection.erase (std::remove (newSelection.begin(), newSelection.end(), n), newSelection.end());
            RemoveNote (n, true);
        }

        const auto index = AddNote (joined);

        if (index >= 0)
            newSelection.push_back (notes->notes[(size_t) index].get());
    }

    // Rebuilt through insertSorted, as the joined notes were appended at the end of newSelection
    // whatever their start.
    selection.clear();

    for (auto* n : newSelection)
        if (! IsHiddenInCompactMode (*n))
            insertSorted (n);

    NotifySelectionChanged();
    repaintEditor();
    // Naming after the edits works because the undo manager then renames the transaction in
    // progress.
    setTransactionName ("Join Notes");
    MarkEditedIfChanged();
}

void NoteLayer::SplitAtPoint (juce::Point<float> point)
{
    if (selection.empty() || isDrumLayer || noteEditor == nullptr || songModel == nullptr || notes == nullptr)
        return;

    // The origin stands for no point given; the place of the last mouse press is used instead.
    if (point.isOrigin())
        point = drag.pressPosition;

    // Only the first selected note is split, even if more are selected.
    auto* n = selection.front();
    auto t = TimeAtX (point.x);
    const auto row = noteEditor->NoteAtPoint (point);
    const auto type = songSnapType();

    if (type == 1 || type == 6)
        t = songModel->SnapTime (t, sixteenth, snapTolerance);
    else if (type != 0)
        t = songModel->SnapTime (t, type, snapTolerance);

    // The point has to lie on the note's own row; being within its time span is not enough.
    if (row != n->note)
        return;

    const auto x = (float) (t - timeOffset);

    // The cut must fall strictly inside the note and leave both parts at least snapTolerance long,
    // the first one measured after its end gap. Otherwise nothing is changed.
    if (! (n->startTime < x && x < n->endTime) || x - n->startTime - endGap < snapTolerance || n->endTime - x < snapTolerance)
        return;

    // Both parts are copied before the original is removed, so they keep its pitch and velocity.
    auto firstPart = *n, secondPart = *n;
    firstPart.endTime = x - endGap;
    secondPart.startTime = x;

    RemoveNote (n, false);
    AddNote (firstPart);
    AddNote (secondPart);
    setTransactionName ("Split Note");
    ClearSelection();
    repaintEditor();
    MarkEditedIfChanged();
}

// Walks each group in neighbouring pairs and clears the overlap by changing the earlier note only.
// Each group must be in start order. With notes at 1.0 to 2.0 and 1.5 to 3.0, the first is cut to
// 1.49999.
void NoteLayer::removeOverlap (const std::vector<std::vector<NoteEvent*>>& groups, const juce::String& name)
{
    for (const auto& group : groups)
    {
        for (size_t k = 0; k + 1 < group.size(); ++k)
        {
            auto* a = group[k];
            const auto* b = group[k + 1];

            if (! (b->startTime < a->endTime))
                continue;

            const auto x = b->startTime - endGap;

            // If the later note starts at practically the same time, nothing of the earlier one
            // would be left after the cut, so the earlier one is removed. Two notes both starting
            // at 1.0 leave just the second.
            if (x - a->startTime > 0.0f)
            {
                performAction (new MoveNoteEventAction (this, notes, a, a->startTime, x, a->note));
            }
            else
            {
                // Taken out of the selection first, so the selection does not keep a pointer to a
                // removed note.
                eraseFromSelection (a);
                RemoveNote (a, true);
            }
        }
    }

    NotifySelectionChanged();
    repaintEditor();
    setTransactionName (name);
    MarkEditedIfChanged();
}

void NoteLayer::MakeMonophonic()
{
    if (selection.empty() || isDrumLayer || notes == nullptr)
        return;

    // The whole selection is one group, so notes on different pitches cut each other too.
    removeOverlap ({ selection }, "Remove Note Overlap (make monophonic)");
}

void NoteLayer::RemoveOverlapPerRow()
{
    if (selection.empty() || isDrumLayer || notes == nullptr)
        return;

    // Filling the rows in selection order keeps each row in start order, which removeOverlap
    // needs.
    std::map<int, std::vector<NoteEvent*>> rows;

    for (auto* n : selection)
        rows[n->note].push_back (n);

    std::vector<std::vector<NoteEvent*>> groups;

    for (auto& [row, rowNotes] : rows)
        groups.push_back (rowNotes);

    removeOverlap (groups, "Remove Note Overlap (per row)");
}

// Lengthens each selected note up to the next later one and never shortens any. Notes of a chord
// reach for the same target: with starts 1.0, 1.02 and 1.5, the first two both end at 1.49999 if
// they ended earlier. Notes with no later start to reach, such as the last chord, keep their
// length.
void NoteLayer::MakeLegato()
{
    if (selection.empty() || isDrumLayer || notes == nullptr)
        return;

    BeginNewTransaction();
    setTransactionName ("Legato Notes");

    auto sorted = selection;
    std::stable_sort (sorted.begin(), sorted.end(), [] (const NoteEvent* a, const NoteEvent* b)
                      { return a->startTime < b->startTime || (a->startTime == b->startTime && a->endTime < b->endTime); });

    for (size_t i = 0; i + 1 < sorted.size(); ++i)
    {
        auto* c = sorted[i];
        const NoteEvent* d = nullptr;

        for (auto j = i + 1; j < sorted.size() && d == nullptr; ++j)
            if (sorted[j]->startTime > c->startTime + legatoLookahead)
                d = sorted[j];

        // A note that already runs into the next one is legato and stays as it is.
        if (d == nullptr || (d->startTime <= c->endTime && c->endTime < d->endTime))
            continue;

        const auto x = d->startTime - endGap;

        // The new end has to lie beyond the present one, which also leaves alone a note that
        // outlasts its successor.
        if (x > c->endTime && x > c->startTime)
            performAction (new MoveNoteEventAction (this, notes, c, c->startTime, x, c->note));
    }

    repaintEditor();
    MarkEditedIfChanged();
}

// Gives all selected notes the earliest start and the latest end among them: 1.0 to 2.0 and 1.5 to
// 3.0 both become 1.0 to 3.0.
void NoteLayer::Chordify()
{
    if (selection.size() < 2 || isDrumLayer || notes == nullptr)
        return;

    auto a = selection.front()->startTime, b = selection.front()->endTime;

    for (const auto* n : selection)
    {
        a = std::min (a, n->startTime);
        b = std::max (b, n->endTime);
    }

    // Collected before any edit, so a selection that already forms a chord opens no transaction.
    // Differences under 0.0001 s count as equal.
    std::vector<NoteEvent*> toChange;

    for (auto* n : selection)
        if (std::abs (n->startTime - a) >= equalityTolerance || std::abs (n->endTime - b) >= equalityTolerance)
            toChange.push_back (n);

    if (toChange.empty())
        return;

    BeginNewTransaction();
    setTransactionName ("Chordify Notes");

    for (auto* n : toChange)
        performAction (new MoveNoteEventAction (this, notes, n, a, b, n->note));

    sortSelection();
    repaintEditor();
    MarkEditedIfChanged();
}

void NoteLayer::SetFixedLength()
{
    if (selection.empty() || isDrumLayer || songModel == nullptr || notes == nullptr)
        return;

    auto type = EffectiveSnapType();

    if (type == 0)
        type = sixteenth;

    BeginNewTransaction();
    setTransactionName ("Fixed Note Length");

    for (auto* n : std::vector<NoteEvent*> (selection))
    {
        // The step is measured at each note's own timeline position, as it may differ along the
        // song. With a step of 0.25, a note starting at 2.0 ends at 2.24999.
        const auto length = std::max ((double) songModel->GetBeatLengthAt (n->startTime + timeOffset, type), snapTolerance);
        const auto newEnd = (float) (n->startTime + length - endGap);

        if (std::abs (n->endTime - newEnd) >= equalityTolerance)
            performAction (new MoveNoteEventAction (this, notes, n, n->startTime, newEnd, n->note));
    }

    repaintEditor();
    MarkEditedIfChanged();
}

//==============================================================================
bool NoteLayer::IsRefusedInDrumLayer (juce::CommandID id)
{
    // Used both to grey out commands and to refuse them when performed, so the two cannot
    // disagree. Quantizing starts and adding notes stay available to drum layers.
    switch (id)
    {
        case Ids::quantize: case Ids::quantizeDurations: case Ids::join: case Ids::split: case Ids::monophonic:
        case Ids::overlapPerRow: case Ids::legato: case Ids::fixedLength: case Ids::chordify:
            return true;
        default:
            return false;
    }
}

// Describes a command and whether it can run at this moment. Unknown ids leave info untouched.
void NoteLayer::GetCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    namespace Std = juce::StandardApplicationCommandIDs;
    const auto command = juce::ModifierKeys::commandModifier;
    const auto has = ! selection.empty();
    const auto idle = ! drag.dragging;
    const auto set = [&] (const char* name, const char* description, bool active)
    {
        info.setInfo (juce::translate (name), juce::translate (description), juce::translate ("Editing"), 0);
        info.setActive (active);
    };

    switch (id)
    {
        // A drag reorders the list under the undo history's stored positions: these wait for its end.
        case Std::del:       set ("Delete", "", has && idle); info.addDefaultKeypress (juce::KeyPress::deleteKey, {}); break;
        case Std::cut:       set ("Cut", "", has && idle); info.addDefaultKeypress ('x', command); break;
        case Std::copy:      set ("Copy", "", has && idle); info.addDefaultKeypress ('c', command); break;
        case Std::paste:     set ("Paste", "", pitchModel != nullptr && ! pitchModel->GetClipboard().empty() && idle);
                             info.addDefaultKeypress ('v', command); break;
        case Std::selectAll: set ("Select All", "", notes != nullptr && ! notes->notes.empty() && idle);
                             info.addDefaultKeypress ('a', command); break;
        case Std::undo:
            set ("Undo", "Undo", undoManager != nullptr && undoManager->canUndo() && idle);
            // The description of the step follows the word, so the menu shows what would be
            // undone.
            info.shortName = juce::translate ("Undo") + " " + (undoManager != nullptr ? undoManager->getUndoDescription() : juce::String());
            info.addDefaultKeypress ('z', command);
            break;
        case Std::redo:
            set ("Redo", "Redo", undoManager != nullptr && undoManager->canRedo() && idle);
            info.shortName = juce::translate ("Redo") + " " + (undoManager != nullptr ? undoManager->getRedoDescription() : juce::String());
            info.addDefaultKeypress ('z', command | juce::ModifierKeys::shiftModifier);
            break;
        case Ids::quantize:
            set ("Quantize Starts & Durations", "Quantize selected notes start and durations using the current quantization settings", has && idle);
            break;
        case Ids::quantizeStarts:    set ("Quantize Starts", "Quantize the start time of the selected notes", has && idle); break;
        case Ids::quantizeDurations: set ("Quantize Durations", "Quantize the duration of the selected notes", has && idle); break;
        case Ids::join:        set ("Join Notes", "Join multiple midi notes into one note", selection.size() >= 2 && idle); break;
        case Ids::split:       set ("Split Note", "Split selected note at mouse cursor", selection.size() == 1 && idle); break;
        case Ids::monophonic:  set ("Make Monophonic", "Remove all overlap between the selected notes to make them monophonic", has && idle); break;
        case Ids::overlapPerRow: set ("Remove Overlap (same row)", "Remove overlap between the selected notes on each pitch row", has && idle); break;
        case Ids::addNote:     set ("Add Note", "Add a note at the clicked location", idle && editingEnabled); break;
        case Ids::legato:      set ("Legato", "Make the selected notes legato", has && idle); break;
        case Ids::fixedLength: set ("Fixed Length", "Set the selected notes to a fixed length", has && idle); break;
        case Ids::chordify:    set ("Chordify Notes", "Extend the selected notes to a common start and end time", selection.size() >= 2 && idle); break;
        default: break;
    }

    // Comes last to override the active state set in the switch above.
    if (isDrumLayer && IsRefusedInDrumLayer (id))
        info.setActive (false);
}

bool NoteLayer::PerformCommand (juce::CommandID id)
{
    namespace Std = juce::StandardApplicationCommandIDs;

    if (isDrumLayer && IsRefusedInDrumLayer (id))
        return false;

    // A command in the middle of a drag would edit notes whose list the drag has reordered.
    CancelDrag();

    switch (id)
    {
        // These commands return before the transaction call below; Cut, Copy and Paste open their
        // own.
        case Std::cut:       Cut(); return true;
        case Std::del:       DeleteNotes (selection); return true;
        case Std::copy:      Copy(); return true;
        case Std::paste:     Paste (noteEditor != nullptr ? noteEditor->GetPlayHeadState().GetDisplayPlayheadTime() : 0.0); return true;
        case Std::selectAll: SelectAll(); return true;
        default: break;
    }

    // A command is one undo step of its own, never a part of the gesture before it.
    BeginNewTransaction();

    switch (id)
    {
        case Ids::quantize:          Quantize (true, true, EffectiveSnapType()); return true;
        case Ids::quantizeStarts:    Quantize (true, false, EffectiveSnapType()); return true;
        case Ids::quantizeDurations: Quantize (false, true, EffectiveSnapType()); return true;
        case Ids::join:              JoinNotes(); return true;
        // The press position outlives the click, so a command chosen from the context menu acts
        // where the menu was opened.
        case Ids::split:             SplitAtPoint (drag.pressPosition); return true;
        case Ids::monophonic:        MakeMonophonic(); return true;
        case Ids::overlapPerRow:     RemoveOverlapPerRow(); return true;
        // Shift is read at the moment the command runs and turns snapping off for the new note.
        case Ids::addNote:           AddNoteAt (drag.pressPosition, ! juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown());
                                     MarkEditedIfChanged();
                                     return true;
        case Ids::legato:            MakeLegato(); return true;
        case Ids::fixedLength:       SetFixedLength(); return true;
        case Ids::chordify:          Chordify(); return true;
        default:                     return false;
    }
}

void NoteLayer::ShowContextMenu()
{
    if (noteEditor == nullptr)
        return;

    namespace Std = juce::StandardApplicationCommandIDs;
    auto& commands = noteEditor->GetCommandManager();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&noteEditor->getLookAndFeel());

    // Builds an item that carries no command manager, so choosing it comes back as a result to the
    // callback below. Its text, state and shortcut are filled in by hand to look like the other
    // items.
    const auto addOwnItem = [&] (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        GetCommandInfo (id, info);
        juce::PopupMenu::Item item (info.shortName);
        item.itemID = (int) id;
        item.isEnabled = (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
        item.isTicked = (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;

        if (auto* mappings = commands.getKeyMappings())
            if (const auto keys = mappings->getKeyPressesAssignedToCommand (id); ! keys.isEmpty())
                item.shortcutKeyDescription = keys.getReference (0).getTextDescriptionWithIcons();

        menu.addItem (item);
    };

    // With editing disabled, just the items below this block remain.
    if (editingEnabled)
    {
        juce::PopupMenu tools;
        tools.addCommandItem (&commands, 0x302213);
        tools.addCommandItem (&commands, 0x302208);
        tools.addCommandItem (&commands, 0x302215);
        menu.addSubMenu (juce::translate ("Tools"), tools);
        menu.addSeparator();
        menu.addCommandItem (&commands, Ids::quantizeStarts);
        menu.addCommandItem (&commands, Ids::addNote);
        menu.addSeparator();
        menu.addCommandItem (&commands, Std::copy);
        menu.addCommandItem (&commands, Std::paste);
        menu.addCommandItem (&commands, Std::cut);
        addOwnItem (Std::del);
        addOwnItem (Std::selectAll);
        menu.addSeparator();
        menu.addCommandItem (&commands, Std::undo);
        menu.addCommandItem (&commands, Std::redo);
    }

    menu.addSeparator();

    if (isDrumLayer)
        menu.addCommandItem (&commands, 0x302226);

    menu.addItem (Ids::restoreZoom, juce::translate ("Restore previous Zoom"), noteEditor->GetZoomHistorySize() > 0);

    // Closed with the editor: its command items must not outlive the editor's command manager.
    auto* modalBefore = juce::Component::getCurrentlyModalComponent();
    // The menu returns at once and the layer may be gone when the user chooses, hence the weak
    // reference and the check in the callback.
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        [weakThis = juce::WeakReference<NoteLayer> (this)] (int result)
                        {
                            auto* layer = weakThis.get();

                            if (layer == nullptr || layer->noteEditor == nullptr)
                                return;

                            // Handles only the items without a command manager. The others are
                            // invoked by the manager itself, and a dismissed menu gives 0, which
                            // matches none of these.
                            if (result == Ids::restoreZoom)
                                layer->noteEditor->ZoomBack();
                            else if (result == (int) juce::StandardApplicationCommandIDs::del)
                                layer->DeleteNotes (layer->selection);
                            else if (result == (int) juce::StandardApplicationCommandIDs::selectAll)
                                layer->SelectAll();
                        });
    noteEditor->GetContextMenuCloser().remember (modalBefore);
}
