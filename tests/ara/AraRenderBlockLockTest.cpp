/*
 * Checks a render block's lock, which needs the region assignment lock and the document's
 * processing lock together. A case table lets the host hold neither or one of them, and probes
 * then show what the block has taken. Afterwards the host lets go, the block retries, and both
 * locks must be free once it is destroyed.
 */
#include "ara/AraRenderBlockLock.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

namespace
{
struct Document  : ProcessingLockInterface
{
    juce::ReadWriteLock lock;

    ScopedTryReadLock getProcessingLock() noexcept override   { return ScopedTryReadLock (lock); }

    /** Whether a writer on another thread could take the lock now: no reader holds it. */
    bool isFree()
    {
        // The probe needs a thread of its own: juce::ReadWriteLock grants the write lock to a
        // thread that is itself the only reader, so a try from the test's thread would succeed
        // although the block holds the lock.
        return std::async (std::launch::async, [this]
        {
            const auto taken = lock.tryEnterWrite();

            if (taken)
                lock.exitWrite();

            return taken;
        }).get();
    }
};

/** Holds the document's write lock on a thread of its own, as the host's edit cycle does. */
struct EditCycle
{
    explicit EditCycle (Document& d)
        : thread ([&d, this]
          {
              d.lock.enterWrite();
              entered.set_value();
              leave.get_future().wait();
              d.lock.exitWrite();
          })
    {
        // Returns only once the write lock is held, so a test never races with the thread's start.
        entered.get_future().wait();
    }

    ~EditCycle()
    {
        leave.set_value();
        thread.join();
    }

    // The promises must be declared before the thread, which uses them as soon as it is
    // constructed.
    std::promise<void> entered, leave;
    std::thread thread;
};

// A probe from the same thread is enough here, because juce::SpinLock is not re-entrant.
bool isFree (juce::SpinLock& assignments)
{
    const auto taken = assignments.tryEnter();

    if (taken)
        assignments.exit();

    return taken;
}
} // namespace

TEST (AraRenderBlockLock, HoldsBothOrNeitherAndNeverWaits)
{
    enum Held { nothing, assignments, document };

    struct Case { const char* what; Held heldByHost; bool locked; };
    const Case cases[] = {
        { "nothing held",                          nothing,     true },
        { "the host assigns regions",              assignments, false },
        { "the host edits the document",           document,    false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::SpinLock assignmentLock;
        Document d;

        {
            std::optional<juce::SpinLock::ScopedLockType> assigning;
            std::optional<EditCycle> editing;

            if (c.heldByHost == assignments)
                assigning.emplace (assignmentLock);
            else if (c.heldByHost == document)
                editing.emplace (d);

            // A constructor that waited would never return in the second and third case, since
            // this same thread releases the host's locks further down.
            AraRenderBlockLock block (assignmentLock, d);
            EXPECT_EQ (block.isLocked(), c.locked);

            if (! c.locked)
            {
                // What it got, it gave back: the host's other lock stays free.
                if (c.heldByHost == document)
                    EXPECT_TRUE (isFree (assignmentLock)) << "an assignment inside the edit cycle would wait on the block";
                else
                    EXPECT_TRUE (d.isFree());
            }
            else
            {
                EXPECT_FALSE (isFree (assignmentLock));
                EXPECT_FALSE (d.isFree());
            }

            assigning.reset();
            editing.reset();
            // In the first case the block is already locked, and retrying must still succeed. The
            // checks after the scope would show a lock that was taken twice and released once.
            EXPECT_TRUE (block.retry()) << "the host let go";
        }

        EXPECT_TRUE (isFree (assignmentLock)) << "released with the block";
        EXPECT_TRUE (d.isFree());
    }
}
