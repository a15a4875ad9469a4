/*
 * Checks the samples that ResidentRegionPlayer renders from a PlaybackCache: its fades around
 * missing or replaced blocks, strict offline reading, resampling and freedom from allocation.
 * CachedSource fills a cache on the test's thread from a function of the source position, so the
 * right value of every sample can be computed. The play and playRegion helpers seek before each
 * render and collect the output with its success flag. Tests of the fades use CachedSource, while
 * those of exact playback and resampling use the audio of an AraPlaybackDocument.
 */
#include "playback/ResidentRegionPlayer.h"
#include "playback/PreparationClient.h"

#include "ara/AraPlaybackFixture.h"
#include "common/AllocationTracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using zantic::test::AraPlaybackDocument;

namespace
{
constexpr juce::int64 blockSize = CacheBlock::blockSize;

/** A mono 48 kHz source of four blocks whose cache a test fills on this thread. */
struct CachedSource
{
    static constexpr juce::int64 length = 4 * blockSize;

    PlaybackCache cache;
    PreparationClient client { cache };
    // The default is constant full level, which makes a player's gain directly visible in its
    // output.
    std::function<float (juce::int64)> content = [] (juce::int64) { return 1.0f; };
    std::set<juce::int64> failing;

    void prepare (juce::int64 firstBlock = 0, juce::int64 endBlock = 4)
    {
        PreparationJob job;
        job.sampleRate = 48000.0;
        job.channels = 1;
        job.lengthInSamples = length;
        // The preparation adds its own margin, so the block after endBlock is read too if the
        // source has one: ranges for blocks 0 and 1 also bring in block 2.
        job.ranges = { { firstBlock * blockSize, endBlock * blockSize } };
        job.contentRevision = cache.contentRevision.load();
        job.read = [this] (juce::AudioBuffer<float>& block, juce::int64 start, int count)
        {
            if (failing.count (start / blockSize) > 0)
                return false;

            for (int i = 0; i < count; ++i)
                block.setSample (0, i, content (start + i));

            return true;
        };

        // Staged but not released, so the slices run right here and the cache is complete when
        // prepare returns.
        client.stage (std::move (job));
        auto staged = std::move (*client.pendingJob);
        client.pendingJob.reset();

        while (! staged.progress.done)
            prepareBlocks (cache, staged, client);
    }

    /** New content from the host, prepared again over the given blocks. */
    void replace (std::function<float (juce::int64)> newContent, juce::int64 firstBlock, juce::int64 endBlock)
    {
        content = std::move (newContent);
        // Comes before prepare, which stamps its job with the current revision; a job made earlier
        // would be stale and publish nothing.
        cache.invalidateContent();
        prepare (firstBlock, endBlock);
    }

    std::unique_ptr<ResidentRegionPlayer> makePlayer()
    {
        // Source and output rate are both 48000, so these players do not resample; blocks may be
        // up to 2048 samples.
        return std::make_unique<ResidentRegionPlayer> (cache, 48000.0, 1, length, 48000.0, 2048);
    }
};

/** Plays [from, from + count) of the source in blocks of blockLength (song position = source position). */
std::vector<float> play (ResidentRegionPlayer& player, juce::int64 from, int count, int blockLength, bool* allOk = nullptr)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockLength);

    for (int done = 0; done < count; done += blockLength)
    {
        const auto n = std::min (blockLength, count - done);
        player.seekTo (from + done, from + done, 0);
        const auto ok = player.render (juce::AudioSourceChannelInfo (&buffer, 0, n));

        if (allOk != nullptr)
            *allOk = *allOk && ok;

        for (int i = 0; i < n; ++i)
        {
            // The source is mono, and both output channels must carry it.
            EXPECT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
            out.push_back (buffer.getSample (0, i));
        }
    }

    return out;
}
std::unique_ptr<ResidentRegionPlayer> makePlayerFor (ZanticAraAudioSource* source, double outputRate, int maximumBlock = 512)
{
    return std::make_unique<ResidentRegionPlayer> (source->getPlaybackCache(), source->getSampleRate(), source->getChannelCount(),
                                                   source->getSampleCount(), outputRate, maximumBlock);
}

/** Renders total samples from songStart in blocks that cycle through the sizes; every channel
    of a stereo buffer, and whether every render succeeded. */
std::pair<std::vector<std::vector<float>>, bool> playRegion (ResidentRegionPlayer& player, juce::int64 songStart, juce::int64 offset,
                                                       int total, std::vector<int> sizes = { 512 })
{
    std::vector<std::vector<float>> out (2);
    // Sizes must fit both this buffer and the maximum block given to the player, which
    // makePlayerFor sets to 512 by default.
    juce::AudioBuffer<float> buffer (2, 4096);
    bool ok = true;
    size_t next = 0;

    for (int done = 0; done < total;)
    {
        const auto n = std::min (sizes[next++ % sizes.size()], total - done);
        buffer.clear();
        // The source position, in output samples, is the song position plus the region's offset.
        player.seekTo (songStart + offset + done, songStart + done, offset);
        // The render stands first in the condition so that it still runs after an earlier failure.
        ok = player.render (juce::AudioSourceChannelInfo (&buffer, 0, n)) && ok;

        for (int c = 0; c < 2; ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);

        done += n;
    }

    return { out, ok };
}
} // namespace

