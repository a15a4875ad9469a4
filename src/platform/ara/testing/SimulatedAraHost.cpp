#include "platform/ara/testing/SimulatedAraHost.h"

namespace zantic::ara::testing
{
SimulatedAraHost::SimulatedAraHost()   : SimulatedAraHost (Options {}) {}

SimulatedAraHost::SimulatedAraHost (Options options)
{
    ARADocumentControllerHostInstance instance;
    instance.playbackController = options.offersPlaybackControl ? &playbackController : nullptr;
    instance.contentAccessController = options.offersContentAccess ? &contentAccess : nullptr;
    documentController = std::make_unique<DocumentController> (instance);
}

SimulatedAraHost::~SimulatedAraHost()
{
    documentController.reset();   // before the interfaces it points at
}

ARAMusicalContext* SimulatedAraHost::addMusicalContext (const juce::String& name, std::vector<ARAContentTempoEntry> tempoEntries)
{
    hostRefs.push_back (std::make_unique<int> (nextHostRef++));
    const ARAMusicalContextHostRef ref = hostRefs.back().get();
    contentAccess.setTempoEntries (ref, std::move (tempoEntries));
    return documentController->createMusicalContext (ref, name);
}
} // namespace zantic::ara::testing
