/*
 * Turns mouse and key input into note selection, creation and dragging. A press records the hit
 * note, the drag mode and the modifiers in the shared drag state; once the pointer has moved far
 * enough, a snapshot of the selected notes is taken, and each further movement recomputes their
 * places from it. On release EndDrag puts the snapshot back and repeats the result as undoable
 * actions, while cancelling just puts it back. The snapshot and the selection are matched by
 * index, so the selection must keep its order and size for the whole drag. Presses on empty space
 * lead to a lasso, a new note or a playhead move.
 */
#include "noteeditor/NoteLayer.h"

#include "model/SongDataModel.h"
#include "noteeditor/IMouseTool.h"
#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteName.h"

#include <algorithm>
#include <cmath>

namespace
{
// The shortest note, in seconds, that resizing without snap may leave.
constexpr float minimumLength = 0.05f;
constexpr float endGap = 0.00001f;
// From this many selected notes on, a drag edits them in place under one lock and sorts once,
// instead of removing and inserting each note.
constexpr int bulkMoveCount = 32;
// Pitch dragging keeps notes within these 88 rows.
constexpr int lowestRowNote = 21, highestRowNote = 108;

// Exact comparison is intended: a drag that returns to its start gives back the snapshot's own
// values. Velocity is not compared.
bool samePlace (const NoteEvent& a, const NoteEvent& b)
{
    return a.startTime == b.startTime && a.endTime == b.endTime && a.note == b.note;
}
} // namespace

//==============================================================================
int NoteLayer::GetDragMode (const NoteEvent* note, const juce::MouseEvent& e) const
{
    // On empty space, Alt without Command creates a note; other presses leave the mode at none.
    if (note == nullptr)
        return e.mods.isAltDown() && ! e.mods.isCommandDown() ? DragState::add : DragState::none;

    // In velocity mode a drag changes velocity, and holding Command brings back moving.
    if (noteEditor != nullptr && noteEditor->GetVelocityMode())
        return e.mods.isCommandDown() ? DragState::move : DragState::velocity;

    if (isDrumLayer || noteEditor == nullptr)
        return DragState::move;

    const auto x0 = noteEditor->TimeToX (note->startTime + timeOffset);
    const auto x1 = noteEditor->TimeToX (note->endTime + timeOffset);
    // Each edge gets a grab zone of a third of the note's width, at most 10 pixels, so that a
    // middle part for moving remains. A note 60 pixels wide has zones of 10, one 20 pixels wide
    // has zones of 6, and below about 3 pixels there are none, so it can only be moved.
    const auto third = (x1 - x0) * 0.33333334f;
    const auto zone = third < 1.0f ? 0 : (third >= 10.0f ? 10 : (int) third);

    if (e.position.x < x0 + (float) zone)
        return DragState::start;

    if (e.position.x > x1 - (float) zone)
        return DragState::end;

    return DragState::move;
}

// Uses the same GetDragMode as the press, so the cursor shows what a press here would do.
bool NoteLayer::HandleMouseMove (const juce::MouseEvent& e)
{
    switch (GetDragMode (HitTest (e.position), e))
    {
        case DragState::add:      SetEditorCursor (addNoteCursor); break;
        case DragState::move:     SetEditorCursor (e.mods.isCommandDown() ? juce::MouseCursor::UpDownResizeCursor
                                                                          : juce::MouseCursor::UpDownLeftRightResizeCursor); break;
        case DragState::start:
        case DragState::end:      SetEditorCursor (juce::MouseCursor::LeftRightResizeCursor); break;
        case DragState::velocity: SetEditorCursor (juce::MouseCursor::UpDownResizeCursor); break;
        default:                  SetEditorCursor (juce::MouseCursor::NormalCursor); break;
    }

    return true;
}

