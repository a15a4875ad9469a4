#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class PreparationClient;

namespace zantic::ara
{
/** The process's four workers that fill the playback caches of all ARA audio sources.

    Sources with a released job share one queue; a worker does one slice of a job (at most one
    host read) and puts an unfinished job back at the end, so that every source advances. The
    pool lives while any audio source holds it (getShared); the last one to let go stops the
    workers, after their running slices.
*/
class PlaybackPreparationPool
{
public:
    static constexpr int numWorkers = 4;

    PlaybackPreparationPool();
    ~PlaybackPreparationPool();

    /** The pool of this process, made when none is alive. Any thread. */
    static std::shared_ptr<PlaybackPreparationPool> getShared();

    /** Queues the client when it may run. The caller holds mutex. */
    void enqueue (PreparationClient&);
    /** Takes every occurrence of the client out of the queue. The caller holds mutex. */
    void dequeue (PreparationClient&);

    int getNumStartedWorkers() const noexcept   { return startedWorkers; }
    /** Worker threads running in this process, of any pool. */
    static int getNumRunningWorkers() noexcept;

    /** While one exists, pools made start no worker thread (as when the system refuses them). */
    struct ScopedNoWorkersForTesting
    {
        ScopedNoWorkersForTesting();
        ~ScopedNoWorkersForTesting();
    };

    //==============================================================================
    std::mutex mutex;   // the queue and every client's scheduling fields
    std::condition_variable workAvailable, sliceEnded;

private:
    class Worker;

    std::deque<PreparationClient*> queue;
    bool stop = false;
    std::array<std::unique_ptr<Worker>, numWorkers> workers;
    int startedWorkers = 0;

    void workerLoop();

    JUCE_DECLARE_NON_COPYABLE (PlaybackPreparationPool)
};
} // namespace zantic::ara
