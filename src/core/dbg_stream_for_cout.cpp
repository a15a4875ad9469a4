#include "core/dbg_stream_for_cout.h"
#include "core/LogRouter.h"

#include <juce_core/juce_core.h>

dbg_stream_for_cout::dbg_stream_for_cout()
    : std::stringbuf (std::ios_base::in | std::ios_base::out)
{
    // No put area: every character comes through xsputn or overflow, under the lock.
    setp (nullptr, nullptr);
}

int dbg_stream_for_cout::sync()
{
    // A flush from inside a logger (one that writes its line through this stream) must not write
    // an entry of its own, or every entry would call for the next one. What is buffered waits for
    // the next flush.
    static thread_local bool writingEntry = false;

    if (writingEntry || zantic::LogRouter::isWritingOnThisThread())
        return 0;

    std::string text;

    {
        const std::lock_guard<std::recursive_mutex> sl (lock);
        text.swap (pending);
    }

    // Not under our lock: the logger has a lock of its own, which another thread may hold.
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
