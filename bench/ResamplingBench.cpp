/*
 * Measures two ways of converting 48 kHz audio to 44.1 kHz: a whole signal in one call, and a
 * stream pulled block by block. Both start from the same generated sine, made before timing
 * begins. Their xRealTime counters give seconds of audio converted per second of processing, so
 * the two can be compared directly.
 */
#include "analysis/MonoSignal.h"
#include "playback/SpeexResamplingSource.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    std::vector<float> makeTone (double seconds, double rate)
    {
        std::vector<float> x ((size_t) (seconds * rate));

        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (0.5 * std::sin (2.0 * 3.141592653589793 * 440.0 * (double) i / rate));

        return x;
    }
}

// The analysis path: one call over a whole minute at 48 kHz.
static void BM_ResampleMonoSignal48kTo44k (benchmark::State& state)
{
    constexpr double seconds = 60.0;
    const auto input = makeTone (seconds, 48000.0);
    // Kept outside the loop so that storage grown by one call can serve the next.
    std::vector<float> output;

    for (auto _ : state)
    {
        ResampleMonoSignal (48000.0, 44100.0, input, output);
        benchmark::DoNotOptimize (output.data());
    }

    state.counters["xRealTime"] = benchmark::Counter (seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_ResampleMonoSignal48kTo44k)->Unit (benchmark::kMillisecond);

// The playback path: stereo in 512-sample blocks, with the history refreshed before each
// block as ARA playback does. range(0): 0 no priming, 1 priming with unchanged samples,
// 2 priming with changed samples every block, which rebuilds the resampler's state each time.
static void BM_ResamplingSourceStereo48kTo44k (benchmark::State& state)
{
    constexpr double seconds = 10.0;
    // The 861 blocks rendered below consume about 479,800 of these 528,000 input samples, so the
    // extra second keeps the resampler from running out of tone near the end.
    const auto tone = makeTone (seconds + 1.0, 48000.0);
    juce::AudioBuffer<float> data (2, (int) tone.size());

    for (int c = 0; c < 2; ++c)
        data.copyFrom (c, 0, tone.data(), (int) tone.size());

    struct Reader
    {
        const juce::AudioBuffer<float>& data;
        float bias = 0.0f;

        bool readChannel (int channel, float* destination, juce::int64 position, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                // Positions before the start or past the end read as silence plus the bias, so
                // history may be asked for around position 0.
                const auto p = position + i;
                destination[i] = bias + (p >= 0 && p < data.getNumSamples() ? data.getSample (channel, (int) p) : 0.0f);
            }

            return true;
        }
    } reader { data };

    const auto mode = state.range (0);
    juce::AudioBuffer<float> out (2, 512);
    const auto blocks = (int) (seconds * 44100.0 / 512.0);

    for (auto _ : state)
    {
        // The source refers to data without copying it. Source and resampler are made anew in each
        // iteration, so their setup is timed too and no state carries over.
        juce::MemoryAudioSource source (data, false);
        SpeexResamplingSource resampler (&source, false, 2, 48000.0, 44100.0, 4);
        resampler.prepareToPlay (512, 44100.0);
        // The resampler only reports which input position belongs to output position 0; moving the
        // source there is left to the caller.
        source.setNextReadPosition (resampler.seekToOutputPosition (0));

        for (int b = 0; b < blocks; ++b)
        {
            if (mode != 0)
            {
                // In mode 2 odd blocks get the tiny offset and even ones none, so the history
                // differs from the previous block's every time. The source's own samples never
                // carry it.
                reader.bias = mode == 2 && (b % 2) != 0 ? 1.0e-6f : 0.0f;
                // Must precede getNextAudioBlock, which moves the read position on.
                resampler.primeHistory (source.getNextReadPosition(), reader);
            }

            resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        }

        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    // Uses the audio really rendered, 861 * 512 / 44100 = 9.996 s, not the nominal 10.
    state.counters["xRealTime"] = benchmark::Counter (blocks * 512.0 / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_ResamplingSourceStereo48kTo44k)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
