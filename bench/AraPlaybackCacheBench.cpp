#include "playback/PlaybackCache.h"
#include "playback/PreparationClient.h"
#include "playback/ResidentRegionPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <thread>

// The ARA playback cache: how fast the four workers copy host audio in, what one resident region
// costs per 512-sample block, and how much memory a minute of stereo 48 kHz audio takes.
namespace
{
constexpr double rate = 48000.0;
constexpr juce::int64 minute = 60 * 48000;

const juce::AudioBuffer<float>& minuteOfStereo()
{
    static const auto data = []
    {
        juce::AudioBuffer<float> b (2, (int) minute);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, 0.5f * std::sin (0.01f * (float) i + (float) c));

        return b;
    }();

    return data;
}

/** A host read from memory: one copy per channel, as a host serving a decoded file would. */
PreparationJob::ReadFunction memoryRead()
{
    return [] (juce::AudioBuffer<float>& block, juce::int64 start, int count)
    {
        const auto& data = minuteOfStereo();

        for (int c = 0; c < block.getNumChannels(); ++c)
            std::memcpy (block.getWritePointer (c), data.getReadPointer (c, (int) start), sizeof (float) * (size_t) count);

        return true;
    };
}

PreparationJob minuteJob (PlaybackCache& cache)
{
    PreparationJob job;
    job.sampleRate = rate;
    job.channels = 2;
    job.lengthInSamples = minute;
    job.ranges = { { 0, minute } };
    job.read = memoryRead();
    job.contentRevision = cache.contentRevision.load();
    return job;
}
} // namespace

// Eight sources of a minute each, prepared from empty caches by the pool's four workers.
static void BM_AraPreparationFourWorkers (benchmark::State& state)
{
    constexpr int sources = 8;
    minuteOfStereo();

    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<std::unique_ptr<PlaybackCache>> caches;
        std::vector<std::unique_ptr<PreparationClient>> clients;

        for (int i = 0; i < sources; ++i)
        {
            caches.push_back (std::make_unique<PlaybackCache>());
            clients.push_back (std::make_unique<PreparationClient> (*caches.back()));
            clients.back()->stage (minuteJob (*caches.back()));
        }

        state.ResumeTiming();

        for (auto& c : clients)
            c->release();

        for (auto& c : clients)
            while (c->isPending())
                std::this_thread::sleep_for (std::chrono::microseconds (200));

        state.PauseTiming();
        clients.clear();
        caches.clear();
        state.ResumeTiming();
    }

    state.counters["audioSecondsPerSecond"] = benchmark::Counter (sources * 60.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_AraPreparationFourWorkers)->Unit (benchmark::kMillisecond)->UseRealTime();

// The baseline of the same run: the same audio copied by one thread in blocks, without the cache.
static void BM_AraPreparationBaselineCopy (benchmark::State& state)
{
    constexpr int sources = 8;
    const auto read = memoryRead();
    juce::AudioBuffer<float> block (2, CacheBlock::blockSize);

    for (auto _ : state)
        for (int s = 0; s < sources; ++s)
            for (juce::int64 start = 0; start < minute; start += CacheBlock::blockSize)
            {
                read (block, start, (int) std::min<juce::int64> (CacheBlock::blockSize, minute - start));
                benchmark::DoNotOptimize (block.getReadPointer (0));
            }

    state.counters["audioSecondsPerSecond"] = benchmark::Counter (sources * 60.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_AraPreparationBaselineCopy)->Unit (benchmark::kMillisecond)->UseRealTime();

// One resident region, seek and render per 512-sample block; range(0) is the output rate
// (48 kHz: same rate, 44.1 kHz: resampled).
static void BM_AraResidentRegionRender (benchmark::State& state)
{
    PlaybackCache cache;
    PreparationClient client (cache);
    client.stage (minuteJob (cache));
    auto job = std::move (*client.pendingJob);
    client.pendingJob.reset();

    while (! job.progress.done)
        prepareBlocks (cache, job, client);

    const auto outputRate = (double) state.range (0);
    ResidentRegionPlayer player (cache, rate, 2, minute, outputRate, 512);
    juce::AudioBuffer<float> out (2, 512);
    juce::int64 song = 0;

    for (auto _ : state)
    {
        player.seekTo (song, song, 0);
        player.render (juce::AudioSourceChannelInfo (out));
        benchmark::DoNotOptimize (out.getReadPointer (0));
        song = (song + 512) % (juce::int64) (50 * outputRate);
    }

    state.counters["cacheBytesPerMinute"] = (double) cache.getByteCount();
}
BENCHMARK (BM_AraResidentRegionRender)->Arg (48000)->Arg (44100)->Unit (benchmark::kMicrosecond);

// The baseline: copying 512 stereo samples from memory.
static void BM_AraRenderBaselineCopy (benchmark::State& state)
{
    const auto& data = minuteOfStereo();
    juce::AudioBuffer<float> out (2, 512);
    int position = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, 0, data, c, position, 512);

        benchmark::DoNotOptimize (out.getReadPointer (0));
        position = (position + 512) % (int) (50 * rate);
    }
}
BENCHMARK (BM_AraRenderBaselineCopy)->Unit (benchmark::kMicrosecond);
