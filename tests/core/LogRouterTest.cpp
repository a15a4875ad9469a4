/*
 * Checks that a LogRouter hands each line to the newest log still registered, stays JUCE's current
 * logger with or without a log, and keeps a removed log alive while a thread is inside it.
 * MemoryLog collects lines under a mutex and counts destructions; StuckLog builds on it and holds
 * the writer in logMessage until the test lets go. The first and last tests make their own router,
 * while the middle one works on the process-wide instance and takes its log out again.
 */
#include "core/LogRouter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace
{
struct MemoryLog  : juce::Logger
{
    // The counter belongs to the test and must outlive the log, because the destructor writes to
    // it.
    explicit MemoryLog (std::atomic<int>* destroyedCount = nullptr) : destroyed (destroyedCount) {}
    ~MemoryLog() override { if (destroyed != nullptr) ++*destroyed; }

    void logMessage (const juce::String& m) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        lines.add (m);
    }

    juce::StringArray getLines() { const std::lock_guard<std::mutex> sl (lock); return lines; }

    std::atomic<int>* destroyed;
    std::mutex lock;
    juce::StringArray lines;
};

/** Blocks inside logMessage until released, like a slow disk. */
struct StuckLog  : MemoryLog
{
    using MemoryLog::MemoryLog;

    void logMessage (const juce::String& m) override
    {
        // The gate is separate from the base's lock and is still held when the base takes that
        // lock, so the order is gate first, then lock.
        std::unique_lock<std::mutex> sl (gate);
        entered = true;
        changed.notify_all();
        // Waiting gives up the gate, which lets release() take it. The predicate also covers a
        // release that came before the wait.
        changed.wait (sl, [this] { return released; });
        MemoryLog::logMessage (m);
    }

    void waitUntilEntered()
    {
        std::unique_lock<std::mutex> sl (gate);
        changed.wait (sl, [this] { return entered; });
    }

    void release()
    {
        const std::lock_guard<std::mutex> sl (gate);
        released = true;
        changed.notify_all();
    }

    std::mutex gate;
    std::condition_variable changed;
    bool entered = false, released = false;
};
} // namespace

TEST (LogRouter, LinesGoToTheNewestLogStillOpen)
{
    zantic::LogRouter router;
    auto a = std::make_shared<MemoryLog>(), b = std::make_shared<MemoryLog>(), c = std::make_shared<MemoryLog>();
    router.add (a);
    router.add (b);
    router.add (c);

    struct Step { const char* what; MemoryLog* removed; MemoryLog* expected; };
    // The steps build on each other: once b and c are gone, a is the only one left. A null removal
    // matches none of the three logs.
    const Step steps[] = {
        { "all open",           nullptr,  c.get() },
        { "a middle one goes",  b.get(),  c.get() },
        { "the newest goes",    c.get(),  a.get() },
        { "an unknown log",     nullptr,  a.get() },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        router.remove (s.removed);
        const auto line = juce::String (s.what);
        router.logMessage (line);

        for (auto* log : { a.get(), b.get(), c.get() })
            EXPECT_EQ (log->getLines().contains (line), log == s.expected);
    }

    router.remove (a.get());
    EXPECT_EQ (router.getDestination(), nullptr);
}

// Regression: the router was set as JUCE's current logger with the first log and cleared with the
// last, while other threads read that unguarded pointer to log.
TEST (LogRouter, ItIsJuceCurrentLoggerForTheWholeProcessWithOrWithoutALog)
{
    auto& router = zantic::LogRouter::getInstance();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &router) << "installed before the first test ran";

    auto log = std::make_shared<MemoryLog>();
    router.add (log);
    juce::Logger::writeToLog ("through JUCE");
    EXPECT_EQ (log->getLines(), juce::StringArray { "through JUCE" });

    router.remove (log.get());
    juce::Logger::writeToLog ("after the log closed");
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &router);
    EXPECT_EQ (log->getLines(), juce::StringArray { "through JUCE" });
}

// Regression: the log was deleted while another thread was inside its logMessage.
TEST (LogRouter, ALogRemovedWhileAThreadWritesLivesUntilTheLineIsWritten)
{
    zantic::LogRouter router;
    std::atomic<int> destroyed { 0 };
    auto stuck = std::make_shared<StuckLog> (&destroyed);
    auto* raw = stuck.get();
    // The test gives up its only owning reference here, so raw does not keep the log alive.
    router.add (std::move (stuck));

    std::thread writer ([&] { router.logMessage ("from a worker"); });
    // Without this wait the removal could come before the writer is inside the log, and raw would
    // dangle.
    raw->waitUntilEntered();

    router.remove (raw);
    EXPECT_EQ (destroyed.load(), 0);

    raw->release();
    // The count is read after the join, when the writer can no longer be holding the log.
    writer.join();
    EXPECT_EQ (destroyed.load(), 1);
}
