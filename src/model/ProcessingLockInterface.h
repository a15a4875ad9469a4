#pragma once

#include <juce_core/juce_core.h>

#include <utility>

/** What the renderers need of the document while the host edits it: a lock they try to take
    for reading at the start of every audio block, and leave the document alone when they cannot.

    The document state holds the lock for writing while the host changes the document; taking
    it never waits. getProcessingLock is called on the audio thread.
*/
class ProcessingLockInterface
{
public:
    virtual ~ProcessingLockInterface() = default;

    /** A read lock tried once; released when the object goes, only if it was taken. */
    class ScopedTryReadLock
    {
    public:
        ScopedTryReadLock() noexcept = default;

        explicit ScopedTryReadLock (const juce::ReadWriteLock& l) noexcept
            : lock (&l), locked (l.tryEnterRead())
        {
        }

        ScopedTryReadLock (ScopedTryReadLock&& other) noexcept
            : lock (std::exchange (other.lock, nullptr)), locked (std::exchange (other.locked, false))
        {
        }

        ScopedTryReadLock& operator= (ScopedTryReadLock&& other) noexcept
        {
            if (this != &other)
            {
                release();
                lock = std::exchange (other.lock, nullptr);
                locked = std::exchange (other.locked, false);
            }

            return *this;
        }

        ~ScopedTryReadLock()   { release(); }

        bool isLocked() const noexcept   { return locked; }

    private:
        const juce::ReadWriteLock* lock = nullptr;
        bool locked = false;

        void release() noexcept
        {
            if (locked)
                lock->exitRead();

            locked = false;
        }

        JUCE_DECLARE_NON_COPYABLE (ScopedTryReadLock)
    };

    /** Audio thread; never waits. Check isLocked() before touching the document. */
    virtual ScopedTryReadLock getProcessingLock() noexcept = 0;
};
