/*
 * Borrows the audio access interface from the document controller of the source's document, asks
 * it for one reader and forwards reads to that reader until the destructor hands it back.
 */
#include "platform/ara/HostAudioReader.h"

#include "platform/ara/ARAAudioSource.h"
#include "platform/ara/ARADocument.h"
#include "platform/ara/DocumentController.h"

namespace zantic::ara
{
HostAudioReader::HostAudioReader (const ARAAudioSource* source, bool use64BitSamples)
    : audioSource (source)
{
    if (auto* controller = source->getDocument()->getDocumentController())
        access = controller->getHostAudioAccessController();

    if (access != nullptr)
        reader = access->createAudioReaderForSource (source->getHostRef(), use64BitSamples);
}

HostAudioReader::~HostAudioReader()
{
    // A reader can only have come through access, so a non-null reader means access is set as
    // well.
    if (reader != nullptr)
        access->destroyAudioReader (reader);
}

bool HostAudioReader::readAudioSamples (ARASamplePosition position, ARASampleCount samples, void* const buffers[]) const noexcept
{
    return reader != nullptr && access->readAudioSamples (reader, position, samples, buffers);
}
} // namespace zantic::ara
