#include "core/dbg_stream_for_cout.h"
#include "core/LogRouter.h"
#include "common/AsyncWait.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <thread>

namespace
{
/** Keeps every entry and echoes it to standard error, as the framework's file logger does in a
    debug build. Standard error is tied to standard output, so each echo flushes std::cout. */
struct EchoingLogger  : zantic::test::ScopedLogCapture
{
    void logMessage (const juce::String& message) override
    {
        ScopedLogCapture::logMessage (message);

        // Bounded, so that a stream that feeds on its own flushes fails the test rather than the stack.
        if (getLines().size() < 50)
            std::cerr << message << std::endl;
    }
};
} // namespace

TEST (DbgStreamForCout, EachFlushIsOneEntryAlsoWhenTheLoggerEchoesToStandardError)
{
    struct Case { const char* name; std::function<void()> write; juce::StringArray expected; };

    const Case cases[] = {
        { "a line",            [] { std::cout << "kick" << std::endl; },                         { "kick\n" } },
        { "two flushes",       [] { std::cout << "snare" << std::flush << "hat\n" << std::flush; }, { "snare", "hat\n" } },
        { "nothing buffered",  [] { std::cout << std::flush; },                                   { "" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dbg_stream_for_cout stream;
        EchoingLogger logger;
        stream.acquire();

        c.write();

        stream.release();
        EXPECT_EQ (logger.getLines().size(), c.expected.size());
        EXPECT_EQ (logger.getLines(), c.expected);
    }
}

TEST (DbgStreamForCout, AnEntryIsWrittenWhileOtherThreadsFlushStandardOutput)
{
    // While it takes an entry, the logger waits for another thread that writes to standard error,
    // as a file logger waits for its lock while another thread holds it to echo a line there.
    struct WaitingLogger  : zantic::test::ScopedLogCapture
    {
        void logMessage (const juce::String& message) override
        {
            ScopedLogCapture::logMessage (message);

            if (message.isEmpty() || helper.joinable())
                return;

            helper = std::thread ([this] { std::cerr << "echo from another thread" << std::endl; echoed = true; });
            otherThreadGotThrough = zantic::test::waitUntil ([this] { return echoed.load(); }, 10000);
        }

        std::thread helper;
        std::atomic<bool> echoed { false };
        bool otherThreadGotThrough = false;
    };

    dbg_stream_for_cout stream;
    WaitingLogger logger;
    stream.acquire();

    std::cout << "tom" << std::endl;

    logger.helper.join();
    stream.release();
    EXPECT_TRUE (logger.otherThreadGotThrough);
    EXPECT_TRUE (logger.getLines().contains ("tom\n"));
}

TEST (DbgStreamForCout, ALineLoggedThroughTheRouterGetsNoEntryOfItsEcho)
{
    struct EchoingLog  : juce::Logger
    {
        void logMessage (const juce::String& message) override
        {
            entries.add (message);
            std::cerr << message << std::endl;
        }

        juce::StringArray entries;
    };

    auto& router = zantic::LogRouter::getInstance();
    auto log = std::make_shared<EchoingLog>();
    dbg_stream_for_cout stream;
    router.add (log);
    stream.acquire();

    juce::Logger::writeToLog ("ride");
    std::cout << "crash" << std::endl;

    stream.release();
    router.remove (log.get());
    EXPECT_EQ (log->entries.joinIntoString ("|"), "ride|crash\n");
}
