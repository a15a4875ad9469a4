#pragma once

#include "analysis/APitchActivationsToNotes.h"
#include "analysis/DrumClasses.h"

#include <array>
#include <memory>
#include <vector>

struct DrumDecoderParams  : PitchDecoderParams
{
    /** Per-class onset thresholds in drum-class order, combined with the sensitivity. */
    std::array<float, numDrumClasses> thresholds { 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.93f, 0.93f, 0.9f, 0.9f };
    /** Drops faint snare hits unless the model is nearly sure of them. */
    bool ghostNoteFilter = true;
    float minNoteLengthSeconds = 0.01f;
    /** Notes at or after this time are dropped; 0 or less turns the limit off. */
    double maxTimeSeconds = 0.0;
    /** 1 keeps closed and open hi-hat from sounding together. */
    int32_t mode = 1;

    /** The record every drum decode uses: the analysis right after inference, and the note
        model when a track's sensitivity or thresholds change. */
    static DrumDecoderParams forTrack (float sensitivity, const std::array<float, numDrumClasses>& thresholds,
                                       double maxTimeSeconds, float minNoteLengthSeconds = 0.01f, int32_t mode = 1);
};

/** Turns the model's "onset" and "velocity" activations (nine rows, one column per 512-sample
    hop at 44.1 kHz) into drum notes.

    Runs right after inference, and again on the message thread whenever a track's sensitivity
    or thresholds change: it depends on nothing but the two blocks and its parameters.
*/
class DrumDecoder  : public APitchActivationsToNotes
{
public:
    explicit DrumDecoder (const DrumDecoderParams& params);
    ~DrumDecoder() override;

    int getNumFrames() const override;
    void setActivations (AAudioToPitch::OutputResults& result) override;
    void setActivations (std::shared_ptr<Block2d> onset, std::shared_ptr<Block2d> velocity);
    void setSensitivity (const PitchDecoderParams& params) override;
    const PitchDecoderParams* getParameters() const override   { return &params; }
    void setSharedParameters (const PitchDecoderParams& shared) override   { static_cast<PitchDecoderParams&> (params) = shared; }
    int getHopSize() const override                             { return hop; }
    float getSampleRate() const override                        { return sampleRate; }
    const DrumDecoderParams& getDrumParameters() const noexcept  { return params; }
    std::shared_ptr<NoteEventList> decode() const override;

    //==============================================================================
    /** One detected hit. */
    struct Hit
    {
        int drumClass = 0;
        int frame = 0;
        double timeSeconds = 0.0;
        float onsetProbability = 0.0f;
        float velocity = 0.0f;
    };

    /** The whole decode on plain row-major 9 x numFrames arrays, in the note list's order.
        Empty when the thresholds are invalid. */
    static std::vector<Hit> decodeHits (const float* onset, const float* velocity, int numFrames,
                                        const DrumDecoderParams& params);

    /** The threshold a class's onsets must reach: logit(e) = logit(s) + logit(t), at least 0.06. */
    static float combinedThreshold (float sensitivity, float threshold) noexcept;

    /** Local maxima of one onset row at or above the threshold, one per run of equal maxima. */
    static std::vector<int> PickOnsetPeaks (const float* row, int numFrames, float threshold, int radius);

    /** Keeps the more certain of a closed and an open hi-hat within one frame of each other;
        every other hit passes in its order. */
    static std::vector<Hit> ResolveHiHatConflicts (const std::vector<Hit>& hits, const std::array<float, numDrumClasses>& thresholds);

    static constexpr int hopSamples = 512;
    static constexpr double sampleRateHz = 44100.0;

private:
    int hop = hopSamples;
    float sampleRate = (float) sampleRateHz;
    DrumDecoderParams params;
    std::shared_ptr<Block2d> onsetBlock, velocityBlock;

    DrumDecoder (const DrumDecoder&) = delete;
    DrumDecoder& operator= (const DrumDecoder&) = delete;
};
