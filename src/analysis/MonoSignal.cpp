#include "analysis/MonoSignal.h"

#include "playback/MonoResampler.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    // Reads count samples from start in blocks of 8192 frames and writes scale times the sum of
    // the channels into output. Stops at the first failed read or cancellation, leaving the rest
    // of output as it was.
    bool readChannelSum (ZanticAnalysisCallbacks& callbacks, int64_t start, int64_t count, int32_t numChannels,
                         float scale, float* output)
    {
        constexpr int64_t blockFrames = 8192;

        if (count < 0 || numChannels < 1)
            return false;

        std::vector<float> scratch ((size_t) numChannels * (size_t) blockFrames, 0.0f);
        std::vector<float*> channels ((size_t) numChannels);

        for (int c = 0; c < numChannels; ++c)
            channels[(size_t) c] = scratch.data() + (size_t) c * (size_t) blockFrames;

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

                output[offset + i] = scale * sum;
            }
        }

        return true;
    }
} // namespace

bool ReadMonoDownmix (ZanticAnalysisCallbacks& callbacks, int64_t start, int64_t count, int32_t numChannels,
                      std::vector<float>& output)
{
    if (count > maxDrumAnalysisSamples)
    {
        juce::Logger::writeToLog ("Drum analysis skipped: audio is too long (" + juce::String (count) + " samples)");
        return false;
    }

    if (count < 0 || numChannels < 1)
        return false;

    output.resize ((size_t) count);
    return readChannelSum (callbacks, start, count, numChannels, 1.0f / (float) numChannels, output.data());
}

bool ReadSummedSignal (ZanticAnalysisCallbacks& callbacks, int64_t length, int32_t numChannels, std::vector<float>& out)
{
    out.assign ((size_t) std::max ((int64_t) 0, length), 0.0f);
    return readChannelSum (callbacks, 0, length, numChannels, 1.0f, out.data());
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
