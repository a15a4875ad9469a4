#pragma once

#include <ARA_Library/Dispatch/ARAHostDispatch.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zantic::arahost
{
/** Audio a host holds in memory for one audio source: one vector per channel. */
struct MemoryAudio
{
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;

    std::int64_t getNumSamples() const { return channels.empty() ? 0 : (std::int64_t) channels.front().size(); }
};

/** Reads a 16-bit PCM WAV file; empty audio when the file is missing or not of that kind. */
MemoryAudio readPcm16Wav (const std::string& path);

/** An archive a host keeps in memory, with the document archive id it was written for. */
struct MemoryArchive
{
    std::vector<ARA::ARAByte> bytes;
    std::string documentArchiveID;
};

/** The host side of an ARA document that lives in this process: audio served from memory,
    archives in memory, no content of the host's own, and a record of what the plug-in told it.

    The host's thread makes every document call; the plug-in may read audio from any thread.
*/
class MemoryAraHost final : public ARA::Host::AudioAccessControllerInterface,
                            public ARA::Host::ArchivingControllerInterface,
                            public ARA::Host::ContentAccessControllerInterface,
                            public ARA::Host::ModelUpdateControllerInterface,
                            public ARA::Host::PlaybackControllerInterface
{
public:
    MemoryAraHost();

    ARA::Host::DocumentControllerHostInstance& getHostInstance() { return hostInstance; }

    /** The host ref of an audio source whose samples this host serves; the audio must outlive
        every reader the plug-in makes for it. */
    ARA::ARAAudioSourceHostRef addAudio (const MemoryAudio& audio);

    static ARA::ARAArchiveReaderHostRef toReaderRef (MemoryArchive& archive);
    static ARA::ARAArchiveWriterHostRef toWriterRef (MemoryArchive& archive);

    int getNumAudioReadsFailedByRange() const { return readsOutOfRange.load(); }
    int getNumCompletedAnalyses() const { return completedAnalyses.load(); }
    int getNumRegionContentChanges() const { return regionContentChanges.load(); }

    //==============================================================================
    ARA::ARAAudioReaderHostRef createAudioReaderForSource (ARA::ARAAudioSourceHostRef, bool use64BitSamples) noexcept override;
    bool readAudioSamples (ARA::ARAAudioReaderHostRef, ARA::ARASamplePosition, ARA::ARASampleCount, void* const buffers[]) noexcept override;
    void destroyAudioReader (ARA::ARAAudioReaderHostRef) noexcept override;

    ARA::ARASize getArchiveSize (ARA::ARAArchiveReaderHostRef) noexcept override;
    bool readBytesFromArchive (ARA::ARAArchiveReaderHostRef, ARA::ARASize position, ARA::ARASize length, ARA::ARAByte buffer[]) noexcept override;
    bool writeBytesToArchive (ARA::ARAArchiveWriterHostRef, ARA::ARASize position, ARA::ARASize length, const ARA::ARAByte buffer[]) noexcept override;
    void notifyDocumentArchivingProgress (float) noexcept override {}
    void notifyDocumentUnarchivingProgress (float) noexcept override {}
    ARA::ARAPersistentID getDocumentArchiveID (ARA::ARAArchiveReaderHostRef) noexcept override;

    bool isMusicalContextContentAvailable (ARA::ARAMusicalContextHostRef, ARA::ARAContentType) noexcept override { return false; }
    ARA::ARAContentGrade getMusicalContextContentGrade (ARA::ARAMusicalContextHostRef, ARA::ARAContentType) noexcept override { return ARA::kARAContentGradeInitial; }
    ARA::ARAContentReaderHostRef createMusicalContextContentReader (ARA::ARAMusicalContextHostRef, ARA::ARAContentType, const ARA::ARAContentTimeRange*) noexcept override { return nullptr; }
    bool isAudioSourceContentAvailable (ARA::ARAAudioSourceHostRef, ARA::ARAContentType) noexcept override { return false; }
    ARA::ARAContentGrade getAudioSourceContentGrade (ARA::ARAAudioSourceHostRef, ARA::ARAContentType) noexcept override { return ARA::kARAContentGradeInitial; }
    ARA::ARAContentReaderHostRef createAudioSourceContentReader (ARA::ARAAudioSourceHostRef, ARA::ARAContentType, const ARA::ARAContentTimeRange*) noexcept override { return nullptr; }
    ARA::ARAInt32 getContentReaderEventCount (ARA::ARAContentReaderHostRef) noexcept override { return 0; }
    const void* getContentReaderDataForEvent (ARA::ARAContentReaderHostRef, ARA::ARAInt32) noexcept override { return nullptr; }
    void destroyContentReader (ARA::ARAContentReaderHostRef) noexcept override {}

    void notifyAudioSourceAnalysisProgress (ARA::ARAAudioSourceHostRef, ARA::ARAAnalysisProgressState, float) noexcept override;
    void notifyAudioSourceContentChanged (ARA::ARAAudioSourceHostRef, const ARA::ARAContentTimeRange*, ARA::ContentUpdateScopes) noexcept override {}
    void notifyAudioModificationContentChanged (ARA::ARAAudioModificationHostRef, const ARA::ARAContentTimeRange*, ARA::ContentUpdateScopes) noexcept override {}
    void notifyPlaybackRegionContentChanged (ARA::ARAPlaybackRegionHostRef, const ARA::ARAContentTimeRange*, ARA::ContentUpdateScopes) noexcept override;

    void requestStartPlayback() noexcept override {}
    void requestStopPlayback() noexcept override {}
    void requestSetPlaybackPosition (ARA::ARATimePosition) noexcept override {}
    void requestSetCycleRange (ARA::ARATimePosition, ARA::ARATimeDuration) noexcept override {}
    void requestEnableCycle (bool) noexcept override {}

private:
    struct Reader
    {
        const MemoryAudio* audio;
        bool use64BitSamples;
    };

    ARA::Host::DocumentControllerHostInstance hostInstance;
    std::mutex readersLock;
    std::vector<std::unique_ptr<Reader>> readers;
    std::atomic<int> readsOutOfRange { 0 }, completedAnalyses { 0 }, regionContentChanges { 0 };
};
} // namespace zantic::arahost
