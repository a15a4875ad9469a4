#pragma once

#include "platform/ara/ARATypes.h"

#include <string>
#include <utility>
#include <vector>

namespace zantic::ara
{
class ARADocument;
class ARAAudioSource;
class ARAAudioModification;

/** What a host asks a partial restore to read: document data or not, and for each source and
    modification to restore, the persistent id it was archived under and its current one. */
struct ARAHostRestoreObjectsFilter
{
    using IdPair = std::pair<std::string, std::string>;   // archived, current

    bool documentData = true;
    std::vector<IdPair> audioSourceIDs;
    std::vector<IdPair> audioModificationIDs;
};

/** The restore filter as the plug-in sees it. Without a host filter everything is restored and
    each object is found under its own persistent id. Lives for one restore; message thread.
*/
class ARARestoreObjectsFilter
{
public:
    /** hostFilter may be null; both must outlive the filter. */
    ARARestoreObjectsFilter (const ARADocument& document, const ARAHostRestoreObjectsFilter* hostFilter);

    bool shouldRestoreDocumentData() const noexcept;
    /** The current object to restore from what was archived under the id, or null. */
    ARAAudioSource* getAudioSourceToRestore (ARAPersistentID archivedID) const;
    ARAAudioModification* getAudioModificationToRestore (ARAPersistentID archivedID) const;

private:
    const ARADocument& document;
    const ARAHostRestoreObjectsFilter* hostFilter;   // not owned

    /** The current id for the archived one in the host filter's list; null when it is not listed. */
    const char* currentIdFor (std::vector<ARAHostRestoreObjectsFilter::IdPair> ARAHostRestoreObjectsFilter::* pairs,
                              ARAPersistentID archivedID) const;
};
} // namespace zantic::ara
