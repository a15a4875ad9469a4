/*
 * Works through a track's clips one after another on a single background thread and collects their
 * layers. The owner sets the readers, starts the run, polls until it has finished and only then
 * reads the results. The task passes itself to the job as its callbacks, so the job's reads come
 * back to readSamples, which picks the reader by the current clip index. No lock guards the
 * readers or results; this order of calls does.
 */
#include "analysis/SpectrogramTask_NonAra.h"

#include "platform/Platform.h"

#include <limits>

SpectrogramTask_NonAra::SpectrogramTask_NonAra (const Settings& settings)
    : formatManager (settings.formatManager),
      trackKey (settings.trackKey),
      clipFiles (settings.clipFiles),
      key (settings.name),
      colour (settings.colour)
{
    job.bandsPerOctave = settings.bandsPerOctave;
    job.timeStep = settings.timeStep;
    job.analysisRate = settings.analysisRate;
    job.referenceHz = settings.referenceHz;
}

SpectrogramTask_NonAra::~SpectrogramTask_NonAra() = default;

//==============================================================================
void SpectrogramTask_NonAra::setReaders (std::vector<std::unique_ptr<juce::AudioFormatReader>> newReaders)
{
    jassert (! run.valid());

    // The run uses the readers without a lock, so they can be replaced only before it is launched.
    if (! run.valid())
        readers = std::move (newReaders);
}

void SpectrogramTask_NonAra::startAnalysis()
{
    // The future is never consumed with get, so it stays valid after the run ends and a task runs
    // at most once.
    if (run.valid() || cancelled.load())
        return;

    results.reserve (readers.size());
    run = std::async (std::launch::async, [this] { runJobs(); });
}

bool SpectrogramTask_NonAra::isFinished() const
{
    // A zero wait polls without blocking. A task that was never started also counts as finished.
    return ! run.valid() || run.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
}

void SpectrogramTask_NonAra::cancelAndWait()
{
    // Set before waiting, so that the loop stops at the next clip and the current job at its next
    // check.
    cancelled = true;

    // A task that never ran has no run to wait for.
    if (run.valid())
        run.wait();

    // Cleared only after the wait, because the run appends to this list.
    results.clear();
}

//==============================================================================
bool SpectrogramTask_NonAra::readSamples (int64_t start, int64_t count, float* const* channelBuffers)
{
    // The reader takes its count as an int, so a larger one is refused here rather than cut short
    // by the cast below.
    if (currentClip < 0 || (size_t) currentClip >= readers.size() || readers[(size_t) currentClip] == nullptr
        || count < 0 || count > std::numeric_limits<int>::max())
        return false;

    auto& reader = *readers[(size_t) currentClip];
    return reader.read (channelBuffers, (int) reader.numChannels, start, (int) count);
}

void SpectrogramTask_NonAra::runJobs()
{
    for (int i = 0; (size_t) i < readers.size() && ! cancelled.load(); ++i)
    {
        currentClip = i;

        // Stored paths may come from a system that separates with "\\".
        const auto name = zantic::platform::fileNamePart (clipFiles[i]);
        std::shared_ptr<SpectrogramGaborator> layer;

        if (const auto* reader = readers[(size_t) i].get())
            layer = job.process (*this, reader->lengthInSamples, reader->sampleRate, (int) reader->numChannels,
                                 SpectrogramJob::makeLayerKey (key, name), colour);
        else
            juce::Logger::writeToLog ("Spectrogram skipped: captured clip is missing or unreadable: '" + clipFiles[i] + "'");

        // A null layer is stored too, so result i belongs to clip i. After a cancel the list may
        // be shorter than the readers.
        results.push_back (std::move (layer));
    }
}
