#pragma once

#include "analysis/APitchActivationsToNotes.h"

#include <memory>

/** Parameters of the pitched-note decoder. The shared head's sensitivity field holds the
    onset threshold here. */
struct OvfDecoderParams  : PitchDecoderParams
{
    OvfDecoderParams()
    {
        sensitivity = 0.1f;
        minNoteFrames = 2;
    }

    float getOnsetThreshold() const noexcept   { return sensitivity; }

    /** Silent frames tolerated inside a note. */
    int32_t gapFrames = 1;
    /** Seconds added to every start and end. */
    float timeOffsetSeconds = 0.012f;
    float factor = 1.0f;
    int32_t count = 11;
    float tempo = 120.0f;
    /** MIDI notes of the first and last activation rows. */
    int32_t modelLowestNote = 21;
    int32_t modelHighestNote = 108;
};

/** Decodes pitched activations ("onset", "note" and "velocity", one row per semitone) into
    notes: a note starts where its onset passes the threshold and ends where the "note"
    activation falls silent; repeated weaker onsets are merged and low notes get a minimum scan.

    Only the display geometry makes one; drum results lack the "note" block and never reach it.
*/
class OVF_Decoder  : public APitchActivationsToNotes
{
public:
    /** A lowest or highest note of -1 takes the model's own. */
    OVF_Decoder (int hopSamples, float sampleRate, const OvfDecoderParams& params);
    ~OVF_Decoder() override;

    int getNumFrames() const override;
    /** Takes "onset", "note" and "velocity"; a missing name is added to the result's map
        with no block. */
    void setActivations (AAudioToPitch::OutputResults& result) override;
    void setSensitivity (const PitchDecoderParams&) override {}
    const PitchDecoderParams* getParameters() const override   { return &params; }
    void setSharedParameters (const PitchDecoderParams& shared) override   { static_cast<PitchDecoderParams&> (params) = shared; }
    int getHopSize() const override                             { return hop; }
    float getSampleRate() const override                        { return sampleRate; }
    const OvfDecoderParams& getOvfParameters() const noexcept    { return params; }
    /** Empty unless the three blocks are present and of one shape. */
    std::shared_ptr<NoteEventList> decode() const override;

private:
    int hop;
    float sampleRate;
    OvfDecoderParams params;
    std::shared_ptr<Block2d> onsetBlock, noteBlock, velocityBlock;
    float lastValueA = 0.0f, lastValueB = 0.0f;
    bool activationsSet = false;

    OVF_Decoder (const OVF_Decoder&) = delete;
    OVF_Decoder& operator= (const OVF_Decoder&) = delete;
};
