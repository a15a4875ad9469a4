#pragma once

#include "analysis/DrumProcessingAlgorithm.h"
#include "analysis/ZanticAnalysisCallbacks.h"
#include "model/AAudioToPitch.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace juce
{
class ARAAudioSource;
class ARAPlaybackRegion;
class ARARegionSequence;
} // namespace juce

/** Runs the drum transcription over the host's audio of one track, or of one region, in an
    ARA host: one job per region, each over the region's whole audio source, read through the
    source's analysis reader on a pool thread.

    The host may withdraw sample access at any time: the document controller then suspends the
    source, which returns once a read in flight has ended, and no read of that source starts
    until it is resumed. Cancelling wakes a read that waits.

    Owned by the document controller: made, started, suspended, resumed, cancelled and
    collected on the message thread (or the host's thread that changes sample access).
    Destroying a running task cancels it and waits.
*/
class AudioToMidiTask  : public ZanticAnalysisCallbacks
{
public:
    using Results = std::vector<std::shared_ptr<AAudioToPitch::OutputResults>>;

    struct Job
    {
        juce::ARAAudioSource* source;   // not owned
        int64_t startSample, endSample;
    };

    /** A null region analyses every region of the sequence. Thresholds: nine values, or null. */
    AudioToMidiTask (juce::ARARegionSequence*, juce::ARAPlaybackRegion*, const std::string& algorithmName,
                     const juce::String& modelPath, float sensitivity, const float* thresholds);
    ~AudioToMidiTask() override;

    //==============================================================================
    /** One job per region (the given one, or each of the sequence's in order), each over its
        source's whole length. Message thread, before the start. */
    void buildJobs();
    const std::vector<Job>& getJobs() const noexcept   { return jobs; }
    bool hasJobOn (const juce::ARAAudioSource*) const noexcept;

    /** Launches the run; nothing for a task that was started or cancelled. */
    void startAnalysis();
    bool hasStarted() const noexcept   { return run.valid(); }
    /** Never started, or the run has ended. */
    bool isFinished() const;
    /** Wakes a waiting read, stops the inference, waits for the run and drops the results. */
    void cancelAndWait();

    /** No read of the source starts after this returns, and none is in flight. */
    void suspendSource (const juce::ARAAudioSource*);
    void resumeSource (const juce::ARAAudioSource*);
    bool isSuspended (const juce::ARAAudioSource*) const;

    /** One entry per processed job, null where it failed; only once finished. */
    Results& getResults() noexcept   { return results; }

    juce::ARARegionSequence* getRegionSequence() const noexcept   { return regionSequence; }
    juce::ARAPlaybackRegion* getPlaybackRegion() const noexcept   { return playbackRegion; }
    const std::string& getAlgorithmName() const noexcept                 { return algorithmName; }

    //==============================================================================
    // On the run's thread.
    void begin() override;
    void setProgress (float progress) override;
    void end() override;
    bool readSamples (int64_t start, int64_t count, float* const* channelBuffers) override;
    bool isCancelled() override   { return cancelled.load(); }

private:
    juce::ARARegionSequence* regionSequence;   // not owned
    juce::ARAPlaybackRegion* playbackRegion;   // not owned; null for the whole track
    std::unique_ptr<DrumProcessingAlgorithm> algorithm;
    std::string algorithmName;
    std::vector<Job> jobs;

    mutable std::mutex mutex;
    std::condition_variable condition;
    juce::ARAAudioSource* currentSource = nullptr;          // guarded by mutex
    const juce::ARAAudioSource* readingSource = nullptr;    // guarded by mutex
    std::set<const juce::ARAAudioSource*> suspendedSources; // guarded by mutex

    Results results;
    std::future<void> run;
    std::atomic<bool> cancelled { false };

    void runJobs();
    juce::ARAAudioSource* getCurrentSource() const;

    JUCE_DECLARE_NON_COPYABLE (AudioToMidiTask)
};
