/*
 * Answers which current objects a restore should fill from archived data. An archived id is first
 * turned into a current one through the host's pairs, then the document is searched for it.
 */
#include "platform/ara/ARARestoreObjectsFilter.h"

#include "platform/ara/ARAAudioModification.h"
#include "platform/ara/ARAAudioSource.h"
#include "platform/ara/ARADocument.h"

#include <cstring>

namespace zantic::ara
{
ARARestoreObjectsFilter::ARARestoreObjectsFilter (const ARADocument& d, const ARAHostRestoreObjectsFilter* filter)
    : document (d),
      hostFilter (filter)
{
}

bool ARARestoreObjectsFilter::shouldRestoreDocumentData() const noexcept
{
    return hostFilter == nullptr || hostFilter->documentData;
}

// The result points into the host filter's strings or is archivedID itself, so it is good only as
// long as those are.
const char* ARARestoreObjectsFilter::currentIdFor (std::vector<ARAHostRestoreObjectsFilter::IdPair> ARAHostRestoreObjectsFilter::* pairs,
                                                   ARAPersistentID archivedID) const
{
    if (archivedID == nullptr)
        return nullptr;

    if (hostFilter == nullptr)
        return archivedID;

    // With the pair ("a1", "b7"), archived id "a1" gives "b7", and the object now called "b7" is
    // restored. The first match wins.
    for (const auto& [archived, current] : hostFilter->*pairs)
        if (archived == archivedID)
            return current.c_str();

    return nullptr;
}

ARAAudioSource* ARARestoreObjectsFilter::getAudioSourceToRestore (ARAPersistentID archivedID) const
{
    const auto* id = currentIdFor (&ARAHostRestoreObjectsFilter::audioSourceIDs, archivedID);

    if (id == nullptr)
        return nullptr;

    for (auto* source : document.getAudioSources())
        if (std::strcmp (source->getPersistentID(), id) == 0)
            return source;

    return nullptr;
}

ARAAudioModification* ARARestoreObjectsFilter::getAudioModificationToRestore (ARAPersistentID archivedID) const
{
    const auto* id = currentIdFor (&ARAHostRestoreObjectsFilter::audioModificationIDs, archivedID);

    if (id == nullptr)
        return nullptr;

    // Modifications are reached through their sources, so the search covers every source, whether
    // or not that source is itself restored.
    for (auto* source : document.getAudioSources())
        for (auto* modification : source->getAudioModifications())
            if (std::strcmp (modification->getPersistentID(), id) == 0)
                return modification;

    return nullptr;
}
} // namespace zantic::ara
