#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A reader of one audio source's samples through the host's audio access controller.

    Unlike the ARA library's own reader it tells whether the host gave a reader at all: a host
    that refuses (or has no sample access to give) answers null, and callers then keep nothing
    and ask again later instead of reading through a null reference. Made and destroyed on the
    message thread while sample access is enabled; one thread reads at a time.
*/
class AraAudioReader
{
public:
    AraAudioReader (const ARA::PlugIn::AudioSource* source, bool use64BitSamples) noexcept;
    ~AraAudioReader() noexcept;

    bool isValid() const noexcept   { return hostRef != nullptr; }

    /** False without a reader or when the host fails the read. */
    bool readAudioSamples (ARA::ARASamplePosition samplePosition, ARA::ARASampleCount samplesPerChannel,
                           void* const buffers[]) const noexcept;

private:
    ARA::PlugIn::HostAudioAccessController* controller;   // not owned: the document controller's
    ARA::ARAAudioReaderHostRef hostRef = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AraAudioReader)
};
