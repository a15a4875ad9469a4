/*
 * Checks how prepareBlocks fills a PlaybackCache, with the test's own thread doing the work of the
 * pool. A MemorySource supplies samples and records which blocks were read, and makeJob wraps it
 * in a job stamped with the cache's current content revision. The run helper stages that job,
 * takes it back out of the client and calls prepareBlocks until the job reports done. Results are
 * then read through a PlaybackCacheLease. The expected block numbers follow from blocks of 65536
 * samples and a margin of 4096 samples on both sides of a range.
 */
#include "playback/PlaybackCache.h"
#include "playback/PlaybackCacheLease.h"
#include "playback/PreparationClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>

namespace
{
constexpr juce::int64 blockSize = CacheBlock::blockSize;

/** A source's samples in memory and the reads a job made of them. */
struct MemorySource
{
    MemorySource (int channels, juce::int64 length, float offset = 0.0f)
        : samples ((size_t) channels, std::vector<float> ((size_t) length))
    {
        // Each channel gets its own level plus a ramp that repeats after 1000 samples: with no
        // offset, channel 1 holds 1.5 at sample 2500.
        for (int c = 0; c < channels; ++c)
            for (juce::int64 i = 0; i < length; ++i)
                samples[(size_t) c][(size_t) i] = offset + (float) c + (float) (i % 1000) / 1000.0f;
    }

    PreparationJob::ReadFunction reader()
    {
        // The function captures this, so the source must outlive every job made from it.
        return [this] (juce::AudioBuffer<float>& block, juce::int64 start, int count)
        {
            const std::lock_guard<std::mutex> lock (readsLock);
            // Noted before the failure check, so a read that fails is still listed by takeReads.
            reads.insert (start / blockSize);

            if (failing.count (start / blockSize) > 0)
                return false;

            for (int c = 0; c < block.getNumChannels(); ++c)
                std::copy_n (samples[(size_t) c].begin() + start, count, block.getWritePointer (c));

            return true;
        };
    }

    std::set<juce::int64> takeReads()
    {
        const std::lock_guard<std::mutex> lock (readsLock);
        // Emptying the set as it is returned lets a test see just the reads made since the
        // previous call.
        return std::exchange (reads, {});
    }

    std::vector<std::vector<float>> samples;
    std::set<juce::int64> failing;
    std::mutex readsLock;
    std::set<juce::int64> reads;
};

struct PlaybackCacheTest  : ::testing::Test
{
    PlaybackCache cache;
    // Declared after the cache it refers to, so it is destroyed first.
    PreparationClient client { cache };

    PreparationJob makeJob (MemorySource& source, std::vector<std::pair<juce::int64, juce::int64>> ranges, double rate = 48000.0)
    {
        PreparationJob job;
        job.sampleRate = rate;
        job.channels = (int) source.samples.size();
        job.lengthInSamples = (juce::int64) source.samples[0].size();
        job.ranges = std::move (ranges);
        job.read = source.reader();
        // Ties the job to the content as it is now: after a later invalidateContent, prepareBlocks
        // ends the job without publishing.
        job.contentRevision = cache.contentRevision.load();
        return job;
    }

    /** Stages the job and works it to its end on this thread; the slices' results. */
    std::vector<bool> run (PreparationJob job)
    {
        // There is no release here, so no worker takes up the job; moving it out of pendingJob
        // leaves the client with nothing queued.
        client.stage (std::move (job));
        auto staged = std::move (*client.pendingJob);
        client.pendingJob.reset();
        std::vector<bool> results;

        // The limit of 1000 slices keeps a job that does not reach done from hanging the test run.
        while (! staged.progress.done && results.size() < 1000)
            results.push_back (prepareBlocks (cache, staged, client));

        return results;
    }

    std::set<juce::int64> readyBlocks()
    {
        const PlaybackCacheLease lease (cache);
        std::set<juce::int64> ready;
        const auto& snapshot = *lease.snapshot;

        // Slots count from the snapshot's firstBlock, so slot 1 of a table that starts at block 2
        // is block 3. A block can be present without being ready: its stamp must match the current
        // content revision.
        for (size_t i = 0; i < snapshot.table.size(); ++i)
            if (snapshot.table[i].block != nullptr && snapshot.table[i].readyRevision == cache.contentRevision.load())
                ready.insert (snapshot.firstBlock + (juce::int64) i);

        return ready;
    }

    BlockEntry entry (juce::int64 block)
    {
        const PlaybackCacheLease lease (cache);
        const auto* e = lease.snapshot->entryFor (block);
        // Copied out because the lease ends with this function; a block outside the table gives an
        // empty entry.
        return e != nullptr ? *e : BlockEntry {};
    }
};
} // namespace

