/*
 * Answers which parts of the document a store should write. Without a host filter the answers come
 * from the document, with one from the host's lists, kept in the host's order.
 */
#include "platform/ara/ARAStoreObjectsFilter.h"

#include "platform/ara/ARAAudioModification.h"
#include "platform/ara/ARAAudioSource.h"
#include "platform/ara/ARADocument.h"

#include <algorithm>

namespace zantic::ara
{
ARAStoreObjectsFilter::ARAStoreObjectsFilter (const ARADocument& d, const ARAHostStoreObjectsFilter* filter)
    : document (d),
      hostFilter (filter)
{
}

bool ARAStoreObjectsFilter::shouldStoreDocumentData() const noexcept
{
    return hostFilter == nullptr || hostFilter->documentData;
}

std::vector<ARAAudioSource*> ARAStoreObjectsFilter::getAudioSourcesToStore() const
{
    if (hostFilter == nullptr)
        return document.getAudioSources();

    std::vector<ARAAudioSource*> sources;

    // The host lists const pointers while callers get mutable ones, hence the cast; the objects
    // are the same.
    for (const auto* source : hostFilter->audioSourcesToStore)
        sources.push_back (const_cast<ARAAudioSource*> (source));

    return sources;
}

std::vector<ARAAudioModification*> ARAStoreObjectsFilter::getAudioModificationsToStore() const
{
    std::vector<ARAAudioModification*> modifications;

    if (hostFilter == nullptr)
    {
        for (auto* source : document.getAudioSources())
            for (auto* modification : source->getAudioModifications())
                modifications.push_back (modification);
    }
    else
    {
        // Taken as listed, without looking at audioSourcesToStore, so a modification can appear
        // here while its source is not among those to store.
        for (const auto* modification : hostFilter->audioModificationsToStore)
            modifications.push_back (const_cast<ARAAudioModification*> (modification));
    }

    return modifications;
}

bool ARAStoreObjectsFilter::isAudioModificationToBeStored (const ARAAudioModification* modification) const
{
    if (hostFilter == nullptr)
        return true;

    const auto& list = hostFilter->audioModificationsToStore;
    // Compares addresses, not persistent ids.
    return std::find (list.begin(), list.end(), modification) != list.end();
}
} // namespace zantic::ara
