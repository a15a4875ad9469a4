/*
 * Checks a stream buffer that gathers what is written to a std::ostream and hands it to JUCE's
 * logging as an entry when the stream is flushed. The entries are collected by ScopedLogCapture,
 * or by a logger added to the LogRouter. Beyond plain flushes, the tests cover a logger that
 * writes back into the same stream and threads that share one buffer.
 */
#include "core/dbg_stream_for_cout.h"
#include "core/LogRouter.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <ostream>
#include <thread>

TEST (DbgStreamForCout, EachFlushIsOneEntry)
{
    struct Case { const char* name; std::function<void (std::ostream&)> write; juce::StringArray expected; };

    // std::endl adds its newline before flushing, so that newline is part of the entry. A flush
    // with nothing buffered still makes one empty entry, whereas text without a flush makes none.
    const Case cases[] = {
        { "a line",            [] (std::ostream& o) { o << "kick" << std::endl; },                          { "kick\n" } },
        { "two flushes",       [] (std::ostream& o) { o << "snare" << std::flush << "hat\n" << std::flush; }, { "snare", "hat\n" } },
        { "nothing buffered",  [] (std::ostream& o) { o << std::flush; },                                    { "" } },
        { "no flush yet",      [] (std::ostream& o) { o << "ride"; },                                        {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dbg_stream_for_cout stream;
        zantic::test::ScopedLogCapture logger;
        std::ostream out (&stream);

        c.write (out);

        EXPECT_EQ (logger.getLines(), c.expected);
    }
}

TEST (DbgStreamForCout, AFlushFromInsideALoggerWritesNoEntryOfItsOwn)
{
    // A logger that writes its own line through the stream would otherwise call for an entry
    // from every entry.
    struct EchoingLog  : juce::Logger
    {
        void logMessage (const juce::String& message) override
        {
            entries.add (message);

            // The limit bounds the recursion: if echoes did become entries, the test would fail on
            // the comparison instead of exhausting the stack.
            if (entries.size() < 50)
                *out << "echo " << message << std::flush;
        }

        std::ostream* out = nullptr;
        juce::StringArray entries;
    };

    auto& router = zantic::LogRouter::getInstance();
    auto log = std::make_shared<EchoingLog>();
    dbg_stream_for_cout stream;
    std::ostream out (&stream);
    log->out = &out;
    router.add (log);

    out << "crash" << std::endl;

    router.remove (log.get());
    EXPECT_EQ (log->entries.joinIntoString ("|"), "crash\n");
}

TEST (DbgStreamForCout, LinesFromSeveralThreadsStayWhole)
{
    dbg_stream_for_cout stream;
    zantic::test::ScopedLogCapture logger;
    std::vector<std::thread> writers;

    for (int t = 0; t < 4; ++t)
        writers.emplace_back ([&stream, t]
        {
            // Each thread has its own ostream, because an ostream's formatting state is not made
            // for sharing. The buffer behind them is what is under test.
            std::ostream out (&stream);

            // The line is joined into one string first, so it reaches the buffer as one insertion
            // that other threads cannot split between its parts.
            for (int i = 0; i < 200; ++i)
                out << ("tom" + std::to_string (t) + "\n") << std::flush;
        });

    for (auto& w : writers)
        w.join();

    // Entries may gather several writes, but none is cut or lost.
    auto written = juce::StringArray::fromLines (logger.getLines().joinIntoString (""));
    written.removeEmptyStrings();
    // 4 threads times 200 lines.
    ASSERT_EQ (written.size(), 800);

    for (const auto& line : written)
        EXPECT_TRUE (line == "tom0" || line == "tom1" || line == "tom2" || line == "tom3") << line;
}
