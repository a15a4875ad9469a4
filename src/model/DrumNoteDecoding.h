#pragma once

#include "model/AAudioToPitch.h"
#include "model/NoteEventList.h"

#include <array>
#include <functional>
#include <memory>

/** The track settings that a drum result is decoded with again. */
struct DrumDecodeSettings
{
    float sensitivity = 0.5f;                 // the track's "NoteStart", 0 .. 1
    std::array<float, 9> thresholds {};       // per drum class, in class order
    double timeLimitSeconds = 0.0;            // the result's duration
};

/** Turns a result's stored "onset" and "velocity" activations into a new, sorted note list.
    Runs on the message thread; the note model's re-decoding goes through it so that it gives
    exactly what the analysis gives for the same activations and settings.
*/
using DrumNoteDecodeFunction = std::function<std::shared_ptr<NoteEventList> (const AAudioToPitch::OutputResults&,
                                                                             const DrumDecodeSettings&)>;
