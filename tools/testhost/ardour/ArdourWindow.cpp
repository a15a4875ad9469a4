/*
 * Launches Ardour as a child process and drives it from outside through X: it finds windows by
 * title, sends synthetic mouse and key events and captures the screen. Two pieces of state are
 * shared, the X connection opened at construction and the child's process id, which is positive
 * only while a child is believed alive. A test calls start(), then awaitWindow() for an Area, then
 * aims input with it, since both use root window coordinates. The input methods never look at the
 * child, so their true result means events were sent, not that Ardour reacted.
 */
#include "ArdourWindow.h"

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Connects to the display named by the environment. A failed connection leaves display null, which
// start() reports as an error.
ArdourWindow::ArdourWindow()
    : display (XOpenDisplay (nullptr))
{
}

ArdourWindow::~ArdourWindow()
{
    // Can block for about ten seconds if Ardour ignores SIGTERM.
    stop (10.0);

    if (display != nullptr)
        XCloseDisplay (display);
}

juce::Result ArdourWindow::start (const juce::StringArray& arguments, const juce::File& logFile)
{
    if (display == nullptr)
        return juce::Result::fail ("no X display to run Ardour's window on");

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
        return juce::Result::fail ("the X display has no XTest");

    std::vector<std::string> words { "ardour" };

    for (const auto& a : arguments)
        words.push_back (a.toStdString());

    // These pointers refer into the strings held by words, so words must not grow or change from
    // here until execvp. Both are built before the fork to keep allocation out of the child, where
    // another thread's heap lock could be left held.
    std::vector<char*> argv;

    for (auto& w : words)
        argv.push_back (w.data());

    argv.push_back (nullptr);
    const auto logPath = logFile.getFullPathName().toStdString();
    child = fork();

    if (child == 0)
    {
        // Ardour's chatter goes to the log, away from the test's own report.
        if (const auto fd = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); fd >= 0)
        {
            dup2 (fd, STDOUT_FILENO);
            dup2 (fd, STDERR_FILENO);
            ::close (fd);
        }

        execvp (argv[0], argv.data());
        // Reached only if execvp failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent. start() has still returned ok by then, so a missing program shows up as
        // isRunning() turning false.
        _exit (127);
    }

    return child > 0 ? juce::Result::ok() : juce::Result::fail ("cannot start ardour");
}

// Polls without blocking and also reaps: waitpid gives 0 while the child runs and its id once it
// has ended. The id is then dropped, because the system may reuse it and a later kill could hit
// another process.
bool ArdourWindow::isRunning()
{
    if (child <= 0)
        return false;

    int status = 0;

    if (waitpid (child, &status, WNOHANG) == child)
        child = -1;

    return child > 0;
}

void ArdourWindow::stop (double seconds)
{
    if (! isRunning())
        return;

    kill (child, SIGTERM);

    for (double waited = 0.0; waited < seconds && isRunning(); waited += 0.1)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

    if (isRunning())
    {
        // SIGKILL cannot be ignored, so the blocking wait that follows will end and leaves no
        // zombie.
        kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
        child = -1;
    }
}

// Searches depth first and returns the first viewable window whose title contains titlePart. The
// root, at depth 0, is never matched itself; its children and grandchildren are. The second level
// matters because window managers commonly wrap a client window in a frame of their own. The
// caller must ensure display is not null.
std::optional<ArdourWindow::Area> ArdourWindow::findWindow (unsigned long window, const juce::String& titlePart, int depth)
{
    XWindowAttributes attributes {};

    if (depth > 0 && XGetWindowAttributes (display, window, &attributes) && attributes.map_state == IsViewable)
    {
        char* name = nullptr;

        if (XFetchName (display, window, &name) && name != nullptr)
        {
            const auto matches = juce::String::fromUTF8 (name).contains (titlePart);
            XFree (name);

            if (matches)
            {
                int x = 0, y = 0;
                Window unused {};
                // The attributes give a position relative to the parent, so the window's own
                // origin is translated to root coordinates, which the click methods expect.
                XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &unused);
                return Area { x, y, attributes.width, attributes.height };
            }
        }
    }

    Window root {}, parent {}, *children = nullptr;
    unsigned int count = 0;
    std::optional<Area> found;

    if (depth < 2 && XQueryTree (display, window, &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && ! found; ++i)
            found = findWindow (children[i], titlePart, depth + 1);

        if (children != nullptr)
            XFree (children);
    }

    return found;
}

