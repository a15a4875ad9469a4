#include "core/dbg_stream_for_cout.h"
#include "core/LogRouter.h"

#include <juce_core/juce_core.h>

#include <iostream>

dbg_stream_for_cout::dbg_stream_for_cout()
    : std::stringbuf (std::ios_base::in | std::ios_base::out)
{
    // No put area: every character comes through xsputn or overflow, under the lock.
    setp (nullptr, nullptr);
}

dbg_stream_for_cout::~dbg_stream_for_cout()
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    giveBack();
}

void dbg_stream_for_cout::giveBack()
{
    if (std::cout.rdbuf() == this)
        std::cout.rdbuf (previous);
}

void dbg_stream_for_cout::acquire()
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (holders++ == 0 && std::cout.rdbuf() != this)
        previous = std::cout.rdbuf();

    std::cout.rdbuf (this);
}

void dbg_stream_for_cout::redirectAgain()
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    std::cout.rdbuf (this);
}

void dbg_stream_for_cout::release()
{
    bool hasText = false;

    {
        const std::lock_guard<std::recursive_mutex> sl (lock);

        if (holders == 0)
            return;

        hasText = ! pending.empty();
    }

    if (hasText)
        sync();

    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (holders > 0 && --holders == 0)
        giveBack();
}

int dbg_stream_for_cout::sync()
{
    // A logger that echoes to std::cerr, as the framework's file logger does in a debug build,
    // flushes std::cout (std::cerr is tied to it) while it writes a line. That flush must not
    // write an entry of its own, or every entry would call for the next one, and a line of one
    // document's log would wait for another document's log. What is buffered waits for the
    // next flush.
    static thread_local bool writingEntry = false;

    if (writingEntry || zantic::LogRouter::isWritingOnThisThread())
        return 0;

    std::string text;

    {
        const std::lock_guard<std::recursive_mutex> sl (lock);
        text.swap (pending);
    }

    // Not under our lock: the logger has a lock of its own, which another thread may hold while
    // it flushes std::cout.
    const juce::ScopedValueSetter<bool> writing (writingEntry, true);
    juce::Logger::writeToLog (juce::String::fromUTF8 (text.data(), (int) text.size()));
    return 0;
}

std::streamsize dbg_stream_for_cout::xsputn (const char_type* text, std::streamsize count)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (count > 0)
        pending.append (text, (size_t) count);

    return count;
}

dbg_stream_for_cout::int_type dbg_stream_for_cout::overflow (int_type character)
{
    if (traits_type::eq_int_type (character, traits_type::eof()))
        return traits_type::not_eof (character);

    const std::lock_guard<std::recursive_mutex> sl (lock);
    pending.push_back (traits_type::to_char_type (character));
    return character;
}
