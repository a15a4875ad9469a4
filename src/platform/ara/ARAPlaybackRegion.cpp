/*
 * Keeps the region's own copy of the host's properties and forwards questions about head, tail and
 * content changes to the document controller. The region stores no controller pointer but walks up
 * through its modification, audio source and document on each call. Head and tail times are not
 * cached here, so each getter asks the controller again.
 */
#include "platform/ara/ARAPlaybackRegion.h"

#include "platform/ara/ARAAudioModification.h"
#include "platform/ara/ARAAudioSource.h"
#include "platform/ara/ARADocument.h"
#include "platform/ara/DocumentController.h"

namespace zantic::ara
{
ARAPlaybackRegion::ARAPlaybackRegion (ARAAudioModification* modification, ARAPlaybackRegionHostRef ref)
    : audioModification (modification), hostRef (ref)
{
}

ARAPlaybackRegion::~ARAPlaybackRegion() = default;

void ARAPlaybackRegion::updateProperties (PropertiesPtr<ARAPlaybackRegionProperties> properties)
{
    transformationFlags = properties->transformationFlags;
    startInModificationTime = properties->startInModificationTime;
    durationInModificationTime = properties->durationInModificationTime;
    startInPlaybackTime = properties->startInPlaybackTime;
    durationInPlaybackTime = properties->durationInPlaybackTime;
    // Only the pointers are set here; neither object's list of members is touched.
    musicalContext = properties->musicalContextRef;
    regionSequence = properties->regionSequenceRef;
    // A missing or null name clears the previous one. The text is copied because the host's string
    // ends with the call.
    name = properties.implements (&ARAPlaybackRegionProperties::name) && properties->name != nullptr
               ? std::optional<std::string> (properties->name) : std::nullopt;
    color = properties.implements (&ARAPlaybackRegionProperties::color) && properties->color != nullptr
                ? std::optional<ARAColor> (*properties->color) : std::nullopt;
}

static DocumentController* controllerOf (const ARAPlaybackRegion& region)
{
    // No link is checked for null, so the modification, its audio source and its document must all
    // still exist.
    return region.getAudioModification()->getAudioSource()->getDocument()->getDocumentController();
}

double ARAPlaybackRegion::getHeadTime() const
{
    // The controller reports both times together, so the one not wanted is dropped.
    double head = 0.0, tail = 0.0;
    controllerOf (*this)->getPlaybackRegionHeadAndTailTime (this, &head, &tail);
    return head;
}

double ARAPlaybackRegion::getTailTime() const
{
    double head = 0.0, tail = 0.0;
    controllerOf (*this)->getPlaybackRegionHeadAndTailTime (this, &head, &tail);
    return tail;
}

void ARAPlaybackRegion::notifyContentChanged (ARAContentUpdateScopes scopes, bool notifyHost)
{
    controllerOf (*this)->internalNotifyPlaybackRegionContentChanged (this, scopes, notifyHost);
}
} // namespace zantic::ara
