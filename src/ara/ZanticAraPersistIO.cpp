/*
 * Passes reads through to the archive and latches a flag once one falls short.
 */
#include "ara/ZanticAraPersistIO.h"

namespace ZanticAraPersistIO
{
int ClipInput::read (void* destBuffer, int maxBytesToRead)
{
    const auto got = archive.read (destBuffer, maxBytesToRead);

    if (got < maxBytesToRead)
        shortRead = true;

    return got;
}
} // namespace ZanticAraPersistIO