bool NoteLayer::HandleMouseDown (const juce::MouseEvent& e)
{
    // Everything from this press to the release goes into one undo step, including a note that is
    // created and then stretched.
    BeginNewTransaction();
    drag.dragging = drag.lassoActive = drag.createdNote = drag.deltaApplied = drag.cancelled = false;
    drag.hitIndex = -1;
    drag.lassoRect = {};
    drag.dragSnapshot.clear();
    drag.pressPosition = e.position;
    // Kept because the release decides by the Shift state at the press, not by the one at the
    // release.
    drag.modifiersAtPress = e.mods;

    if (e.mods.isRightButtonDown())
    {
        drag.hitNote = HitTest (e.position);

        // A right click on an unselected note makes it the selection, so the menu acts on the note
        // under the pointer. On a selected note the whole selection is kept.
        if (drag.hitNote != nullptr && ! e.mods.isShiftDown() && ! IsSelected (drag.hitNote))
            ClearSelection();

        if (drag.hitNote != nullptr)
            Select (drag.hitNote, true);

        // Cleared before the menu opens, so a command chosen from it finds no press for CancelDrag
        // to cancel.
        drag.hitNote = nullptr;
        ShowContextMenu();
        return true;
    }

    if (! editingEnabled || ! e.mods.isLeftButtonDown() || notes == nullptr)
        return false;

    const auto snapType = EffectiveSnapType();
    drag.hitNote = HitTest (e.position);
    drag.dragMode = GetDragMode (drag.hitNote, e);
    drag.createdNote = drag.dragMode == DragState::add;
    drag.hitWasSelected = IsSelected (drag.hitNote);
    // When a note is hit, this holds the grid step at its start, which later serves as the least
    // length for snapped end drags. For a new note AddNoteAt sets it again if snapping is on.
    drag.newNoteLength = (drag.hitNote == nullptr || snapType == 0 || songModel == nullptr)
                             ? minimumLength
                             : songModel->GetBeatLengthAt (drag.hitNote->startTime + timeOffset, snapType);

    // A press on a note that is already selected leaves the selection alone, so the whole group
    // can be dragged. If no drag follows, the release reduces it to that note.
    if (! e.mods.isShiftDown() && ! drag.hitWasSelected)
        ClearSelection();

    if (drag.dragMode == DragState::add)
    {
        AddNoteAt (e.position, ! e.mods.isShiftDown());
        // AddNoteAt may refuse, for instance off the rows; hitNote then stays null and nothing
        // counts as created.
        drag.createdNote = drag.hitNote != nullptr;

        // Drum layers accept only move and velocity drags, so a new hit is moved rather than
        // stretched. createdNote stays set, and the step is still named as an addition.
        if (isDrumLayer)
            drag.dragMode = DragState::move;
    }

    if (drag.hitNote != nullptr && ! e.mods.isShiftDown())
        Select (drag.hitNote, true);

    // Plays the row under the pointer, but not when the press is about to resize a note or change
    // its velocity.
    if (drag.hitNote != nullptr && (drag.dragMode == DragState::add || drag.dragMode == DragState::move) && noteEditor != nullptr)
        noteEditor->AuditionNote (noteEditor->NoteAtPoint (e.position));

    return true;
}

// Adds a note at the point and makes it both the hit note and the only selected one, so a drag can
// go on with it. Both the mouse press and the Add Note command use it.
void NoteLayer::AddNoteAt (juce::Point<float> point, bool snap)
{
    if (noteEditor == nullptr || notes == nullptr || songModel == nullptr)
        return;

    // Off the rows there is no MIDI note to give the new note.
    const auto row = noteEditor->NoteAtPoint (point);

    if (row < 0)
        return;

    const auto type = EffectiveSnapType();
    auto t = TimeAtX (point.x);

    if (snap && type != 0)
        t = songModel->SnapTime (t, type, snapTolerance);

    // The length follows the grid even when snap is false; snap affects the start only. With
    // snapping off in the song, the length left in the drag state is used.
    if (type != 0)
        drag.newNoteLength = songModel->GetBeatLengthAt (t, type);

    NoteEvent note;
    // Converts from timeline to layer time. With t at 5.0, a timeOffset of 1.0 and a step of 0.25,
    // the note runs from 4.0 to 4.24999.
    note.startTime = (float) (t - timeOffset);
    note.endTime = note.startTime + drag.newNoteLength - endGap;
    note.note = row;
    note.velocity = defaultVelocity;
    note.onsetProbability = 1.0f;

    const auto index = AddNote (note);

    if (index < 0)
        return;

    // The action works on a copy of the note, so the pointer has to be fetched from the list.
    drag.hitNote = notes->notes[(size_t) index].get();
    ClearSelection();
    Select (drag.hitNote, true);
    drag.hitWasSelected = false;
    setTransactionName ("Add Note");
}

