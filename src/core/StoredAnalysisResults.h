#pragma once

#include "model/AAudioToPitch.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

/** The results block: one analysis result stored as a self-contained run of values inside a
    larger stream (the non-ARA plug-in state, one block per captured clip, and the ARA archive,
    one block per playback region). Little-endian throughout, as JUCE's streams write it.

    The writer always writes the current layout; the reader also takes the older layouts, chosen
    by the version number of the enclosing stream:
      - 4 or less: every activation as floats, no drum flag and duration;
      - 5: every activation as bytes, no drum flag and duration;
      - 6: bytes, with drum flag and duration;
      - 7 and later: "onset" and "velocity" as floats, others as bytes, with drum flag and duration.

    Only the activations, both note lists (start, end, note, velocity, onset probability), the
    sensitivity, the region ranges, two reserved values, the colour and, from version 6, the drum
    flag and duration are stored; a read result has default values elsewhere.

    Any thread; the functions keep no state.
*/

/** False when the results are null or a write fails; logs nothing (the caller knows the context). */
bool writeNoteResults (juce::OutputStream& out, std::shared_ptr<const AAudioToPitch::OutputResults> results);

/** A new result, or null when the block can't be read: it ends early, a count or size doesn't
    fit in what the stream has left, a text is not UTF-8, an activation is not a finite number,
    or a time of the result is not a finite number within 10^7 s. Damaged notes (a time not
    finite or beyond that bound, an end before its start, a note outside 0-127, a velocity or
    probability that is no number) are left out, and counted in the log; a velocity outside 0..1
    is held to that range, and counted too. The reason is logged.
    Never throws, and builds nothing visible before it has read the whole block. */
std::shared_ptr<AAudioToPitch::OutputResults> readNoteResults (juce::InputStream& in, int32_t version);

/** Writes a note count (0 for a null list) and the notes in the list's order. */
bool writeNoteEventList (std::shared_ptr<const NoteEventList> list, juce::OutputStream& out);

/** Appends the stored notes to `notes` directly, unsorted and without the lock: the list must not
    be visible to other threads yet. Damaged notes are left out, as readNoteResults does. On failure (a stream that ends early, a negative count, or one
    too large for what the stream has left) the list is left as it was and false is returned.
    Never throws. */
bool readNoteEventList (juce::InputStream& in, NoteEventList& list);
