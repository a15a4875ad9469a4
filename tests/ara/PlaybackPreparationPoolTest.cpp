/*
 * Runs preparation jobs on the real worker threads and checks how PreparationClient and the shared
 * PlaybackPreparationPool behave around them. A test stages a job on a client, releases it to the
 * pool and polls isPending until the job has ended. GatedReads stands in for the source: while it
 * is held, a worker stays inside a read, which lets a test cancel or stage again at a known point
 * in a slice. Success shows in lastPreparationOk and in the blocks that a lease reports ready.
 */
#include "playback/PlaybackCache.h"
#include "playback/PlaybackCacheLease.h"
#include "playback/PlaybackPreparationPool.h"
#include "playback/PreparationClient.h"

#include "common/AsyncWait.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using zantic::ara::PlaybackPreparationPool;

namespace
{
constexpr juce::int64 blockSize = CacheBlock::blockSize;

int countWorkerThreads()
{
    return zantic::ara::PlaybackPreparationPool::getNumRunningWorkers();
}

/** A read that can be held inside, to catch a slice mid-read. */
struct GatedReads
{
    // Guards holding and inside; the reads counter is atomic because tests load it without this
    // lock.
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    int inside = 0;
    std::atomic<int> reads { 0 };

    PreparationJob::ReadFunction reader()
    {
        return [this] (juce::AudioBuffer<float>& block, juce::int64 start, int count)
        {
            // Counted on entry, before the gate, so a read that is being held is already included.
            ++reads;
            std::unique_lock<std::mutex> l (lock);
            ++inside;
            changed.notify_all();
            // Waiting gives up the lock, which is what lets hold and waitInside get in while a
            // worker is stopped here.
            changed.wait (l, [this] { return ! holding; });
            --inside;

            // Each block is filled with its own start position, so block 1 holds 65536 throughout.
            for (int c = 0; c < block.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), (float) start, count);

            return true;
        };
    }

    void hold (bool h)
    {
        const std::lock_guard<std::mutex> l (lock);
        holding = h;
        // Without this wake-up a worker waiting at the gate would not notice that holding has
        // changed.
        changed.notify_all();
    }

    bool waitInside()
    {
        std::unique_lock<std::mutex> l (lock);
        // Gives up after five seconds and returns false, so a slice that does not start fails the
        // test instead of blocking it.
        return changed.wait_for (l, std::chrono::seconds (5), [this] { return inside > 0; });
    }
};

PreparationJob makeJob (PlaybackCache& cache, GatedReads& reads, juce::int64 blocks)
{
    PreparationJob job;
    job.sampleRate = 48000.0;
    job.channels = 1;
    // The range covers the whole source, so the job reads exactly this many blocks, one in each
    // slice.
    job.lengthInSamples = blocks * blockSize;
    job.ranges = { { 0, blocks * blockSize } };
    job.read = reads.reader();
    job.contentRevision = cache.contentRevision.load();
    return job;
}

bool isReady (PlaybackCache& cache, juce::int64 blocks)
{
    const PlaybackCacheLease lease (cache);
    return lease.isRangeReady (48000.0, 1, blocks * blockSize, 0, blocks * blockSize);
}
} // namespace

TEST (PlaybackPreparationPool, ReleasedJobsOfSeveralSourcesAllFinish)
{
    GatedReads reads;
    std::vector<std::unique_ptr<PlaybackCache>> caches;
    std::vector<std::unique_ptr<PreparationClient>> clients;

    for (int i = 0; i < 6; ++i)
    {
        // Held by pointer so that a cache keeps its address while the vector grows; its client
        // refers to it.
        caches.push_back (std::make_unique<PlaybackCache>());
        clients.push_back (std::make_unique<PreparationClient> (*caches.back()));
        clients.back()->stage (makeJob (*caches.back(), reads, 3));
    }

    EXPECT_EQ (clients.front()->pool->getNumStartedWorkers(), PlaybackPreparationPool::numWorkers);
    EXPECT_EQ (clients.front()->pool, clients.back()->pool) << "one pool for the process";

    for (auto& c : clients)
    {
        c->release();
        c->release();   // a second release queues nothing more
    }

    for (size_t i = 0; i < clients.size(); ++i)
    {
        // Releasing only queues the work, so the end of each job has to be awaited before its
        // results are checked.
        EXPECT_TRUE (zantic::test::waitUntil ([&] { return ! clients[i]->isPending(); }));
        EXPECT_TRUE (clients[i]->lastPreparationOk.load());
        EXPECT_TRUE (isReady (*caches[i], 3));
    }

    EXPECT_EQ (reads.reads.load(), 6 * 3) << "every block read once";
}

