/*
 * Plays the host's end of ARA archiving against archives held in memory. A store or restore is
 * opened by a begin call, which remembers the caller's archive and hands out its address as the
 * host reference, and closed by the matching end call. In between, the plug-in's calls are checked
 * against that remembered address before they touch the bytes. Refused reads and bad progress go
 * to the shared breach list, while injected faults fail or throw without being counted there.
 */
#include "platform/ara/testing/SimulatedArchiving.h"

#include <cstring>
#include <new>

namespace zantic::ara::testing
{
SimulatedArchive SimulatedArchive::cutAt (size_t numBytes) const
{
    auto cut = *this;
    // The minimum keeps resize from growing the copy with zeros: cutting 40 bytes at 100 leaves
    // 40.
    cut.bytes.resize (std::min (numBytes, bytes.size()));
    return cut;
}

SimulatedArchive SimulatedArchive::withByte (size_t offset, uint8_t value) const
{
    auto changed = *this;

    if (offset < changed.bytes.size())
        changed.bytes[offset] = value;

    return changed;
}

//==============================================================================
SimulatedArchiving::SimulatedArchiving (ContractBreaches& b)  : breaches (b) {}

// The target is not copied, so it must outlive the store. Its existing bytes are not cleared here;
// writes land over them.
ARAArchiveWriterHostRef SimulatedArchiving::beginStore (SimulatedArchive& target)
{
    writing = &target;
    archivingProgress.clear();
    return &target;
}

void SimulatedArchiving::endStore()
{
    writing = nullptr;
}

ARAArchiveReaderHostRef SimulatedArchiving::beginRestore (const SimulatedArchive& source)
{
    reading = &source;
    unarchivingProgress.clear();
    numReads = 0;
    return &source;
}

void SimulatedArchiving::endRestore()
{
    reading = nullptr;
}

bool SimulatedArchiving::touches (const std::optional<size_t>& byte, ARASize position, ARASize length) noexcept
{
    // The first comparison keeps the unsigned subtraction from wrapping. For byte 10, a range at 8
    // of length 4 touches it (2 < 4), one of length 2 does not, and an empty range touches
    // nothing.
    return byte.has_value() && *byte >= position && *byte - position < length;
}

//==============================================================================
ARASize SimulatedArchiving::getArchiveSize (ARAArchiveReaderHostRef reader)
{
    if (reader == nullptr || reader != reading)
    {
        breaches.record (ContractBreaches::archiveReadOutsideArchive, "the size of an archive asked through an unknown reader");
        return 0;
    }

    return reading->bytes.size();
}

bool SimulatedArchiving::readBytesFromArchive (ARAArchiveReaderHostRef reader, ARASize position, ARASize length, ARAByte* buffer)
{
    // Counted before the checks, so refused and failing reads are included.
    ++numReads;

    if (reader == nullptr || reader != reading)
    {
        breaches.record (ContractBreaches::archiveReadOutsideArchive, "an archive read through an unknown reader");
        return false;
    }

    const auto size = reading->bytes.size();

    // Comparing with the remainder avoids a sum that could overflow. With 100 bytes, 20 at 90 is
    // refused (20 > 10), while an empty read at 100 passes.
    if (position > size || length > size - position)
    {
        breaches.record (ContractBreaches::archiveReadOutsideArchive,
                         "an archive read of " + std::to_string (length) + " bytes at " + std::to_string (position)
                             + " beyond its " + std::to_string (size) + " bytes");
        return false;
    }

    if (touches (failReadAtByte, position, length))
        return false;

    if (touches (throwReadAtByte, position, length))
        throw std::bad_alloc();

    if (length > 0)
        std::memcpy (buffer, reading->bytes.data() + position, length);

    return true;
}

bool SimulatedArchiving::writeBytesToArchive (ARAArchiveWriterHostRef writer, ARASize position, ARASize length, const ARAByte* buffer)
{
    if (writer == nullptr || writer != writing || touches (failWriteAtByte, position, length))
        return false;

    if (touches (throwWriteAtByte, position, length))
        throw std::bad_alloc();

    auto& bytes = writing->bytes;

    // Grows only when needed, so blocks may arrive in any order; a gap stays zero until written.
    if (bytes.size() < position + length)
        bytes.resize (position + length);

    if (length > 0)
        std::memcpy (bytes.data() + position, buffer, length);

    return true;
}

void SimulatedArchiving::recordProgress (std::vector<float>& list, float value, bool active, const char* what)
{
    // The negated range test also catches NaN. Repeating a value is allowed.
    if (! active || ! (value >= 0.0f && value <= 1.0f) || (! list.empty() && value < list.back()))
        breaches.record (ContractBreaches::archiveProgressOutOfOrder,
                         std::string (what) + " progress " + std::to_string (value)
                             + (active ? " out of order" : " outside a store or restore"));

    // Kept even after a breach, so the next value is compared with it: 0.8, 0.3, 0.5 counts one
    // breach.
    list.push_back (value);
}

void SimulatedArchiving::notifyDocumentArchivingProgress (float value)
{
    recordProgress (archivingProgress, value, writing != nullptr, "archiving");
}

void SimulatedArchiving::notifyDocumentUnarchivingProgress (float value)
{
    recordProgress (unarchivingProgress, value, reading != nullptr, "unarchiving");
}

ARAPersistentID SimulatedArchiving::getDocumentArchiveID (ARAArchiveReaderHostRef reader)
{
    if (reader == nullptr || reader != reading)
    {
        breaches.record (ContractBreaches::archiveReadOutsideArchive, "the id of an archive asked through an unknown reader");
        return "";
    }

    // Points into the archive's own string, so it is valid only while that archive lives
    // unchanged.
    return reading->documentArchiveID.c_str();
}
} // namespace zantic::ara::testing
