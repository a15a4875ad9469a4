/*
 * Turns each stream read into one host archive request at the current position, which moves on
 * only when the host delivers.
 */
#include "platform/ara/ARAInputStream.h"

namespace zantic::ara
{
ARAInputStream::ARAInputStream (ARAArchivingControllerInterface& h, ARAArchiveReaderHostRef r)
    : host (h),
      reader (r),
      size ((juce::int64) h.getArchiveSize (r))
{
}

bool ARAInputStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((juce::int64) 0, size, newPosition);
    return true;
}

int ARAInputStream::read (void* destBuffer, int maxBytesToRead)
{
    // A negative request counts as 0, and what is left of the archive caps the rest: at position
    // 90 of 100, asking for 64 reads 10.
    const auto bytesToRead = std::min ((juce::int64) std::max (0, maxBytesToRead), size - position);

    if (bytesToRead <= 0 || failure)
        return 0;

    if (! host.readBytesFromArchive (reader, (ARASize) position, (ARASize) bytesToRead, static_cast<ARAByte*> (destBuffer)))
    {
        failure = true;
        return 0;
    }

    position += bytesToRead;
    return (int) bytesToRead;
}
} // namespace zantic::ara
