/*
 * Wraps one host audio reader from creation to destruction. hostRef stays null without an access
 * controller or when the host refuses, and reading and destruction both test it first, so a null
 * controller is never dereferenced.
 */
#include "ara/AraAudioReader.h"

AraAudioReader::AraAudioReader (const ARA::PlugIn::AudioSource* source, bool use64BitSamples) noexcept
    : controller (source->getDocument()->getDocumentController()->getHostAudioAccessController())
{
    if (controller != nullptr)
        hostRef = controller->createAudioReaderForSource (source->getHostRef(), use64BitSamples);
}

AraAudioReader::~AraAudioReader() noexcept
{
    if (hostRef != nullptr)
        controller->destroyAudioReader (hostRef);
}

bool AraAudioReader::readAudioSamples (ARA::ARASamplePosition samplePosition, ARA::ARASampleCount samplesPerChannel,
                                       void* const buffers[]) const noexcept
{
    return hostRef != nullptr && controller->readAudioSamples (hostRef, samplePosition, samplesPerChannel, buffers);
}
