/*
 * Builds a simulated ARA song once, waits until its audio is prepared, then times processBlock as
 * the play position steps through the song. A second benchmark adds plain sample runs into a
 * buffer of the same size for comparison. SixteenTracks holds the host together with raw pointers
 * to the plug-in instance and its renderer, so those pointers must not be used after the fixture
 * is gone. Both loops advance by one block, wrap at 19 s and report through the same counter.
 */
#include "ara/ZanticAraAudioSource.h"
#include "ara/ZanticAraPlaybackRenderer.h"
#include "ara/ZanticDocumentController.h"
#include "core/ZanticPluginProcessor.h"
#include "support/ara/SimulatedAraHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <thread>

// What the ARA playback renderer costs per 512-sample block at 48 kHz with 16 tracks of two
// regions each, half of them read from a 44.1 kHz source, all sounding at once. The counter
// "realtime" is the block's rendering time as a fraction of its 10.7 ms; the baseline mixes the
// same 32 regions' audio by plain copies.
namespace
{
using namespace zantic::ara;

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int seconds = 30;

testing::SimulatedAudioAccess::Samples tone (double sourceRate)
{
    const auto length = (size_t) (sourceRate * seconds);
    testing::SimulatedAudioAccess::Samples samples (2, std::vector<float> (length));

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < length; ++i)
            samples[c][i] = 0.5f * std::sin (0.003f * (float) i + (float) c);

    return samples;
}

struct SixteenTracks
{
    testing::SimulatedAraHost host { { true, true, true, true, createARAFactory() } };
    juce::AudioProcessor* instance = nullptr;
    ZanticAraPlaybackRenderer* renderer = nullptr;

    SixteenTracks()
    {
        auto* context = host.addMusicalContext ("song", { { 0.0, 0.0 } });
        auto* same = host.addAudioSource ("same", rate, tone (rate));
        auto* other = host.addAudioSource ("other", 44100.0, tone (44100.0));
        instance = host.addInstance (std::make_unique<ZanticPluginProcessor>());
        host.bind (instance, ARA::kARAPlaybackRendererRole);
        renderer = dynamic_cast<ZanticAraPlaybackRenderer*> (host.extensionOf (instance)->getPlaybackRenderer());

        host.edit ([&]
        {
            auto* sameTake = host.addAudioModification (same, "S");
            auto* otherTake = host.addAudioModification (other, "O");

            for (int t = 0; t < 16; ++t)
            {
                auto* track = host.addRegionSequence ("track " + std::to_string (t), context);
                auto* take = t % 2 == 0 ? sameTake : otherTake;

                // Two regions per track, each starting at its own source offset, back to back.
                for (int r = 0; r < 2; ++r)
                    host.assignToPlaybackRenderer (instance, host.addPlaybackRegion (take, track, { 10.0 * r, 10.0, 0.37 * t + 10.0 * r }));
            }
        });

        instance->setNonRealtime (false);
        instance->prepareToPlay (rate, block);

        // Wait until each source is neither pending nor running, so that no preparation work
        // overlaps the timed blocks.
        for (auto* source : host.getDocument()->getAudioSources())
        {
            auto& client = static_cast<ZanticAraAudioSource*> (source)->getPreparationClient();

            while (client.isPending() || client.isRunning())
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    // The body runs before the members are destroyed, so host still exists when the instance
    // handed to it is released.
    ~SixteenTracks()   { instance->releaseResources(); }
};

// kIsRate divides the rendered audio seconds by the measured time and kInvert turns that over:
// 1000 blocks are 10.67 s of audio, so 1.067 s of measured time gives 0.1.
void setRealtimeFraction (benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_AraPlaybackRenderer16Tracks32Regions (benchmark::State& state)
{
    SixteenTracks document;
    juce::AudioBuffer<float> buffer (2, block);
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    juce::int64 song = 0;

    for (auto _ : state)
    {
        position.setTimeInSamples (song);
        document.renderer->processBlock (buffer, juce::AudioProcessor::Realtime::yes, position);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        // The regions end at 20 s, so wrapping at 19 s keeps each whole block inside them. The
        // jump back is part of the timed run.
        song = (song + block) % (juce::int64) (19.0 * rate);
    }

    setRealtimeFraction (state);
}
BENCHMARK (BM_AraPlaybackRenderer16Tracks32Regions)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (false);

static void BM_AraPlaybackRendererBaselineCopies (benchmark::State& state)
{
    const auto source = tone (rate);
    juce::AudioBuffer<float> buffer (2, block);
    size_t song = 0;

    for (auto _ : state)
    {
        buffer.clear();

        // One source position per track, 100 samples apart. The furthest read stays below 912000 +
        // 1500 + 512 = 914012, well inside the 1440000 samples of the tone.
        for (int region = 0; region < 16; ++region)
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::add (buffer.getWritePointer (c), source[(size_t) c].data() + song + (size_t) region * 100, block);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        song = (song + block) % (size_t) (19.0 * rate);
    }

    setRealtimeFraction (state);
}
BENCHMARK (BM_AraPlaybackRendererBaselineCopies)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (false);
