#include "platform/ara/DocumentController.h"

#include "platform/ara/ARADocument.h"
#include "platform/ara/ARAMusicalContext.h"

namespace zantic::ara
{
DocumentController::DocumentController (const ARADocumentControllerHostInstance& instance)
    : hostInstance (instance),
      document (std::make_unique<ARADocument> (this))
{
}

DocumentController::~DocumentController() = default;

ARAMusicalContext* DocumentController::createMusicalContext (ARAMusicalContextHostRef hostRef, const juce::String& name)
{
    return document->addMusicalContext (std::make_unique<ARAMusicalContext> (document.get(), hostRef, name));
}

void DocumentController::destroyMusicalContext (ARAMusicalContext* musicalContext)
{
    document->removeMusicalContext (musicalContext);
}
} // namespace zantic::ara
