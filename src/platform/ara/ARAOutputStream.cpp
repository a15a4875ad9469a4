/*
 * Passes each write straight to the host at the current position, with no buffer in between.
 */
#include "platform/ara/ARAOutputStream.h"

namespace zantic::ara
{
ARAOutputStream::ARAOutputStream (ARAArchivingControllerInterface& h, ARAArchiveWriterHostRef w)
    : host (h),
      writer (w)
{
}

bool ARAOutputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;

    position = newPosition;
    return true;
}

bool ARAOutputStream::write (const void* dataToWrite, size_t numberOfBytes)
{
    if (failure)
        return false;

    // An empty write skips the host and succeeds, unless an earlier write failed.
    if (numberOfBytes > 0
        && ! host.writeBytesToArchive (writer, (ARASize) position, (ARASize) numberOfBytes, static_cast<const ARAByte*> (dataToWrite)))
    {
        failure = true;
        return false;
    }

    // Reached only on success, so a refused write leaves the position where it began.
    position += (juce::int64) numberOfBytes;
    return true;
}
} // namespace zantic::ara
