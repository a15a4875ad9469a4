#pragma once

#include "model/AAudioToPitch.h"

#include <cstdint>
#include <memory>

/** The leading fields that the parameter records of every decoder share, so that a record of
    one decoder can hand its sensitivity to another. */
struct PitchDecoderParams
{
    int32_t lowestNote = 21;
    int32_t highestNote = 108;
    bool flagA = false, flagB = false;
    /** Drums: detection sensitivity 0..1. Pitched notes: the onset threshold. */
    float sensitivity = 0.5f;
    float frameThreshold = 0.3f;
    float level = -2.0f;
    int32_t minNoteFrames = 5;
    /** The note editor draws each note's pitch curve. */
    bool showPitchCurve = false;
};

/** Turns a result's activation blocks into notes.

    A decoder holds the blocks it was given and can decode any number of times; decode() does not
    change it. Any thread, one at a time per decoder.
*/
class APitchActivationsToNotes
{
public:
    virtual ~APitchActivationsToNotes() = default;

    /** Columns of the onset activations; 0 when none are set. */
    virtual int getNumFrames() const = 0;
    virtual void setActivations (AAudioToPitch::OutputResults& result) = 0;
    /** Takes only the sensitivity field of the record. */
    virtual void setSensitivity (const PitchDecoderParams& params) = 0;
    virtual const PitchDecoderParams* getParameters() const = 0;
    /** Replaces the shared leading fields of the record; the decoder's own fields stay. */
    virtual void setSharedParameters (const PitchDecoderParams& params) = 0;
    virtual int getHopSize() const = 0;
    virtual float getSampleRate() const = 0;
    /** A new, sorted list; empty when the activations don't fit the decoder. */
    virtual std::shared_ptr<NoteEventList> decode() const = 0;
};