bool NoteLayer::HandleMouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return false;

    // After a cancel, the rest of the gesture is swallowed until the button is released.
    if (drag.cancelled)
        return true;

    if (! drag.lassoActive && drag.hitNote != nullptr)
    {
        if (! drag.dragging)
        {
            // The drag starts at a rounded distance of 3 pixels, so a slight shake during a click
            // does not move the note.
            const auto d = juce::roundToInt (e.position.getDistanceFrom (drag.pressPosition));
            drag.dragging = d > 2;

            if (d < 3)
                return true;

            // After a Shift press the hit note may not be selected yet, and it has to be in the
            // selection to be dragged.
            if (! IsSelected (drag.hitNote))
                Select (drag.hitNote, false);

            drag.dragSnapshot.clear();

            if (drag.dragMode == DragState::add && ! selection.empty())
            {
                // The new note is recorded as almost empty, so its end follows the pointer from
                // the start instead of from its initial length. With a start of 4.0 and snapping
                // off, dragging 0.5 s to the right gives an end of 4.501.
                auto copy = *selection.front();
                copy.endTime = copy.startTime + 0.001f;
                drag.dragSnapshot.push_back (copy);
            }
            else
            {
                drag.dragSnapshot.reserve (selection.size());

                for (const auto* n : selection)
                    drag.dragSnapshot.push_back (*n);
            }

            const auto it = std::find (selection.begin(), selection.end(), drag.hitNote);
            drag.hitIndex = it == selection.end() ? -1 : (int) (it - selection.begin());

            // Without the hit note among the snapshots there is no anchor to measure the drag
            // from, so it is given up.
            if (drag.hitIndex < 0 || drag.hitIndex >= (int) drag.dragSnapshot.size())
            {
                drag.dragging = false;
                drag.dragSnapshot.clear();
                return false;
            }

            // Zero steps already marked as applied keep the first move event from touching the
            // list unless it really changes something.
            drag.lastTimeDelta = 0.0;
            drag.lastRowDelta = 0;
            drag.deltaApplied = true;
        }

        ApplyDrag (e);
        return true;
    }

    // An Alt press that created no note does not turn into a lasso either.
    if (drag.dragging || drag.dragMode == DragState::add)
        return true;

    if (! drag.lassoActive && ! e.mods.isAltDown() && ! e.mods.isCommandDown()
        && juce::roundToInt (e.position.getDistanceFrom (drag.pressPosition)) > 2)
        drag.lassoActive = true;

    if (drag.lassoActive)
    {
        const auto old = drag.lassoRect;
        // The rectangle is built from two corners, so the lasso may be drawn in any direction.
        drag.lassoRect = juce::Rectangle<float> (drag.pressPosition.roundToInt().toFloat(), e.getPosition().toFloat());

        // Both the old and the new outline need repainting, or a shrinking lasso would leave
        // traces.
        if (noteEditor != nullptr)
            noteEditor->repaint (old.getUnion (drag.lassoRect).getSmallestIntegerContainer().expanded (2));
    }

    return true;
}

