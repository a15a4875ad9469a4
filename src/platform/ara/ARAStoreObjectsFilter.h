#pragma once

#include "platform/ara/ARATypes.h"

#include <vector>

namespace zantic::ara
{
class ARADocument;
class ARAAudioSource;
class ARAAudioModification;

/** What a host asks a partial store to write: document data or not, and which sources and
    modifications. */
struct ARAHostStoreObjectsFilter
{
    bool documentData = true;
    std::vector<const ARAAudioSource*> audioSourcesToStore;
    std::vector<const ARAAudioModification*> audioModificationsToStore;
};

/** The store filter as the plug-in sees it. Without a host filter the whole document is stored:
    document data, and every source and modification of the document, source by source.
    Lives for one store; message thread.
*/
class ARAStoreObjectsFilter
{
public:
    /** hostFilter may be null; both must outlive the filter. */
    ARAStoreObjectsFilter (const ARADocument& document, const ARAHostStoreObjectsFilter* hostFilter);

    bool shouldStoreDocumentData() const noexcept;
    std::vector<ARAAudioSource*> getAudioSourcesToStore() const;
    std::vector<ARAAudioModification*> getAudioModificationsToStore() const;
    bool isAudioModificationToBeStored (const ARAAudioModification*) const;

private:
    const ARADocument& document;
    const ARAHostStoreObjectsFilter* hostFilter;   // not owned
};
} // namespace zantic::ara
