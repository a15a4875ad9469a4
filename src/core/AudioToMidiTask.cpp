/*
 * Runs a drum analysis over audio sources on one background thread, while other threads may cancel
 * it or hold back its reads. runJobs() takes the jobs in order and passes this object to the
 * algorithm, for which readSamples() fetches audio and begin(), setProgress() and end() report on
 * the current source. One mutex guards the current, reading and suspended sources; the condition
 * variable wakes those waiting for a change in them or for a cancel.
 */
#include "core/AudioToMidiTask.h"

#include "analysis/DrumModelRuntime.h"
#include "analysis/EmbeddedDrumModel.h"
#include "ara/ZanticAraAudioSource.h"
#include <juce_audio_processors/juce_audio_processors.h>


namespace
{
// exchange() gives the old true to one caller only, so the version is logged once per process
// however many tasks are made.
std::atomic<bool> versionNotYetLogged { true };
}

AudioToMidiTask::AudioToMidiTask (juce::ARARegionSequence* sequence, juce::ARAPlaybackRegion* region, const std::string& name,
                                  const juce::String& modelPath, float sensitivity, const float* thresholds)
    : regionSequence (sequence),
      playbackRegion (region),
      algorithm (makeDrumProcessingAlgorithm (modelPath, sensitivity, thresholds)),
      algorithmName (name)
{
    algorithm->setEmbeddedModel (EmbeddedDrumModel::getData(), EmbeddedDrumModel::getSize());

    if (versionNotYetLogged.exchange (false))
        juce::Logger::writeToLog ("ONNX Runtime version: " + GetInferenceRuntimeVersion());

    buildJobs();
}

AudioToMidiTask::~AudioToMidiTask()
{
    cancelAndWait();
}

//==============================================================================
void AudioToMidiTask::buildJobs()
{
    jobs.clear();

    const auto add = [this] (juce::ARAPlaybackRegion* region)
    {
        auto* source = region->getAudioModification()->getAudioSource();
        // A job covers the whole source, whatever part of it the region plays; a negative count
        // becomes an empty job. Two regions on one source give two jobs.
        jobs.push_back ({ source, 0, std::max<int64_t> (0, source->getSampleCount()) });
    };

    // A given playback region wins over the sequence. With neither there are no jobs, and a run
    // ends without results.
    if (playbackRegion != nullptr)
        add (playbackRegion);
    else if (regionSequence != nullptr)
        for (auto* region : regionSequence->getPlaybackRegions())
            add (region);
}

bool AudioToMidiTask::hasJobOn (const juce::ARAAudioSource* source) const noexcept
{
    for (const auto& job : jobs)
        if (job.source == source)
            return true;

    return false;
}

void AudioToMidiTask::startAnalysis()
{
    if (hasStarted() || cancelled.load())
        return;

    // Done before the thread starts, as runJobs() then appends to results without a lock.
    results.reserve (jobs.size());
    run = std::async (std::launch::async, [this] { runJobs(); });
}

bool AudioToMidiTask::isFinished() const
{
    // A task that was not started counts as finished too. The zero wait only polls.
    return ! run.valid() || run.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
}

void AudioToMidiTask::cancelAndWait()
{
    bool wasCancelled = false;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Set under the mutex: otherwise a readSamples() that has tested cancelled but not yet
        // begun to wait could miss the notification and sleep on.
        wasCancelled = cancelled.exchange (true);
    }
    condition.notify_all();

    if (! wasCancelled && algorithm != nullptr)
        algorithm->cancel();

    // The mutex must be free here, as the worker needs it to finish. Calling this from the worker
    // would make it wait for itself.
    if (run.valid())
        run.wait();

    {
        const std::lock_guard<std::mutex> lock (mutex);
        currentSource = nullptr;
        readingSource = nullptr;
        suspendedSources.clear();
    }

    // Drops the results of a completed run as well, so take them before cancelling.
    results.clear();
}

//==============================================================================
void AudioToMidiTask::suspendSource (const juce::ARAAudioSource* source)
{
    std::unique_lock<std::mutex> lock (mutex);
    suspendedSources.insert (source);
    // The source is marked first, so no new read of it can begin while this waits for the running
    // one. Reads of other sources do not hold it up.
    condition.wait (lock, [&] { return readingSource != source; });
}

// One call undoes several suspendSource() calls on the same source; they are not counted.
void AudioToMidiTask::resumeSource (const juce::ARAAudioSource* source)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        suspendedSources.erase (source);
    }
    condition.notify_all();
}

bool AudioToMidiTask::isSuspended (const juce::ARAAudioSource* source) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return suspendedSources.count (source) > 0;
}

juce::ARAAudioSource* AudioToMidiTask::getCurrentSource() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return currentSource;
}

//==============================================================================
void AudioToMidiTask::begin()
{
    if (auto* source = getCurrentSource())
        source->notifyAnalysisProgressStarted();
}

void AudioToMidiTask::setProgress (float progress)
{
    if (auto* source = getCurrentSource())
        source->notifyAnalysisProgressUpdated (progress);
}

void AudioToMidiTask::end()
{
    if (auto* source = getCurrentSource())
        source->notifyAnalysisProgressCompleted();
}

bool AudioToMidiTask::readSamples (int64_t start, int64_t count, float* const* channelBuffers)
{
    AraAudioReader* reader = nullptr;
    {
        std::unique_lock<std::mutex> lock (mutex);

        // The reader is looked at only while the source is not suspended: the controller
        // suspends it before it destroys the reader and resumes it after it made a new one.
        condition.wait (lock, [&]
        {
            // Tested first so that a cancel ends the wait, which has no timeout. The reader is
            // still null then, hence the second test after the wait.
            if (cancelled.load())
                return true;

            auto* own = dynamic_cast<ZanticAraAudioSource*> (currentSource);
            return own != nullptr && suspendedSources.count (own) == 0 && own->isSampleAccessEnabled()
                && (reader = own->getAnalysisReader()) != nullptr;
        });

        if (cancelled.load())
            return false;

        // Set under the same lock as the test above, so suspendSource() either prevents this read
        // or waits for it.
        readingSource = currentSource;
    }

    const auto ok = reader->readAudioSamples (start, count, reinterpret_cast<void* const*> (channelBuffers));

    {
        const std::lock_guard<std::mutex> lock (mutex);
        readingSource = nullptr;
    }
    condition.notify_all();
    return ok;
}

void AudioToMidiTask::runJobs()
{
    if (! algorithm->load (juce::String (algorithmName)))
    {
        // One null per job, so three jobs give three nulls and results still match jobs by index.
        // A cancelled run leaves fewer entries.
        results.assign (jobs.size(), nullptr);
        return;
    }

    for (const auto& job : jobs)
    {
        if (cancelled.load())
            return;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            currentSource = job.source;
        }

        auto result = algorithm->process (this, job.startSample, job.endSample - job.startSample,
                                          job.source->getSampleRate(), (int32_t) job.source->getChannelCount());

        {
            const std::lock_guard<std::mutex> lock (mutex);
            currentSource = nullptr;
        }

        // A cancel during process() discards that job's result.
        if (cancelled.load())
            return;

        results.push_back (std::move (result));
    }
}
