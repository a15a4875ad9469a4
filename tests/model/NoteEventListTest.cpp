/*
 * Checks a list that owns its notes in start order and keeps byEnd, a second index of pointers to
 * the same notes in end order. Tables, random edits and a second thread drive the changes, and
 * expectInvariants then compares the two orders, the longestLength bound and the lock. Insert,
 * Remove, RemoveAt and Sort are called without holding the lock, while the Unlocked variants run
 * inside a ScopedLock together with the edit they complete. The changeStamp must move on each real
 * change, so tests that watch it first set it to a known value.
 */
#include "model/NoteEventList.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
using Key = std::tuple<float, int, float>;   // start, note, end

std::unique_ptr<NoteEvent> makeNote (float start, int note, float end)
{
    auto n = std::make_unique<NoteEvent>();
    n->startTime = start;
    n->note = note;
    n->endTime = end;
    return n;
}

// Written out again here rather than calling the list's comparators, so that a wrong
// comparator can't vouch for itself.
bool listOrder (const NoteEvent* a, const NoteEvent* b)
{
    // Comparing for inequality first lets each later field decide only between ties. With a NaN
    // start both tests give false for "less", in either direction, which is what the NaN test
    // relies on.
    if (a->startTime != b->startTime) return a->startTime < b->startTime;
    if (a->note != b->note)           return a->note < b->note;
    // The end runs the other way from start and note: of two equal notes, the longer one comes
    // first.
    if (a->endTime != b->endTime)     return a->endTime > b->endTime;
    // std::less gives a total order even for pointers to unrelated objects, which the plain
    // operator doesn't promise.
    return std::less<const NoteEvent*>() (a, b);
}

// The start plays no part here, so two notes with equal end and pitch are ordered by address
// alone.
bool endOrder (const NoteEvent* a, const NoteEvent* b)
{
    if (a->endTime != b->endTime) return a->endTime < b->endTime;
    if (a->note != b->note)       return a->note < b->note;
    return std::less<const NoteEvent*>() (a, b);
}

// Copies values rather than pointers, so the result can be compared with a table and stays valid
// after notes are removed.
std::vector<Key> keysOf (const NoteEventList& list)
{
    std::vector<Key> keys;
    for (const auto& n : list.notes)
        keys.emplace_back (n->startTime, n->note, n->endTime);
    return keys;
}

// Call this only when no thread holds the list's lock, since it expects the lock to read 0 at the
// end.
void expectInvariants (const NoteEventList& list)
{
    std::vector<const NoteEvent*> owned;
    for (const auto& n : list.notes)
        owned.push_back (n.get());

    EXPECT_TRUE (std::is_sorted (owned.begin(), owned.end(), listOrder)) << "notes out of list order";

    std::vector<const NoteEvent*> ends (list.byEnd.begin(), list.byEnd.end());
    EXPECT_TRUE (std::is_sorted (ends.begin(), ends.end(), endOrder)) << "byEnd out of end order";

    // Both copies are sorted by address to compare them as sets, so a missing, doubled or foreign
    // pointer in byEnd shows up. This destroys the orders tested above and has to come after them.
    std::sort (owned.begin(), owned.end());
    std::sort (ends.begin(), ends.end());
    EXPECT_EQ (owned, ends) << "byEnd does not hold exactly the list's notes";

    // longestLength is checked as an upper bound only, because a removal may leave it larger than
    // the longest remaining note.
    for (const auto& n : list.notes)
        EXPECT_GE (list.longestLength, n->getLength());

    EXPECT_EQ (list.lock.load(), 0) << "lock left held";
}

// Returns the first match in list order, or null. Passed on to Remove, a null makes the result 0,
// so a mistyped key fails its case.
const NoteEvent* findNote (const NoteEventList& list, Key key)
{
    for (const auto& n : list.notes)
        if (Key (n->startTime, n->note, n->endTime) == key)
            return n.get();
    return nullptr;
}

// Far enough behind the counter that any change must replace it with the counter itself.
uint32_t staleStamp()
{
    return juce::Time::getMillisecondCounter() - 5000u;
}
} // namespace