// Computes each place from the snapshot plus the total movement since the press, not from the last
// event, so rounding does not build up and dragging back restores the notes.
void NoteLayer::ApplyDrag (const juce::MouseEvent& e)
{
    // selection[i] and dragSnapshot[i] must be the same note; a size mismatch means that this no
    // longer holds.
    if (selection.empty() || noteEditor == nullptr || notes == nullptr || songModel == nullptr
        || selection.size() != drag.dragSnapshot.size() || drag.hitIndex < 0)
        return;

    const auto mode = drag.dragMode;

    if (isDrumLayer && mode != DragState::move && mode != DragState::velocity)
        return;

    // Holding Command while moving locks the time, so only the pitch changes.
    const auto verticalOnly = mode == DragState::move && e.mods.isCommandDown();
    const auto snapping = songSnapType() != 0 && ! e.mods.isShiftDown() && ! verticalOnly;
    const auto press = drag.pressPosition.roundToInt();
    const auto dt = verticalOnly ? 0.0 : (double) ((float) TimeAtX ((float) e.x) - (float) TimeAtX ((float) press.x));
    const auto compact = IsCompactDrumMode();

    // The row step, in lanes in compact drum mode.
    int rowDelta = 0;

    // In compact mode rows are the lanes 0 to 8. The step is limited for the group as a whole, so
    // no note is squeezed against an edge: with lanes 2 and 5 dragged, it may run from -2 to 3.
    // Notes without a lane do not count here.
    if (compact)
    {
        int lowest = 9, highest = -1;

        for (const auto& s : drag.dragSnapshot)
            if (const auto lane = DrumLaneOf (s.note); lane >= 0)
            {
                lowest = std::min (lowest, lane);
                highest = std::max (highest, lane);
            }

        const auto lo = highest < 0 ? -9 : -lowest;
        const auto hi = highest < 0 ? 9 : 8 - highest;
        rowDelta = juce::jlimit (lo, hi, noteEditor->YToRow ((float) e.y) - noteEditor->YToRow ((float) press.y));
    }
    else
    {
        // Off the rows the lookup gives no note: keep the last step rather than dragging the
        // notes to MIDI numbers below 0, and keep every note on the rows.
        const auto rowNow = noteEditor->NoteAtPoint (e.getPosition().toFloat());
        const auto rowAtPress = noteEditor->NoteAtPoint (press.toFloat());
        rowDelta = (rowNow < 0 || rowAtPress < 0) ? drag.lastRowDelta : rowNow - rowAtPress;

        int lowest = highestRowNote, highest = lowestRowNote;

        for (const auto& s : drag.dragSnapshot)
        {
            lowest = std::min (lowest, s.note);
            highest = std::max (highest, s.note);
        }

        // The same group limit for pitches: notes 60 and 100 allow steps from -39 to 8. The min
        // and max with 0 keep a note that already lies outside the rows from being forced to move
        // by itself.
        rowDelta = juce::jlimit (std::min (0, lowestRowNote - lowest), std::max (0, highestRowNote - highest), rowDelta);
    }

    // Only the hit note is snapped, and its resulting shift is applied to all, which keeps the
    // spacing between them. If it starts at 1.1 and its target 1.4 snaps to 1.5, every note moves
    // by 0.4.
    const auto& anchorNote = drag.dragSnapshot[(size_t) drag.hitIndex];
    const auto snapType = EffectiveSnapType();
    const auto anchor = (double) anchorNote.startTime + timeOffset;
    auto target = anchor + dt;

    if (snapping)
        target = songModel->SnapTime (target, snapType, snapTolerance);

    const auto dtSnapped = (double) (float) (target - anchor);
    const auto count = selection.size();

    // The list is kept in order by the very values that change here, so the note is taken out,
    // altered and inserted again. It stays the same object, and pointers in the selection remain
    // valid.
    const auto moveNote = [this] (NoteEvent* n, float start, float end, int midiNote)
    {
        auto held = notes->Remove (n);

        if (held == nullptr)
            return;

        held->startTime = start;
        held->endTime = end;
        held->note = midiNote;
        notes->Insert (std::move (held));
    };

    if (mode == DragState::move)
    {
        SetEditorCursor (verticalOnly ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::UpDownLeftRightResizeCursor);

        // Small movements inside one grid step change nothing, so the list is left alone and the
        // note is not played again. EndDrag clears deltaApplied, after which this shortcut is not
        // taken.
        if (drag.deltaApplied && dtSnapped == drag.lastTimeDelta && rowDelta == drag.lastRowDelta)
            return;

        const auto placeOf = [&] (const NoteEvent& s, float& start, float& end, int& midiNote)
        {
            start = (float) (s.startTime + dtSnapped);
            // With no time shift the end is taken over as it was, because recomputing it could
            // round differently and look like a change to samePlace.
            end = dtSnapped == 0.0 ? s.endTime : s.endTime - s.startTime + start;

            if (compact)
            {
                const auto lane = DrumLaneOf (s.note);
                // A note that belongs to no lane keeps its pitch and moves in time only.
                midiNote = lane < 0 ? s.note : drumLaneNotes[(size_t) juce::jlimit (0, 8, lane + rowDelta)];
            }
            else
            {
                midiNote = s.note + rowDelta;
            }
        };

        if (count >= (size_t) bulkMoveCount)
        {
            // The lock covers both the changes and the sort, so the list is in order again when it
            // is released.
            const NoteEventList::ScopedLock lock (*notes);

            for (size_t i = 0; i < count; ++i)
                placeOf (drag.dragSnapshot[i], selection[i]->startTime, selection[i]->endTime, selection[i]->note);

            notes->SortUnlocked();
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
            {
                float start = 0.0f, end = 0.0f;
                int midiNote = 0;
                placeOf (drag.dragSnapshot[i], start, end, midiNote);
                moveNote (selection[i], start, end, midiNote);
            }
        }

        drag.lastTimeDelta = dtSnapped;
        drag.lastRowDelta = rowDelta;
        drag.deltaApplied = true;
        noteEditor->AuditionNote (drag.hitNote->note);
    }
    else if (mode == DragState::start)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const auto& s = drag.dragSnapshot[i];
            auto start = (float) (s.startTime + dtSnapped);

            // The start cannot pass the fixed end: with an end at 2.0, a start dragged to 1.98 is
            // held at 1.95.
            if (s.endTime - start < minimumLength)
                start = s.endTime - minimumLength;

            moveNote (selection[i], start, s.endTime, s.note);
        }
    }
    else if (mode == DragState::end || mode == DragState::add)
    {
        // When ends are dragged, the anchor's end is snapped rather than its start, and the others
        // follow by the same amount.
        const auto b = (double) anchorNote.endTime + timeOffset;
        auto targetEnd = b + dt;

        if (snapping)
            targetEnd = songModel->SnapTime (targetEnd, snapType, snapTolerance);

        // With snapping, an end drag cannot go below the grid step found at the press. For a new
        // note at 4.0 with a step of 0.25, even a tiny drag gives an end of 4.25.
        const auto minLength = snapping ? drag.newNoteLength : minimumLength;

        for (size_t i = 0; i < count; ++i)
        {
            const auto& s = drag.dragSnapshot[i];
            auto end = (float) (s.endTime + (targetEnd - b));

            if (end - s.startTime < minLength)
                end = s.startTime + minLength;

            moveNote (selection[i], s.startTime, end, s.note);
        }
    }
    else if (mode == DragState::velocity)
    {
        // The distance in pixels for the full velocity range. In an editor 400 pixels high it is
        // 180, so dragging up by 90 adds 0.5; from about 556 pixels on it stays at 250.
        const auto scale = std::min ((float) noteEditor->getHeight() * 0.45f, 250.0f);

        for (size_t i = 0; i < count; ++i)
            notes->SetVelocity (*selection[i], juce::jlimit (0.0f, 1.0f, drag.dragSnapshot[i].velocity + (float) (press.y - e.position.y) / scale));
    }

    noteEditor->repaint();
}

