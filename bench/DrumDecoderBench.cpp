#include "analysis/DrumDecoder.h"

#include <benchmark/benchmark.h>

#include <random>

// Re-decoding a track's stored activations is what the note model does on the message thread
// whenever a sensitivity or threshold control moves: ten minutes of activations here.
static void BM_DecodeTenMinutesOfActivations (benchmark::State& state)
{
    constexpr double seconds = 600.0;
    const auto frames = (int) (seconds * 44100.0 / 512.0);
    auto onset = std::make_shared<Block2d> (numDrumClasses, frames);
    auto velocity = std::make_shared<Block2d> (numDrumClasses, frames);

    // Low noise everywhere, and a hit of each class every 8 to 40 frames.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> low (0.0f, 0.2f), high (0.85f, 1.0f), vel (0.1f, 1.0f);
    std::uniform_int_distribution<int> gap (8, 40);

    for (int c = 0; c < numDrumClasses; ++c)
    {
        for (int f = 0; f < frames; ++f)
        {
            onset->at (c, f) = low (random);
            velocity->at (c, f) = vel (random);
        }

        for (int f = gap (random); f < frames; f += gap (random))
            onset->at (c, f) = high (random);
    }

    DrumDecoder decoder (DrumDecoderParams::forTrack (0.5f, getDefaultDrumThresholds(), seconds));
    decoder.setActivations (onset, velocity);
    size_t notes = 0;

    for (auto _ : state)
    {
        const auto list = decoder.decode();
        notes = list->notes.size();
        benchmark::DoNotOptimize (list.get());
    }

    state.counters["notes"] = (double) notes;
    state.counters["xRealTime"] = benchmark::Counter (seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_DecodeTenMinutesOfActivations)->Unit (benchmark::kMillisecond);
