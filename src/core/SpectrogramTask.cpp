/*
 * Computes spectrogram layers for one playback region, or for all regions of a sequence, on a
 * thread of its own. prepareReaders must succeed first, as it builds the jobs; startAnalysis then
 * runs them one after another, and each job fetches its audio through readSamples. The worker uses
 * the jobs, the results and currentJob without a lock, so others should leave these alone until
 * isFinished is true.
 */
#include "core/SpectrogramTask.h"

#include "ara/AraAudioReader.h"

#include <juce_audio_processors/juce_audio_processors.h>


namespace
{
juce::ARAAudioSource* sourceOf (const juce::ARAPlaybackRegion* region)
{
    return region->getAudioModification()->getAudioSource();
}
} // namespace

SpectrogramTask::SpectrogramTask (juce::ARARegionSequence* sequence, juce::ARAPlaybackRegion* region, const juce::String& layerKey, juce::uint32 defaultColour)
    : regionSequence (sequence),
      playbackRegion (region),
      key (layerKey),
      colour (defaultColour)
{
    // A given region wins over the sequence. With neither, sources stays empty and prepareReaders
    // returns false.
    if (playbackRegion != nullptr)
        sources.push_back (playbackRegion);
    else if (regionSequence != nullptr)
        sources = regionSequence->getPlaybackRegions();
}

SpectrogramTask::~SpectrogramTask()
{
    cancelAndWait();
}

//==============================================================================
bool SpectrogramTask::hasJobOn (const juce::ARAAudioSource* source) const noexcept
{
    for (const auto* region : sources)
        if (sourceOf (region) == source)
            return true;

    return false;
}

bool SpectrogramTask::prepareReaders()
{
    if (hasStarted() || sources.empty())
        return false;

    for (const auto* region : sources)
    {
        const auto* source = sourceOf (region);

        if (! source->isSampleAccessEnabled() || source->isDeactivatedForUndoHistory())
            return false;
    }

    // Jobs are built aside and moved over only when every reader is valid, so a failed call leaves
    // jobs as it was and can be repeated.
    std::vector<Job> prepared;
    prepared.reserve (sources.size());

    for (const auto* region : sources)
    {
        const auto* source = sourceOf (region);
        Job job;
        job.reader = std::make_unique<AraAudioReader> (source, false);

        // A host that gives no reader now may give one later; nothing is kept meanwhile.
        if (! job.reader->isValid())
            return false;

        job.length = source->getSampleCount();
        job.sampleRate = source->getSampleRate();
        job.numChannels = (int) source->getChannelCount();
        job.sourceName = static_cast<ARA::ARAUtf8String> (source->getName()) != nullptr ? juce::String::fromUTF8 (static_cast<ARA::ARAUtf8String> (source->getName())) : juce::String ("no name");

        // The region's own colour comes first, then its sequence's, then the default. Red 1, green
        // 0, blue 0 becomes 0xffff0000.
        const ARA::ARAColor* araColour = static_cast<const ARA::ARAColor*> (region->getColor()) != nullptr ? static_cast<const ARA::ARAColor*> (region->getColor())
                              : region->getRegionSequence() != nullptr ? static_cast<const ARA::ARAColor*> (region->getRegionSequence()->getColor()) : nullptr;
        job.colour = araColour != nullptr ? juce::Colour::fromFloatRGBA (araColour->r, araColour->g, araColour->b, 1.0f).getARGB()
                                          : colour;
        prepared.push_back (std::move (job));
    }

    jobs = std::move (prepared);
    return true;
}

void SpectrogramTask::startAnalysis()
{
    if (hasStarted() || cancelled.load() || jobs.empty())
        return;

    results.reserve (jobs.size());
    run = std::async (std::launch::async, [this] { runJobs(); });
}

bool SpectrogramTask::isFinished() const
{
    // Also true for a task that was never started. Waiting zero seconds only asks for the status
    // and does not block.
    return ! run.valid() || run.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
}

void SpectrogramTask::cancelAndWait()
{
    // The flag is set before the wait so that the worker can stop early. The results are cleared
    // only after it has ended, because until then it may still add to them.
    cancelled = true;

    if (run.valid())
        run.wait();

    results.clear();
}

//==============================================================================
bool SpectrogramTask::readSamples (int64_t start, int64_t count, float* const* channelBuffers)
{
    if (cancelled.load() || currentJob == nullptr)
        return false;

    // Reads from the job that runJobs has set; between jobs, or after a cancel, the call fails
    // instead.
    return currentJob->reader->readAudioSamples (start, count, reinterpret_cast<void* const*> (channelBuffers));
}

void SpectrogramTask::runJobs()
{
    for (const auto& job : jobs)
    {
        if (cancelled.load())
            break;

        currentJob = &job;
        auto layer = settings.process (*this, job.length, job.sampleRate, job.numChannels,
                                       SpectrogramJob::makeLayerKey (key, job.sourceName), job.colour);
        currentJob = nullptr;
        results.push_back (std::move (layer));
    }
}