bool NoteLayer::HandleMouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return false;

    auto committed = false;
    const auto shiftAtPress = drag.modifiersAtPress.isShiftDown();

    // CancelDrag has already restored the notes, so the release only resets the state below.
    if (drag.cancelled)
    {
    }
    else if (! drag.lassoActive && ! drag.dragging && drag.hitNote != nullptr)
    {
        // A Shift click toggles the note, judged by its state before the press.
        if (shiftAtPress)
        {
            if (drag.hitWasSelected)
                Deselect (drag.hitNote, true);
            else
                Select (drag.hitNote, true);
        }
        else
        {
            SelectOnly (drag.hitNote);
        }
    }
    else if (drag.lassoActive)
    {
        // Brings the lasso up to the release position before the notes are collected, by way of
        // the active tool if there is one.
        if (activeTool != nullptr)
            activeTool->MouseDrag (*this, e);
        else
            HandleMouseDrag (e);

        auto found = NotesInRectangle (drag.lassoRect);
        // Sorted because the selection is kept in order and is filled directly from this list.
        std::sort (found.begin(), found.end(), NoteEventList::CompareStartNoteEnd);

        if (shiftAtPress)
        {
            AddToSelection (found, true);
        }
        else
        {
            selection.clear();

            for (auto* n : found)
                if (! IsHiddenInCompactMode (*n))
                    selection.push_back (n);

            NotifySelectionChanged();
        }

        drag.lassoActive = false;

        // Has to run before the rectangle is cleared, as it tells which area to repaint.
        if (noteEditor != nullptr)
            noteEditor->repaint (drag.lassoRect.getSmallestIntegerContainer().expanded (2));

        drag.lassoRect = {};
    }
    else if (drag.dragging && drag.hitNote != nullptr)
    {
        // A drag that ends where it began changed the list on the way but holds the same notes:
        // it neither marks the track edited nor leaves a step.
        committed = EndDrag (false) > 0;

        // Accepts the current stamp as seen, so a later MarkEditedIfChanged does not take this
        // drag for an edit. A created note is a real change and is left out.
        if (! committed && notes != nullptr && ! drag.createdNote)
            lastListStamp = notes->changeStamp.load();
    }
    else if (drag.hitNote == nullptr && noteEditor != nullptr && songModel != nullptr)
    {
        // A plain click on empty space moves the playhead there, snapped unless Shift was held at
        // the press.
        auto t = TimeAtX ((float) juce::roundToInt (drag.pressPosition.x));

        if (! shiftAtPress)
            t = songModel->SnapTime (t, EffectiveSnapType(), snapTolerance);

        noteEditor->GetPlayHeadState().RequestPlaybackPosition (t);
    }

    drag.dragSnapshot.clear();
    drag.dragging = drag.createdNote = drag.cancelled = false;
    drag.hitNote = nullptr;
    drag.dragMode = DragState::none;

    if (committed)
        MarkEditedIfChanged();

    return true;
}

