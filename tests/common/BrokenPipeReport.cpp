#include "common/BrokenPipeReport.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

namespace zantic::test
{
namespace
{
    void writeText (const char* text)
    {
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, std::strlen (text));
    }

    /** Writes n's decimal digits, and a terminating NUL, to the end of a buffer of 12 chars;
        returns where they start. */
    char* formatNumber (int n, char (&digits)[12])
    {
        int at = sizeof (digits);
        digits[--at] = '\0';
        do
        {
            digits[--at] = char ('0' + n % 10);
            n /= 10;
        } while (n > 0 && at > 0);
        return digits + at;
    }

    // Only async-signal-safe calls from here on (backtrace's first call may allocate: it is
    // warmed up when the handler is installed).
    void onBrokenPipe (int)
    {
        writeText ("\n*** SIGPIPE: a write to a closed pipe or socket. Backtrace:\n");
        void* frames[64];
        backtrace_symbols_fd (frames, backtrace (frames, 64), STDERR_FILENO);

        writeText ("*** open file descriptors:\n");
        for (int fd = 0; fd < 1024; ++fd)
        {
            char number[12];
            const auto* digits = formatNumber (fd, number);
            char path[32] = "/proc/self/fd/";
            std::strcat (path, digits);

            char target[256];
            const auto size = ::readlink (path, target, sizeof (target) - 1);
            if (size < 0)
                continue;
            target[size] = '\0';
            writeText ("  ");
            writeText (digits);
            writeText (" -> ");
            writeText (target);
            writeText ("\n");
        }

        std::signal (SIGPIPE, SIG_DFL);
        std::raise (SIGPIPE);
    }
} // namespace

void installBrokenPipeReport()
{
    void* frames[1];
    backtrace (frames, 1);

    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction (SIGPIPE, &action, nullptr);
}
} // namespace zantic::test
