#pragma once

#include "analysis/DrumProcessingAlgorithm.h"
#include "analysis/ZanticAnalysisCallbacks.h"
#include "model/AAudioToPitch.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

/** Runs the drum transcription over the captured clip files of one track, one job per file,
    on a pool thread; used in hosts without ARA.

    Owned by the non-ARA document state, which opens the readers, starts the run, polls
    isFinished() from its timer on the message thread, and calls cancelAndWait() before it
    removes a task that may still run. Spectrogram tasks over the same clips follow the same
    life cycle but are a separate class.
*/
class AudioToMidiTask_NonAra  : public ZanticAnalysisCallbacks
{
public:
    using Results = std::vector<std::shared_ptr<AAudioToPitch::OutputResults>>;

    /** Makes the algorithm on the embedded model; thresholds may be null (nine values otherwise). */
    AudioToMidiTask_NonAra (const juce::String& trackKey, const juce::StringArray& clipFiles, bool wholeTrack,
                            const juce::String& algorithmName, juce::AudioFormatManager& formatManager,
                            const juce::String& modelPath, float sensitivity, const float* thresholds);
    /** Does not cancel; a running task must be cancelled by its owner first, else this blocks
        until the run ends. */
    ~AudioToMidiTask_NonAra() override;

    //==============================================================================
    /** Opens one reader per clip file, in order. A file that is missing or cannot be read leaves
        a null reader (its job then ends with a null result) and a log line. True when every
        clip could be opened. Call before startAnalysis(). */
    bool openReaders();
    /** Takes readers opened elsewhere, one per clip file; missing entries count as unreadable. */
    void setReaders (std::vector<std::unique_ptr<juce::AudioFormatReader>> newReaders);

    /** Launches the run; does nothing when already started or cancelled. */
    void startAnalysis();
    bool hasStarted() const noexcept                    { return run.valid(); }
    /** True when the run never started or has ended; message thread. */
    bool isFinished() const;
    /** Stops the run through the inference's terminate flag, waits for it and drops all results.
        Returns at once for a task that never started. */
    void cancelAndWait();

    /** One entry per finished clip, in clip order; null where a clip failed. Only after isFinished(). */
    const Results& getResults() const noexcept          { return results; }

    //==============================================================================
    const juce::String& getTrackKey() const noexcept    { return trackKey; }
    bool isWholeTrack() const noexcept                  { return wholeTrack; }
    const juce::StringArray& getClipFiles() const noexcept { return clipFiles; }
    const juce::String& getAlgorithmName() const noexcept { return algorithmName; }
    /** Whether a clip path, cut after its last "/" or backslash, equals name exactly. */
    bool includesFile (const juce::String& name) const;
    /** For setting up the model before the start. */
    DrumProcessingAlgorithm& getAlgorithm() noexcept    { return *algorithm; }

    //==============================================================================
    void begin() override {}
    void setProgress (float) override {}
    void end() override {}
    bool readSamples (int64_t start, int64_t count, float* const* channelBuffers) override;
    bool isCancelled() override                         { return cancelled.load(); }

private:
    void runJobs();

    // Declaration order matters: the future goes last among what the run touches so that its
    // destructor, which waits for the run, comes before the algorithm and readers die.
    juce::AudioFormatManager& formatManager;
    juce::String trackKey;
    bool wholeTrack = false;
    juce::StringArray clipFiles;
    std::atomic<int32_t> currentJob { -1 };
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    std::unique_ptr<DrumProcessingAlgorithm> algorithm;
    juce::String algorithmName;
    Results results;
    std::future<void> run;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioToMidiTask_NonAra)
};
