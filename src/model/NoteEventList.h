#pragma once

#include "model/NoteEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

/** The always-sorted notes of one analysis result, shared between the note model, the note
    editor (message thread), decoders (worker threads, before the list is published) and the
    players (audio thread).

    `notes` owns the notes in list order: start ascending, then MIDI note ascending, then end
    DEScending (the longer note first), then address. `byEnd` holds the same notes in end order
    (end, note, address) so that playback finds the notes sounding at a time with one binary search.
    Both are guarded by `lock`, a plain spin lock; `changeStamp` moves on every change so that views
    and players can tell when to refresh.

    The methods without "Unlocked" take the lock themselves and must not be called while holding
    it (it is not recursive). Code that edits notes in place holds a ScopedLock for the whole edit
    and calls SortUnlocked or RebuildEndIndexUnlocked before releasing it. The audio thread never
    spins: it calls tryLock once per block and leaves the list alone when that fails.

    A producer that builds a list nobody else can see yet may append to `notes` directly, then must
    call Sort (or RebuildEndIndex when the notes were appended in list order) before publishing it.
*/
class NoteEventList
{
public:
    NoteEventList() = default;

    //==============================================================================
    /** Spins until the list's lock is free and takes it; frees it on destruction. */
    class ScopedLock
    {
    public:
        explicit ScopedLock (NoteEventList& l) noexcept;
        ~ScopedLock() noexcept;

        ScopedLock (const ScopedLock&) = delete;
        ScopedLock& operator= (const ScopedLock&) = delete;

    private:
        NoteEventList& list;
    };

    /** One attempt, for threads that must not wait. Call unlock() only when it returned true. */
    bool tryLock() noexcept      { return lock.exchange (1, std::memory_order_acquire) == 0; }
    void unlock() noexcept       { lock.store (0, std::memory_order_release); }

    //==============================================================================
    // These take the lock.

    /** Puts the note at its place in both orders and returns its index in `notes`.
        A null note changes nothing and gives -1. */
    int Insert (std::unique_ptr<NoteEvent> note);

    /** Index of the first note that does not come before the given one in list order (for a
        note of the list, its own index); -1 when every note comes before it or the note is null. */
    int IndexOf (const NoteEvent* note);

    /** Takes that very note out of the list. Empty, and nothing changed (the stamp included),
        when the pointer is null or the note is not in the list. `longestLength` is not lowered. */
    std::unique_ptr<NoteEvent> Remove (const NoteEvent* note);

    /** Takes out the note at that index of `notes`. Throws std::out_of_range for an index outside
        the list, after having moved the stamp; the list is otherwise unchanged. */
    std::unique_ptr<NoteEvent> RemoveAt (int index);

    /** Writes the velocity of one of the list's notes. The stamp moves only when the value
        changes, so that a velocity edit counts as an edit like any other. */
    void SetVelocity (NoteEvent& note, float velocity);

    /** Restores both orders and `longestLength` after notes were appended or changed directly. */
    void Sort();

    /** Rebuilds `byEnd` and `longestLength` from `notes`, which must already be in list order. */
    void RebuildEndIndex();

    /** Lowest and highest MIDI note; (0, 0) for an empty list. */
    std::pair<int, int> GetNoteRange();

    //==============================================================================
    // The caller holds the lock.

    void SortUnlocked();
    void RebuildEndIndexUnlocked();

    /** The index in `notes` of the first note starting at or after the time, and the index in
        `byEnd` of the first note ending at or after it; each is the count when there is none.
        Time in source seconds. */
    std::pair<int, int> FindPlayPositions (float timeSeconds) const noexcept;

    //==============================================================================
    /** List order. Times compare with < only, so a NaN time falls through to the next key. */
    static bool CompareStartNoteEnd (const NoteEvent* a, const NoteEvent* b) noexcept;
    /** End order: end ascending, then note, then address. */
    static bool CompareEndNote (const NoteEvent* a, const NoteEvent* b) noexcept;

    //==============================================================================
    std::vector<std::unique_ptr<NoteEvent>> notes;
    std::vector<NoteEvent*> byEnd;                   // not owning
    std::atomic<int32_t> lock { 0 };                 // 0 free, 1 held
    /** Millisecond counter at the last change; atomic so that it may be polled without the lock. */
    std::atomic<uint32_t> changeStamp { 0 };
    /** At least the longest note length in seconds; exact after every sort or index rebuild. */
    float longestLength = 0.0f;

private:
    void touch() noexcept;
    void eraseFromEndIndex (const NoteEvent* note);
    void recomputeLongestLength() noexcept;

    NoteEventList (const NoteEventList&) = delete;
    NoteEventList& operator= (const NoteEventList&) = delete;
};