TEST (ResidentRegionPlayer, AMissingBlockFadesOutAndBackWithinThreeMillisecondsAtALimitedSlope)
{
    CachedSource source;
    source.failing = { 1 };
    source.prepare();
    auto player = source.makePlayer();
    const auto fade = player->getFadeLength();
    // Three milliseconds at 48000 Hz: 0.003 * 48000 = 144 samples.
    ASSERT_EQ (fade, 144);

    // The 80000 samples run from block 0 across all of missing block 1 to 140000, past the end of
    // the fade-in at 131216.
    constexpr juce::int64 from = 60000;
    bool ok = true;
    const auto out = play (*player, from, 80000, 512, &ok);   // the DC source makes the output the gain
    EXPECT_FALSE (ok) << "a render that met the missing block says so";

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto p = from + (juce::int64) i;

        // The fade-out has to start before the gap: full level is required up to 65391, silence
        // from 65536. Between those points, and during the fade-in, only the slope is checked.
        if (p <= blockSize - 1 - fade)
        {
            ASSERT_EQ (out[i], 1.0f) << p;
        }
        else if (p >= blockSize && p < 2 * blockSize)
        {
            ASSERT_EQ (out[i], 0.0f) << p;
        }
        else if (p >= 2 * blockSize + fade)
        {
            ASSERT_NEAR (out[i], 1.0f, 1.0e-6) << p;
        }

        if (i > 0)
        {
            // A fade over 144 samples moves by 1/144 for each sample; a larger step would be an
            // audible click.
            ASSERT_LE (std::abs (out[i] - out[i - 1]), 1.0f / (float) fade + 1.0e-6f) << p;
        }
    }

    EXPECT_LT (out[(size_t) (blockSize - 1 - from)], 0.01f) << "silent by the block's end";
}

TEST (ResidentRegionPlayer, ReplacedContentCrossfadesWhereTheReplacedBlockBegins)
{
    const auto oldContent = [] (juce::int64 p) { return 0.25f + (float) (p % 100) / 1000.0f; };
    const auto newContent = [] (juce::int64 p) { return -0.5f + (float) (p % 50) / 1000.0f; };

    struct Case
    {
        const char* what;
        juce::int64 firstReplaced, endReplaced;   // blocks prepared again with new content
        int expectedFadeAt;                        // output index of the one crossfade in the second render
    };

    // The second render covers [65024, 66048): the end of block 0 and the start of block 1.
    const Case cases[] = {
        { "blocks 0 and 1 by one preparation: one fade, at the render's start", 0, 2, 0 },
        { "only block 1: a fade where block 1 begins",                           1, 2, 512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CachedSource source;
        source.content = oldContent;
        source.prepare();
        auto player = source.makePlayer();

        const auto before = play (*player, 64000, 1024, 1024);
        ASSERT_EQ (before.back(), oldContent (65023));

        // Block 0 is prepared again with equal samples here, so it keeps its stamp and only block
        // 1 counts as replaced.
        if (c.firstReplaced == 1)
            source.replace ([&] (juce::int64 p) { return p < blockSize ? oldContent (p) : newContent (p); }, 0, 2);
        else
            source.replace (newContent, 0, 2);

        const auto after = play (*player, 65024, 1024, 1024);
        const auto fade = player->getFadeLength();
        // The last sample played before the fade, from which the fade departs: sample 65023 of the
        // first render, or sample 65535 at the end of block 0.
        const auto held = c.expectedFadeAt == 0 ? before.back() : oldContent (65024 + c.expectedFadeAt - 1);

        for (int i = 0; i < 1024; ++i)
        {
            const auto p = 65024 + i;
            const auto target = p < blockSize && c.firstReplaced == 1 ? oldContent (p) : newContent (p);
            const auto k = i - c.expectedFadeAt;
            // The fade goes in a straight line from the held sample to the new content; the old
            // audio does not run on. In the first case, i = 72 is halfway between the held 0.273
            // and the target -0.454, so about -0.0905.
            const auto expected = k >= 0 && k < fade ? (target - held) * ((float) k / (float) fade) + held : target;
            ASSERT_NEAR (after[(size_t) i], expected, 1.0e-6f) << i;
        }
    }
}

TEST (ResidentRegionPlayer, OfflineRendersAreStrictAndUnsmoothed)
{
    CachedSource source;
    source.content = [] (juce::int64 p) { return (float) (p % 1000) / 1000.0f; };
    source.failing = { 2 };
    source.prepare();
    auto player = source.makePlayer();
    // Strict is the offline mode: a request is either complete or silent, with no fades.
    player->getReader().strict = true;

    bool ok = true;
    const auto ready = play (*player, 60000, 4096, 512, &ok);
    EXPECT_TRUE (ok);

    for (size_t i = 0; i < ready.size(); ++i)
        ASSERT_EQ (ready[i], source.content (60000 + (juce::int64) i));

    ok = true;
    // Starts 256 samples before missing block 2, so the first half of the request would have been
    // available.
    const auto missing = play (*player, 2 * blockSize - 256, 512, 512, &ok);
    EXPECT_FALSE (ok);
    EXPECT_EQ (missing[0], 0.0f) << "the whole request is silent, not only the missing part";
    EXPECT_EQ (player->getAvailabilityGain(), 1.0) << "no availability fade offline";
}

TEST (ResidentRegionPlayer, GivesTheHostsSamplesSampleForSampleAtTheSameRate)
{
    AraPlaybackDocument d;
    ASSERT_TRUE (d.waitForAll());
    auto player = makePlayerFor (d.stereo, 48000.0);
    EXPECT_FALSE (player->isResampled());
    EXPECT_EQ (player->getLatency(), 0);

    for (const bool strict : { false, true })
    {
        SCOPED_TRACE (strict ? "offline" : "realtime");
        player->getReader().strict = strict;
        // Uneven block sizes show that no sample is lost or repeated at the joints; output sample
        // i must be source sample 24000 + i.
        const auto [out, ok] = playRegion (*player, 0, 24000, 48000, { 1, 17, 512, 300 });
        EXPECT_TRUE (ok);

        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < out[(size_t) c].size(); ++i)
                ASSERT_EQ (out[(size_t) c][i], d.stereoSamples[(size_t) c][24000 + i]) << "channel " << c << " sample " << i;
    }
}