std::optional<ArdourWindow::Area> ArdourWindow::awaitWindow (const juce::String& titlePart, double seconds)
{
    for (double waited = 0.0; display != nullptr && isRunning(); waited += 0.2)
    {
        if (auto area = findWindow (DefaultRootWindow (display), titlePart, 0))
            return area;

        // Checked after the search, so a timeout of 0 still gets one look. With 0.5 the looks come
        // at 0, 0.2, 0.4 and 0.6. The loop also ends early if Ardour exits.
        if (waited >= seconds)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    return std::nullopt;
}

bool ArdourWindow::click (int x, int y, int clicks)
{
    if (display == nullptr)
        return false;

    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    // XSync pushes the request out of Xlib's buffer and waits until the server has handled it, so
    // the pause that follows is real time for the application to see the pointer arrive.
    XSync (display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    for (int i = 0; i < clicks; ++i)
    {
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return true;
}

// Takes names joined by plus signs: "ctrl+shift+s" presses Control_L, Shift_L, s and releases them
// in reverse. Other names must be X keysym names. Only the key is looked up, not its shift level,
// so a capital needs an explicit shift.
bool ArdourWindow::typeKey (const char* keys)
{
    if (display == nullptr)
        return false;

    std::vector<KeyCode> codes;   // the modifiers, then the key

    for (auto name : juce::StringArray::fromTokens (keys, "+", ""))
    {
        const auto symbol = name == "ctrl" ? "Control_L" : name == "shift" ? "Shift_L" : name == "alt" ? "Alt_L" : name.toRawUTF8();
        const auto code = XKeysymToKeycode (display, XStringToKeysym (symbol));

        // All names are resolved before anything is pressed, so an unknown one cannot leave a
        // modifier held down.
        if (code == 0)
            return false;

        codes.push_back (code);
    }

    if (codes.empty())
        return false;

    for (auto code : codes)
    {
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    {
        XTestFakeKeyEvent (display, *it, False, CurrentTime);
        XSync (display, False);
    }

    return true;
}

// Moves the pointer but does not set the focus. The position decides who gets the keys only when
// focus follows the pointer.
bool ArdourWindow::pressKey (int x, int y, const char* keys)
{
    if (display == nullptr)
        return false;

    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XSync (display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    return typeKey (keys);
}

void ArdourWindow::focusWindowAt (int x, int y)
{
    if (display == nullptr)
        return;

    const auto root = DefaultRootWindow (display);
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XSync (display, False);

    Window rootReturn {}, child {};
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    XQueryPointer (display, root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask);
    // The child is the top-level window under the pointer. Over bare root there is none, and
    // PointerRoot makes the focus follow the pointer instead.
    XSetInputFocus (display, child != None ? child : PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync (display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
}

// Unlike focusWindowAt(), leaves the pointer alone and acts only when no particular window holds
// the focus, so a dialog that already has it keeps it.
void ArdourWindow::fallBackFocusTo (int x, int y)
{
    if (display == nullptr)
        return;

    Window focus = None;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);

    if (focus != None && focus != PointerRoot && focus != DefaultRootWindow (display))
        return;

    Window child = None;
    int localX = 0, localY = 0;
    // Root to root leaves the coordinates unchanged; the call is made for its last result, the
    // mapped top-level window containing the point.
    XTranslateCoordinates (display, DefaultRootWindow (display), DefaultRootWindow (display), x, y, &localX, &localY, &child);

    if (child != None)
        XSetInputFocus (display, child, RevertToPointerRoot, CurrentTime);

    XSync (display, False);
}

bool ArdourWindow::clickFocusingWindow (int x, int y)
{
    // Focus goes first so that the window already has it when the button press arrives, even with
    // no window manager to assign it.
    focusWindowAt (x, y);
    return click (x, y);
}

bool ArdourWindow::saveScreenshot (const juce::File& file)
{
    if (display == nullptr)
        return false;

    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, root, &attributes);
    auto* shot = XGetImage (display, root, 0, 0, (unsigned int) attributes.width, (unsigned int) attributes.height, AllPlanes, ZPixmap);

    if (shot == nullptr)
        return false;

    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);

    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const auto pixel = XGetPixel (shot, x, y);
            // Relies on red, green and blue sitting in bits 16-23, 8-15 and 0-7: 0xff8000 becomes
            // 255, 128, 0.
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
        }

    XDestroyImage (shot);
    // FileOutputStream appends to an existing file, so an old screenshot has to go first or the
    // new PNG would land behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
