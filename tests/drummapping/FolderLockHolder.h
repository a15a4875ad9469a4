#pragma once

#include <juce_core/juce_core.h>

namespace mappingtest
{
/** Another process that holds a mapping folder's lock for as long as this object lives.

    It is this test executable run again with an environment variable naming the folder: a
    global test environment sees it, takes the store's lock with its own juce::InterProcessLock,
    reports on standard output and waits until the release file appears.
*/
class FolderLockHolder
{
public:
    explicit FolderLockHolder (const juce::File& mappingFolder);
    ~FolderLockHolder();

    /** True once the other process reported that it holds the lock. */
    bool isHolding() const noexcept { return holding; }

    /** Asks the other process to let go (it does within about 20 ms); any thread. */
    void release() const { releaseFile.create(); }

private:
    juce::File releaseFile;
    juce::ChildProcess child;
    bool holding = false;
};
} // namespace mappingtest
