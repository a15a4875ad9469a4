#include "PrivateXServer.h"

#include "common/TestDisplay.h"
#include "common/UiTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Last: Xlib's macros (None, Status) would break the headers above.
#include <X11/Xlib.h>

namespace zantic::test
{
namespace
{
    /** Another client on a display: a window over the whole screen that takes the input focus
        and raises itself again and again, as a parallel test showing its own windows does. */
    struct FocusThief
    {
        explicit FocusThief (const juce::String& displayName)
            : display (XOpenDisplay (displayName.toRawUTF8()))
        {
            if (display == nullptr)
                return;

            window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1280, 1024, 0, 0, 0);
            XMapRaised (display, window);
            XSync (display, False);

            // Only this thread uses the connection from now on.
            thread = std::thread ([this]
            {
                while (! stop)
                {
                    XSetInputFocus (display, window, RevertToParent, CurrentTime);
                    XRaiseWindow (display, window);
                    XSync (display, False);

                    Window focus = None;
                    int revertTo = 0;
                    XGetInputFocus (display, &focus, &revertTo);

                    if (focus == window)
                        ++steals;

                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
        }

        ~FocusThief()
        {
            stop = true;

            if (thread.joinable())
                thread.join();

            if (display != nullptr)
            {
                XDestroyWindow (display, window);
                XCloseDisplay (display);
            }
        }

        Display* display = nullptr;
        Window window = 0;
        std::atomic<bool> stop { false };
        std::atomic<int> steals { 0 };
        std::thread thread;
    };
} // namespace

TEST (TestDisplay, AnotherClientTakingTheFocusOfTheSharedDisplayLeavesOursAlone)
{
    const auto shared = TestDisplay::getSharedDisplay();

    if (shared.isEmpty())
        GTEST_SKIP() << "started without a display: there is none to share";

    auto& x = PrivateXServer::get();
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();

    juce::TextEditor box;
    box.setWantsKeyboardFocus (true);
    DesktopWindow window (box, { 100, 100, 300, 40 });
    ASSERT_TRUE (x.waitForWindowOf (box)) << "no window on the process's server";
    box.grabKeyboardFocus();
    ASSERT_TRUE (box.hasKeyboardFocus (false)) << "the box never took the focus";

    // JUCE follows the X focus only once it has taken in the FocusIn of its own grab: a focus
    // lost before then goes unnoticed, and the case would prove nothing.
    x.runUntil ([] { return false; }, 200);
    ASSERT_TRUE (box.hasKeyboardFocus (false));

    FocusThief thief (shared);
    ASSERT_NE (thief.display, nullptr) << "cannot connect to " << shared;

    // Long enough for JUCE to hear of every focus change the thief made, had it been ours.
    ASSERT_TRUE (x.runUntil ([&] { return thief.steals >= 200; })) << "the thief never held the focus: the case proves nothing";
    x.runUntil ([] { return false; }, 100);

    EXPECT_TRUE (box.hasKeyboardFocus (false)) << "another client's window on " << shared << " took our box's focus";
    EXPECT_TRUE (juce::Process::isForegroundProcess());
}
} // namespace zantic::test
