/*
 * Stores the document's name and puts its musical contexts and region sequences in the host's
 * order, telling the caller whether anything moved.
 */
#include "platform/ara/ARADocument.h"

#include "platform/ara/ARAAudioSource.h"
#include "platform/ara/ARAMusicalContext.h"
#include "platform/ara/ARARegionSequence.h"

namespace zantic::ara
{
ARADocument::ARADocument (DocumentController* controller)
    : documentController (controller)
{
}

ARADocument::~ARADocument() = default;

void ARADocument::updateProperties (PropertiesPtr<ARADocumentProperties> properties)
{
    // Null properties are accepted and clear the name, just as a null name does.
    name = properties && properties->name != nullptr ? std::optional<std::string> (properties->name) : std::nullopt;
}

bool ARADocument::sortMusicalContextsByOrderIndex()
{
    return musicalContexts.sort ([] (const ARAMusicalContext* a, const ARAMusicalContext* b)
    {
        // Strictly less, as sorting requires: indexes 2, 0, 1 become 0, 1, 2, while equal ones
        // rank neither way.
        return a->getOrderIndex() < b->getOrderIndex();
    });
}

bool ARADocument::sortRegionSequencesByOrderIndex()
{
    return regionSequences.sort ([] (const ARARegionSequence* a, const ARARegionSequence* b)
    {
        return a->getOrderIndex() < b->getOrderIndex();
    });
}
} // namespace zantic::ara
