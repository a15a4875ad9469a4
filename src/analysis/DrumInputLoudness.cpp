/*
 * Measures the signal in one pass over consecutive windows, derives a single gain from the windows
 * that are loud enough and from the overall peak, then scales the samples by it in place.
 */
#include "analysis/DrumInputLoudness.h"

#include <algorithm>
#include <cmath>

double NormaliseDrumInputLoudness (std::vector<float>& samples)
{
    constexpr size_t window = 4410;

    if (samples.empty())
        return 0.0;

    double activeSum = 0.0;
    size_t activeCount = 0;
    float peak = 0.0f;

    for (size_t start = 0; start < samples.size(); start += window)
    {
        const auto end = std::min (start + window, samples.size());
        double sum = 0.0;

        for (auto i = start; i < end; ++i)
        {
            const auto v = (double) samples[i];
            sum += v * v;
            peak = std::max (peak, std::abs (samples[i]));
        }

        const auto meanSquare = std::max (sum / (double) (end - start), 0.0);

        if (std::sqrt (meanSquare) >= 0.001)
        {
            activeSum += meanSquare;
            ++activeCount;
        }
    }

    if (activeCount == 0)
        return 0.0;

    auto gainDb = -27.0 - 20.0 * std::log10 (std::sqrt (activeSum / (double) activeCount));

    // RMS 0.01 asks for +13 dB, but a peak of 0.5 leaves room for only about 5.02 dB. A peak
    // already over the ceiling gives 0, not a cut.
    if (gainDb > 0.0 && peak > 0.0f)
        gainDb = std::min (gainDb, std::max (-1.0 - 20.0 * std::log10 ((double) peak), 0.0));

    const auto gain = (float) std::pow (10.0, gainDb / 20.0);

    for (auto& v : samples)
        v *= gain;

    return gainDb;
}
