#include "playback/PlaybackCache.h"
#include "playback/PlaybackCacheLease.h"
#include "playback/PreparationClient.h"

#include "common/AsyncWait.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
constexpr juce::int64 blockSize = CacheBlock::blockSize;
constexpr juce::int64 length = 6 * blockSize;

/** Sample i of a source at a content version: the version plus a position fraction, so a reader
    can tell a wrong or torn sample from any version's right one. */
float sampleAt (int version, juce::int64 i) noexcept   { return (float) version + (float) (i % 997) / 1024.0f; }

struct StressSource
{
    explicit StressSource (int c)  : channels (c) {}

    int channels;
    std::atomic<int> version { 0 };
    std::atomic<bool> failSome { true }, failAll { false };
    PlaybackCache cache;
    PreparationClient client { cache };

    PreparationJob makeJob (std::vector<std::pair<juce::int64, juce::int64>> ranges)
    {
        PreparationJob job;
        job.sampleRate = 48000.0;
        job.channels = channels;
        job.lengthInSamples = length;
        job.ranges = std::move (ranges);
        job.contentRevision = cache.contentRevision.load();
        job.read = [this, rng = std::minstd_rand (std::random_device {}())] (juce::AudioBuffer<float>& block, juce::int64 start, int count) mutable
        {
            if (failAll.load() || (failSome.load() && rng() % 8 == 0))
                return false;

            const auto v = version.load();

            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < count; ++i)
                    block.setSample (c, i, sampleAt (v, start + i));

            return true;
        };
        return job;
    }
};
} // namespace

// An audio thread reading at 1 kHz, the four workers, eight sources and the message thread
// restaging, invalidating and clearing while reads fail at random. The sanitizer builds run it too.
TEST (PlaybackCache, StaysConsistentUnderWorkersReadersAndRestaging)
{
    const zantic::test::ScopedLogCapture log;
    std::vector<std::unique_ptr<StressSource>> sources;

    for (int i = 0; i < 8; ++i)
        sources.push_back (std::make_unique<StressSource> (1 + i % 2));

    std::atomic<bool> running { true };
    std::atomic<int> tornSamples { 0 }, audioBlocks { 0 };

    std::thread audio ([&]
    {
        std::minstd_rand rng (7);
        std::vector<float> left (256), right (256);
        float* destinations[] = { left.data(), right.data() };

        while (running.load())
        {
            for (auto& s : sources)
            {
                const PlaybackCacheLease lease (s->cache);
                const auto position = (juce::int64) (rng() % (unsigned) length);

                // An empty snapshot (after a clear) reads as silence, and successfully so.
                if (lease.copySamples (destinations, 2, 0, position, 256, 0) && lease.snapshot->lengthInSamples > 0)
                    for (int i = 0; i < 256 && position + i < length; ++i)
                    {
                        const auto fraction = left[(size_t) i] - std::floor (left[(size_t) i]);
                        tornSamples += std::abs (fraction - (float) ((position + i) % 997) / 1024.0f) > 1.0e-4f ? 1 : 0;
                    }
            }

            ++audioBlocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::minstd_rand rng (11);
    const auto until = juce::Time::getMillisecondCounterHiRes() + 1500.0;

    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        auto& s = *sources[rng() % sources.size()];
        const auto start = (juce::int64) (rng() % (unsigned) length);
        const auto end = start + (juce::int64) (rng() % (unsigned) (2 * blockSize));

        switch (rng() % 6)
        {
            case 0:  ++s.version; s.cache.invalidateContent(); break;
            case 1:  s.cache.clear(); break;
            case 2:  s.client.cancel(); break;
            default: break;
        }

        s.client.stage (s.makeJob ({ { start, end }, { end + blockSize, end + 2 * blockSize } }));
        s.client.release();
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }

    // Under a slow build no job may finish while still current during the storm, so one that
    // fails on every read is waited for: its failure must be told.
    {
        auto& s = *sources.front();
        s.failAll = true;
        s.client.stage (s.makeJob ({ { 0, length } }));
        s.client.release();
        ASSERT_TRUE (zantic::test::waitUntil ([&] { return ! s.client.isPending(); }, 20000));
        EXPECT_FALSE (s.client.lastPreparationOk.load());
        s.failAll = false;
    }

    // No more failures: one last full job per source must prepare every block of its last version.
    for (auto& s : sources)
    {
        s->failSome = false;
        s->client.stage (s->makeJob ({ { 0, length } }));
        s->client.release();
    }

    for (auto& s : sources)
    {
        ASSERT_TRUE (zantic::test::waitUntil ([&] { return ! s->client.isPending(); }, 20000));
        EXPECT_TRUE (s->client.lastPreparationOk.load());

        const PlaybackCacheLease lease (s->cache);
        EXPECT_TRUE (lease.isRangeReady (48000.0, s->channels, length, 0, length));
        float sample = 0.0f;
        float* destinations[] = { &sample };
        EXPECT_TRUE (lease.copySamples (destinations, 1, 0, length - 1, 1, s->channels - 1));
        EXPECT_EQ (sample, sampleAt (s->version.load(), length - 1));
    }

    running = false;
    audio.join();

    EXPECT_GT (audioBlocks.load(), 100);
    EXPECT_EQ (tornSamples.load(), 0);
    EXPECT_TRUE (log.getLines().contains ("ARA playback sample preparation failed or was invalidated"));
}
