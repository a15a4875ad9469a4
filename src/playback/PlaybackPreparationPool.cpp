/*
 * Runs preparation slices for many clients on a few threads that share one first-in, first-out
 * queue. A worker takes the client at the front, runs one slice without the mutex, and puts the
 * client at the back if released work remains. The queued and running flags, changed under the
 * mutex, keep a client from being on two workers at once.
 */
#include "playback/PlaybackPreparationPool.h"

#include "playback/PreparationClient.h"

#include <algorithm>

namespace zantic::ara
{
namespace
{
std::atomic<int> noWorkersRequests { 0 };
std::atomic<int> runningWorkers { 0 };
}

class PlaybackPreparationPool::Worker  : public juce::Thread
{
public:
    explicit Worker (PlaybackPreparationPool& p)  : juce::Thread ("Zantic playback sample preparation"), pool (p) {}
    void run() override
    {
        ++runningWorkers;
        pool.workerLoop();
        --runningWorkers;
    }

private:
    PlaybackPreparationPool& pool;
};

PlaybackPreparationPool::ScopedNoWorkersForTesting::ScopedNoWorkersForTesting()    { ++noWorkersRequests; }
PlaybackPreparationPool::ScopedNoWorkersForTesting::~ScopedNoWorkersForTesting()   { --noWorkersRequests; }

//==============================================================================
PlaybackPreparationPool::PlaybackPreparationPool()
{
    const bool mayStart = noWorkersRequests.load() == 0;

    for (auto& worker : workers)
    {
        // The object is made even when its thread is not started, so the destructor can wait on
        // each entry without a null test.
        worker = std::make_unique<Worker> (*this);

        if (mayStart && worker->startThread())
            ++startedWorkers;
    }
}

PlaybackPreparationPool::~PlaybackPreparationPool()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Set under the mutex, so that no worker can test the old value and then sleep through the
        // notification, which would leave the destructor waiting forever.
        stop = true;
    }

    workAvailable.notify_all();

    for (auto& worker : workers)
        worker->waitForThreadToExit (-1);

    for (auto& worker : workers)
        worker.reset();
}

int PlaybackPreparationPool::getNumRunningWorkers() noexcept
{
    return runningWorkers.load();
}

std::shared_ptr<PlaybackPreparationPool> PlaybackPreparationPool::getShared()
{
    static juce::SpinLock lock;
    static std::weak_ptr<PlaybackPreparationPool> shared;

    const juce::SpinLock::ScopedLockType sl (lock);

    // The weak pointer keeps no pool alive by itself; the lock makes lookup and creation one step,
    // so two callers cannot each make a pool.
    if (auto pool = shared.lock())
        return pool;

    auto pool = std::make_shared<PlaybackPreparationPool>();
    shared = pool;
    return pool;
}

void PlaybackPreparationPool::enqueue (PreparationClient& client)
{
    // A running client is turned away here; its worker looks again after the slice. A job staged
    // as generation 5 with only 4 requested waits for its release.
    if (client.cancelled || client.queued || client.running || ! client.pendingJob.has_value()
        || client.requestedGeneration < client.pendingJob->generation)
        return;

    queue.push_back (&client);
    client.queued = true;
    workAvailable.notify_one();
}

void PlaybackPreparationPool::dequeue (PreparationClient& client)
{
    queue.erase (std::remove (queue.begin(), queue.end(), &client), queue.end());
}

void PlaybackPreparationPool::workerLoop()
{
    std::unique_lock<std::mutex> lock (mutex);

    for (;;)
    {
        workAvailable.wait (lock, [this] { return stop || ! queue.empty(); });

        if (stop)
            return;

        auto& client = *queue.front();
        queue.pop_front();
        client.queued = false;

        if (! client.pendingJob.has_value() || client.requestedGeneration < client.pendingJob->generation)
            continue;   // staged again since its release; the next release queues it

        // Moving the job out lets a new one be staged while the slice runs unlocked.
        auto job = std::move (*client.pendingJob);
        client.pendingJob.reset();
        client.running = true;

        lock.unlock();
        client.runSlice (job);
        lock.lock();

        // An unfinished job goes back only while it is still the newest: if generation 7 was
        // staged during a slice of 6, job 6 is dropped.
        if (! job.progress.done && ! client.cancelled && client.stagedGeneration.load() == job.generation
            && ! client.pendingJob.has_value())
            client.pendingJob = std::move (job);

        client.running = false;

        if (! client.cancelled && ! client.queued && client.pendingJob.has_value()
            && client.requestedGeneration >= client.pendingJob->generation)
        {
            queue.push_back (&client);
            client.queued = true;
            workAvailable.notify_one();
        }

        // Wakes a cancel waiting for running to fall. The client may be destroyed once the mutex
        // is let go, so it must not be used after this.
        sliceEnded.notify_all();
    }
}
} // namespace zantic::ara
