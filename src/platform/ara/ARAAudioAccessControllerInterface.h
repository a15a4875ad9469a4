#pragma once

#include "platform/ara/ARATypes.h"

namespace zantic::ara
{
/** The host's side of reading an audio source's samples.

    A plug-in makes readers on the message thread while the source's sample access is enabled,
    may use each reader from any one thread at a time, and destroys every reader of a source
    before its sample access ends and before the source is destroyed.
*/
class ARAAudioAccessControllerInterface
{
public:
    virtual ~ARAAudioAccessControllerInterface() = default;

    /** Null when the host cannot give a reader now. */
    virtual ARAAudioReaderHostRef createAudioReaderForSource (ARAAudioSourceHostRef, bool use64BitSamples) = 0;

    /** Fills one buffer per channel (float, or double for a 64-bit reader) with samplesPerChannel
        samples from samplePosition on; the range must lie inside the source. False when the
        host could not deliver them. Any thread, one call per reader at a time. */
    virtual bool readAudioSamples (ARAAudioReaderHostRef, ARASamplePosition samplePosition,
                                   ARASampleCount samplesPerChannel, void* const buffers[]) = 0;

    virtual void destroyAudioReader (ARAAudioReaderHostRef) = 0;
};
} // namespace zantic::ara