TEST_F (PlaybackCacheTest, PreparesExactlyTheBlocksThatTheRegionsUseWithTheirMargins)
{
    struct Case
    {
        const char* what;
        juce::int64 length;
        std::vector<std::pair<juce::int64, juce::int64>> ranges;
        std::set<juce::int64> blocks;
    };

    // Two edges worked out: 69632 - 4096 = 65536 is the first sample of block 1, while 69631
    // reaches back to sample 65535 in block 0. At the other end, 130000 + 4096 = 134096 lies past
    // 131072 and pulls in block 2.
    const Case cases[] = {
        { "one sample in block 1",               1000000, { { 100000, 100001 } },               { 1 } },
        { "a start 4096 into block 1",           1000000, { { 69632, 80000 } },                 { 1 } },
        { "a start one sample earlier",          1000000, { { 69631, 80000 } },                 { 0, 1 } },
        { "up to the source's end",              1000000, { { 900000, 1000000 } },              { 13, 14, 15 } },
        { "beyond the end is cut",               1000000, { { 990000, 2000000 } },              { 15 } },
        { "ranges touching at block 3",          1000000, { { 0, 130000 }, { 200704, 210000 } }, { 0, 1, 2, 3 } },
        { "overlapping ranges, unsorted",        1000000, { { 400000, 500000 }, { 300000, 420000 } }, { 4, 5, 6, 7 } },
        { "separate ranges keep a gap",          1000000, { { 0, 10 }, { 700000, 700010 } },    { 0, 10 } },
        { "no regions",                          1000000, {},                                   {} },
        { "only empty or outside ranges",        1000000, { { 5000, 5000 }, { -100, 0 }, { 1000000, 1000100 } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share rate, channels and length, so blocks left from the previous case would
        // be kept and missing from the reads.
        cache.clear();
        MemorySource source (2, c.length);
        const auto slices = run (makeJob (source, c.ranges));

        EXPECT_EQ (source.takeReads(), c.blocks);
        EXPECT_EQ (readyBlocks(), c.blocks);
        ASSERT_FALSE (slices.empty());
        EXPECT_TRUE (slices.back()) << "the job finishes with success";
        // A job without blocks still takes one slice, which finishes it with success.
        EXPECT_EQ (slices.size(), std::max<size_t> (c.blocks.size(), 1)) << "one read per slice";
    }
}

TEST_F (PlaybackCacheTest, TheLastBlockHoldsZerosAfterTheSourcesEnd)
{
    MemorySource source (1, blockSize + 100, 0.5f);
    run (makeJob (source, { { 0, blockSize + 100 } }));

    const auto e = entry (1);
    ASSERT_NE (e.block, nullptr);
    EXPECT_EQ (e.block->samples.getSample (0, 99), source.samples[0][(size_t) blockSize + 99]);

    for (int i = 100; i < (int) blockSize; i += 997)
        EXPECT_EQ (e.block->samples.getSample (0, i), 0.0f) << i;

    // The partly filled last block takes full room: two mono blocks of 65536 four-byte floats are
    // 524288 bytes.
    EXPECT_EQ (cache.getByteCount(), 2 * blockSize * 4);
}

TEST_F (PlaybackCacheTest, AReReadKeepsTheStampsOfIdenticalBlocksAndStampsChangedOnes)
{
    MemorySource source (2, 4 * blockSize);
    run (makeJob (source, { { 0, 4 * blockSize } }));
    const auto first0 = entry (0), first1 = entry (1);
    EXPECT_EQ (first0.replacedAtPublish, 0);

    // The host changes block 1 only.
    source.samples[0][(size_t) blockSize + 7] = 42.0f;
    // Moves the content revision on; the blocks stay in the cache but no longer count as ready.
    cache.invalidateContent();
    EXPECT_TRUE (readyBlocks().empty()) << "nothing counts as ready after the content moved on";

    const auto publishesBefore = cache.publishCount.load();
    run (makeJob (source, { { 0, 4 * blockSize } }));
    const auto revision = cache.contentRevision.load();

    const auto again0 = entry (0), again1 = entry (1);
    // Block 0 was read again with equal samples, so the old block stays in place and only its
    // ready stamp moves on. A player can thus tell a mere re-read from changed audio.
    EXPECT_EQ (again0.block, first0.block);
    EXPECT_EQ (again0.changedRevision, first0.changedRevision);
    EXPECT_EQ (again0.replacedAtPublish, 0);
    EXPECT_EQ (again0.readyRevision, revision);

    EXPECT_NE (again1.block, first1.block);
    EXPECT_EQ (again1.changedRevision, revision);
    // The stamp must fall among the publishes made by the second run: later than the count before
    // it, no later than the count now.
    EXPECT_GT (again1.replacedAtPublish, publishesBefore);
    EXPECT_LE (again1.replacedAtPublish, cache.publishCount.load());
    EXPECT_EQ (again1.block->samples.getSample (0, 7), 42.0f);
    EXPECT_EQ (cache.getByteCount(), 4 * 2 * blockSize * 4) << "the replaced block was freed";
}

TEST_F (PlaybackCacheTest, AMovedRegionKeepsItsCoveredBlocksAndANewFormatKeepsNone)
{
    MemorySource source (1, 20 * blockSize);
    // Ending 5000 samples before block 3 leaves room for the margin: 191608 + 4096 = 195704, still
    // below 196608.
    run (makeJob (source, { { 0, 3 * blockSize - 5000 } }));
    EXPECT_EQ (source.takeReads(), (std::set<juce::int64> { 0, 1, 2 }));
    const auto kept = entry (2).block;

    run (makeJob (source, { { 2 * blockSize + 5000, 4 * blockSize - 5000 } }));
    EXPECT_EQ (source.takeReads(), (std::set<juce::int64> { 3 })) << "block 2 is still prepared";
    EXPECT_EQ (entry (2).block, kept);
    EXPECT_EQ (readyBlocks(), (std::set<juce::int64> { 2, 3 }));
    EXPECT_EQ (cache.getByteCount(), 2 * blockSize * 4) << "blocks 0 and 1 were freed";

    // Same ranges and same content; the rate alone makes the cached blocks unusable.
    run (makeJob (source, { { 2 * blockSize + 5000, 4 * blockSize - 5000 } }, 44100.0));
    EXPECT_EQ (source.takeReads(), (std::set<juce::int64> { 2, 3 })) << "a new rate keeps nothing";
}

TEST_F (PlaybackCacheTest, FailedReadsLeaveTheirBlocksUnpreparedAndTheJobGoesOn)
{
    MemorySource source (1, 4 * blockSize);
    source.failing = { 1 };
    const auto slices = run (makeJob (source, { { 0, 4 * blockSize } }));

    // The last slice read block 3 successfully and still returns false, because an earlier failure
    // counts for the whole job.
    EXPECT_FALSE (slices.back());
    EXPECT_EQ (readyBlocks(), (std::set<juce::int64> { 0, 2, 3 }));
}

TEST_F (PlaybackCacheTest, InvalidationBetweenSlicesStopsTheJobWithoutPublishing)
{
    MemorySource source (1, 4 * blockSize);
    client.stage (makeJob (source, { { 0, 4 * blockSize } }));
    auto job = std::move (*client.pendingJob);
    client.pendingJob.reset();

    EXPECT_FALSE (prepareBlocks (cache, job, client));   // layout and block 0
    EXPECT_FALSE (job.progress.done);
    EXPECT_EQ (readyBlocks(), (std::set<juce::int64> { 0 }));

    cache.invalidateContent();
    // Counted after the invalidation, so the comparison below covers the stale slice alone.
    const auto publishes = cache.publishCount.load();
    EXPECT_FALSE (prepareBlocks (cache, job, client));
    EXPECT_TRUE (job.progress.done);
    EXPECT_EQ (cache.publishCount.load(), publishes);
    EXPECT_EQ (entry (0).block != nullptr, true) << "the block stays, no longer ready";
    EXPECT_TRUE (readyBlocks().empty());
}

TEST_F (PlaybackCacheTest, AJobWithAnInvalidFormatEndsAtOnce)
{
    MemorySource source (1, 1000);

    const std::pair<const char*, std::function<void (PreparationJob&)>> breakages[] = {
        { "no rate",          [] (PreparationJob& j) { j.sampleRate = 0.0; } },
        { "no channels",      [] (PreparationJob& j) { j.channels = 0; } },
        { "negative length",  [] (PreparationJob& j) { j.lengthInSamples = -1; } },
    };

    for (const auto& [what, breakJob] : breakages)
    {
        SCOPED_TRACE (what);
        auto job = makeJob (source, { { 0, 1000 } });
        breakJob (job);
        // Exactly one slice that returns false: the job is done before its read function is ever
        // called.
        EXPECT_EQ (run (std::move (job)), std::vector<bool> { false });
        EXPECT_TRUE (source.takeReads().empty());
    }
}

TEST_F (PlaybackCacheTest, ClearLeavesNothingReadyAndFreesEveryBlock)
{
    MemorySource source (2, 3 * blockSize);
    run (makeJob (source, { { 0, 3 * blockSize } }));
    ASSERT_EQ (readyBlocks().size(), 3u);

    cache.clear();

    const PlaybackCacheLease lease (cache);
    EXPECT_TRUE (lease.snapshot->table.empty());
    EXPECT_EQ (cache.getByteCount(), 0);

    EXPECT_FALSE (lease.isRangeReady (48000.0, 2, 3 * blockSize, 0, 10));

    // Filled with ones, so a zero afterwards proves that copySamples wrote silence and did not
    // just skip the missing blocks.
    float out[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
    float* dest[] = { out };
    lease.copySamples (dest, 1, 0, 10, 8, 0);
    EXPECT_EQ (out[3], 0.0f);
}
