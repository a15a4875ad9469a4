#pragma once

#include <cstdint>
#include <vector>

/** One detected or edited note.

    Times are seconds of source time (the analysed audio, not the song). Frames are activation
    frames and are 0 for notes read back from stored results. A plain value: copying a note copies
    every field, the points included.
*/
struct NoteEvent
{
    int32_t startFrame = 0;
    /** The frame after the note's last frame. */
    int32_t endFrame = 0;
    int32_t note = 0;
    /** 0 to 1. */
    float velocity = 0.0f;
    /** Points along the note; empty for every note the analysis makes. */
    std::vector<int8_t> points;
    float startTime = 0.0f;
    float endTime = 0.0f;
    /** Carried along with the note; never stored with the notes. */
    uint8_t flagA = 0, flagB = 0, flagC = 0;
    /** The detector's onset probability, 0 to 1; 1 for a note made by hand. */
    float onsetProbability = 1.0f;

    float getLength() const noexcept   { return endTime - startTime; }

    /** Field by field, points included. */
    bool operator== (const NoteEvent& other) const noexcept;
    bool operator!= (const NoteEvent& other) const noexcept   { return ! operator== (other); }
};
