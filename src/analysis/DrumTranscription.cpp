/*
 * Runs a mono signal through the activity gate, loudness normalisation, the model and DrumDecoder.
 * The early stages change the caller's vector in place, while the activations travel through the
 * result: inference fills it and the decoder reads it back. The order matters, since the gate's
 * level is taken from the peak before normalising.
 */
#include "analysis/DrumTranscription.h"

#include "analysis/DrumDecoder.h"
#include "analysis/DrumInputLoudness.h"
#include "analysis/DrumModelSession.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

bool TranscribeDrums (DrumModelSession& session, std::vector<float>& samples, const DrumTranscriptionParams& params,
                      AAudioToPitch::OutputResults& result)
{
    constexpr size_t hop = 512;
    const auto n = samples.size();

    if (n < 2049)
    {
        juce::Logger::writeToLog ("Drum transcription requires at least 2049 mono samples at exactly 44.1 kHz");
        return false;
    }

    // A single NaN or infinity would spoil the peak and the gate level derived from it, so the
    // input is refused before any sample is changed.
    for (const auto v : samples)
    {
        if (! std::isfinite (v))
        {
            juce::Logger::writeToLog ("Drum transcription input contains a non-finite sample");
            return false;
        }
    }

    const auto [lowest, highest] = std::minmax_element (samples.begin(), samples.end());
    const auto peak = std::max (std::abs (*lowest), std::abs (*highest));
    // A thousandth of the peak is 60 dB below it: a peak of 0.5 gives a level of 0.0005.
    const auto openLevel = (float) ((double) peak * 0.001);

    ApplyActivityGate (samples.data(), (int64_t) n, openLevel, params.gate);
    NormaliseDrumInputLoudness (samples);

    // For example, 2049 samples leave a remainder of 1, so 511 zeros bring them to 2560, five
    // whole hops.
    const auto pad = n % hop == 0 ? 0 : hop - n % hop;

    if (n + pad > samples.max_size())
        throw std::length_error ("Drum inference padding exceeds the addressable sample count");

    samples.resize (n + pad, 0.0f);
    const auto inferred = session.RunDrumInference (samples.data(), (int32_t) (n + pad), result);
    // Done before the result is checked, so the caller gets its own length back after a failed
    // inference as well.
    samples.resize (n);

    if (! inferred)
        return false;

    const auto durationSeconds = (double) n / drumModelSampleRate;
    DrumDecoder decoder (DrumDecoderParams::forTrack (params.sensitivity, params.thresholds, durationSeconds,
                                                      params.minNoteLengthSeconds, params.mode));
    decoder.setActivations (result);

    result.notes = decoder.decode();
    result.hiddenNotes = std::make_shared<NoteEventList>();
    result.sensitivity = params.sensitivity;
    result.isDrums = true;
    result.mode = params.mode;
    result.thresholds = params.thresholds;
    result.thresholdsSet = true;
    result.duration = durationSeconds;
    return true;
}
