#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <ARA_Library/Dispatch/ARAHostDispatch.h>

#include "support/ara/ContractBreaches.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zantic::ara::testing
{
/** A document archive as a host keeps it in its project: the id it was stored under and its bytes. */
struct SimulatedArchive
{
    std::string documentArchiveID;
    std::vector<uint8_t> bytes;

    /** The first numBytes only. */
    SimulatedArchive cutAt (size_t numBytes) const;
    /** The byte at the offset replaced. */
    SimulatedArchive withByte (size_t offset, uint8_t value) const;
};

/** A host's archiving controller: serves the archive of the restore under way from memory,
    collects the bytes of the store under way, can fail a write or a read that touches a given
    byte, and records the progress the plug-in reports. Reads beyond the archive, and progress
    outside 0 to 1, going back or outside a store or restore, are counted as breaches.
    Message thread.
*/
class SimulatedArchiving  : public ARA::Host::ArchivingControllerInterface
{
public:
    explicit SimulatedArchiving (ContractBreaches& breaches);

    /** A write (read) whose range holds the byte at this offset fails; none when empty. */
    std::optional<size_t> failWriteAtByte, failReadAtByte;

    const std::vector<float>& getArchivingProgress() const noexcept     { return archivingProgress; }
    const std::vector<float>& getUnarchivingProgress() const noexcept   { return unarchivingProgress; }
    int getNumReads() const noexcept                                    { return numReads; }

    //==============================================================================
    /** The host's side of one store and one restore; each clears its progress list first. */
    ARA::ARAArchiveWriterHostRef beginStore (SimulatedArchive& target);
    void endStore();
    ARA::ARAArchiveReaderHostRef beginRestore (const SimulatedArchive& source);
    void endRestore();

    //==============================================================================
    ARA::ARASize getArchiveSize (ARA::ARAArchiveReaderHostRef) noexcept override;
    bool readBytesFromArchive (ARA::ARAArchiveReaderHostRef, ARA::ARASize position, ARA::ARASize length, ARA::ARAByte buffer[]) noexcept override;
    bool writeBytesToArchive (ARA::ARAArchiveWriterHostRef, ARA::ARASize position, ARA::ARASize length, const ARA::ARAByte buffer[]) noexcept override;
    void notifyDocumentArchivingProgress (float value) noexcept override;
    void notifyDocumentUnarchivingProgress (float value) noexcept override;
    ARA::ARAPersistentID getDocumentArchiveID (ARA::ARAArchiveReaderHostRef) noexcept override;

private:
    ContractBreaches& breaches;
    SimulatedArchive* writing = nullptr;        // not owned
    const SimulatedArchive* reading = nullptr;  // not owned
    std::vector<float> archivingProgress, unarchivingProgress;
    int numReads = 0;

    void recordProgress (std::vector<float>& list, float value, bool active, const char* what);

    static bool touches (const std::optional<size_t>& byte, ARA::ARASize position, ARA::ARASize length) noexcept;
};
} // namespace zantic::ara::testing
