/*
 * Transcribes the clips of one track on a background thread, which the owner can poll or cancel.
 * The readers are put in place first; startAnalysis() then launches runJobs(), which loads the
 * model once and passes the clips to the algorithm one by one, with this object as its callbacks.
 * Samples are fetched through readSamples(), which finds the reader by currentJob. The results
 * belong to the run until it has ended; the atomic cancelled flag is how the owner tells it to
 * stop early.
 */
#include "analysis/AudioToMidiTask_NonAra.h"

#include "analysis/CaptureClipFile.h"
#include "analysis/DrumModelRuntime.h"
#include "analysis/EmbeddedDrumModel.h"


namespace
{
    std::atomic<bool> versionNotYetLogged { true };
}

AudioToMidiTask_NonAra::AudioToMidiTask_NonAra (const juce::String& key, const juce::StringArray& files, bool isWholeTrack,
                                                const juce::String& name, juce::AudioFormatManager& manager,
                                                const juce::String& modelPath, float sensitivity, const float* thresholds)
    : formatManager (manager), trackKey (key), wholeTrack (isWholeTrack), clipFiles (files),
      algorithm (makeDrumProcessingAlgorithm (modelPath, sensitivity, thresholds)), algorithmName (name)
{
    algorithm->setEmbeddedModel (EmbeddedDrumModel::getData(), EmbeddedDrumModel::getSize());

    // exchange() returns the old value, so one task alone logs the version, even when several are
    // made at once.
    if (versionNotYetLogged.exchange (false))
        juce::Logger::writeToLog ("ONNX Runtime version: " + GetInferenceRuntimeVersion());
}

AudioToMidiTask_NonAra::~AudioToMidiTask_NonAra() = default;

//==============================================================================
bool AudioToMidiTask_NonAra::openReaders()
{
    std::vector<std::unique_ptr<juce::AudioFormatReader>> opened;
    bool all = true;

    for (const auto& path : clipFiles)
    {
        // A relative path becomes the empty file, which does not exist, so it ends as a null
        // reader instead of being looked up in the current folder.
        const juce::File file (juce::File::isAbsolutePath (path) ? path : juce::String());
        std::unique_ptr<juce::AudioFormatReader> reader;

        if (file.existsAsFile())
            reader = CaptureClipFile::openReader (formatManager, file);

        if (reader == nullptr)
        {
            juce::Logger::writeToLog ("Captured clip could not be opened for analysis: '" + path + "'");
            all = false;
        }

        // Null readers are added too, so that readers[i] stays with clipFiles[i].
        opened.push_back (std::move (reader));
    }

    setReaders (std::move (opened));
    return all;
}

void AudioToMidiTask_NonAra::setReaders (std::vector<std::unique_ptr<juce::AudioFormatReader>> newReaders)
{
    jassert (! hasStarted());

    // The run uses the readers without a lock, so they must not be swapped once it has started.
    if (! hasStarted())
        readers = std::move (newReaders);
}

void AudioToMidiTask_NonAra::startAnalysis()
{
    if (hasStarted() || cancelled.load())
        return;

    results.reserve ((size_t) clipFiles.size());
    // The async policy matters: a deferred run would never report ready to the zero-second wait in
    // isFinished().
    run = std::async (std::launch::async, [this] { runJobs(); });
}

bool AudioToMidiTask_NonAra::isFinished() const
{
    return ! run.valid() || run.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
}

void AudioToMidiTask_NonAra::cancelAndWait()
{
    // The flag is set before the algorithm is stopped, so that runJobs() finds it when process()
    // returns and does not go on to the next clip.
    cancelled = true;
    algorithm->cancel();

    // A task that never ran has no future to wait on.
    if (run.valid())
        run.wait();

    // Cleared only after the wait, since the run appends to the same vector.
    results.clear();
}

// Without a separator both searches give -1, so the whole path is compared.
bool AudioToMidiTask_NonAra::includesFile (const juce::String& name) const
{
    // Our own paths use "/", stored ones may come from a system that uses "\\".
    for (const auto& path : clipFiles)
        if (path.substring (juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1) == name)
            return true;

    return false;
}

//==============================================================================
bool AudioToMidiTask_NonAra::readSamples (int64_t start, int64_t count, float* const* channelBuffers)
{
    const auto job = currentJob.load();

    // The job is -1 until the first clip starts, and setReaders() may have been given fewer
    // readers than there are clips.
    if (job < 0 || (size_t) job >= readers.size() || readers[(size_t) job] == nullptr)
        return false;

    return CaptureClipFile::readSamples (*readers[(size_t) job], start, count, channelBuffers);
}

void AudioToMidiTask_NonAra::runJobs()
{
    if (! algorithm->load (algorithmName))
    {
        // A model that does not load still leaves one null entry per clip.
        results.assign ((size_t) clipFiles.size(), nullptr);
        return;
    }

    for (int i = 0; i < clipFiles.size() && ! cancelled.load(); ++i)
    {
        // Set before process(), whose reads are served from this clip's reader.
        currentJob = i;
        std::shared_ptr<AAudioToPitch::OutputResults> result;

        if ((size_t) i < readers.size() && readers[(size_t) i] != nullptr)
        {
            const auto& reader = *readers[(size_t) i];
            result = algorithm->process (this, 0, reader.lengthInSamples, reader.sampleRate, (int32_t) reader.numChannels);
        }
        else
        {
            juce::Logger::writeToLog ("Drum analysis skipped: captured clip is missing or unreadable: '" + clipFiles[i] + "'");
        }

        // A clip interrupted by cancelling is not stored.
        if (cancelled.load())
            return;

        results.push_back (std::move (result));
    }
}
