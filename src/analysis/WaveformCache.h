#pragma once

#include "analysis/WaveformSource.h"
#include "model/AudioSourceInterface.h"

#include <map>
#include <memory>

/** The waveform sources of one ARA document: one peak source per host audio source, fed with
    the host's audio whenever the host allows it and kept in step with the host's notifications
    (format, content, sample access, undo deactivation, destruction).

    Owned by the document's global state; region views get their sources here and may keep them
    past the cache, then without readers. Message thread only; the host readers it makes are
    read on the worker thread.
*/
class WaveformCache  : public AudioSourceInterface::Listener
{
public:
    WaveformCache() = default;
    /** Detaches every source it made and stops listening to their audio sources. */
    ~WaveformCache() override;

    //==============================================================================
    /** Finds or makes the audio source's peak source (computing starts with its first viewer);
        its reader is attached by attachHostAudio. */
    std::shared_ptr<zantic::waveform::Source> getOrCreateSource (AudioSourceInterface& audioSource);

    /** Gives the audio source's peak source a reader over the host's audio when the host allows
        sample access, the source is not deactivated for undo and has no reader yet. Called for
        every audio source at the end of each host edit cycle. */
    void attachHostAudio (AudioSourceInterface& audioSource);

    /** Null when the audio source has no entry. */
    std::shared_ptr<zantic::waveform::Source> findSource (const AudioSourceInterface& audioSource) const;
    int getNumSources() const noexcept   { return (int) sources.size(); }

    //==============================================================================
    void willUpdateAudioSourceProperties (AudioSourceInterface*, const AudioSourceInterface::Properties&) override;
    void didUpdateAudioSourceProperties (AudioSourceInterface*) override;
    void doUpdateAudioSourceContent (AudioSourceInterface*, int scopeFlags) override;
    void willEnableAudioSourceSamplesAccess (AudioSourceInterface*, bool enable) override;
    void didEnableAudioSourceSamplesAccess (AudioSourceInterface*, bool enable) override;
    void willDeactivateAudioSourceForUndoHistory (AudioSourceInterface*, bool deactivate) override;
    void didDeactivateAudioSourceForUndoHistory (AudioSourceInterface*, bool deactivate) override;
    void willDestroyAudioSource (AudioSourceInterface*) override;

    //==============================================================================
    /** An audio-format reader over a host audio source's 32-bit float samples. */
    class HostReader  : public juce::AudioFormatReader
    {
    public:
        /** hostReader may be null; every read then fails. */
        HostReader (const AudioSourceInterface& audioSource, std::unique_ptr<AudioSourceInterface::Reader> hostReader);

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override;

    private:
        std::unique_ptr<AudioSourceInterface::Reader> hostReader;
        std::vector<float*> destinations;

        JUCE_DECLARE_NON_COPYABLE (HostReader)
    };

private:
    std::shared_ptr<zantic::waveform::Worker> worker;
    std::map<AudioSourceInterface*, std::shared_ptr<zantic::waveform::Source>> sources;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformCache)
};