//==============================================================================
TEST (NoteEventList, KeepsListAndEndOrderThroughEveryChangeAndMovesTheStamp)
{
    struct Case
    {
        const char* what;
        std::vector<Key> initial;
        std::function<int (NoteEventList&)> change;   // returns what the operation returned, or -2
        int expectedResult;
        std::vector<Key> expected;
        bool stampMoves;
    };

    // The note is looked up when the case runs, not when the table is built, because Remove needs
    // the address of a note that doesn't exist until the list has been filled.
    const auto removeKey = [] (Key k) {
        return [k] (NoteEventList& l) { return l.Remove (findNote (l, k)) != nullptr ? 1 : 0; };
    };

    const Case cases[] = {
        { "insert into an empty list", {},
          [] (auto& l) { return l.Insert (makeNote (1.0f, 36, 1.1f)); }, 0,
          { { 1.0f, 36, 1.1f } }, true },
        { "insert before every note", { { 1.0f, 36, 1.1f }, { 2.0f, 38, 2.1f } },
          [] (auto& l) { return l.Insert (makeNote (0.5f, 51, 0.6f)); }, 0,
          { { 0.5f, 51, 0.6f }, { 1.0f, 36, 1.1f }, { 2.0f, 38, 2.1f } }, true },
        { "insert after every note returns the old count", { { 1.0f, 36, 1.1f }, { 2.0f, 38, 2.1f } },
          [] (auto& l) { return l.Insert (makeNote (3.0f, 36, 3.1f)); }, 2,
          { { 1.0f, 36, 1.1f }, { 2.0f, 38, 2.1f }, { 3.0f, 36, 3.1f } }, true },
        { "same start: lower note first", { { 1.0f, 42, 1.1f } },
          [] (auto& l) { return l.Insert (makeNote (1.0f, 36, 1.1f)); }, 0,
          { { 1.0f, 36, 1.1f }, { 1.0f, 42, 1.1f } }, true },
        { "same start and note: the later end first", { { 1.0f, 36, 1.1f } },
          [] (auto& l) { return l.Insert (makeNote (1.0f, 36, 1.5f)); }, 0,
          { { 1.0f, 36, 1.5f }, { 1.0f, 36, 1.1f } }, true },
        { "same start and note: the earlier end after", { { 1.0f, 36, 1.5f } },
          [] (auto& l) { return l.Insert (makeNote (1.0f, 36, 1.1f)); }, 1,
          { { 1.0f, 36, 1.5f }, { 1.0f, 36, 1.1f } }, true },
        { "negative notes sort below positive ones", { { 1.0f, 5, 1.1f } },
          [] (auto& l) { return l.Insert (makeNote (1.0f, -100, 1.1f)); }, 0,
          { { 1.0f, -100, 1.1f }, { 1.0f, 5, 1.1f } }, true },
        { "remove a note in the middle", { { 1.0f, 36, 1.1f }, { 2.0f, 38, 2.1f }, { 3.0f, 42, 3.1f } },
          removeKey ({ 2.0f, 38, 2.1f }), 1,
          { { 1.0f, 36, 1.1f }, { 3.0f, 42, 3.1f } }, true },
        { "remove one of two notes that share start and note", { { 1.0f, 36, 1.1f }, { 1.0f, 36, 1.5f } },
          removeKey ({ 1.0f, 36, 1.1f }), 1,
          { { 1.0f, 36, 1.5f } }, true },
        { "remove a note of another list changes nothing", { { 1.0f, 36, 1.1f } },
          [] (auto& l) { NoteEvent other; other.startTime = 1.0f; other.note = 36; other.endTime = 1.1f;
                         // The outsider has the same start, pitch and end as the note in the list,
                         // so this passes only if Remove goes by address and not by value.
                         return l.Remove (&other) != nullptr ? 1 : 0; }, 0,
          { { 1.0f, 36, 1.1f } }, false },
        { "remove null changes nothing", { { 1.0f, 36, 1.1f } },
          [] (auto& l) { return l.Remove (nullptr) != nullptr ? 1 : 0; }, 0,
          { { 1.0f, 36, 1.1f } }, false },
        { "remove at the first index", { { 1.0f, 36, 1.1f }, { 2.0f, 38, 2.1f } },
          [] (auto& l) { return l.RemoveAt (0)->note; }, 36,
          { { 2.0f, 38, 2.1f } }, true },
        { "remove at the last index", { { 1.0f, 36, 1.1f }, { 2.0f, 38, 2.1f } },
          [] (auto& l) { return l.RemoveAt (1)->note; }, 38,
          { { 1.0f, 36, 1.1f } }, true },
        { "move a note later in place, then sort", { { 1.0f, 36, 1.1f }, { 2.0f, 38, 2.1f }, { 3.0f, 42, 3.1f } },
          [] (auto& l) {
              // One lock spans the edit and the sort, so a reader that takes the lock can't see
              // the notes between the two steps.
              const NoteEventList::ScopedLock sl (l);
              l.notes[0]->startTime = 2.5f;
              l.notes[0]->endTime = 2.6f;
              l.SortUnlocked();
              return -2; }, -2,
          { { 2.0f, 38, 2.1f }, { 2.5f, 36, 2.6f }, { 3.0f, 42, 3.1f } }, true },
        { "change a note's pitch in place, then sort", { { 1.0f, 36, 1.1f }, { 1.0f, 42, 1.1f } },
          [] (auto& l) {
              const NoteEventList::ScopedLock sl (l);
              // Going from 36 to 50 moves the note behind 42 in both orders, because the starts
              // are equal and so are the ends.
              l.notes[0]->note = 50;
              l.SortUnlocked();
              return -2; }, -2,
          { { 1.0f, 42, 1.1f }, { 1.0f, 50, 1.1f } }, true },
        { "shorten a note in place, then rebuild the end index", { { 1.0f, 36, 3.0f }, { 2.0f, 38, 2.1f } },
          [] (auto& l) {
              const NoteEventList::ScopedLock sl (l);
              // The starts stay in order, so the list itself needs no sorting. In byEnd the note
              // moves from last (3.0 after 2.1) to first (1.5), hence the rebuild.
              l.notes[0]->endTime = 1.5f;
              l.RebuildEndIndexUnlocked();
              return -2; }, -2,
          { { 1.0f, 36, 1.5f }, { 2.0f, 38, 2.1f } }, true },
        { "a new velocity keeps the order and moves the stamp", { { 1.0f, 36, 1.1f }, { 2.0f, 38, 2.1f } },
          [] (auto& l) { l.SetVelocity (*l.notes[1], 0.25f); return (int) (l.notes[1]->velocity * 100.0f); }, 25,
          { { 1.0f, 36, 1.1f }, { 2.0f, 38, 2.1f } }, true },
        { "the same velocity again is no change", { { 1.0f, 36, 1.1f } },
          [] (auto& l) { l.SetVelocity (*l.notes[0], l.notes[0]->velocity); return -2; }, -2,
          { { 1.0f, 36, 1.1f } }, false },
        { "notes appended directly are put in place by Sort", { { 2.0f, 38, 2.1f } },
          [] (auto& l) {
              // Appending straight to notes leaves byEnd without the new entries, so Sort has to
              // build the index anew as well as order the list.
              l.notes.push_back (makeNote (1.0f, 36, 1.1f));
              l.notes.push_back (makeNote (0.5f, 42, 0.6f));
              l.Sort();
              return -2; }, -2,
          { { 0.5f, 42, 0.6f }, { 1.0f, 36, 1.1f }, { 2.0f, 38, 2.1f } }, true },
        { "a note removed directly does not survive in the end index", { { 1.0f, 36, 1.1f }, { 2.0f, 38, 2.1f } },
          [] (auto& l) {
              // Erasing destroys the note while byEnd still holds its address. With one note
              // added, both sizes are 2 again, so comparing sizes couldn't reveal the stale entry;
              // Sort must refill byEnd from notes.
              l.notes.erase (l.notes.begin());
              l.notes.push_back (makeNote (0.5f, 42, 0.6f));   // same count as byEnd
              l.Sort();
              return -2; }, -2,
          { { 0.5f, 42, 0.6f }, { 2.0f, 38, 2.1f } }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NoteEventList list;
        for (const auto& [s, n, e] : c.initial)
            list.notes.push_back (makeNote (s, n, e));
        // Initial notes are appended directly and may be in any order; this brings them and byEnd
        // into shape. It must come before the stamp is set, as sorting moves the stamp.
        list.Sort();

        const auto before = staleStamp();
        list.changeStamp = before;
        // t0 and t1 bracket the change, so a moved stamp has to be a counter value read while the
        // change ran.
        const auto t0 = juce::Time::getMillisecondCounter();
        EXPECT_EQ (c.change (list), c.expectedResult);
        const auto t1 = juce::Time::getMillisecondCounter();

        EXPECT_EQ (keysOf (list), c.expected);
        expectInvariants (list);

        if (c.stampMoves)
        {
            EXPECT_GE (list.changeStamp.load(), t0);
            EXPECT_LE (list.changeStamp.load(), t1);
        }
        else
        {
            EXPECT_EQ (list.changeStamp.load(), before);
        }
    }
}

TEST (NoteEventList, ChangesWithinOneMillisecondStillGetDifferentStamps)
{
    NoteEventList list;
    // The second of headroom keeps the counter behind the stamp for the whole test, so each change
    // must add exactly one to the old stamp instead of taking the counter.
    const auto ahead = juce::Time::getMillisecondCounter() + 1000u;
    list.changeStamp = ahead;   // as after a burst of changes that outran the counter

    list.Insert (makeNote (1.0f, 36, 1.1f));
    EXPECT_EQ (list.changeStamp.load(), ahead + 1);
    list.Insert (makeNote (2.0f, 36, 2.1f));
    EXPECT_EQ (list.changeStamp.load(), ahead + 2);
    list.RemoveAt (0);
    EXPECT_EQ (list.changeStamp.load(), ahead + 3);
}

TEST (NoteEventList, RemoveAtOutOfRangeThrowsMovesTheStampAndReleasesTheLock)
{
    // With two notes in the list, 2 is the first index past the end; -1 and the largest int cover
    // both far sides.
    for (const int index : { -1, 2, std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (index);
        NoteEventList list;
        list.Insert (makeNote (1.0f, 36, 1.1f));
        list.Insert (makeNote (2.0f, 38, 2.1f));
        list.changeStamp = staleStamp();
        const auto t0 = juce::Time::getMillisecondCounter();

        EXPECT_THROW (list.RemoveAt (index), std::out_of_range);
        // The stamp moves even though nothing was removed, so a moved stamp doesn't prove that the
        // contents changed.
        EXPECT_GE (list.changeStamp.load(), t0);
        EXPECT_EQ (list.notes.size(), 2u);
        expectInvariants (list);

        EXPECT_EQ (list.Insert (makeNote (3.0f, 42, 3.1f)), 2);   // would spin forever if the lock leaked
    }
}

TEST (NoteEventList, LongestLengthIsKeptOnRemovalAndMadeExactBySort)
{
    NoteEventList list;
    list.Insert (makeNote (0.0f, 36, 4.0f));
    list.Insert (makeNote (1.0f, 38, 1.5f));
    EXPECT_FLOAT_EQ (list.longestLength, 4.0f);

    list.RemoveAt (0);
    // The 4.0 long note is gone and the remaining one is 0.5 long, but a removal doesn't recompute
    // the bound; Sort does.
    EXPECT_FLOAT_EQ (list.longestLength, 4.0f);

    list.Sort();
    EXPECT_FLOAT_EQ (list.longestLength, 0.5f);

    list.RemoveAt (0);
    // Rebuilding the index recomputes the length too, and for an empty list it falls back to 0.
    list.RebuildEndIndex();
    EXPECT_FLOAT_EQ (list.longestLength, 0.0f);
}

TEST (NoteEventList, IndexOfFindsMembersAndPlacesOfOutsiders)
{
    NoteEventList list;
    for (float t : { 1.0f, 2.0f, 3.0f })
        list.Insert (makeNote (t, 36, t + 0.1f));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (list.IndexOf (list.notes[(size_t) i].get()), i);

    // A note outside the list gets the index where it would be inserted: 1.5 falls before the note
    // at 2.0, so 1. Past the last note the answer is -1, as for null. An index of 0 or more
    // therefore doesn't prove membership.
    NoteEvent between; between.startTime = 1.5f;
    NoteEvent after;   after.startTime = 9.0f;
    EXPECT_EQ (list.IndexOf (&between), 1);
    EXPECT_EQ (list.IndexOf (&after), -1);
    EXPECT_EQ (list.IndexOf (nullptr), -1);
}

TEST (NoteEventList, NoteRangeAndPlayPositions)
{
    NoteEventList list;
    EXPECT_EQ (list.GetNoteRange(), std::make_pair (0, 0));
    EXPECT_EQ (list.FindPlayPositions (1.0f), std::make_pair (0, 0));

    // The long note starts first but ends last, so the two cursors differ.
    list.Insert (makeNote (1.0f, 51, 5.0f));
    list.Insert (makeNote (2.0f, 36, 2.5f));
    list.Insert (makeNote (3.0f, 38, 3.5f));
    EXPECT_EQ (list.GetNoteRange(), std::make_pair (36, 51));

    // The first number counts starts strictly before the time, the second counts ends strictly
    // before it. At 3.6 all three starts have passed but only the ends 2.5 and 3.5, giving { 3, 2
    // }. At exactly 5.0 the last end isn't counted yet.
    struct Case { const char* what; float time; std::pair<int, int> expected; };
    const Case cases[] = {
        { "before every note",          0.0f, { 0, 0 } },
        { "exactly at a start",         2.0f, { 1, 0 } },
        { "inside the first short note",2.2f, { 2, 0 } },
        { "after two ends",             3.6f, { 3, 2 } },
        { "exactly at the last end",    5.0f, { 3, 2 } },
        { "after every note",           9.0f, { 3, 3 } },
    };

    // Taken after the inserts, because Insert needs the lock itself and would wait for it forever.
    const NoteEventList::ScopedLock sl (list);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (list.FindPlayPositions (c.time), c.expected);
    }
}

TEST (NoteEventList, RandomEditsKeepBothOrdersLikeAReferenceList)
{
    // A fixed seed makes a failing step repeat on the next run.
    std::mt19937 rng (1234);
    std::uniform_int_distribution<int> pick (0, 9), slot (0, 7), pitch (36, 39);

    NoteEventList list;
    // Equal keys occur often with so few values, so the reference has to hold duplicates.
    std::multiset<Key> reference;

    for (int step = 0; step < 3000; ++step)
    {
        // Multiples of 0.25 and 0.125 are exact as floats, so keys can be compared for equality
        // without a tolerance.
        const auto start = (float) slot (rng) * 0.25f;      // few values, so ties are common
        const auto end = start + (float) (1 + slot (rng)) * 0.125f;
        const int op = pick (rng);

        // Half of the draws insert, and an empty list forces an insert, since the other branches
        // take a remainder by the list size.
        if (op < 5 || list.notes.empty())
        {
            const auto n = pitch (rng);
            const auto index = list.Insert (makeNote (start, n, end));
            // Among notes with equal keys the index may point to any of them, so values are
            // compared here rather than addresses.
            ASSERT_EQ (Key (list.notes[(size_t) index]->startTime, list.notes[(size_t) index]->note,
                            list.notes[(size_t) index]->endTime), Key (start, n, end));
            reference.emplace (start, n, end);
        }
        else if (op < 7)
        {
            const auto index = (int) (rng() % list.notes.size());
            auto removed = list.RemoveAt (index);
            // Erasing through find removes a single copy; erasing by key would drop all duplicates
            // and leave the reference short.
            reference.erase (reference.find (Key (removed->startTime, removed->note, removed->endTime)));
        }
        else if (op < 9)
        {
            const auto* victim = list.notes[rng() % list.notes.size()].get();
            // The key is copied first because the note is destroyed with the temporary that Remove
            // returns.
            const Key key (victim->startTime, victim->note, victim->endTime);
            ASSERT_NE (list.Remove (victim), nullptr);
            reference.erase (reference.find (key));
        }
        else
        {
            const NoteEventList::ScopedLock sl (list);
            auto& n = *list.notes[rng() % list.notes.size()];
            // The old key has to leave the reference before the fields change, as it couldn't be
            // worked out afterwards.
            reference.erase (reference.find (Key (n.startTime, n.note, n.endTime)));
            n.startTime = start;
            n.endTime = end;
            reference.emplace (start, n.note, end);
            list.SortUnlocked();
        }

        // Reference order: start and note ascending, end descending.
        std::vector<Key> expected (reference.begin(), reference.end());
        // The multiset already sorts start, note and end ascending, so this pass is needed only to
        // turn the ends around.
        std::stable_sort (expected.begin(), expected.end(), [] (const Key& a, const Key& b) {
            if (std::get<0> (a) != std::get<0> (b)) return std::get<0> (a) < std::get<0> (b);
            if (std::get<1> (a) != std::get<1> (b)) return std::get<1> (a) < std::get<1> (b);
            return std::get<2> (a) > std::get<2> (b);
        });
        ASSERT_EQ (keysOf (list), expected) << "after step " << step;
        ASSERT_EQ (list.byEnd.size(), list.notes.size());
    }

    expectInvariants (list);
}

TEST (NoteEventList, NaNTimesNeitherCrashNorHideNotesFromRemoval)
{
    // A stored block may carry NaN times: the order then stops being transitive.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    NoteEventList list;
    std::mt19937 rng (7);

    for (int i = 0; i < 500; ++i)
    {
        const bool odd = (rng() % 3) == 0;
        const auto t = (float) (rng() % 50);
        // Each note has exactly one NaN, in its start or in its end, so both orders are disturbed.
        list.notes.push_back (makeNote (odd ? nan : t, (int) (rng() % 5), odd ? t : nan));
    }

    list.Sort();
    // No order can be checked with NaN present, so the test asks only that sorting loses no entry.
    ASSERT_EQ (list.byEnd.size(), list.notes.size());

    while (! list.notes.empty())
    {
        const auto* victim = list.notes[rng() % list.notes.size()].get();
        // A binary search can miss a note in such a list, yet each removal must still find its
        // note by address.
        ASSERT_NE (list.Remove (victim), nullptr);

        // Equal sizes alone wouldn't be enough: dropping some other note's entry would leave the
        // same count.
        for (const auto* n : list.byEnd)
            ASSERT_NE (n, victim) << "the end index kept a removed note";
        ASSERT_EQ (list.byEnd.size(), list.notes.size());
    }
}

TEST (NoteEventList, AReaderThatOnlyTriesTheLockAlwaysSeesAConsistentList)
{
    NoteEventList list;
    std::atomic<bool> done { false };
    std::atomic<int> inconsistent { 0 }, reads { 0 };

    std::thread reader ([&] {
        while (! done.load())
        {
            // The reader never waits for the lock; when the writer has it, the loop turns and
            // checks the done flag again.
            if (! list.tryLock())
                continue;

            if (list.byEnd.size() != list.notes.size()
                || ! std::is_sorted (list.byEnd.begin(), list.byEnd.end(), endOrder))
                ++inconsistent;

            for (const auto* n : list.byEnd)
                if (n->note < 36)   // touches every note: a freed one would show under a sanitizer
                    ++inconsistent;

            list.unlock();
            ++reads;
        }
    });

    std::mt19937 rng (99);
    for (int i = 0; i < 20000; ++i)
    {
        // Starts stay below 100 and ends above 100, so lengths are positive, and pitches run from
        // 36 to 44, which is why the reader treats anything lower as damage. From 50 notes on,
        // inserts and removals are equally likely.
        if (list.notes.size() < 50 || rng() % 2 == 0)
            list.Insert (makeNote ((float) (rng() % 100), 36 + (int) (rng() % 9), 200.0f - (float) (rng() % 100)));
        else
            list.RemoveAt ((int) (rng() % list.notes.size()));
    }

    // The writer may finish before the reader has had the lock often enough; waiting for 100 reads
    // keeps the test from passing without having looked.
    while (reads.load() < 100)
        std::this_thread::yield();

    done = true;
    // The reader must have ended before the final checks, or it could still hold the lock that is
    // expected to be free.
    reader.join();
    EXPECT_EQ (inconsistent.load(), 0);
    expectInvariants (list);
}
