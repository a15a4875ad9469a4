#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <ARA_Library/Dispatch/ARAHostDispatch.h>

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
class SimulatedContentAccess  : public ARA::Host::ContentAccessControllerInterface
{
public:
    /** A key as a host describes it; name empty for none. */
    struct KeySignature
    {
        ARA::ARACircleOfFifthsIndex root = 0;
        std::array<bool, 12> intervals {};
        std::string name;
        ARA::ARAQuarterPosition position = 0.0;
    };

    SimulatedContentAccess();
    ~SimulatedContentAccess() override;

    void setTempoEntries (ARA::ARAMusicalContextHostRef, std::vector<ARA::ARAContentTempoEntry>);
    void setBarSignatures (ARA::ARAMusicalContextHostRef, std::vector<ARA::ARAContentBarSignature>);
    void setKeySignatures (ARA::ARAMusicalContextHostRef, std::vector<KeySignature>);
    /** When off, no content is available and no reader can be made. */
    void setContentAvailable (bool available)   { contentAvailable = available; }
    /** When off, this one type is not available. */
    void setContentAvailable (ARA::ARAContentType type, bool available);

    int getNumOpenReaders() const noexcept      { return (int) openReaders.size(); }
    int getNumOpenReaders (ARA::ARAMusicalContextHostRef) const;
    int getNumReadersMade() const noexcept      { return readersMade; }

    //==============================================================================
    bool isMusicalContextContentAvailable (ARA::ARAMusicalContextHostRef, ARA::ARAContentType) noexcept override;
    ARA::ARAContentGrade getMusicalContextContentGrade (ARA::ARAMusicalContextHostRef, ARA::ARAContentType) noexcept override;
    /** The range is ignored: every event is served. */
    ARA::ARAContentReaderHostRef createMusicalContextContentReader (ARA::ARAMusicalContextHostRef, ARA::ARAContentType,
                                                                    const ARA::ARAContentTimeRange*) noexcept override;
    /** The host knows nothing about its audio sources' content. */
    bool isAudioSourceContentAvailable (ARA::ARAAudioSourceHostRef, ARA::ARAContentType) noexcept override   { return false; }
    ARA::ARAContentGrade getAudioSourceContentGrade (ARA::ARAAudioSourceHostRef, ARA::ARAContentType) noexcept override   { return ARA::kARAContentGradeInitial; }
    ARA::ARAContentReaderHostRef createAudioSourceContentReader (ARA::ARAAudioSourceHostRef, ARA::ARAContentType,
                                                                 const ARA::ARAContentTimeRange*) noexcept override   { return nullptr; }
    ARA::ARAInt32 getContentReaderEventCount (ARA::ARAContentReaderHostRef) noexcept override;
    const void* getContentReaderDataForEvent (ARA::ARAContentReaderHostRef, ARA::ARAInt32 eventIndex) noexcept override;
    void destroyContentReader (ARA::ARAContentReaderHostRef) noexcept override;

private:
    struct Content
    {
        std::vector<ARA::ARAContentTempoEntry> tempoEntries;
        std::vector<ARA::ARAContentBarSignature> barSignatures;
        std::optional<std::vector<ARA::ARAContentKeySignature>> keySignatures;
        std::vector<std::string> keyNames;   // the storage keySignatures' names point into
    };

    struct Reader
    {
        ARA::ARAMusicalContextHostRef context = nullptr;
        const Content* content = nullptr;
        ARA::ARAContentType type = ARA::kARAContentTypeTempoEntries;
    };

    std::map<ARA::ARAMusicalContextHostRef, Content> contents;
    std::vector<std::unique_ptr<Reader>> openReaders;
    std::map<ARA::ARAContentType, bool> typeAvailable;
    bool contentAvailable = true;
    int readersMade = 0;

    Reader* findReader (ARA::ARAContentReaderHostRef) const;
};
} // namespace zantic::ara::testing
