#pragma once

#include "analysis/ActivityGate.h"
#include "analysis/DrumClasses.h"
#include "model/AAudioToPitch.h"

#include <array>
#include <vector>

class DrumModelSession;

/** Everything one drum transcription needs besides the model and the audio. */
struct DrumTranscriptionParams
{
    ActivityGateParams gate;
    std::array<float, numDrumClasses> thresholds { 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.93f, 0.93f, 0.9f, 0.9f };
    float sensitivity = 0.5f;
    float minNoteLengthSeconds = 0.01f;
    /** 1 turns on the decoder's hi-hat pass. */
    int32_t mode = 1;
};

/** The model's rate; the front end takes nothing else. */
constexpr double drumModelSampleRate = 44100.0;

/** Turns mono audio at exactly 44.1 kHz into drum notes: gate, normalise, pad to whole hops,
    infer, decode, and fill the result (activations, notes, the parameters they were decoded
    with, the unpadded duration).

    Returns true when notes were decoded. The vector ends at its length on entry, gated and
    normalised. Throws std::length_error only when padding would pass the largest vector size.
    The analysis task's worker thread; no locks.
*/
bool TranscribeDrums (DrumModelSession& session, std::vector<float>& samples, const DrumTranscriptionParams& params,
                      AAudioToPitch::OutputResults& result);