TEST (PlaybackPreparationPool, CancelReturnsOnlyAfterTheRunningSliceAndLeavesTheSourceFinishedWithoutSuccess)
{
    GatedReads reads;
    PlaybackCache cache;
    PreparationClient client (cache);

    // The gate is shut before the release, so the first read is certain to stop inside.
    reads.hold (true);
    client.stage (makeJob (cache, reads, 4));
    client.release();
    ASSERT_TRUE (reads.waitInside());

    std::atomic<bool> cancelled { false };
    // Taken before the thread starts, so the change made by cancel can be recognised.
    const auto staged = client.stagedGeneration.load();
    // The cancel blocks until the running slice ends, so it needs a thread of its own while this
    // one keeps the gate shut.
    std::thread canceller ([&] { client.cancel(); cancelled = true; });

    // The cancel marks the job stale before it waits for the slice; a fixed sleep let a slow
    // build release the read before the cancel had begun.
    ASSERT_TRUE (zantic::test::waitUntil ([&] { return client.stagedGeneration.load() != staged; }));
    EXPECT_FALSE (cancelled.load()) << "the read is still running";

    // Read while the slice is still held, before it could publish anything.
    const auto publishes = cache.publishCount.load();
    reads.hold (false);
    canceller.join();

    EXPECT_TRUE (cancelled.load());
    EXPECT_FALSE (client.isRunning());
    // A cancelled job counts as finished, so nobody waits for it; only lastPreparationOk tells
    // that it did not succeed.
    EXPECT_EQ (client.finishedGeneration.load(), client.stagedGeneration.load());
    EXPECT_FALSE (client.lastPreparationOk.load());
    EXPECT_EQ (cache.publishCount.load(), publishes) << "the stale slice published nothing";

    // Leaves time for a wrongly queued slice to run; the job had four blocks, and one read must
    // stay the total.
    juce::Thread::sleep (20);
    EXPECT_EQ (reads.reads.load(), 1) << "nothing ran after the cancel";
}

TEST (PlaybackPreparationPool, ANewStagingDuringASliceReplacesTheOldJob)
{
    GatedReads reads;
    PlaybackCache cache;
    PreparationClient client (cache);

    reads.hold (true);
    client.stage (makeJob (cache, reads, 4));
    client.release();
    ASSERT_TRUE (reads.waitInside());

    client.stage (makeJob (cache, reads, 2));   // the running job is stale from here
    client.release();
    reads.hold (false);

    ASSERT_TRUE (zantic::test::waitUntil ([&] { return ! client.isPending(); }));
    // This is the second job's result; the stale one must not leave its failure behind.
    EXPECT_TRUE (client.lastPreparationOk.load());
    EXPECT_TRUE (isReady (cache, 2));
    EXPECT_EQ (reads.reads.load(), 3) << "the stale read, then the new job's two blocks";
}

TEST (PlaybackPreparationPool, TheLastClientEndsTheWorkersAndANewOneStartsFourMore)
{
    {
        PlaybackCache cache;
        PreparationClient client (cache);
        EXPECT_TRUE (zantic::test::waitUntil ([] { return countWorkerThreads() == PlaybackPreparationPool::numWorkers; }, 2000));
    }

    // The only client went with the scope above, and the pool with it; the next client has to
    // start a fresh one.
    EXPECT_TRUE (zantic::test::waitUntil ([] { return countWorkerThreads() == 0; }, 2000)) << "the threads have ended";

    PlaybackCache cache;
    PreparationClient client (cache);
    EXPECT_TRUE (zantic::test::waitUntil ([] { return countWorkerThreads() == PlaybackPreparationPool::numWorkers; }, 2000));
}

TEST (PlaybackPreparationPool, WithoutWorkersAReleaseFailsAtOnceAndSaysSo)
{
    // Must come before the client, whose construction is what starts the workers.
    const PlaybackPreparationPool::ScopedNoWorkersForTesting noWorkers;
    const zantic::test::ScopedLogCapture log;
    GatedReads reads;
    PlaybackCache cache;
    PreparationClient client (cache);
    ASSERT_EQ (client.pool->getNumStartedWorkers(), 0);

    client.release();
    EXPECT_TRUE (log.getLines().isEmpty()) << "no pending job, nothing to say";

    client.stage (makeJob (cache, reads, 1));
    EXPECT_TRUE (client.isPending());
    client.release();

    // StringArray::contains compares whole lines, so the message must match exactly.
    EXPECT_TRUE (log.getLines().contains ("Could not start ARA playback preparation workers"));
    EXPECT_FALSE (client.isPending());
    EXPECT_FALSE (client.lastPreparationOk.load());
    // The job is dropped, not kept for a later release.
    EXPECT_FALSE (client.pendingJob.has_value());
    EXPECT_EQ (reads.reads.load(), 0);
}

TEST (PlaybackPreparationPool, AnExceptionFromASliceIsLoggedAndEndsTheJob)
{
    const zantic::test::ScopedLogCapture log;
    PlaybackCache cache;
    PreparationClient client (cache);
    GatedReads reads;
    auto job = makeJob (cache, reads, 2);
    job.read = nullptr;   // calling it throws

    client.stage (std::move (job));
    client.release();

    ASSERT_TRUE (zantic::test::waitUntil ([&] { return ! client.isPending(); }));
    EXPECT_FALSE (client.lastPreparationOk.load());
    // The lines are joined to search for the prefix alone, since the text of the exception follows
    // it.
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("ARA playback preparation: "));
}
