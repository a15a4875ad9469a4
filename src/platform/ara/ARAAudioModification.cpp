/*
 * Copies the host's strings for one audio modification and sends its content changes up through
 * source and document to the document controller, so both parents must be alive when it notifies.
 */
#include "platform/ara/ARAAudioModification.h"

#include "platform/ara/ARAAudioSource.h"
#include "platform/ara/ARADocument.h"
#include "platform/ara/ARAPlaybackRegion.h"
#include "platform/ara/DocumentController.h"

namespace zantic::ara
{
ARAAudioModification::ARAAudioModification (ARAAudioSource* source, ARAAudioModificationHostRef ref,
                                            const ARAAudioModification* optionalModificationToClone)
    : audioSource (source), hostRef (ref), clonedFrom (optionalModificationToClone)
{
}

ARAAudioModification::~ARAAudioModification() = default;

void ARAAudioModification::updateProperties (PropertiesPtr<ARAAudioModificationProperties> properties)
{
    // A null name stays distinct from an empty one: getName returns null only for the former.
    name = properties->name != nullptr ? std::optional<std::string> (properties->name) : std::nullopt;
    // Null becomes an empty string, so getPersistentID can return c_str() without a null case.
    persistentID = properties->persistentID != nullptr ? properties->persistentID : "";
}

void ARAAudioModification::notifyContentChanged (ARAContentUpdateScopes scopes, bool notifyHost)
{
    audioSource->getDocument()->getDocumentController()->internalNotifyAudioModificationContentChanged (this, scopes, notifyHost);
}
} // namespace zantic::ara
