#pragma once

#include "platform/ara/ARAContentAccessControllerInterface.h"
#include "platform/ara/ARAPlaybackControllerInterface.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace zantic::ara
{
class ARADocument;
class ARAMusicalContext;

/** The interfaces a host hands a document controller when it creates it; any may be null. */
struct ARADocumentControllerHostInstance
{
    ARAContentAccessControllerInterface* contentAccessController = nullptr;   // not owned
    ARAPlaybackControllerInterface* playbackController = nullptr;             // not owned
};

/** The plug-in's controller of one host document: it owns the document and the model objects
    the host creates in it, and leads to the host's controllers.

    Created and called by the host on the message thread; the host's interfaces outlive it.
*/
class DocumentController
{
public:
    explicit DocumentController (const ARADocumentControllerHostInstance& hostInstance);
    ~DocumentController();

    ARADocument* getDocument() const noexcept   { return document.get(); }

    /** Null when the host offers no playback control. */
    ARAPlaybackControllerInterface* getHostPlaybackController() const noexcept        { return hostInstance.playbackController; }
    /** Null when the host offers no content access. */
    ARAContentAccessControllerInterface* getHostContentAccessController() const noexcept { return hostInstance.contentAccessController; }

    //==============================================================================
    /** Host calls: the musical context lives in the document until destroyed. */
    ARAMusicalContext* createMusicalContext (ARAMusicalContextHostRef hostRef, const juce::String& name);
    void destroyMusicalContext (ARAMusicalContext* musicalContext);

private:
    ARADocumentControllerHostInstance hostInstance;
    std::unique_ptr<ARADocument> document;

    JUCE_DECLARE_NON_COPYABLE (DocumentController)
};
} // namespace zantic::ara
