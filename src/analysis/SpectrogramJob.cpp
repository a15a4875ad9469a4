/*
 * Turns one audio source into a finished spectrogram layer. The samples come in through the
 * callbacks as one mono signal, which is normalised, brought to the analysis rate and handed to
 * the layer's compute. The same callbacks carry cancellation and progress. Each failure ends as a
 * null result, so callers need only test the pointer.
 */
#include "analysis/SpectrogramJob.h"

#include "analysis/MonoSignal.h"

#include <algorithm>
#include <cmath>
#include <vector>

juce::String SpectrogramJob::makeLayerKey (const juce::String& key, const juce::String& sourceName)
{
    return key + "|" + sourceName + ":spec";
}

std::shared_ptr<SpectrogramGaborator> SpectrogramJob::process (ZanticAnalysisCallbacks& callbacks, int64_t length, double sourceRate,
                                                               int numChannels, const juce::String& layerKey, juce::uint32 colour) const
{
    // The negated comparison also turns away a NaN rate, which a plain "less than 1" test would
    // let through.
    if (! (sourceRate >= 1.0) || length < 0)
    {
        juce::Logger::writeToLog ("Spectrogram skipped for " + layerKey + ": the audio has no usable sample rate");
        return nullptr;
    }

    if ((double) length > maxSourceSeconds * sourceRate)
    {
        juce::Logger::writeToLog ("Spectrogram skipped for " + layerKey + ": the audio is too long ("
                                  + juce::String ((double) length / sourceRate, 1) + " s, the limit is "
                                  + juce::String (maxSourceSeconds, 0) + " s)");
        return nullptr;
    }

    try
    {
        std::vector<float> signal;
        ReadSummedSignal (callbacks, length, numChannels, signal);

        float peak = 0.0f;

        for (auto v : signal)
            peak = std::max (peak, std::abs (v));

        // A silent source skips the scaling, which would divide by zero. A peak of 0.5 gives a
        // gain of about 1.905 and a new peak of about 0.952.
        if (peak > 0.0f)
        {
            const auto gain = (float) ((1.0 / 1.05) / (double) peak);

            for (auto& v : signal)
                v *= gain;
        }

        if (sourceRate != (double) analysisRate)
        {
            std::vector<float> resampled;
            ResampleMonoSignal (sourceRate, (double) analysisRate, signal, resampled);
            // After the swap the old samples sit in the inner vector and are freed at the end of
            // this block, before compute allocates its own buffers.
            signal.swap (resampled);
        }

        if (callbacks.isCancelled())
            return nullptr;

        callbacks.setProgress (0.3f);
        callbacks.setProgress (0.4f);

        // The last look at cancellation: compute gets no callbacks, so a cancel that arrives later
        // still yields a complete layer.
        if (callbacks.isCancelled())
            return nullptr;

        auto layer = std::make_shared<SpectrogramGaborator> (layerKey, colour);
        layer->compute (signal.data(), (int) signal.size(), (double) analysisRate, bandsPerOctave, timeStep, referenceHz,
                        (float) tuningDeviationCents / 100.0f, colour);
        callbacks.setProgress (0.9f);
        return layer;
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog ("Spectrogram failed for " + layerKey + ": " + e.what());
    }
    catch (...)
    {
        juce::Logger::writeToLog ("Spectrogram failed for " + layerKey);
    }

    return nullptr;
}
