/*
 * Plays the host around an embedded editor on a private X server, and sends clicks and keys
 * through that server. A HostWindow supplies the parent window and can pull the input focus to
 * itself, stamped with a server time. clickOn and keyReaches then show which component gets the
 * next key.
 */
#include "EmbeddedEditorKit.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zantic::test
{
namespace
{
Display* displayOf (PrivateXServer& x)   { return static_cast<Display*> (x.getDisplay()); }
} // namespace

HostWindow::HostWindow (PrivateXServer& server)
    : x (server)
{
    auto* d = displayOf (x);
    const auto top = XCreateSimpleWindow (d, DefaultRootWindow (d), 100, 100, 400, 300, 0, 0, 0);
    const auto child = XCreateSimpleWindow (d, top, -1, -1, 1, 1, 0, 0, 0);
    XSelectInput (d, top, PropertyChangeMask);
    // The focus can only go to a viewable window, so the child is mapped as well as its parent.
    XMapWindow (d, child);
    XMapWindow (d, top);
    XSync (d, False);
    window = top;
    proxy = child;

    x.setEventHandler ([this] (void* e)
    {
        const auto* event = static_cast<XEvent*> (e);
        if (event->type == PropertyNotify && event->xproperty.window == (Window) window)
            serverTime = event->xproperty.time;
    });
}

HostWindow::~HostWindow()
{
    // The handler captures this, so it goes before the object does.
    x.setEventHandler ({});
    XDestroyWindow (displayOf (x), (Window) window);
    XSync (displayOf (x), False);
}

// Replacing a property with no data still raises PropertyNotify, whose timestamp the handler
// stores; CurrentTime, which is 0, marks that none has come yet.
unsigned long HostWindow::now()
{
    auto* d = displayOf (x);
    serverTime = CurrentTime;
    XChangeProperty (d, (Window) window, XInternAtom (d, "ZANTIC_TIME", False), XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
    XFlush (d);
    x.runUntil ([this] { return serverTime != CurrentTime; });
    return serverTime;
}

void HostWindow::takeKeys()
{
    takeKeys (now());
}

void HostWindow::takeKeys (unsigned long pressTime)
{
    // The server ignores a time earlier than the last focus change, so an old press time can't
    // undo a newer one.
    XSetInputFocus (displayOf (x), (Window) proxy, RevertToParent, (Time) pressTime);
    XSync (displayOf (x), False);
}

void clickOn (PrivateXServer& x, const juce::Component& c)
{
    // Where the server has the window: JUCE learns an embedded window's place on the screen
    // only from later events.
    auto* peer = c.getPeer();
    auto* d = displayOf (x);
    const auto scale = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale;
    // Logical units become pixels here: a centre at (200, 175) with scale 2 gives (400, 350), and
    // a window origin of (100, 100) makes it (500, 450).
    const auto local = (peer->getComponent().getLocalPoint (&c, c.getLocalBounds().getCentre()).toDouble() * scale).roundToInt();
    int rootX = 0, rootY = 0;
    Window child = None;
    XTranslateCoordinates (d, (Window) peer->getNativeHandle(), DefaultRootWindow (d), 0, 0, &rootX, &rootY, &child);
    const juce::Point<int> at (rootX + local.x, rootY + local.y);
    // The detour makes the pointer move even if it already rests on the target.
    x.movePointer (at.translated (1, 1));
    x.movePointer (at);

    // A press sent before JUCE has seen the pointer arrive in a window it has just shown is lost.
    x.runUntil ([&] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == &c; }, 2000);
    x.pressLeftButton (true);
    x.runUntil ([] { return false; }, 30);
    x.pressLeftButton (false);
    x.runUntil ([] { return false; }, 100);
}

bool keyReaches (PrivateXServer& x, const char* keySymbolName, const KeyedPart& part)
{
    // Counted before the tap, so earlier keys don't pass for this one.
    const auto keys = part.keys.size();
    x.tapKey (keySymbolName);
    return x.runUntil ([&] { return part.keys.size() > keys; }, 2000);
}

juce::String focusedName()
{
    const auto* c = juce::Component::getCurrentlyFocusedComponent();
    return c == nullptr ? juce::String ("nothing") : c->getName();
}
} // namespace zantic::test
