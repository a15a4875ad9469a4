/*
 * Drives a help button with pointer and key input on a private X server and checks that the box it
 * opens closes in two ways. Both passes share one window, first clicked to bring the process to
 * the foreground. Each pass opens the box, moves the pointer off the button, checks that the same
 * box is still open, then closes it and waits until nothing is modal, since the next pass has to
 * click the button again.
 */
#include "PrivateXServer.h"

#include "common/UiTestKit.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "noteeditor/InfoButton.h"

#include <gtest/gtest.h>

namespace zantic::test
{
namespace
{
    // Searches afresh on each call, so a wait can poll it while the box comes and goes; null means
    // no call-out is visible, even if a hidden one is still on the desktop.
    juce::CallOutBox* findOpenCallOut()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
                if (box->isVisible())
                    return box;

        return nullptr;
    }
} // namespace

TEST (InfoButton, TheHelpCallOutClosesOnEscapeAndOnAClickOutside)
{
    auto& x = PrivateXServer::get();
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();

    auto lookAndFeel = GetSharedLookAndFeel();
    juce::Component editor;
    editor.setLookAndFeel (lookAndFeel.get());
    InfoButton button ("Drag the notes from here into your DAW, or save them as a MIDI file.");
    editor.addAndMakeVisible (button);
    button.setBounds (20, 20, 24, 24);
    DesktopWindow window (editor, { 100, 100, 500, 360 });
    ASSERT_TRUE (x.waitForWindowOf (editor)) << "no window on the private server";

    // Clicks land once JUCE has seen the pointer over the component (its window is mapped by then).
    const auto clickOn = [&] (juce::Component& c, juce::Point<int> screenPixel)
    {
        // Two moves: a pointer already at the spot would give JUCE no motion to see.
        x.movePointer (screenPixel.translated (1, 1));
        x.movePointer (screenPixel);
        // The result tells only whether the pointer arrived. The press and release go out either
        // way and nothing is dispatched after them, so the caller waits for what the click does.
        const bool reached = x.runUntil ([&] { return c.isMouseOver(); });
        x.pressLeftButton (true);
        x.pressLeftButton (false);
        return reached;
    };

    // As under a window manager, a click makes this the active application.
    ASSERT_TRUE (clickOn (editor, PrivateXServer::screenPixelOf (editor, { 480, 340 }))) << "the pointer never reached the window: " << x.describePointer();
    ASSERT_TRUE (x.runUntil ([] { return juce::Process::isForegroundProcess(); })) << "the window never got the focus: " << x.describePointer();

    const auto awayFromTheBox = [&] (const juce::CallOutBox& box)
    {
        // Three corners are tried, not the top left, where the button is. The box is compared in
        // logical coordinates, while the result is in the pixels XTest takes; 0, 0 means the box
        // covers all three.
        for (const auto p : { juce::Point<int> (480, 340), juce::Point<int> (20, 340), juce::Point<int> (480, 20) })
            if (! box.getScreenBounds().contains (editor.localPointToGlobal (p)))
                return PrivateXServer::screenPixelOf (editor, p);

        return juce::Point<int>();
    };

    struct Case { const char* what; std::function<void (juce::CallOutBox&)> close; };
    const Case cases[] {
        { "Escape",                  [&] (juce::CallOutBox& box)
          {
              // The key goes to the window with the X input focus, which the box takes only once
              // the server has mapped it.
              const auto boxWindow = [&] { auto* peer = box.getPeer(); return peer != nullptr ? (std::uintptr_t) peer->getNativeHandle() : 0; };
              // Zero is ruled out first: without a peer boxWindow gives 0, which would equal an X
              // input focus of None.
              EXPECT_TRUE (x.runUntil ([&] { return boxWindow() != 0 && x.getInputFocus() == boxWindow(); }))
                  << "the box's window never got the X input focus (0x" << juce::String::toHexString ((juce::int64) x.getInputFocus())
                  << "): " << x.describePointer();
              x.tapKey ("Escape");
          } },
        { "a click outside the box", [&] (juce::CallOutBox& box) { clickOn (editor, awayFromTheBox (box)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (clickOn (button, PrivateXServer::screenPixelOf (button, button.getLocalBounds().getCentre())));
        ASSERT_TRUE (x.runUntil ([] { return findOpenCallOut() != nullptr; })) << "a click on the button opens the help";
        auto* box = findOpenCallOut();
        EXPECT_NE (findChild<InfoButton::InfoWindow> (*box), nullptr);
        EXPECT_TRUE (box->isCurrentlyModal());

        // The user reads the text with the pointer off the button.
        const auto away = awayFromTheBox (*box);
        ASSERT_NE (away, juce::Point<int>()) << "the box covers the whole window";
        x.movePointer (away);
        ASSERT_TRUE (x.runUntil ([&] { return ! button.isMouseOver(); }));
        ASSERT_TRUE (juce::Process::isForegroundProcess()) << "the box would close on its own and prove nothing";
        // The wait above ran messages, so the box is compared by address before it is used again.
        ASSERT_EQ (findOpenCallOut(), box);

        c.close (*box);
        // A box that is hidden but still modal would block the next pass's click, so both must be
        // gone.
        EXPECT_TRUE (x.runUntil ([] { return findOpenCallOut() == nullptr
                                             && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 5000))
            << "the help stayed open";
    }

    editor.setLookAndFeel (nullptr);
}
} // namespace zantic::test
