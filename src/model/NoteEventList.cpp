/*
 * Keeps each note in two sorted sequences at once, an owning one in start order and one of plain
 * pointers in end order. Insert and Remove find the place by binary search, change both sequences
 * and move the change stamp, all under one hold of the spin lock. The private helpers take no lock
 * and rely on the caller holding it. Changing a time or note number in place can break the binary
 * searches until the list is sorted again.
 */
#include "model/NoteEventList.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

NoteEventList::ScopedLock::ScopedLock (NoteEventList& l) noexcept : list (l)
{
    // Acquire pairs with the release store in unlock, so the new holder sees everything the
    // previous one wrote. Locking twice on one thread would spin here forever.
    while (list.lock.exchange (1, std::memory_order_acquire) != 0)
    {
    }
}

NoteEventList::ScopedLock::~ScopedLock() noexcept
{
    list.unlock();
}

//==============================================================================
bool NoteEventList::CompareStartNoteEnd (const NoteEvent* a, const NoteEvent* b) noexcept
{
    if (a->startTime < b->startTime) return true;
    if (b->startTime < a->startTime) return false;
    if (a->note != b->note)          return a->note < b->note;
    // Of two notes 60 that start at 1.0, the one ending at 2.0 comes before the one ending at 1.5.
    if (a->endTime > b->endTime)     return true;
    if (b->endTime > a->endTime)     return false;
    // The address breaks the last tie, so notes with equal values still have distinct places and a
    // search can land on the exact one asked for. std::less gives a valid order even for pointers
    // to unrelated objects.
    return std::less<const NoteEvent*>() (a, b);
}

bool NoteEventList::CompareEndNote (const NoteEvent* a, const NoteEvent* b) noexcept
{
    if (a->endTime < b->endTime) return true;
    if (b->endTime < a->endTime) return false;
    if (a->note != b->note)      return a->note < b->note;
    return std::less<const NoteEvent*>() (a, b);
}

//==============================================================================
int NoteEventList::Insert (std::unique_ptr<NoteEvent> note)
{
    if (note == nullptr)
        return -1;

    const ScopedLock sl (*this);
    touch();
    longestLength = std::max (longestLength, note->getLength());

    // Kept because the unique_ptr gives up the note below, while the end index still needs its
    // address.
    auto* raw = note.get();
    const auto pos = std::lower_bound (notes.begin(), notes.end(), raw,
                                       [] (const std::unique_ptr<NoteEvent>& n, const NoteEvent* x) { return CompareStartNoteEnd (n.get(), x); });
    const auto index = (int) std::distance (notes.begin(), pos);
    notes.insert (pos, std::move (note));

    try
    {
        byEnd.insert (std::lower_bound (byEnd.begin(), byEnd.end(), raw, CompareEndNote), raw);
    }
    catch (...)
    {
        // Never leave a note that playback can't find the end of.
        notes.erase (notes.begin() + index);
        // The erase has destroyed the new note. The moved stamp and a raised longestLength stay,
        // which is allowed because that length is only an upper bound.
        throw;
    }

    return index;
}

int NoteEventList::IndexOf (const NoteEvent* note)
{
    if (note == nullptr)
        return -1;

    const ScopedLock sl (*this);
    const auto pos = std::lower_bound (notes.begin(), notes.end(), note,
                                       [] (const std::unique_ptr<NoteEvent>& n, const NoteEvent* x) { return CompareStartNoteEnd (n.get(), x); });
    return pos == notes.end() ? -1 : (int) std::distance (notes.begin(), pos);
}

std::unique_ptr<NoteEvent> NoteEventList::Remove (const NoteEvent* note)
{
    if (note == nullptr)
        return {};

    const ScopedLock sl (*this);
    auto pos = std::lower_bound (notes.begin(), notes.end(), note,
                                 [] (const std::unique_ptr<NoteEvent>& n, const NoteEvent* x) { return CompareStartNoteEnd (n.get(), x); });

    // A NaN time breaks the order's transitivity, so the search can miss a note that is there.
    if (pos == notes.end() || pos->get() != note)
        pos = std::find_if (notes.begin(), notes.end(), [note] (const auto& n) { return n.get() == note; });

    if (pos == notes.end())
        return {};

    // Done while the note is still alive, since the search in the end index reads its times and
    // note number.
    eraseFromEndIndex (note);
    touch();
    // Ownership moves out first; erasing a slot that still owned the note would destroy it.
    auto removed = std::move (*pos);
    notes.erase (pos);
    return removed;
}

