#pragma once

#include "platform/ara/ARAAudioAccessControllerInterface.h"

#include <juce_core/juce_core.h>

namespace zantic::ara
{
class ARAAudioSource;

/** One reader of an audio source's samples, held from the host for as long as the object
    lives.

    Made and destroyed on the message thread while the source's sample access is enabled;
    readAudioSamples may be called from any one thread at a time. Invalid (every read fails)
    when the host offers no audio access or gave no reader.
*/
class HostAudioReader
{
public:
    explicit HostAudioReader (const ARAAudioSource* audioSource, bool use64BitSamples = false);
    ~HostAudioReader();

    bool isValid() const noexcept                          { return reader != nullptr; }
    const ARAAudioSource* getAudioSource() const noexcept  { return audioSource; }

    /** One destination per channel of the source. */
    bool readAudioSamples (ARASamplePosition samplePosition, ARASampleCount samplesPerChannel,
                           void* const buffers[]) const noexcept;

private:
    const ARAAudioSource* audioSource;   // not owned
    ARAAudioAccessControllerInterface* access = nullptr;   // not owned
    ARAAudioReaderHostRef reader = nullptr;

    JUCE_DECLARE_NON_COPYABLE (HostAudioReader)
};
} // namespace zantic::ara
