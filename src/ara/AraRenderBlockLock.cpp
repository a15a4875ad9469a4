/*
 * Tries the assignment lock, then the document's, and ends up with both or neither; constructor
 * and later retries share one path.
 */
#include "ara/AraRenderBlockLock.h"

#include <utility>


AraRenderBlockLock::AraRenderBlockLock (const juce::SpinLock& assignmentLock, ProcessingLockInterface& documentLockSource) noexcept
    : assignments (assignmentLock), document (documentLockSource)
{
    retry();
}

AraRenderBlockLock::~AraRenderBlockLock()
{
    release();
}

bool AraRenderBlockLock::retry() noexcept
{
    release();

    if (! assignments.tryEnter())
        return false;

    holdsAssignments = true;
    documentLock = document.getProcessingLock();

    if (! documentLock.isLocked())
        release();

    return isLocked();
}

void AraRenderBlockLock::release() noexcept
{
    documentLock = {};

    // The flag is cleared as it is tested, so a repeated release cannot exit the spin lock twice.
    if (std::exchange (holdsAssignments, false))
        assignments.exit();
}