// Ends a drag and returns the number of undoable actions performed. Notes are first put back to
// their snapshot and then moved by an action, so that the action starts from the state before the
// drag. With cancel set, only the first half happens and the result is 0.
int NoteLayer::EndDrag (bool cancel)
{
    if (notes == nullptr || selection.size() != drag.dragSnapshot.size())
    {
        drag.deltaApplied = false;
        return 0;
    }

    auto performed = 0;

    const auto count = selection.size();

    if (! cancel)
    {
        // Indexed by the drag mode, so the order must match the values of DragState.
        static const char* const names[] = { "", "Add Note", "Move Note", "Adjust Note Start", "Adjust Note End", "Adjust Note Volume" };
        const auto mode = drag.createdNote ? (int) DragState::add : drag.dragMode;
        setTransactionName (PluralName (juce::isPositiveAndBelow (mode, 6) ? names[mode] : "", (int) count));
    }

    if (drag.dragMode == DragState::velocity)
    {
        for (size_t i = 0; i < count; ++i)
        {
            auto* n = selection[i];
            // The dragged value is read before the snapshot value overwrites it, and is then given
            // to the action.
            const auto dragged = n->velocity;

            if (dragged == drag.dragSnapshot[i].velocity)
                continue;

            notes->SetVelocity (*n, drag.dragSnapshot[i].velocity);

            if (! cancel)
            {
                performAction (new ChangeNoteEventParam (notes, n, 1, dragged));
                ++performed;
            }
        }
    }
    else if (count >= (size_t) bulkMoveCount)
    {
        // Collects the dragged places while the notes are being reset. The whole group then
        // becomes one action, so the return value is 1 for it.
        std::vector<MoveNoteEventsAction::Record> records;

        {
            const NoteEventList::ScopedLock lock (*notes);

            for (size_t i = 0; i < count; ++i)
            {
                auto* n = selection[i];
                const auto& s = drag.dragSnapshot[i];

                if (samePlace (*n, s))
                    continue;

                records.push_back ({ n, n->startTime, n->endTime, n->note });
                n->startTime = s.startTime;
                n->endTime = s.endTime;
                n->note = s.note;
            }

            if (! records.empty())
                notes->SortUnlocked();
        }

        // Runs after the block above has released the lock and the list is back in order.
        if (! cancel && ! records.empty())
        {
            performAction (new MoveNoteEventsAction (this, notes, std::move (records)));
            ++performed;
        }
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
        {
            auto* n = selection[i];
            const auto& s = drag.dragSnapshot[i];

            if (samePlace (*n, s))
                continue;

            auto held = notes->Remove (n);

            if (held == nullptr)
                continue;

            // Read before the reset, since these are the values the action has to set again.
            const auto start = held->startTime, end = held->endTime;
            const auto midiNote = held->note;
            held->startTime = s.startTime;
            held->endTime = s.endTime;
            held->note = s.note;
            notes->Insert (std::move (held));

            if (! cancel)
            {
                performAction (new MoveNoteEventAction (this, notes, n, start, end, midiNote));
                ++performed;
            }
        }
    }

    // The drag may have changed the order of the starts. After a cancel the notes are back in
    // their places and the selection order still fits.
    if (! cancel)
        sortSelection();

    drag.deltaApplied = false;

    if (noteEditor != nullptr)
        noteEditor->repaint();

    return performed;
}

