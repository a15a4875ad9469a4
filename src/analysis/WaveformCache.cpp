/*
 * Maps each host audio source to one peak source and translates host notifications into calls on
 * it. Most callbacks go through getOrCreateSource, so a notification about an unknown audio source
 * makes its entry. The "will" callbacks take the reader away while the host's audio is still
 * valid, and the "did" callbacks ask for a new one through attachHostAudio.
 */
#include "analysis/WaveformCache.h"

using zantic::waveform::Source;

WaveformCache::~WaveformCache()
{
    for (auto& [audioSource, source] : sources)
    {
        // Waits for a slice in progress, so no host read is running for this source once it
        // returns.
        source->detachReader();
        audioSource->removeListener (this);
    }

    // Views may still hold sources: they stay alive, without readers.
    sources.clear();
    // Gives up only the cache's share; every source made here was handed the same pointer.
    worker.reset();
}

std::shared_ptr<Source> WaveformCache::getOrCreateSource (AudioSourceInterface& audioSource)
{
    // A new key gets a null pointer from operator[], so null means that the source is still to be
    // made.
    auto& entry = sources[&audioSource];

    if (entry == nullptr)
    {
        if (worker == nullptr)
            worker = std::make_shared<zantic::waveform::Worker>();

        entry = std::make_shared<Source> (worker, true);
        // A delta of 0 sets only the enabled flag. The source is evictable and has no viewer, so
        // it stays inactive and setFormat reserves no peak memory.
        entry->setViewerState (0, ! audioSource.isDeactivatedForUndoHistory());
        entry->setFormat (audioSource.getSampleRate(), audioSource.getChannelCount(), audioSource.getSampleCount());
        audioSource.addListener (this);
    }

    return entry;
}

std::shared_ptr<Source> WaveformCache::findSource (const AudioSourceInterface& audioSource) const
{
    const auto it = sources.find (const_cast<AudioSourceInterface*> (&audioSource));
    return it != sources.end() ? it->second : nullptr;
}

void WaveformCache::attachHostAudio (AudioSourceInterface& audioSource)
{
    const auto source = getOrCreateSource (audioSource);

    // The hasReader test matters on repeated calls: attachReader would first detach the reader in
    // use.
    if (! audioSource.isSampleAccessEnabled() || audioSource.isDeactivatedForUndoHistory() || source->hasReader())
        return;

    // Without a reader the next edit cycle asks again.
    if (auto hostReader = audioSource.createReader())
        source->attachReader (std::make_unique<HostReader> (audioSource, std::move (hostReader)));
}

//==============================================================================
void WaveformCache::willUpdateAudioSourceProperties (AudioSourceInterface* audioSource,
                                                     const AudioSourceInterface::Properties& newProperties)
{
    const auto source = getOrCreateSource (*audioSource);

    // The getters still return the old values here. A change in any one of them drops the reader
    // and the peaks.
    if (newProperties.sampleRate != audioSource->getSampleRate()
        || newProperties.channelCount != audioSource->getChannelCount()
        || newProperties.sampleCount != audioSource->getSampleCount())
        source->setFormat (newProperties.sampleRate, newProperties.channelCount, newProperties.sampleCount);
}

void WaveformCache::didUpdateAudioSourceProperties (AudioSourceInterface* audioSource)
{
    // HostReader copies its format from the audio source, so it is made after the update.
    attachHostAudio (*audioSource);
}

void WaveformCache::doUpdateAudioSourceContent (AudioSourceInterface* audioSource, int scopeFlags)
{
    const auto source = getOrCreateSource (*audioSource);

    if ((scopeFlags & AudioSourceInterface::signalScopeRemainsUnchanged) != 0)
        return;

    // Keeps an attached reader; the call below adds one only if there is none.
    source->invalidateContent();
    attachHostAudio (*audioSource);
}

void WaveformCache::willEnableAudioSourceSamplesAccess (AudioSourceInterface* audioSource, bool enable)
{
    const auto source = getOrCreateSource (*audioSource);

    // The host reader must be gone before access ends.
    if (! enable)
        source->detachReader();
}

void WaveformCache::didEnableAudioSourceSamplesAccess (AudioSourceInterface* audioSource, bool enable)
{
    getOrCreateSource (*audioSource);

    if (enable)
        attachHostAudio (*audioSource);
}

void WaveformCache::willDeactivateAudioSourceForUndoHistory (AudioSourceInterface* audioSource, bool deactivate)
{
    const auto source = getOrCreateSource (*audioSource);

    if (deactivate)
    {
        source->detachReader();
        // Deactivating also frees the peaks.
        source->setViewerState (0, false);
    }
}

void WaveformCache::didDeactivateAudioSourceForUndoHistory (AudioSourceInterface* audioSource, bool deactivate)
{
    const auto source = getOrCreateSource (*audioSource);

    if (! deactivate)
    {
        // An evictable source without viewers stays inactive even when enabled, until its first
        // viewer comes.
        source->setViewerState (0, true);
        attachHostAudio (*audioSource);
    }
}

void WaveformCache::willDestroyAudioSource (AudioSourceInterface* audioSource)
{
    // Looks up without creating, so that no entry is made for a dying audio source.
    const auto it = sources.find (audioSource);

    if (it != sources.end())
    {
        // Views may keep the source after the erase, so its reader and peaks go first.
        it->second->setFormat (0.0, 0, 0);
        sources.erase (it);
    }

    audioSource->removeListener (this);
}

//==============================================================================
WaveformCache::HostReader::HostReader (const AudioSourceInterface& audioSource,
                                       std::unique_ptr<AudioSourceInterface::Reader> reader)
    : juce::AudioFormatReader (nullptr, "Zantic ARA waveform"),
      hostReader (std::move (reader))
{
    sampleRate = audioSource.getSampleRate();
    // A negative count would turn into a huge unsigned number.
    numChannels = (unsigned int) juce::jmax (0, audioSource.getChannelCount());
    lengthInSamples = audioSource.getSampleCount();
    usesFloatingPointData = true;
    bitsPerSample = 32;
    destinations.resize (numChannels);
}

bool WaveformCache::HostReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                             juce::int64 startSampleInFile, int numSamples)
{
    // The host reader is handed one pointer per channel, so a partial set of destinations fails.
    if (hostReader == nullptr || numDestChannels != (int) numChannels)
        return false;

    for (int c = 0; c < numDestChannels; ++c)
    {
        if (destChannels[c] == nullptr)
            return false;

        // With floating-point data the destinations hold floats.
        destinations[(size_t) c] = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
    }

    return hostReader->readSamples (startSampleInFile, numSamples, destinations.data());
}
