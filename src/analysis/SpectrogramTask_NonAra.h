#pragma once

#include "analysis/NonAraSpectrogramTask.h"
#include "analysis/SpectrogramJob.h"
#include "analysis/ZanticAnalysisCallbacks.h"

#include <atomic>
#include <future>
#include <memory>
#include <vector>

/** Computes the spectrogram layers of the captured clip files of one track, one job per file,
    on a pool thread; used in hosts without ARA.

    Owned by the non-ARA document state, which gives it the clips' readers, starts it, polls
    isFinished() from its timer on the message thread and takes the layers then, and calls
    cancelAndWait() before it deletes a task that may still run. Layers are keyed
    name + "|" + clip file name + ":spec".
*/
class SpectrogramTask_NonAra  : public NonAraSpectrogramTask,
                                public ZanticAnalysisCallbacks
{
public:
    explicit SpectrogramTask_NonAra (const Settings& settings);
    /** Does not cancel: a running task must be cancelled by its owner first, else this blocks
        until the run ends. */
    ~SpectrogramTask_NonAra() override;

    //==============================================================================
    const juce::String& getTrackKey() const override            { return trackKey; }
    const juce::StringArray& getClipFiles() const override      { return clipFiles; }
    void setReaders (std::vector<std::unique_ptr<juce::AudioFormatReader>> newReaders) override;
    /** Launches the run; does nothing when already started or cancelled. */
    void startAnalysis() override;
    bool isFinished() const override;
    bool isCancelled() override                                 { return cancelled.load(); }
    void cancelAndWait() override;
    const Layers& getResults() const override                   { return results; }

    //==============================================================================
    void begin() override {}
    void setProgress (float) override {}
    void end() override {}
    /** Reads from the current clip's reader, converting its samples to floats. */
    bool readSamples (int64_t start, int64_t count, float* const* channelBuffers) override;

private:
    void runJobs();

    // The future is the last member the run touches, so its destructor, which waits for the
    // run, comes before the readers and results go.
    juce::AudioFormatManager* formatManager = nullptr;   // not owned
    juce::String trackKey;
    juce::StringArray clipFiles;
    int currentClip = -1;                                // the run's thread only
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    juce::String key;
    juce::uint32 colour = 0;
    SpectrogramJob job;
    Layers results;
    std::future<void> run;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramTask_NonAra)
};