TEST (ResidentRegionPlayer, ResampledPlaybackStartedAnywhereEqualsContinuousPlaybackOnBothChannels)
{
    AraPlaybackDocument d;
    ASSERT_TRUE (d.waitForAll());

    // The mono region starts at song 1 s (48000) and source 2 s: the offset is 48000 output samples.
    constexpr juce::int64 songStart = 48000, offset = 48000;
    constexpr int total = 60000;
    auto continuous = makePlayerFor (d.mono, 48000.0);
    ASSERT_TRUE (continuous->isResampled());
    const auto [whole, ok] = playRegion (*continuous, songStart, offset, total, { 512 });
    EXPECT_TRUE (ok);

    for (const int start : { 1, 511, 10007, 33333 })
    {
        SCOPED_TRACE (start);
        // A fresh player has no history, so exact equality means that the resampler's state
        // follows from the position alone, not from how playback got there or in what block sizes.
        auto late = makePlayerFor (d.mono, 48000.0);
        const auto [part, partOk] = playRegion (*late, songStart + start, offset, total - start, { 17, 512, 100 });
        EXPECT_TRUE (partOk);

        for (size_t i = 0; i < part[0].size(); ++i)
            ASSERT_EQ (part[0][i], whole[0][(size_t) start + i]) << i;
    }

    // Mono on both channels, and the source's own signal at the source's time.
    double error = 0.0;

    for (size_t i = 0; i < whole[0].size(); ++i)
    {
        ASSERT_EQ (whole[1][i], whole[0][i]);
        // Output sample 0 is source time 2 s, or 88200 at 44100 Hz; one second later it is 132300.
        const auto t = (2.0 + (double) i / 48000.0) * 44100.0;
        const auto k = (size_t) t;
        // Linear interpolation between two source samples is only an estimate of the resampler's
        // result, hence a loose limit on the mean error.
        const auto expected = d.monoSamples[0][k] + (float) (t - (double) k) * (d.monoSamples[0][k + 1] - d.monoSamples[0][k]);
        error += std::abs (whole[0][i] - expected);
    }

    EXPECT_LT (error / (double) whole[0].size(), 0.03) << "plays the right part of the source";
}

TEST (ResidentRegionPlayer, TheAudioThreadPathAllocatesNothing)
{
    AraPlaybackDocument d;
    ASSERT_TRUE (d.waitForAll());
    auto same = makePlayerFor (d.stereo, 48000.0);
    auto resampled = makePlayerFor (d.mono, 48000.0);
    juce::AudioBuffer<float> buffer (2, 512);
    float scratch[256];
    float* destinations[] = { scratch };

    // Started after the players and buffers are built, since building them allocates; from here on
    // the count must stay at zero.
    const zantic::test::ScopedAllocationTracker tracker;

    for (int block = 0; block < 20; ++block)
    {
        same->seekTo (24000 + block * 512, block * 512, 24000);
        same->render (juce::AudioSourceChannelInfo (&buffer, 0, 512));
        resampled->seekTo (0, 48000 + block * 512, 48000);
        resampled->render (juce::AudioSourceChannelInfo (&buffer, 0, 512));

        // Taking and dropping a lease belongs to the audio path too, so it happens under the
        // tracker in every block.
        const PlaybackCacheLease lease (d.stereo->getPlaybackCache());
        lease.copySamples (destinations, 1, 0, 30000 + block, 256, 1);
    }

    EXPECT_EQ (tracker.count(), 0u);
}
