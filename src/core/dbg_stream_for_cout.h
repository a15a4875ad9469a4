#pragma once

#include <mutex>
#include <sstream>
#include <string>

/** The stream buffer std::cout is pointed at while any global state is open: every flush
    becomes one entry of the current log (a flush with nothing buffered gives an empty entry).

    One process-wide instance (coutLogBuffer). Global states take and release it; the last
    release, and at the latest the instance's own destruction when the plug-in is unloaded,
    hands std::cout back the buffer it had, so the host never writes into our freed memory.
    Any thread: writes and flushes are serialised, as std::cout's own are; the entry itself is
    handed to the logger outside the lock, since the logger has a lock of its own.
*/
class dbg_stream_for_cout  : public std::stringbuf
{
public:
    dbg_stream_for_cout();
    ~dbg_stream_for_cout() override;

    /** Points std::cout here (also clearing its error state); the first holder remembers the
        buffer it had. */
    void acquire();

    /** Flushes what is buffered into the log; the last holder gives std::cout its old
        buffer back, unless someone else has replaced ours meanwhile. */
    void release();

    /** Points std::cout here again for a holder that already holds it. */
    void redirectAgain();

protected:
    int sync() override;
    std::streamsize xsputn (const char_type* text, std::streamsize count) override;
    int_type overflow (int_type character) override;

private:
    void giveBack();

    std::recursive_mutex lock;
    std::string pending;
    std::streambuf* previous = nullptr;
    int holders = 0;
};
