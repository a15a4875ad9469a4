#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace zantic::ara
{
class DocumentController;
class ARAMusicalContext;

/** One host document: its musical contexts, and the controller that leads to the host.

    Owned by its document controller; message thread.
*/
class ARADocument
{
public:
    explicit ARADocument (DocumentController* controller);
    ~ARADocument();

    DocumentController* getDocumentController() const noexcept   { return documentController; }

    /** In the order the host created them. */
    const std::vector<ARAMusicalContext*>& getMusicalContexts() const noexcept   { return musicalContextList; }

    ARAMusicalContext* addMusicalContext (std::unique_ptr<ARAMusicalContext> musicalContext);
    void removeMusicalContext (ARAMusicalContext* musicalContext);

private:
    DocumentController* documentController;   // not owned: it owns the document
    std::vector<std::unique_ptr<ARAMusicalContext>> musicalContexts;
    std::vector<ARAMusicalContext*> musicalContextList;

    JUCE_DECLARE_NON_COPYABLE (ARADocument)
};
} // namespace zantic::ara
