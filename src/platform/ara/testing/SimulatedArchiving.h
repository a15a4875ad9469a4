#pragma once

#include "platform/ara/ARAArchivingControllerInterface.h"
#include "platform/ara/testing/ContractBreaches.h"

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
class SimulatedArchiving  : public ARAArchivingControllerInterface
{
public:
    explicit SimulatedArchiving (ContractBreaches& breaches);

    /** A write (read) whose range holds the byte at this offset fails; none when empty. */
    std::optional<size_t> failWriteAtByte, failReadAtByte;
    /** A write (read) whose range holds the byte at this offset throws std::bad_alloc, as memory
        running out during the call would; none when empty. */
    std::optional<size_t> throwWriteAtByte, throwReadAtByte;

    const std::vector<float>& getArchivingProgress() const noexcept     { return archivingProgress; }
    const std::vector<float>& getUnarchivingProgress() const noexcept   { return unarchivingProgress; }
    int getNumReads() const noexcept                                    { return numReads; }

    //==============================================================================
    /** The host's side of one store and one restore; each clears its progress list first. */
    ARAArchiveWriterHostRef beginStore (SimulatedArchive& target);
    void endStore();
    ARAArchiveReaderHostRef beginRestore (const SimulatedArchive& source);
    void endRestore();

    //==============================================================================
    ARASize getArchiveSize (ARAArchiveReaderHostRef) override;
    bool readBytesFromArchive (ARAArchiveReaderHostRef, ARASize position, ARASize length, ARAByte* buffer) override;
    bool writeBytesToArchive (ARAArchiveWriterHostRef, ARASize position, ARASize length, const ARAByte* buffer) override;
    void notifyDocumentArchivingProgress (float value) override;
    void notifyDocumentUnarchivingProgress (float value) override;
    ARAPersistentID getDocumentArchiveID (ARAArchiveReaderHostRef) override;

private:
    ContractBreaches& breaches;
    SimulatedArchive* writing = nullptr;        // not owned
    const SimulatedArchive* reading = nullptr;  // not owned
    std::vector<float> archivingProgress, unarchivingProgress;
    int numReads = 0;

    void recordProgress (std::vector<float>& list, float value, bool active, const char* what);

    static bool touches (const std::optional<size_t>& byte, ARASize position, ARASize length) noexcept;
};
} // namespace zantic::ara::testing
