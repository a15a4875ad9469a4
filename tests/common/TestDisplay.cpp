#include "common/TestDisplay.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace zantic::test
{
namespace
{
    struct State
    {
        bool started = false;
        juce::String error, shared, own;
    };

    State& state()
    {
        static State s;
        return s;
    }

    juce::File findOnPath (const char* name)
    {
        for (const auto& dir : juce::StringArray::fromTokens (juce::String (::getenv ("PATH")), ":", {}))
            if (const auto f = juce::File (dir).getChildFile (name); dir.startsWithChar ('/') && f.existsAsFile())
                return f;

        return {};
    }

    /** Reads the display number Xvfb writes once it accepts connections; -1 when it ended first. */
    int readDisplayNumber (int fd, int timeoutMilliseconds)
    {
        juce::String text;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

        while (! text.containsChar ('\n'))
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (now >= deadline)
                return -1;

            pollfd p { fd, POLLIN, 0 };

            if (::poll (&p, 1, (int) (deadline - now)) <= 0)
                continue;

            char buffer[32] {};
            const auto n = ::read (fd, buffer, sizeof (buffer) - 1);

            if (n <= 0)
                return -1;

            text += juce::String (buffer, (size_t) n);
        }

        return text.trim().containsOnly ("0123456789") ? text.trim().getIntValue() : -1;
    }

    juce::String startServer()
    {
        const auto xvfb = findOnPath ("Xvfb");

        if (! xvfb.existsAsFile())
            return "Xvfb is not installed (scripts/setup installs the xvfb package)";

        int fds[2];

        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return "pipe failed";

        // Xvfb picks a free display itself and tells it through -displayfd: no two servers
        // can race for one number as with a guessed one. -noreset: a server resets when its
        // last client leaves and drops connections it accepted meanwhile; the tests' own
        // short connections (XTest, screen grabs) come and go beside JUCE's.
        // Everything the child needs is made before fork: after it only async-signal-safe calls.
        const auto path = xvfb.getFullPathName().toStdString();
        std::vector<std::string> args { path, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset" };
        std::vector<char*> argv;

        for (auto& a : args)
            argv.push_back (a.data());

        argv.push_back (nullptr);
        const auto parent = ::getpid();
        const auto maxFd = (int) juce::jmin (::sysconf (_SC_OPEN_MAX), 4096L);

        const auto pid = ::fork();

        if (pid == 0)
        {
            // The server ends with this process (its forking thread, the main one), even when a
            // test crashes.
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);

            if (::getppid() != parent)
                ::_exit (1);

            // With a standard stream closed the pipe's write end may be fd 3 itself, where dup2
            // would keep its close-on-exec, or 0..2, which /dev/null would replace: move it above.
            const auto writeEnd = ::fcntl (fds[1], F_DUPFD, 4);
            const auto devNull = ::open ("/dev/null", O_RDWR);
            ::dup2 (devNull, 0);
            ::dup2 (devNull, 1);   // ctest waits for the test's output to close: the server keeps none of it
            ::dup2 (devNull, 2);
            ::dup2 (writeEnd, 3);

            for (int fd = 4; fd < maxFd; ++fd)
                ::close (fd);

            ::execv (path.c_str(), argv.data());
            ::_exit (127);
        }

        ::close (fds[1]);

        if (pid < 0)
        {
            ::close (fds[0]);
            return "fork failed";
        }

        const auto number = readDisplayNumber (fds[0], 20000);
        ::close (fds[0]);

        if (number < 0)
        {
            ::kill (pid, SIGKILL);
            return "Xvfb did not report a display within 20 s";
        }

        state().own = ":" + juce::String (number);
        ::setenv ("DISPLAY", state().own.toRawUTF8(), 1);
        return {};
    }
} // namespace

juce::String TestDisplay::start()
{
    auto& s = state();

    if (! s.started)
    {
        s.started = true;
        s.shared = juce::String (::getenv ("DISPLAY"));
        s.error = startServer();
    }

    return s.error;
}

juce::String TestDisplay::getSharedDisplay()   { return state().shared; }
juce::String TestDisplay::getOwnDisplay()      { return state().own; }
} // namespace zantic::test
