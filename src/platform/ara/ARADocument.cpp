#include "platform/ara/ARADocument.h"

#include "platform/ara/ARAMusicalContext.h"

#include <algorithm>

namespace zantic::ara
{
ARADocument::ARADocument (DocumentController* controller)
    : documentController (controller)
{
}

ARADocument::~ARADocument() = default;

ARAMusicalContext* ARADocument::addMusicalContext (std::unique_ptr<ARAMusicalContext> musicalContext)
{
    auto* added = musicalContext.get();
    musicalContexts.push_back (std::move (musicalContext));
    musicalContextList.push_back (added);
    return added;
}

void ARADocument::removeMusicalContext (ARAMusicalContext* musicalContext)
{
    musicalContextList.erase (std::remove (musicalContextList.begin(), musicalContextList.end(), musicalContext),
                              musicalContextList.end());
    musicalContexts.erase (std::remove_if (musicalContexts.begin(), musicalContexts.end(),
                                           [musicalContext] (const auto& c) { return c.get() == musicalContext; }),
                           musicalContexts.end());
}
} // namespace zantic::ara
