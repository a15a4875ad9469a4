/*
 * Performs and reverses note edits on a shared NoteEventList, keeping the layer's selection in
 * step. Adding and removing pass ownership of one note between list and action, finding it by
 * index; moves and velocity changes exchange values with the note they point to, so the same swap
 * serves perform and undo. Stored indices fit only the list state they were made for, so actions
 * must be undone in reverse order.
 */
#include "noteeditor/NoteLayer.h"

#include <algorithm>

//==============================================================================
NoteLayer::AddNoteEventAction::AddNoteEventAction (NoteLayer* l, std::shared_ptr<NoteEventList> list, std::unique_ptr<NoteEvent> note)
    : layer (l), notes (std::move (list)), heldNote (std::move (note))
{
}

NoteLayer::AddNoteEventAction::AddNoteEventAction (NoteLayer* l, std::shared_ptr<NoteEventList> list, int noteIndex, bool selectOnReturn)
    : layer (l), notes (std::move (list)), index (noteIndex), select (selectOnReturn)
{
}

bool NoteLayer::AddNoteEventAction::perform()
{
    // Also runs on redo, as undo has handed the note back to heldNote.
    if (heldNote != nullptr)
        heldNote->onsetProbability = 1.0f;

    bringBack (true);
    return true;
}

bool NoteLayer::AddNoteEventAction::undo()
{
    takeOut();
    return true;
}

void NoteLayer::AddNoteEventAction::bringBack (bool storeIndex)
{
    if (notes == nullptr || heldNote == nullptr)
        return;

    // Ownership goes to the list here, so heldNote is empty afterwards and a second call returns
    // early.
    const auto at = notes->Insert (std::move (heldNote));

    if (storeIndex)
        index = at;

    auto* l = layer.get();

    // Outside a replay the selection is left alone.
    if (l != nullptr && l->replaying && select && at >= 0)
    {
        auto* note = notes->notes[(size_t) at].get();

        if (! l->IsHiddenInCompactMode (*note))
            l->insertSorted (note);
    }
}

void NoteLayer::AddNoteEventAction::takeOut()
{
    if (notes == nullptr || index < 0 || index >= (int) notes->notes.size())
        return;

    // The selection holds raw pointers, so the note leaves it before leaving the list. Its
    // selected state is remembered for bringBack.
    if (auto* l = layer.get(); l != nullptr && l->replaying)
    {
        const auto* note = notes->notes[(size_t) index].get();
        select = l->isInSelection (note);
        l->eraseFromSelection (note);
    }

    heldNote = notes->RemoveAt (index);
}

NoteLayer::RemoveNoteEventAction::RemoveNoteEventAction (NoteLayer* l, std::shared_ptr<NoteEventList> list, int noteIndex, bool select)
    : held (l, std::move (list), noteIndex, select)
{
}

//==============================================================================
NoteLayer::MoveNoteEventAction::MoveNoteEventAction (NoteLayer* l, std::shared_ptr<NoteEventList> list, NoteEvent* n,
                                                     double newStart, double newEnd, int newMidiNote)
    : layer (l), notes (std::move (list)), start ((float) newStart), end ((float) newEnd), midiNote (newMidiNote), note (n)
{
    // The length is kept: a drum note at 1.0 to 1.25 moved to 3.0 ends at 3.25.
    if (l != nullptr && l->IsDrumLayer() && note != nullptr)
        end = note->endTime - note->startTime + start;
}

void NoteLayer::MoveNoteEventAction::swap()
{
    if (notes == nullptr)
        return;

    // Taken out before its times change, so that Insert places it by the new ones.
    auto held = notes->Remove (note);

    if (held == nullptr)
        return;

    std::swap (held->startTime, start);
    std::swap (held->endTime, end);
    std::swap (held->note, midiNote);
    notes->Insert (std::move (held));

    if (auto* l = layer.get(); l != nullptr && l->replaying && l->isInSelection (note))
        l->sortSelection();
}

//==============================================================================
NoteLayer::MoveNoteEventsAction::MoveNoteEventsAction (NoteLayer* l, std::shared_ptr<NoteEventList> list, std::vector<Record> records)
    : layer (l), notes (std::move (list)), moves (std::move (records))
{
}

void NoteLayer::MoveNoteEventsAction::swap()
{
    if (notes == nullptr)
        return;

    {
        // Playback never sees a half-moved set: every note moves, and the list is sorted again,
        // under one hold of the lock.
        const NoteEventList::ScopedLock lock (*notes);

        // After perform each record holds the old position, which undo swaps back. Every record
        // needs a non-null note that still exists.
        for (auto& m : moves)
        {
            std::swap (m.note->startTime, m.start);
            std::swap (m.note->endTime, m.end);
            std::swap (m.note->note, m.midiNote);
        }

        // The lock is already held here, hence the unlocked sort.
        notes->SortUnlocked();
    }

    if (auto* l = layer.get())
        l->sortSelection();
}

//==============================================================================
NoteLayer::ChangeNoteEventParam::ChangeNoteEventParam (std::shared_ptr<NoteEventList> list, NoteEvent* n, int param, float newValue)
    : notes (std::move (list)), note (n), parameter (param), value (newValue)
{
}

void NoteLayer::ChangeNoteEventParam::swap()
{
    if (parameter != 1 || note == nullptr || notes == nullptr)
        return;

    // Read before the write: going from 0.75 to 0.5 leaves 0.75 in value for undo.
    const auto previous = note->velocity;
    notes->SetVelocity (*note, value);
    value = previous;
}
