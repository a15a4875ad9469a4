#pragma once

#include <mutex>
#include <sstream>
#include <string>

/** A stream buffer whose every flush becomes one entry of the current log (a flush with nothing
    buffered gives an empty entry). Our own diagnostics write into it through a std::ostream;
    the host's std::cout and std::cerr are never pointed here: they belong to the host.

    One process-wide instance (coutLogBuffer). Any thread: writes and flushes are serialised; the
    entry itself is handed to the logger outside the lock, since the logger has a lock of its own.
*/
class dbg_stream_for_cout  : public std::stringbuf
{
public:
    dbg_stream_for_cout();

protected:
    int sync() override;
    std::streamsize xsputn (const char_type* text, std::streamsize count) override;
    int_type overflow (int_type character) override;

private:
    std::recursive_mutex lock;
    std::string pending;
};