std::unique_ptr<NoteEvent> NoteEventList::RemoveAt (int index)
{
    const ScopedLock sl (*this);
    touch();

    if (index < 0 || index >= (int) notes.size())
        throw std::out_of_range ("NoteEventList::RemoveAt: index out of range");

    auto removed = std::move (notes[(size_t) index]);
    notes.erase (notes.begin() + index);
    eraseFromEndIndex (removed.get());
    return removed;
}

void NoteEventList::SetVelocity (NoteEvent& note, float velocity)
{
    const ScopedLock sl (*this);

    if (note.velocity == velocity)
        return;

    // Velocity is a key of neither order, so nothing has to be sorted again.
    note.velocity = velocity;
    touch();
}

void NoteEventList::Sort()
{
    const ScopedLock sl (*this);
    SortUnlocked();
}

void NoteEventList::RebuildEndIndex()
{
    const ScopedLock sl (*this);
    RebuildEndIndexUnlocked();
}

std::pair<int, int> NoteEventList::GetNoteRange()
{
    const ScopedLock sl (*this);

    if (notes.empty())
        return { 0, 0 };

    auto lowest = notes.front()->note, highest = lowest;

    for (const auto& n : notes)
    {
        lowest = std::min (lowest, n->note);
        highest = std::max (highest, n->note);
    }

    return { lowest, highest };
}

//==============================================================================
void NoteEventList::SortUnlocked()
{
    // Stable sort: with NaN times the order is not a strict weak order, and std::sort may then
    // run past the ends of the range; the merge sort stays inside it.
    std::stable_sort (notes.begin(), notes.end(),
                      [] (const auto& a, const auto& b) { return CompareStartNoteEnd (a.get(), b.get()); });

    // Rebuilt rather than trusted: notes appended or removed directly leave it stale.
    RebuildEndIndexUnlocked();
}

void NoteEventList::RebuildEndIndexUnlocked()
{
    byEnd.clear();
    byEnd.reserve (notes.size());

    for (const auto& n : notes)
        byEnd.push_back (n.get());

    // Stable for the same reason as in SortUnlocked: NaN times.
    std::stable_sort (byEnd.begin(), byEnd.end(), CompareEndNote);
    recomputeLongestLength();
    touch();
}

// The first index counts the notes that started before the time, the second those that ended
// before it. With notes at 0 to 1, 0.5 to 2 and 3 to 4 and a time of 1.0 the result is (2, 0): two
// have started and none has ended, as an end exactly at the time is not yet past. Both sequences
// must be in order.
std::pair<int, int> NoteEventList::FindPlayPositions (float timeSeconds) const noexcept
{
    const auto start = std::lower_bound (notes.begin(), notes.end(), timeSeconds,
                                         [] (const std::unique_ptr<NoteEvent>& n, float t) { return n->startTime < t; });
    const auto end = std::lower_bound (byEnd.begin(), byEnd.end(), timeSeconds,
                                       [] (const NoteEvent* n, float t) { return n->endTime < t; });

    return { (int) std::distance (notes.begin(), start), (int) std::distance (byEnd.begin(), end) };
}

//==============================================================================
void NoteEventList::touch() noexcept
{
    // With a stamp of 1000 and the counter still at 1000 the stamp becomes 1001. At 2000 the
    // unsigned difference wraps to a huge number, so the counter's own value is taken. Load and
    // store are separate steps, so writers must hold the lock.
    const auto now = juce::Time::getMillisecondCounter();
    const auto old = changeStamp.load (std::memory_order_relaxed);

    // Two changes within one millisecond still get different stamps, or whoever saw the first
    // would miss the second. "old - now" is small only when the counter has not passed the stamp.
    changeStamp.store (old - now < 60000u ? old + 1 : now, std::memory_order_release);
}

void NoteEventList::eraseFromEndIndex (const NoteEvent* note)
{
    // The binary search reads the note's fields, so it must be a live object; the linear search
    // covers an order upset by NaN times.
    auto pos = std::lower_bound (byEnd.begin(), byEnd.end(), note, CompareEndNote);

    // Never erase another note's entry: that would leave a dangling pointer for playback.
    if (pos == byEnd.end() || *pos != note)
        pos = std::find (byEnd.begin(), byEnd.end(), note);

    if (pos != byEnd.end())
        byEnd.erase (pos);
}

void NoteEventList::recomputeLongestLength() noexcept
{
    // Starting from 0 gives 0 for an empty list. A NaN length is passed over, because std::max
    // keeps its first argument when the comparison is false.
    longestLength = 0.0f;

    for (const auto& n : notes)
        longestLength = std::max (longestLength, n->getLength());
}
