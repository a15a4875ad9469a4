/*
 * Takes one job's audio to drum notes: makeDrumProcessingAlgorithm sets the model path and
 * decoding parameters, load picks a model, and process reads, downmixes and resamples the audio
 * before TranscribeDrums does the rest. The atomic ready flag ties the calls together: process and
 * cancel do nothing until a load has succeeded, and a change of embedded model or thread count
 * lowers it again. A refused, cancelled or failed job gives a null result.
 */
#include "analysis/DrumProcessingAlgorithm.h"

#include "analysis/DrumTranscription.h"
#include "analysis/MonoSignal.h"

#include <algorithm>
#include <cmath>

DrumProcessingAlgorithm::~DrumProcessingAlgorithm() = default;

const juce::String& DrumProcessingAlgorithm::getName() const
{
    static const juce::String name ("drums");
    return name;
}

const juce::String& DrumProcessingAlgorithm::getIdentifier() const
{
    static const juce::String identifier ("com.harlune.zantic.algorithm.drums");
    return identifier;
}

void DrumProcessingAlgorithm::setEmbeddedModel (const void* data, uint64_t size) noexcept
{
    embeddedModel = data;
    embeddedModelSize = size;
    ready = false;
}

void DrumProcessingAlgorithm::setIntraOpThreads (int threads)
{
    modelSession.setIntraOpThreads (threads);
    ready = false;
}

bool DrumProcessingAlgorithm::load (const juce::String& name)
{
    if (name != "drums")
    {
        juce::Logger::writeToLog ("DrumProcessingAlgorithm cannot load algorithm: " + name);
        return false;
    }

    // Lowered only after the name check, so an unknown name leaves an already loaded model usable.
    ready = false;
    bool loaded = false;

    // An absolute modelPath passes through getChildFile unchanged; a relative one is looked up
    // from the working directory.
    if (modelPath.isNotEmpty() && juce::File::getCurrentWorkingDirectory().getChildFile (modelPath).existsAsFile())
        loaded = modelSession.LoadDrumModelFromFile (modelPath);

    // Also reached when the external file exists but was rejected, not just when it is absent.
    if (! loaded && embeddedModel != nullptr && embeddedModelSize != 0)
        loaded = modelSession.LoadDrumModelFromMemory (embeddedModel, (size_t) embeddedModelSize);

    if (! loaded)
        juce::Logger::writeToLog ("No valid external or embedded drum ONNX model was available");

    ready = loaded;
    return loaded;
}

void DrumProcessingAlgorithm::cancel()
{
    if (ready.load())
        modelSession.Terminate();
}

std::shared_ptr<AAudioToPitch::OutputResults> DrumProcessingAlgorithm::process (ZanticAnalysisCallbacks* callbacks, int64_t start,
                                                                                int64_t count, double sampleRate, int32_t numChannels)
{
    // Written as a negated comparison so that a NaN rate is refused too. These checks come before
    // begin(), so a refused call reports neither begin nor end.
    if (callbacks == nullptr || ! ready.load() || ! (sampleRate > 0.0) || numChannels == 0 || start < 0 || count <= 0)
        return nullptr;

    callbacks->begin();

    // Pairs end() with begin() on every way out below, including the std::length_error that
    // TranscribeDrums can throw.
    struct EndOnExit
    {
        ZanticAnalysisCallbacks& callbacks;
        ~EndOnExit() { callbacks.end(); }
    } endOnExit { *callbacks };

    // A file claiming a rate of a few hertz resamples a short read into billions of samples.
    const auto atModelRate = std::ceil ((double) count * targetRate / sampleRate);

    // For example, 1,000,000 samples at 8 Hz would become 5,512,500,000 at 44.1 kHz, far past the
    // limit of 268,435,455. Tested before anything is read or reserved.
    if (atModelRate > (double) maxDrumAnalysisSamples)
    {
        // The cap keeps the cast inside the range of a 64-bit integer when the rate is tiny.
        juce::Logger::writeToLog ("Drum analysis skipped: audio is too long ("
                                  + juce::String ((juce::int64) std::min (atModelRate, 9.0e18)) + " samples)");
        return nullptr;
    }

    // Room for the padding to whole hops: growing a long signal later copies all of it.
    constexpr size_t hopPadding = 511;
    std::vector<float> signal;

    // At other rates this buffer is swapped for the resampled one, which reserves its own padding.
    if (sampleRate == targetRate)
        signal.reserve ((size_t) count + hopPadding);

    if (! ReadMonoDownmix (*callbacks, start, count, numChannels, signal))
        return nullptr;

    callbacks->setProgress (0.1f);

    if (sampleRate != targetRate)
    {
        std::vector<float> resampled;
        resampled.reserve ((size_t) atModelRate + 1 + hopPadding);
        ResampleMonoSignal (sampleRate, targetRate, signal, resampled);
        signal.swap (resampled);
    }

    // The reader asks only before each block, so this catches a cancel during the last block or
    // the resampling, before the costly inference starts.
    if (callbacks->isCancelled())
        return nullptr;

    callbacks->setProgress (0.2f);

    // Also ends the job when resampling gave an empty signal because the rate was below 1 Hz.
    if (signal.size() <= 2048)
        return nullptr;

    auto result = std::make_shared<AAudioToPitch::OutputResults>();

    DrumTranscriptionParams params;
    params.gate = { 0.5f, 2, 1, 3, 3, 128 };
    params.thresholds = thresholds;
    params.sensitivity = sensitivity;
    params.minNoteLengthSeconds = 0.01f;
    params.mode = 1;

    if (! TranscribeDrums (modelSession, signal, params, *result))
        return nullptr;

    callbacks->setProgress (0.9f);
    return result;
}

//==============================================================================
std::unique_ptr<DrumProcessingAlgorithm> makeDrumProcessingAlgorithm (const juce::String& modelPath, float sensitivity,
                                                                      const float* thresholds)
{
    auto algorithm = std::make_unique<DrumProcessingAlgorithm>();
    algorithm->modelPath = modelPath;
    // NaN needs its own test because every comparison with it is false, so min and max in this
    // order would pass it through. Otherwise 1.7 becomes 1 and -0.2 becomes 0.
    algorithm->sensitivity = std::isnan (sensitivity) ? 0.0f : std::min (std::max (sensitivity, 0.0f), 1.0f);

    if (AreDrumThresholdsValid (thresholds))
        std::copy (thresholds, thresholds + numDrumClasses, algorithm->thresholds.begin());

    return algorithm;
}
