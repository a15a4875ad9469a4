#include "PrivateXServer.h"

#include "platform/QueuedWindowEvents.h"

#include <gtest/gtest.h>

// After gtest: X's macros would rename gtest's own names.
#include <X11/Xlib.h>
#undef KeyPress

namespace zantic::test
{
namespace
{
    struct InputTarget  : juce::Component
    {
        InputTarget()   { setWantsKeyboardFocus (true); }

        void mouseDown (const juce::MouseEvent&) override            { ++presses; }
        bool keyPressed (const juce::KeyPress&) override             { ++keys; return true; }

        int presses = 0, keys = 0;
    };
} // namespace

TEST (QueuedWindowEvents, InputThatXlibReadAheadOfJuceStillReachesTheWindow)
{
    // In a host, a window's events are handled when the host sees the connection readable. A
    // paint check that waits for a reply reads the input queued before it into Xlib's queue,
    // and with nothing more to read the click or key sat there until the mouse next moved.
    auto& x = PrivateXServer::get();
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();
    auto* d = static_cast<Display*> (x.getDisplay());

    InputTarget target;
    target.setBounds (40, 40, 300, 200);
    target.addToDesktop (0);
    target.setVisible (true);
    ASSERT_TRUE (x.waitForWindowOf (target));

    XSetInputFocus (d, (::Window) (juce::pointer_sized_uint) target.getPeer()->getNativeHandle(), RevertToParent, CurrentTime);
    XSync (d, False);
    target.grabKeyboardFocus();
    x.movePointer (PrivateXServer::screenPixelOf (target, { 150, 100 }));

    QueuedWindowEvents queuedEvents;

    struct Case { const char* what; std::function<void()> send; std::function<bool()> arrived; std::function<void()> after; };
    const Case cases[] {
        { "a press",  [&] { x.pressLeftButton (true); }, [&] { return target.presses > 0; }, [&] { x.pressLeftButton (false); } },
        { "a key",    [&] { x.tapKey ("Delete"); },      [&] { return target.keys > 0; },    [] {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        x.runUntil ([] { return false; }, 200);   // the window idle, its paints done

        c.send();
        x.makeJuceReadAhead();
        ASSERT_GT (PrivateXServer::getEventsJuceHolds(), 0) << "Xlib holds none of the input: the case shows nothing";

        EXPECT_TRUE (x.runUntil (c.arrived, 2000)) << "the input stayed in Xlib's queue: "
                                                   << PrivateXServer::getEventsJuceHolds() << " events held";
        c.after();
    }

    x.runUntil ([] { return false; }, 50);
    target.removeFromDesktop();
}
} // namespace zantic::test
