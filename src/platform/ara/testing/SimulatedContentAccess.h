#pragma once

#include "platform/ara/ARAContentAccessControllerInterface.h"

#include <map>
#include <memory>
#include <vector>

namespace zantic::ara::testing
{
/** A host's musical content served from memory: tempo entries and bar signatures per musical
    context, with a switch that makes content unavailable. Counts the readers left open so
    that tests can show every reader is destroyed. Message thread. */
class SimulatedContentAccess  : public ARAContentAccessControllerInterface
{
public:
    SimulatedContentAccess();
    ~SimulatedContentAccess() override;

    void setTempoEntries (ARAMusicalContextHostRef, std::vector<ARAContentTempoEntry>);
    void setBarSignatures (ARAMusicalContextHostRef, std::vector<ARAContentBarSignature>);
    /** When off, no content is available and no reader can be made. */
    void setContentAvailable (bool available)   { contentAvailable = available; }

    int getNumOpenReaders() const noexcept      { return (int) openReaders.size(); }
    int getNumReadersMade() const noexcept      { return readersMade; }

    //==============================================================================
    bool isMusicalContextContentAvailable (ARAMusicalContextHostRef, ARAContentType) override;
    ARAContentReaderHostRef createMusicalContextContentReader (ARAMusicalContextHostRef, ARAContentType) override;
    ARAInt32 getContentReaderEventCount (ARAContentReaderHostRef) override;
    const void* getContentReaderDataForEvent (ARAContentReaderHostRef, ARAInt32 eventIndex) override;
    void destroyContentReader (ARAContentReaderHostRef) override;

private:
    struct Content
    {
        std::vector<ARAContentTempoEntry> tempoEntries;
        std::vector<ARAContentBarSignature> barSignatures;
    };

    struct Reader
    {
        const Content* content = nullptr;
        ARAContentType type = kARAContentTypeTempoEntries;
    };

    std::map<ARAMusicalContextHostRef, Content> contents;
    std::vector<std::unique_ptr<Reader>> openReaders;
    bool contentAvailable = true;
    int readersMade = 0;

    Reader* findReader (ARAContentReaderHostRef) const;
};
} // namespace zantic::ara::testing
