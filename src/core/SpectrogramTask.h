#pragma once

#include "analysis/SpectrogramJob.h"
#include "analysis/ZanticAnalysisCallbacks.h"

#include <atomic>
#include <future>
#include <memory>
#include <vector>

namespace juce
{
class ARAAudioSource;
class ARAPlaybackRegion;
class ARARegionSequence;
} // namespace juce
class AraAudioReader;

/** Computes the spectrogram layers of one track, or of one region, in an ARA host: one job per
    region, each over the region's whole audio source, read through host readers of the task's
    own on a pool thread.

    The readers are made when the task starts and live as long as the task, so the document
    controller cancels (and deletes) every task with a job on a source before that source's
    sample access ends, it is deactivated or it goes. Cancelling stops reading at the next block.

    Owned by the document controller: made, started, cancelled and collected on the message
    thread. Destroying a running task cancels it and waits.
*/
class SpectrogramTask  : public ZanticAnalysisCallbacks
{
public:
    using Results = std::vector<std::shared_ptr<SpectrogramGaborator>>;

    /** A null region analyses every region of the sequence. The key starts each layer's name;
        the colour is used for regions and tracks without one. */
    SpectrogramTask (juce::ARARegionSequence*, juce::ARAPlaybackRegion*, const juce::String& key, juce::uint32 colour);
    ~SpectrogramTask() override;

    //==============================================================================
    /** The regions analysed, in the track's order. */
    const std::vector<juce::ARAPlaybackRegion*>& getSources() const noexcept   { return sources; }
    bool hasJobOn (const juce::ARAAudioSource*) const noexcept;

    /** False, making nothing, while any job's source cannot be read (no sample access,
        deactivated, or a host that gives no reader); else makes one reader per job and takes
        what the run needs of the host's objects. Message thread, before the start. */
    bool prepareReaders();
    /** Launches the run; nothing for a task that was started, cancelled or has no readers. */
    void startAnalysis();
    bool hasStarted() const noexcept   { return run.valid(); }
    /** Never started, or the run has ended. */
    bool isFinished() const;
    /** Stops the run, waits for it and drops the results. */
    void cancelAndWait();

    /** One entry per processed job in job order, null where a job gave no layer; only once finished. */
    Results& getResults() noexcept   { return results; }

    juce::ARARegionSequence* getRegionSequence() const noexcept   { return regionSequence; }
    juce::ARAPlaybackRegion* getPlaybackRegion() const noexcept   { return playbackRegion; }
    const juce::String& getKey() const noexcept                          { return key; }
    juce::uint32 getColour() const noexcept                              { return colour; }

    //==============================================================================
    // On the run's thread.
    void begin() override {}
    void setProgress (float) override {}
    void end() override {}
    bool readSamples (int64_t start, int64_t count, float* const* channelBuffers) override;
    bool isCancelled() override   { return cancelled.load(); }

private:
    /** What a job needs of the host's objects, taken on the message thread: the run never
        touches the document, which the host edits meanwhile. */
    struct Job
    {
        std::unique_ptr<AraAudioReader> reader;
        int64_t length = 0;
        double sampleRate = 0.0;
        int numChannels = 0;
        juce::String sourceName;
        juce::uint32 colour = 0;
    };

    juce::ARARegionSequence* regionSequence;   // not owned
    juce::ARAPlaybackRegion* playbackRegion;   // not owned; null for the whole track
    juce::String key;
    juce::uint32 colour;
    SpectrogramJob settings;
    std::vector<juce::ARAPlaybackRegion*> sources;

    // The run reads jobs and writes results; the message thread touches neither while it runs.
    std::vector<Job> jobs;
    const Job* currentJob = nullptr;   // the run's thread only
    Results results;
    std::future<void> run;
    std::atomic<bool> cancelled { false };

    void runJobs();

    JUCE_DECLARE_NON_COPYABLE (SpectrogramTask)
};
