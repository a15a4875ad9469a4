#pragma once

#include "analysis/DrumClasses.h"
#include "analysis/DrumModelSession.h"
#include "analysis/ZanticProcessingAlgorithm.h"

#include <array>
#include <atomic>

/** The drum transcription algorithm, "drums": reads a job's audio, downmixes it, brings it to
    44.1 kHz and transcribes it with the drum model.

    Owned by one analysis task: load() and process() on the task's worker thread, one at a time;
    cancel() from the cancelling thread. After a cancel every later inference fails at once;
    a job whose callbacks report it cancelled ends with no result before its next read or its
    inference.
*/
class DrumProcessingAlgorithm  : public ZanticProcessingAlgorithm
{
public:
    DrumProcessingAlgorithm() = default;
    ~DrumProcessingAlgorithm() override;

    const juce::String& getName() const override;
    const juce::String& getIdentifier() const override;
    /** Loads the external model when its path names a file that passes the digest and schema
        checks, otherwise the embedded one. Only the name "drums" is known. */
    bool load (const juce::String& name) override;
    void cancel() override;
    std::shared_ptr<AAudioToPitch::OutputResults> process (ZanticAnalysisCallbacks* callbacks, int64_t start, int64_t count,
                                                           double sampleRate, int32_t numChannels) override;

    //==============================================================================
    /** The model built into the plug-in (or any model's bytes, which skip the digest check);
        must outlive the algorithm. Clears ready: load() again. */
    void setEmbeddedModel (const void* data, uint64_t size) noexcept;
    /** Threads to one inference (see DrumModelSession); clears ready: load() again. */
    void setIntraOpThreads (int threads);
    bool isReady() const noexcept                                       { return ready.load(); }
    float getSensitivity() const noexcept                               { return sensitivity; }
    const std::array<float, numDrumClasses>& getThresholds() const noexcept  { return thresholds; }

    static constexpr double targetRate = 44100.0;

private:
    friend std::unique_ptr<DrumProcessingAlgorithm> makeDrumProcessingAlgorithm (const juce::String&, float, const float*);

    DrumModelSession modelSession;
    juce::String modelPath;
    const void* embeddedModel = nullptr;
    uint64_t embeddedModelSize = 0;
    float sensitivity = 0.5f;
    std::array<float, numDrumClasses> thresholds { 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.93f, 0.93f, 0.9f, 0.9f };
    std::atomic<bool> ready { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumProcessingAlgorithm)
};

/** A new, unready algorithm. Sensitivity is clamped to 0..1 (NaN gives 0); the nine thresholds
    are taken only when all of them are valid, else the defaults stay. */
std::unique_ptr<DrumProcessingAlgorithm> makeDrumProcessingAlgorithm (const juce::String& modelPath, float sensitivity,
                                                                      const float* thresholds);