// Stops a gesture from outside, such as when a command arrives during a drag. The notes are
// restored first, as EndDrag needs the snapshot that is cleared afterwards. The cancelled flag
// stays set so that later drag events and the release do nothing.
void NoteLayer::CancelDrag()
{
    if (drag.dragging && drag.hitNote != nullptr)
        EndDrag (true);

    if (drag.hitNote != nullptr || drag.lassoActive || drag.dragging)
    {
        drag.cancelled = true;
        drag.dragging = drag.lassoActive = drag.createdNote = false;
        drag.hitNote = nullptr;
        drag.dragSnapshot.clear();
        drag.lassoRect = {};
        drag.dragMode = DragState::none;
        repaintEditor();
    }
}

bool NoteLayer::HandleKeyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey)
    {
        if (drag.lassoActive)
        {
            if (noteEditor != nullptr)
                noteEditor->repaint (drag.lassoRect.getSmallestIntegerContainer().expanded (2));

            drag.lassoActive = false;
            drag.lassoRect = {};
            SetEditorCursor (juce::MouseCursor::NormalCursor);
        }
        else if (drag.dragging && drag.hitNote != nullptr)
        {
            EndDrag (true);
        }
    }

    // While a drag is running, other keys are left unhandled, so they cannot delete or reselect
    // the notes being dragged.
    if (drag.dragging)
        return false;

    const auto plain = ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown();

    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && plain)
    {
        BeginNewTransaction();
        DeleteNotes (selection);
        return true;
    }

    if (mods.isCommandDown() && ! mods.isAltDown() && ! mods.isShiftDown())
    {
        if (code == 'D' || code == 'd')
        {
            BeginNewTransaction();
            DeleteNotes (selection);
            return true;
        }

        return false;
    }

    // Command and Shift with left or right extends the selection by one visible note, from its
    // first note to the left or from its last to the right. If note 4 is last and 5 is hidden, the
    // right arrow adds 6. The key counts as handled even when there is nothing to add.
    if (mods.isCommandDown() && mods.isShiftDown()
        && (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey))
    {
        if (notes == nullptr || selection.empty())
            return true;

        const auto left = code == juce::KeyPress::leftKey;
        auto* from = left ? selection.front() : selection.back();
        auto index = notes->IndexOf (from);

        // IndexOf can return a neighbour when the note is not in the list, so the entry is
        // checked. If it is not found, the search starts at the first note.
        if (index < 0 || index >= (int) notes->notes.size() || notes->notes[(size_t) index].get() != from)
            index = -1;

        const auto next = index < 0 ? NextVisibleIndex (0, 1) : NextVisibleIndex (index + (left ? -1 : 1), left ? -1 : 1);

        if (next >= 0 && ! IsSelected (notes->notes[(size_t) next].get()))
        {
            insertSorted (notes->notes[(size_t) next].get());
            repaintEditor();
            NotifySelectionChanged();
        }

        return true;
    }

    return false;
}

// Decides from the key alone, without looking at the selection or the drag. Command and Shift with
// any of the four arrows count here.
bool NoteLayer::IsOwnKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    const auto plain = ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown();
    const auto isArrow = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey
                         || code == juce::KeyPress::downKey;

    return code == juce::KeyPress::escapeKey
           || (plain && (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey))
           || (mods.isCommandDown() && ! mods.isAltDown() && ! mods.isShiftDown() && (code == 'D' || code == 'd'))
           || (mods.isCommandDown() && mods.isShiftDown() && ! mods.isAltDown() && isArrow);
}

// The given index is tested too, so callers pass the neighbour of the note they start from. An
// index outside the list, or no visible note in that direction, gives -1.
int NoteLayer::NextVisibleIndex (int index, int step) const
{
    if (notes == nullptr || step == 0)
        return -1;

    for (auto i = index; i >= 0 && i < (int) notes->notes.size(); i += step)
        if (! IsHiddenInCompactMode (*notes->notes[(size_t) i]))
            return i;

    return -1;
}
