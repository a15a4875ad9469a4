/*
 * Compares two notes with exact float equality, so a NaN in any of the float fields makes a note
 * unequal even to itself.
 */
#include "model/NoteEvent.h"

bool NoteEvent::operator== (const NoteEvent& other) const noexcept
{
    return startFrame == other.startFrame && endFrame == other.endFrame && note == other.note
        && velocity == other.velocity && points == other.points
        && startTime == other.startTime && endTime == other.endTime
        && flagA == other.flagA && flagB == other.flagB && flagC == other.flagC
        && onsetProbability == other.onsetProbability;
}
