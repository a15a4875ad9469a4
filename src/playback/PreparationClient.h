#pragma once

#include "playback/PreparationJob.h"

#include <atomic>
#include <memory>
#include <optional>

class PlaybackCache;
namespace zantic::ara { class PlaybackPreparationPool; }

/** An audio source's connection to the process's preparation pool: its staged job and the
    generations that tell whether that work is pending, finished or stale.

    The scheduling fields (pendingJob, requestedGeneration, queued, running, cancelled) belong
    to the pool's mutex. staging, release and cancel run on the message thread, runSlice on a
    worker; the generations and lastPreparationOk may be read on any thread.
*/
class PreparationClient
{
public:
    explicit PreparationClient (PlaybackCache& cacheToFill);
    /** Cancels, drops the pending job, then lets go of the pool (the last client ends it). */
    ~PreparationClient();

    //==============================================================================
    /** Makes the job the pending one, with the next generation: any job before is stale. */
    void stage (PreparationJob job);
    /** Hands the pending job to the workers; without one nothing happens. */
    void release();
    /** Withdraws the work and returns once a running slice has ended. */
    void cancel();
    /** A worker holds this client's job now. */
    bool isRunning() const;

    /** One slice of the job and, when it finished while still current, its record. Worker thread. */
    void runSlice (PreparationJob& job);

    bool isJobCurrent (const PreparationJob&) const noexcept;
    /** Staged work that has not finished yet. */
    bool isPending() const noexcept   { return finishedGeneration.load() < stagedGeneration.load(); }

    //==============================================================================
    std::shared_ptr<zantic::ara::PlaybackPreparationPool> pool;
    PlaybackCache* cache;   // not owned
    std::optional<PreparationJob> pendingJob;
    juce::int64 requestedGeneration = 0;
    bool queued = false, running = false, cancelled = false;

    std::atomic<juce::int64> stagedGeneration { 0 };
    std::atomic<juce::int64> finishedGeneration { 0 };
    std::atomic<bool> lastPreparationOk { true };

private:
    JUCE_DECLARE_NON_COPYABLE (PreparationClient)
};
