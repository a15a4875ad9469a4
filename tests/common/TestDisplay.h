#pragma once

#include <juce_core/juce_core.h>

namespace zantic::test
{
/** An Xvfb of this test process's own, on which all of its windows live.

    The suite runs its tests in parallel, one process each. On a display they share, which window
    has the X keyboard focus or lies on top is decided by whichever process asked last: a text box
    that commits when it loses the focus, a key sent to the focused window, a menu that closes when
    its application goes to the background, a click that lands on another test's window would all
    fail by chance. So TestMain starts a server per process before JUCE opens a display and points
    DISPLAY at it; the server ends with the process, even when the process dies.

    Main thread only; call start before any other thread exists (the server is forked).
*/
struct TestDisplay
{
    /** Starts the server once and points DISPLAY at it. Empty when it runs, else why not. */
    static juce::String start();

    /** The display this process was started with (the suite's shared one), or empty. */
    static juce::String getSharedDisplay();

    /** The server's display name (":12"), or empty when start failed or never ran. */
    static juce::String getOwnDisplay();
};
} // namespace zantic::test
