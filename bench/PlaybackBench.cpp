#include "DenseDrumNotes.h"
#include "playback/SynthFactory.h"
#include "playback/ZanticMultiMidiTrackPlayer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** Counter whose value is wall time over audio time: 0.01 means 1 % of a real-time thread. */
benchmark::Counter realTimeFraction (double audioSeconds)
{
    return benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// The sampler alone with all 24 voices sounding (stereo piano samples, pitched, so the
// interpolation is exercised).
static void BM_Sampler24VoicesPerBlock (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    SynthFactory factory (&formats);
    auto synth = factory.createSynth ("piano");
    synth->prepareToPlay (blockSize, sampleRate);

    juce::MidiBuffer strike, none;
    for (int i = 0; i < CtSynth::numVoices; ++i)
        strike.addEvent (juce::MidiMessage::noteOn (1, 40 + i * 3, 0.8f), 0);

    juce::AudioBuffer<float> out (2, blockSize);
    int64_t blocks = 0;

    for (auto _ : state)
    {
        out.clear();
        // Struck again every 2 s so that every voice keeps sounding.
        synth->getSynthesiser().renderNextBlock (out, blocks % 172 == 0 ? strike : none, 0, blockSize);
        benchmark::DoNotOptimize (out.getReadPointer (0));
        ++blocks;
    }

    state.counters["realtime_fraction"] = realTimeFraction ((double) blocks * blockSize / sampleRate);
}
BENCHMARK (BM_Sampler24VoicesPerBlock);

// A dense ten-minute drum track (about 24 hits a second over nine drums, flams and doubles
// included) played through the multi-track player the way a renderer does, block by block.
static void BM_DenseTenMinuteTrack (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    SynthFactory factory (&formats);

    const auto notes = makeDenseDrumNotes (600.0);

    ZanticMultiMidiTrackPlayer player (&factory);
    player.prepareToPlay (blockSize, sampleRate);
    auto track = std::make_shared<MidiTrack>();
    track->setSynth (factory.createSynth ("drums"));
    track->setNotes (notes, 0.0);
    player.addTrack ("drums|region", track);
    player.setTrackActive ("drums|region", true);

    juce::AudioBuffer<float> out (2, blockSize);
    const auto totalBlocks = (int64_t) (600.0 * sampleRate / blockSize);
    int64_t blocks = 0;

    for (auto _ : state)
    {
        for (int64_t b = 0; b < totalBlocks; ++b)
        {
            out.clear();
            player.followHostPosition ((double) (b * blockSize) / sampleRate);
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        }

        benchmark::DoNotOptimize (out.getReadPointer (0));
        blocks += totalBlocks;
    }

    state.counters["realtime_fraction"] = realTimeFraction ((double) blocks * blockSize / sampleRate);
    state.counters["notes"] = (double) notes->notes.size();
}
BENCHMARK (BM_DenseTenMinuteTrack)->Unit (benchmark::kMillisecond);
