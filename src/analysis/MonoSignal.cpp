#include "analysis/MonoSignal.h"

#include "playback/MonoResampler.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

bool ReadMonoDownmix (ZanticAnalysisCallbacks& callbacks, int64_t start, int64_t count, int32_t numChannels,
                      std::vector<float>& output)
{
    constexpr int64_t blockFrames = 8192;

    if (count > maxDrumAnalysisSamples)
    {
        juce::Logger::writeToLog ("Drum analysis skipped: audio is too long (" + juce::String (count) + " samples)");
        return false;
    }

    if (count < 0 || numChannels < 1)
        return false;

    output.resize ((size_t) count);
    std::vector<float> scratch ((size_t) numChannels * (size_t) blockFrames, 0.0f);
    std::vector<float*> channels ((size_t) numChannels);

    for (int c = 0; c < numChannels; ++c)
        channels[(size_t) c] = scratch.data() + (size_t) c * (size_t) blockFrames;

    const auto scale = 1.0f / (float) numChannels;

    for (int64_t offset = 0; offset < count; offset += blockFrames)
    {
        const auto n = std::min (blockFrames, count - offset);

        // Whoever cancelled may be waiting for this job: a long clip must not be read to its end.
        if (callbacks.isCancelled() || ! callbacks.readSamples (start + offset, n, channels.data()))
            return false;

        for (int64_t i = 0; i < n; ++i)
        {
            auto sum = channels[0][i];

            for (int c = 1; c < numChannels; ++c)
                sum += channels[(size_t) c][i];

            output[(size_t) (offset + i)] = scale * sum;
        }
    }

    return true;
}

void ResampleMonoSignal (double sourceRate, double targetRate, const std::vector<float>& input, std::vector<float>& output)
{
    MonoResampler resampler (sourceRate, targetRate);

    // A rate below 1 Hz has no whole-hertz part for the library: zeros in its place would be
    // analysed as silence and pass for a result.
    if (! resampler.isValid())
    {
        output.clear();
        return;
    }

    output.assign ((size_t) std::nearbyint ((double) input.size() * targetRate / sourceRate), 0.0f);

    auto inCount = (uint32_t) input.size();
    auto outCount = (uint32_t) output.size();
    resampler.process (input.data(), inCount, output.data(), outCount);
}
