#pragma once

#include "platform/ara/ARAContentAccessControllerInterface.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zantic::ara::testing
{
/** A host's musical content served from memory: tempo entries, bar signatures and key
    signatures per musical context. Tempo and bars are offered for every context the host
    knows, keys only once set; a switch makes all content, or one type, unavailable. Counts
    the readers made and left open so that tests can show every reader is destroyed.
    Message thread.
*/
class SimulatedContentAccess  : public ARAContentAccessControllerInterface
{
public:
    /** A key as a host describes it; name empty for none. */
    struct KeySignature
    {
        ARACircleOfFifthsIndex root = 0;
        std::array<bool, 12> intervals {};
        std::string name;
        ARAQuarterPosition position = 0.0;
    };

    SimulatedContentAccess();
    ~SimulatedContentAccess() override;

    void setTempoEntries (ARAMusicalContextHostRef, std::vector<ARAContentTempoEntry>);
    void setBarSignatures (ARAMusicalContextHostRef, std::vector<ARAContentBarSignature>);
    void setKeySignatures (ARAMusicalContextHostRef, std::vector<KeySignature>);
    /** When off, no content is available and no reader can be made. */
    void setContentAvailable (bool available)   { contentAvailable = available; }
    /** When off, this one type is not available. */
    void setContentAvailable (ARAContentType type, bool available);

    int getNumOpenReaders() const noexcept      { return (int) openReaders.size(); }
    int getNumOpenReaders (ARAMusicalContextHostRef) const;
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
        std::optional<std::vector<ARAContentKeySignature>> keySignatures;
        std::vector<std::string> keyNames;   // the storage keySignatures' names point into
    };

    struct Reader
    {
        ARAMusicalContextHostRef context = nullptr;
        const Content* content = nullptr;
        ARAContentType type = kARAContentTypeTempoEntries;
    };

    std::map<ARAMusicalContextHostRef, Content> contents;
    std::vector<std::unique_ptr<Reader>> openReaders;
    std::map<ARAContentType, bool> typeAvailable;
    bool contentAvailable = true;
    int readersMade = 0;

    Reader* findReader (ARAContentReaderHostRef) const;
};
} // namespace zantic::ara::testing
