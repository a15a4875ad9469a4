#pragma once

#include "model/ProcessingLockInterface.h"
#include <juce_core/juce_core.h>

/** What one ARA renderer block holds while it reads what the host gave the renderer: the
    renderer's assignment lock, which the host's calls that assign or remove its regions and
    sequences hold, and the document's processing lock, which edit cycles hold. Both are
    tried, never waited on; a block that gets only one gives it back, so a host assigning
    inside an edit cycle never waits on a block that waits for the edit to end.

    Audio or offline render thread; lives for one block.
*/
class AraRenderBlockLock
{
public:
    /** Both must outlive the lock. */
    AraRenderBlockLock (const juce::SpinLock& assignments, ProcessingLockInterface& document) noexcept;
    ~AraRenderBlockLock();

    /** True while both are held. */
    bool isLocked() const noexcept   { return documentLock.isLocked(); }

    /** Gives back what it holds and tries both again. */
    bool retry() noexcept;

private:
    const juce::SpinLock& assignments;
    ProcessingLockInterface& document;
    bool holdsAssignments = false;
    ProcessingLockInterface::ScopedTryReadLock documentLock;

    void release() noexcept;

    JUCE_DECLARE_NON_COPYABLE (AraRenderBlockLock)
};
