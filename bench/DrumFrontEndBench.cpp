/*
 * Times the activity gate and loudness normalisation over ten minutes of synthetic drum audio,
 * including the peak scan that sets the gate's level.
 */
#include "analysis/ActivityGate.h"
#include "analysis/DrumInputLoudness.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    /** Decaying noise bursts every 0.25 s over a quiet floor, at 44.1 kHz. */
    std::vector<float> makeDrumLikeSignal (double seconds)
    {
        std::vector<float> x ((size_t) (seconds * 44100.0));
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (size_t i = 0; i < x.size(); ++i)
        {
            // 11025 samples are 0.25 s. By the end of that span the burst has decayed to about 0.6
            // * exp(-7.5) = 0.0003, below the 0.0005 floor.
            const auto sinceHit = (double) (i % 11025) / 44100.0;
            x[i] = noise (random) * (float) (0.6 * std::exp (-sinceHit * 30.0) + 0.0005);
        }

        return x;
    }
}

static void BM_GateAndNormaliseTenMinutes (benchmark::State& state)
{
    constexpr double seconds = 600.0;
    const auto source = makeDrumLikeSignal (seconds);
    std::vector<float> x;

    for (auto _ : state)
    {
        state.PauseTiming();
        // Each iteration needs the untouched signal again, because the stages work on x itself;
        // the copy is kept out of the timing.
        x = source;
        state.ResumeTiming();

        const auto [lowest, highest] = std::minmax_element (x.begin(), x.end());
        // A thousandth of the peak, 60 dB below it: a peak near 0.6 gives about 0.0006, just above
        // the noise floor.
        const auto openLevel = (float) ((double) std::max (std::abs (*lowest), std::abs (*highest)) * 0.001);
        ApplyActivityGate (x.data(), (int64_t) x.size(), openLevel, {});
        benchmark::DoNotOptimize (NormaliseDrumInputLoudness (x));
    }

    state.counters["xRealTime"] = benchmark::Counter (seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_GateAndNormaliseTenMinutes)->Unit (benchmark::kMillisecond);
