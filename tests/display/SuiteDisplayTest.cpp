// The display the suite's tests share. Run alone (no other client on it), so that this test's
// connection is the last one to leave.
#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
const char* const markName = "ZANTIC_SUITE_DISPLAY_MARK";

std::string readMark (Display* display)
{
    const auto mark = XInternAtom (display, markName, True);
    if (mark == None)
        return {};

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty (display, DefaultRootWindow (display), mark, 0, 256, False, XA_STRING,
                            &type, &format, &count, &after, &data) == Success
        && data != nullptr)
        value.assign (reinterpret_cast<const char*> (data), count);
    if (data != nullptr)
        XFree (data);
    return value;
}
} // namespace

// A server that resets when its last client leaves closes the connections it accepted while
// resetting; a test process starting just then died of SIGPIPE writing its connection setup.
// A reset also drops every root window property, which is what this looks for.
TEST (SuiteDisplay, OutlivesItsLastClientWithoutAReset)
{
    const std::string value = "pid " + std::to_string (getpid());
    {
        auto* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "no X display: the suite runs under scripts/test";
        const auto mark = XInternAtom (display, markName, False);
        XChangeProperty (display, DefaultRootWindow (display), mark, XA_STRING, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (value.data()), int (value.size()));
        XSync (display, False);
        ASSERT_EQ (readMark (display), value);
        XCloseDisplay (display);
    }

    // A reset, if the server does one, is over by the time a new connection is accepted; the
    // pause lets the server notice the close first.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    Display* display = nullptr;
    for (int attempt = 0; attempt < 50 && display == nullptr; ++attempt)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    ASSERT_NE (display, nullptr) << "the display went away when its last client left";
    EXPECT_EQ (readMark (display), value) << "the display reset when its last client left: run it with -noreset";

    if (const auto mark = XInternAtom (display, markName, True); mark != None)
        XDeleteProperty (display, DefaultRootWindow (display), mark);
    XCloseDisplay (display);
}
