/*
 * Sorts a result's notes into a visible and a hidden list, either by the region's place in the
 * song or by an onset threshold. Both operations move the notes themselves, so a hidden note can
 * come back later. They work under the visible list's lock, then restore that list's end index
 * and, where notes were added, its order.
 */
#include "model/RegionNoteFilter.h"

#include <algorithm>

namespace
{
using NoteVector = decltype (NoteEventList::notes);

/** Moves the notes that match to the end of the destination, keeping the order of the rest. */
template <typename Predicate>
void moveNotes (NoteVector& from, NoteVector& to, Predicate&& matches)
{
    // Compacts in place: kept never runs ahead of the note being read, so no unread note is
    // overwritten. Null entries stay where they are. The two lists must differ, since appending to
    // the list being walked could invalidate the loop.
    auto kept = from.begin();

    for (auto& note : from)
    {
        if (note != nullptr && matches (*note))
            to.push_back (std::move (note));
        else
            *kept++ = std::move (note);
    }

    from.erase (kept, from.end());
}

std::shared_ptr<NoteEventList> ensureHiddenList (AAudioToPitch::OutputResults& results)
{
    if (results.hiddenNotes == nullptr)
        results.hiddenNotes = std::make_shared<NoteEventList>();

    return results.hiddenNotes;
}
} // namespace

bool RegionNoteFilter::ApplyRegionWindow (AAudioToPitch::OutputResults* results,
                                          const std::vector<juce::Range<double>>& coveredSongRanges)
{
    if (results == nullptr || results->notes == nullptr)
        return false;

    auto visible = results->notes;
    auto hidden = ensureHiddenList (*results);

    if (hidden == visible)
        return false;

    // Shifts note times from source to song: with songStart 10 and sourceStart 2, a note at 3 s
    // sounds at 11 s.
    const auto offset = (float) (results->songStart - results->sourceStart);
    const auto windowStart = results->songStart;
    const auto windowEnd = results->songEnd;
    const auto sensitivity = results->sensitivity;

    const auto outsideWindow = [&] (const NoteEvent& note)
    {
        const double start = offset + note.startTime;
        const double end = offset + note.endTime;

        for (const auto& covered : coveredSongRanges)
            if (covered.contains (start))
                return true;

        // Touching an edge is not enough: for a window of 10 to 14, a note from 9 to 10 is outside
        // and one from 9 to 11 inside.
        return ! (end > windowStart) || ! (start < windowEnd);
    };

    {
        const NoteEventList::ScopedLock lock (*visible);
        moveNotes (visible->notes, hidden->notes, outsideWindow);
        // This pass also sees the notes just hidden, but they fail the same window test and so
        // stay hidden.
        moveNotes (hidden->notes, visible->notes, [&] (const NoteEvent& note)
                   { return note.onsetProbability >= sensitivity && ! outsideWindow (note); });

        // Both the kept set and the order changed: the end index is rebuilt, not just re-sorted.
        visible->RebuildEndIndexUnlocked();
        visible->SortUnlocked();
    }

    // Taken only once the visible list's lock is gone: a list's lock is always held alone.
    hidden->Sort();
    return true;
}

bool RegionNoteFilter::ApplyOnsetThreshold (AAudioToPitch::OutputResults* results, float threshold)
{
    if (results == nullptr || results->notes == nullptr || threshold == results->sensitivity)
        return false;

    auto visible = results->notes;
    auto hidden = ensureHiddenList (*results);

    if (hidden == visible)
        return false;

    bool sizeChanged = false;

    {
        const NoteEventList::ScopedLock lock (*visible);
        const auto sizeBefore = visible->notes.size();

        // Raising the threshold can only hide and lowering it can only show, so one pass is
        // enough. Going from 0.5 to 0.7 hides a note of 0.6, and going back shows it again.
        if (threshold > results->sensitivity)
        {
            moveNotes (visible->notes, hidden->notes, [threshold] (const NoteEvent& note)
                       { return note.onsetProbability < threshold; });
            // No sort is needed here, as removing notes leaves the rest in order.
            visible->RebuildEndIndexUnlocked();
        }
        else
        {
            moveNotes (hidden->notes, visible->notes, [threshold] (const NoteEvent& note)
                       { return note.onsetProbability >= threshold; });
            visible->RebuildEndIndexUnlocked();
            visible->SortUnlocked();
        }

        // Stored even if no note moved: the next call compares with it, and ApplyRegionWindow uses
        // it to choose which notes to show.
        results->sensitivity = threshold;
        sizeChanged = visible->notes.size() != sizeBefore;
    }

    hidden->Sort();
    return sizeChanged;
}
