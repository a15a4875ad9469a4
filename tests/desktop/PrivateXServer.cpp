// JUCE's own X declarations: for a call on JUCE's display connection rather than ours.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "PrivateXServer.h"

#include "common/TestDisplay.h"
#include "platform/MessageLoopStep.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>
#include <set>
#include <vector>

namespace zantic::test
{
namespace
{
    Display* asDisplay (void* d)   { return static_cast<Display*> (d); }
} // namespace

//==============================================================================
PrivateXServer& PrivateXServer::get()
{
    // Made at the first call and kept until the process ends, so its users share one connection
    // and one event handler. A failed start is not tried again: the error stays.
    static PrivateXServer server;
    return server;
}

PrivateXServer::PrivateXServer()
{
    start();
}

PrivateXServer::~PrivateXServer()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

// A failure is kept in error rather than thrown. Without XTEST the connection still stays open, so
// error, not display, tells whether input can be sent; callers check it first.
void PrivateXServer::start()
{
    // The process's own server (TestMain starts it), never the suite's shared one.
    const auto name = TestDisplay::getOwnDisplay();

    if (name.isEmpty())
    {
        error = "this process has no X server of its own";
        return;
    }

    display = XOpenDisplay (name.toRawUTF8());

    if (display == nullptr)
    {
        error = "cannot connect to the private server " + name;
        return;
    }

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (! XTestQueryExtension (asDisplay (display), &eventBase, &errorBase, &major, &minor))
        error = "the private server has no XTEST extension";
}

// Asks the server, not JUCE: IsViewable means that the window and its ancestors are mapped. The
// peer is looked up anew at each poll, as it may be made while the wait runs.
bool PrivateXServer::waitForWindowOf (const juce::Component& c)
{
    return display != nullptr && runUntil ([&]
    {
        XWindowAttributes attributes {};
        const auto* peer = c.getPeer();
        return peer != nullptr
            && XGetWindowAttributes (asDisplay (display), (Window) (std::uintptr_t) peer->getNativeHandle(), &attributes) != 0
            && attributes.map_state == IsViewable;
    });
}

//==============================================================================
void PrivateXServer::movePointer (juce::Point<int> p)
{
    // The -1 stands for the screen the pointer is on. The flush sends the request but waits for no
    // answer, so JUCE sees the motion only once messages are dispatched.
    XTestFakeMotionEvent (asDisplay (display), -1, p.x, p.y, CurrentTime);
    XFlush (asDisplay (display));
}

void PrivateXServer::pressLeftButton (bool down)
{
    XTestFakeButtonEvent (asDisplay (display), 1, down ? True : False, CurrentTime);
    XFlush (asDisplay (display));
}

juce::Point<int> PrivateXServer::screenPixelOf (const juce::Component& c, juce::Point<int> local)
{
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (c.localPointToGlobal (local));
}

// Takes names joined by "+": "ctrl+z" presses Control_L, then z, and releases z before Control_L,
// so the modifier is held for the whole tap.
void PrivateXServer::tapKey (const char* keySymbolName)
{
    auto* d = asDisplay (display);
    std::vector<KeyCode> codes;

    for (const auto& name : juce::StringArray::fromTokens (keySymbolName, "+", ""))
    {
        const auto symbol = name == "ctrl" ? "Control_L" : name == "shift" ? "Shift_L" : name == "alt" ? "Alt_L" : name.toRawUTF8();
        codes.push_back (XKeysymToKeycode (d, XStringToKeysym (symbol)));
    }

    for (auto code : codes)
        XTestFakeKeyEvent (d, code, True, CurrentTime);

    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent (d, *it, False, CurrentTime);

    XFlush (d);
}

juce::String PrivateXServer::describePointer() const
{
    auto* d = asDisplay (display);
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer (d, DefaultRootWindow (d), &root, &child, &rootX, &rootY, &x, &y, &mask);

    // X has no request that asks whether the pointer is grabbed, so this tries a grab and gives it
    // back at once. A button held down in another client's window counts as a grab too.
    const auto grab = XGrabPointer (d, DefaultRootWindow (d), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);

    if (grab == GrabSuccess)
        XUngrabPointer (d, CurrentTime);

    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    auto* under = mouse.getComponentUnderMouse();

    return "X pointer at " + juce::String (rootX) + "," + juce::String (rootY) + " over window 0x" + juce::String::toHexString ((juce::int64) child)
         + ", buttons 0x" + juce::String::toHexString ((int) mask) + (grab == AlreadyGrabbed ? ", grabbed by a client" : "")
         + "; JUCE: at " + mouse.getScreenPosition().toString() + ", over " + (under != nullptr ? juce::String (typeid (*under).name()) : juce::String ("nothing"))
         + (mouse.isDragging() ? ", dragging" : "") + ", modifiers 0x" + juce::String::toHexString (juce::ModifierKeys::currentModifiers.getRawFlags())
         + ", modal " + juce::String (juce::ModalComponentManager::getInstance()->getNumModalComponents());
}

std::uintptr_t PrivateXServer::getInputFocus() const
{
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus (asDisplay (display), &focus, &revertTo);
    return (std::uintptr_t) focus;
}

std::uintptr_t PrivateXServer::getSelectionOwner (const char* selection) const
{
    return (std::uintptr_t) XGetSelectionOwner (asDisplay (display), XInternAtom (asDisplay (display), selection, False));
}

juce::StringArray PrivateXServer::getAtomListProperty (std::uintptr_t window, const char* property) const
{
    juce::StringArray names;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    // Reads at most 1024 atoms and leaves the property in place. One that is missing or of another
    // type gives an empty list.
    if (XGetWindowProperty (asDisplay (display), (Window) window, XInternAtom (asDisplay (display), property, False), 0, 1024,
                            False, XA_ATOM, &type, &format, &count, &remaining, &data) == Success
        && data != nullptr)
    {
        if (type == XA_ATOM && format == 32)
        {
            // Xlib hands over format 32 data as an array of longs, even where a long has 64 bits,
            // so Atom is the right width to step by.
            const auto* atoms = reinterpret_cast<const Atom*> (data);

            for (unsigned long i = 0; i < count; ++i)
                if (auto* name = XGetAtomName (asDisplay (display), atoms[i]))
                {
                    names.add (name);
                    XFree (name);
                }
        }

        XFree (data);
    }

    return names;
}

//==============================================================================
void PrivateXServer::actAsWindowManager (int titleHeight, FrameHabit habit)
{
    auto* d = asDisplay (display);

    if (d == nullptr)
        return;

    // The redirect turns other clients' requests to map, move or resize an ordinary top-level
    // window into events for this connection, so such a window now shows only if processEvents
    // runs, as it does in runUntil. The sync puts this in force before the caller opens a window.
    XSelectInput (d, DefaultRootWindow (d), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync (d, False);

    const auto hasDecorations = [d] (Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        bool decorated = true;

        if (XGetWindowProperty (d, w, XInternAtom (d, "_MOTIF_WM_HINTS", False), 0, 5, False, AnyPropertyType,
                                &type, &format, &count, &remaining, &data) == Success && data != nullptr)
        {
            const auto* hints = reinterpret_cast<const long*> (data);
            // Only a hint that fills in the decorations and sets them to 0 means no title bar: 2,
            // 0, 0 gives false, while 1, 0, 0 or a property of fewer than three values leaves the
            // window titled.
            decorated = count < 3 || (hints[0] & 2) == 0 || hints[2] != 0;
            XFree (data);
        }

        return decorated;
    };

    const auto tellFrame = [d] (Window w, long title)
    {
        // The order is left, right, top, bottom, so a title of 28 is told as 0, 0, 28, 0.
        const long extents[4] { 0, 0, title, 0 };
        XChangeProperty (d, w, XInternAtom (d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (extents), 4);
    };

    // managed remembers the windows framed so far. untold and lateHints hold a window from its
    // first map request to the MapNotify that follows, where erase both tests and removes it, so
    // the late step runs once.
    setEventHandler ([d, titleHeight, hasDecorations, tellFrame, habit, placed = latePlacements,
                      managed = std::set<Window>(), untold = std::set<Window>(), lateHints = std::set<Window>()] (void* e) mutable
    {
        auto& event = *static_cast<XEvent*> (e);

        // The window has seen itself moved and mapped before it learns its frame's size.
        if (event.type == MapNotify && untold.erase (event.xmap.window) > 0)
            tellFrame (event.xmap.window, hasDecorations (event.xmap.window) ? titleHeight : 0);

        // The manager's own placement lands well after the window has placed itself: the frame
        // where the size hints say, which is where the window asked its client area to be.
        if (event.type == MapNotify && lateHints.erase (event.xmap.window) > 0)
        {
            const auto w = event.xmap.window;
            const auto title = hasDecorations (w) ? titleHeight : 0;

            juce::Timer::callAfterDelay (300, [d, w, title, placed]
            {
                // Counted before the checks, so the count says that the delay ran out, not that
                // the window moved.
                ++*placed;
                XWindowAttributes attributes {};
                XSizeHints hints {};
                long supplied = 0;

                if (XGetWindowAttributes (d, w, &attributes) != 0 && XGetWMNormalHints (d, w, &hints, &supplied) != 0
                     && (hints.flags & (USPosition | PPosition)) != 0)
                    XMoveWindow (d, w, hints.x, hints.y + title);

                XFlush (d);
            });
        }

        // A window mapped again (raised) is already framed.
        if (event.type == MapRequest && ! managed.insert (event.xmaprequest.window).second)
        {
            XMapRaised (d, event.xmaprequest.window);
        }
        else if (event.type == MapRequest)
        {
            const auto w = event.xmaprequest.window;
            const auto title = hasDecorations (w) ? titleHeight : 0;

            // With placesByHintsLate the window is told its frame at once too; that habit differs
            // only in the second move, after the window is mapped.
            if (habit == FrameHabit::toldAfterMapping)
                untold.insert (w);
            else
                tellFrame (w, title);

            if (habit == FrameHabit::placesByHintsLate)
                lateHints.insert (w);

            // The frame goes where the window asked to be; the window below its title bar.
            XWindowAttributes attributes {};

            // No frame window is made: the space above the window stands for the title bar. A
            // window that asked for y 100 goes to 128 with a title of 28.
            if (title > 0 && XGetWindowAttributes (d, w, &attributes) != 0)
                XMoveWindow (d, w, attributes.x, attributes.y + title);

            // This connection holds the redirect, so its own map request is carried out and does
            // not come back as a MapRequest.
            XMapWindow (d, w);
        }
        else if (event.type == ConfigureRequest)
        {
            const auto& request = event.xconfigurerequest;
            XWindowChanges changes {};
            changes.x = request.x;
            const auto title = hasDecorations (request.window) ? titleHeight : 0;
            changes.y = request.y + title;
            changes.width = request.width;
            changes.height = request.height;
            // The mask passes on only what the client asked to change, so a plain resize does not
            // add the title to y again; stacking and border requests are dropped.
            XConfigureWindow (d, request.window, (unsigned int) (request.value_mask & (CWX | CWY | CWWidth | CWHeight)), &changes);
        }

        XFlush (d);
    });
}

juce::Rectangle<int> PrivateXServer::getWindowGeometry (const juce::Component& c) const
{
    auto* d = asDisplay (display);
    const auto* peer = c.getPeer();
    XWindowAttributes attributes {};

    if (d == nullptr || peer == nullptr
        || XGetWindowAttributes (d, (Window) (std::uintptr_t) peer->getNativeHandle(), &attributes) == 0)
        return {};

    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (d, (Window) (std::uintptr_t) peer->getNativeHandle(), DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

juce::Image PrivateXServer::grabScreen() const
{
    auto* d = asDisplay (display);

    if (d == nullptr)
        return {};

    const auto root = DefaultRootWindow (d);
    XWindowAttributes attributes {};
    XGetWindowAttributes (d, root, &attributes);
    auto* shot = XGetImage (d, root, 0, 0, (unsigned int) attributes.width, (unsigned int) attributes.height, AllPlanes, ZPixmap);

    if (shot == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);

    // The pixel's colour bits are taken as red, green, blue and made opaque: 0xff8000 becomes
    // 0xffff8000. XGetPixel copes with the byte order and padding of the server's image.
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) (XGetPixel (shot, x, y) | 0xff000000u)));

    XDestroyImage (shot);
    return image;
}

void PrivateXServer::processEvents()
{
    // XPending also flushes our requests. Events are taken off the queue even with no handler set,
    // and the handler may use the event only during the call.
    while (display != nullptr && XPending (asDisplay (display)) > 0)
    {
        XEvent event;
        XNextEvent (asDisplay (display), &event);

        if (eventHandler)
            eventHandler (&event);
    }
}

// Each round dispatches JUCE's messages, then our own events, then tests the condition, so a
// window's request and the manager's answer can follow each other over the rounds. The condition
// comes before the deadline, so it is tested at least once even with a timeout of 0.
bool PrivateXServer::runUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    for (;;)
    {
        // The cap of 100 keeps a steady stream of messages from holding off the condition and the
        // deadline.
        for (int i = 0; i < 100 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }

        processEvents();

        if (condition())
            return true;

        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        // Gives the server and JUCE's timer thread a moment; the deadline bounds the whole wait.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

// Moves waiting input from the socket into the queue of JUCE's connection by a round trip on it.
// No messages are dispatched here, so getEventsJuceHolds can then count what lies there.
void PrivateXServer::makeJuceReadAhead()
{
    // Our requests first: the input they make reaches JUCE's connection before its reply does.
    XSync (asDisplay (display), False);

    auto* juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (juceDisplay, False);
}

int PrivateXServer::getEventsJuceHolds()
{
    auto* juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // QueuedAlready counts what has been read so far, with no read from the connection and no
    // flush.
    return juce::X11Symbols::getInstance()->xEventsQueued (juceDisplay, QueuedAlready);
}
} // namespace zantic::test
