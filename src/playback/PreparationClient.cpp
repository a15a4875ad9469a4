/*
 * Takes a preparation job from staging to a recorded result, with generation numbers telling
 * current work from stale. Staging stores the job, release opens its generation to the workers,
 * and each slice fills part of the cache until the end is recorded. Cancelling advances the
 * generation and waits for a running slice, so destruction starts with it.
 */
#include "playback/PreparationClient.h"

#include "playback/PlaybackCache.h"
#include "playback/PlaybackPreparationPool.h"

PreparationClient::PreparationClient (PlaybackCache& cacheToFill)
    : pool (zantic::ara::PlaybackPreparationPool::getShared()),
      cache (&cacheToFill)
{
}

PreparationClient::~PreparationClient()
{
    cancel();

    {
        const std::lock_guard<std::mutex> lock (pool->mutex);
        pendingJob.reset();
    }

    // Comes after the lock's scope, since the mutex lies in the pool that may be destroyed here.
    pool.reset();
}

void PreparationClient::stage (PreparationJob job)
{
    const std::lock_guard<std::mutex> lock (pool->mutex);
    job.generation = cache->nextGeneration (stagedGeneration);
    pendingJob = std::move (job);
}

void PreparationClient::release()
{
    const std::lock_guard<std::mutex> lock (pool->mutex);

    if (! pendingJob.has_value())
        return;

    cancelled = false;
    requestedGeneration = stagedGeneration.load();

    if (pool->getNumStartedWorkers() > 0)
    {
        pool->enqueue (*this);
        return;
    }

    // With no worker to run it, the job is recorded as finished and failed, so that isPending does
    // not stay true.
    pendingJob.reset();
    lastPreparationOk = false;
    finishedGeneration = stagedGeneration.load();
    juce::Logger::writeToLog ("Could not start ARA playback preparation workers");
}

void PreparationClient::cancel()
{
    std::unique_lock<std::mutex> lock (pool->mutex);
    cancelled = true;
    stagedGeneration = cache->nextGeneration (stagedGeneration);   // a running job is stale from here
    pendingJob.reset();
    pool->dequeue (*this);
    queued = false;

    // The wait lets go of the mutex, which the worker needs to clear running.
    pool->sliceEnded.wait (lock, [this] { return ! running; });

    lastPreparationOk = false;
    finishedGeneration = stagedGeneration.load();
}

bool PreparationClient::isRunning() const
{
    const std::lock_guard<std::mutex> lock (pool->mutex);
    return running;
}

bool PreparationClient::isJobCurrent (const PreparationJob& job) const noexcept
{
    return stagedGeneration.load() == job.generation && cache->contentRevision.load() == job.contentRevision;
}

void PreparationClient::runSlice (PreparationJob& job)
{
    bool ok = false;

    try
    {
        ok = prepareBlocks (*cache, job, *this);
    }
    catch (const std::exception& e)
    {
        // Marking the job done keeps the pool from queueing it again after an exception.
        job.progress.done = true;
        ok = false;
        juce::Logger::writeToLog ("ARA playback preparation: " + juce::String (e.what()));
    }

    if (job.progress.done && stagedGeneration.load() == job.generation)
    {
        if (! ok)
            juce::Logger::writeToLog ("ARA playback sample preparation failed or was invalidated");

        // Stored before the generation, so a reader that sees this generation finished does not
        // get an earlier job's result.
        lastPreparationOk = ok;
        finishedGeneration = job.generation;
    }
}
