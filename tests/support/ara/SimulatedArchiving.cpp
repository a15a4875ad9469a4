/*
 * Plays the host while an ARA document is stored or restored, with a byte vector in memory as the
 * archive. beginStore and beginRestore remember one archive and hand out its address as the opaque
 * handle. The callbacks in between serve only that handle, and endStore or endRestore forgets it,
 * so later calls with it are refused. Misuse of a reader and odd progress values go to the shared
 * breach record, while injected failures just return false.
 */
#include "support/ara/SimulatedArchiving.h"

#include <cstring>
#include <new>

namespace zantic::ara::testing
{
SimulatedArchive SimulatedArchive::cutAt (size_t numBytes) const
{
    auto cut = *this;
    // The minimum keeps resize from growing the copy: cutting 4 bytes at 10 leaves 4, not 10
    // padded with zeros.
    cut.bytes.resize (std::min (numBytes, bytes.size()));
    return cut;
}

SimulatedArchive SimulatedArchive::withByte (size_t offset, uint8_t value) const
{
    auto changed = *this;

    // An offset at or past the end gives back an unchanged copy.
    if (offset < changed.bytes.size())
        changed.bytes[offset] = value;

    return changed;
}

//==============================================================================
SimulatedArchiving::SimulatedArchiving (ContractBreaches& b)  : breaches (b) {}

ARA::ARAArchiveWriterHostRef SimulatedArchiving::beginStore (SimulatedArchive& target)
{
    // The target is not owned and must outlive the store. Bytes it already holds are kept, and
    // writes overwrite them by position.
    writing = &target;
    archivingProgress.clear();
    return reinterpret_cast<ARA::ARAArchiveWriterHostRef> (&target);
}

void SimulatedArchiving::endStore()
{
    writing = nullptr;
}

ARA::ARAArchiveReaderHostRef SimulatedArchiving::beginRestore (const SimulatedArchive& source)
{
    reading = &source;
    unarchivingProgress.clear();
    numReads = 0;
    // The cast only serves to form the handle type; the callbacks read the source through a const
    // pointer.
    return reinterpret_cast<ARA::ARAArchiveReaderHostRef> (const_cast<SimulatedArchive*> (&source));
}

void SimulatedArchiving::endRestore()
{
    reading = nullptr;
}

bool SimulatedArchiving::touches (const std::optional<size_t>& byte, ARA::ARASize position, ARA::ARASize length) noexcept
{
    // The range is half open: position 4 with length 4 covers bytes 4 to 7, and an empty range
    // touches nothing. Comparing first keeps the unsigned subtraction from wrapping.
    return byte.has_value() && *byte >= position && *byte - position < length;
}

//==============================================================================
ARA::ARASize SimulatedArchiving::getArchiveSize (ARA::ARAArchiveReaderHostRef reader) noexcept
{
    // Null is tested separately because reading is itself null outside a restore, and a null
    // handle would then match it.
    if (reader == nullptr || reinterpret_cast<const SimulatedArchive*> (reader) != reading)
    {
        breaches.record (ContractBreaches::archiveReadOutsideArchive, "the size of an archive asked through an unknown reader");
        return 0;
    }

    return reading->bytes.size();
}

bool SimulatedArchiving::readBytesFromArchive (ARA::ARAArchiveReaderHostRef reader, ARA::ARASize position, ARA::ARASize length, ARA::ARAByte buffer[]) noexcept
{
    // Counted before the checks, so refused and failed reads are included.
    ++numReads;

    if (reader == nullptr || reinterpret_cast<const SimulatedArchive*> (reader) != reading)
    {
        breaches.record (ContractBreaches::archiveReadOutsideArchive, "an archive read through an unknown reader");
        return false;
    }

    const auto size = reading->bytes.size();

    // Subtracting from size avoids the overflow that position + length could have. With 10 bytes,
    // position 8 and length 3 fails as 3 > 2, while an empty read at 10 passes.
    if (position > size || length > size - position)
    {
        breaches.record (ContractBreaches::archiveReadOutsideArchive,
                         "an archive read of " + std::to_string (length) + " bytes at " + std::to_string (position)
                             + " beyond its " + std::to_string (size) + " bytes");
        return false;
    }

    if (touches (failReadAtByte, position, length))
        return false;

    if (length > 0)
        std::memcpy (buffer, reading->bytes.data() + position, length);

    return true;
}

bool SimulatedArchiving::writeBytesToArchive (ARA::ARAArchiveWriterHostRef writer, ARA::ARASize position, ARA::ARASize length, const ARA::ARAByte buffer[]) noexcept
{
    // Decided before the archive is touched, so a refused write leaves no partial bytes.
    if (writer == nullptr || reinterpret_cast<SimulatedArchive*> (writer) != writing || touches (failWriteAtByte, position, length))
        return false;

    auto& bytes = writing->bytes;

    // Writes may come in pieces and in any order; a gap is filled with zeros. Writing 4 bytes at 8
    // into an empty archive makes it 12 bytes long.
    if (bytes.size() < position + length)
        bytes.resize (position + length);

    if (length > 0)
        std::memcpy (bytes.data() + position, buffer, length);

    return true;
}

void SimulatedArchiving::recordProgress (std::vector<float>& list, float value, bool active, const char* what)
{
    // The negated range test also catches NaN, which fails both comparisons. Repeating the last
    // value is allowed.
    if (! active || ! (value >= 0.0f && value <= 1.0f) || (! list.empty() && value < list.back()))
        breaches.record (ContractBreaches::archiveProgressOutOfOrder,
                         std::string (what) + " progress " + std::to_string (value)
                             + (active ? " out of order" : " outside a store or restore"));

    // Stored even after a breach, so the next value is compared with this one: 0.5, 0.3, 0.4
    // records one breach, not two.
    list.push_back (value);
}

void SimulatedArchiving::notifyDocumentArchivingProgress (float value) noexcept
{
    recordProgress (archivingProgress, value, writing != nullptr, "archiving");
}

void SimulatedArchiving::notifyDocumentUnarchivingProgress (float value) noexcept
{
    recordProgress (unarchivingProgress, value, reading != nullptr, "unarchiving");
}

ARA::ARAPersistentID SimulatedArchiving::getDocumentArchiveID (ARA::ARAArchiveReaderHostRef reader) noexcept
{
    if (reader == nullptr || reinterpret_cast<const SimulatedArchive*> (reader) != reading)
    {
        breaches.record (ContractBreaches::archiveReadOutsideArchive, "the id of an archive asked through an unknown reader");
        return "";
    }

    // The pointer stays valid only while the archive lives and its id is unchanged.
    return reading->documentArchiveID.c_str();
}
} // namespace zantic::ara::testing
