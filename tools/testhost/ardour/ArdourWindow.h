#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <sys/types.h>

typedef struct _XDisplay Display;

/** Ardour's graphical interface as the timing test drives it: started as a child process on the
    test's own X display, its windows found by title and used through XTest, as a user's clicks
    and keys reach them. Ardour runs without a window manager there, so the keyboard goes to the
    window under the pointer. One thread.
*/
class ArdourWindow
{
public:
    ArdourWindow();
    /** Ends Ardour when it still runs. */
    ~ArdourWindow();

    /** Starts ardour with the arguments, its output into the log file; it inherits this
        process's environment. */
    juce::Result start (const juce::StringArray& arguments, const juce::File& logFile);
    bool isRunning();
    /** Asks Ardour to end, and kills it when it has not after the seconds. */
    void stop (double seconds);

    struct Area { int x = 0, y = 0, width = 0, height = 0; };

    /** The first top-level window whose title contains the text, once it shows; empty when none
        showed within the seconds (0: looks once) or Ardour ended. */
    std::optional<Area> awaitWindow (const juce::String& titlePart, double seconds);

    /** A click of the first button at the screen position; two in quick succession for a double click. */
    bool click (int x, int y, int clicks = 1);
    /** Moves the pointer to the screen position and presses and releases the key: a key symbol,
        after modifiers held with it ("ctrl+", "shift+", "alt+"): "space", "ctrl+z". */
    bool pressKey (int x, int y, const char* keys);
    /** Presses and releases the key, as pressKey names it, wherever the pointer is: a key typed
        right after a click, the hand still on the mouse. */
    bool typeKey (const char* keys);

    /** Gives the input focus to the top-level window under the screen position, as a
        click-to-focus window manager does at a press there before the window sees the press. */
    void focusWindowAt (int x, int y);
    /** A click as under such a window manager: the window takes the focus, then the click. */
    bool clickFocusingWindow (int x, int y);
    /** What such a manager does when the window with the focus went: where no window has the
        focus any more, the top-level window at the screen position gets it. */
    void fallBackFocusTo (int x, int y);
    /** Writes what the screen shows as a PNG. */
    bool saveScreenshot (const juce::File&);

private:
    Display* display = nullptr;
    pid_t child = -1;

    std::optional<Area> findWindow (unsigned long window, const juce::String& titlePart, int depth);

    JUCE_DECLARE_NON_COPYABLE (ArdourWindow)
};
