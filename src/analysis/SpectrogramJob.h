#pragma once

#include "analysis/SpectrogramGaborator.h"
#include "analysis/ZanticAnalysisCallbacks.h"

#include <cstdint>
#include <memory>

/** One spectrogram layer from one audio source: the work the ARA and the non-ARA spectrogram
    tasks share. The task supplies the source's audio through its ZanticAnalysisCallbacks
    (clip file readers or host readers) and keeps the result.

    Runs on the task's thread; the layer it returns is not shared with anyone yet.
*/
struct SpectrogramJob
{
    /** The longest source taken. Its summed signal, the band levels and the picture of a
        20-minute source take about 230, 360 and 360 MB, and five tasks may run at once. */
    static constexpr double maxSourceSeconds = 20.0 * 60.0;

    int bandsPerOctave = 108;
    int timeStep = 512;                 // samples per column at the analysis rate
    int analysisRate = 48000;
    double referenceHz = 440.0;
    int tuningDeviationCents = 0;

    /** key + "|" + source name + ":spec". */
    static juce::String makeLayerKey (const juce::String& key, const juce::String& sourceName);

    /** Reads the source (length samples of numChannels channels at sourceRate from 0) summed to
        mono, scales its peak to 1 / 1.05, resamples it to the analysis rate when needed and
        computes the layer. A read that fails leaves the rest of the source silent and the
        layer is still made. Null when cancelled, for a source longer than maxSourceSeconds or
        with no usable rate (logged), and when anything fails (logged); nothing is thrown. */
    std::shared_ptr<SpectrogramGaborator> process (ZanticAnalysisCallbacks& callbacks, int64_t length, double sourceRate,
                                                   int numChannels, const juce::String& layerKey, juce::uint32 colour) const;
};
