#pragma once

#include "platform/ara/ARADocument.h"
#include "platform/ara/ARAMusicalContext.h"
#include "platform/ara/DocumentController.h"
#include "platform/ara/testing/SimulatedContentAccess.h"
#include "platform/ara/testing/SimulatedPlaybackController.h"

#include <memory>

namespace zantic::ara::testing
{
/** An in-process host of one ARA document, the way a DAW drives it: it serves musical content
    from memory and records the transport requests the plug-in makes. Message thread. */
class SimulatedAraHost
{
public:
    struct Options
    {
        bool offersPlaybackControl = true;
        bool offersContentAccess = true;
    };

    SimulatedAraHost();
    explicit SimulatedAraHost (Options options);
    ~SimulatedAraHost();

    DocumentController& getDocumentController() noexcept        { return *documentController; }
    ARADocument* getDocument() noexcept                          { return documentController->getDocument(); }
    SimulatedPlaybackController& getPlaybackController() noexcept { return playbackController; }
    SimulatedContentAccess& getContentAccess() noexcept          { return contentAccess; }

    /** Creates a musical context whose tempo map is the given entries. */
    ARAMusicalContext* addMusicalContext (const juce::String& name, std::vector<ARAContentTempoEntry> tempoEntries);

private:
    SimulatedPlaybackController playbackController;
    SimulatedContentAccess contentAccess;
    std::unique_ptr<DocumentController> documentController;
    int nextHostRef = 1;
    std::vector<std::unique_ptr<int>> hostRefs;   // their addresses are the host's references

    JUCE_DECLARE_NON_COPYABLE (SimulatedAraHost)
};
} // namespace zantic::ara::testing
