#include "PrivateXServer.h"

#include "common/UiTestKit.h"
#include "editor/ToolbarViewCommands.h"
#include "editor/ZanticNoteEditorHelpPopup.h"
#include "editor/ZanticToolbarComponent.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;

namespace
{
/** The help page's menu closes when another window takes the focus or the pointer: on the
    suite's shared display, parallel tests do both, so this runs on a server of its own. */
struct ZanticToolbarComponentOnDesktop  : ::testing::Test
{
    ZanticToolbarComponentOnDesktop()
    {
        commands.registerAllCommandsForTarget (&view);
        commands.setFirstCommandTarget (&view);
    }

    ~ZanticToolbarComponentOnDesktop() override    { commands.setFirstCommandTarget (nullptr); }

    static ZanticNoteEditorHelpPopup* findPopup()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* popup = findChild<ZanticNoteEditorHelpPopup> (*desktop.getComponent (i)))
                return popup;
        return nullptr;
    }

    static void pumpFor (int milliseconds)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < until)
        {
            dispatchPendingMessages();
            juce::Thread::sleep (5);
        }
    }

    /** A menu stays open only while a window of ours has the focus, as the plug-in's has; a menu
        gone before it was seen is opened again. */
    static ZanticNoteEditorHelpPopup* openHelpPage (ZanticToolbarComponent& toolbar)
    {
        ZanticNoteEditorHelpPopup* popup = nullptr;

        for (int attempt = 0; popup == nullptr && attempt < 5; ++attempt)
        {
            toolbar.toFront (true);
            pumpFor (50);
            toolbar.getItemWithId (24)->triggerClick();

            for (int turns = 0; popup == nullptr && turns < 100; ++turns)
            {
                dispatchPendingMessages();
                popup = findPopup();

                if (popup == nullptr)
                    juce::Thread::sleep (10);
            }
        }

        return popup;
    }

    PrivateXServer& x = PrivateXServer::get();   // before anything opens a display
    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    ViewCommands view;
    juce::ApplicationCommandManager commands;
};
} // namespace

TEST_F (ZanticToolbarComponentOnDesktop, TheHelpPageOpensBelowItsButtonAsAPageThatClicksDoNotChoose)
{
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();

    auto toolbar = std::make_unique<ZanticToolbarComponent> (commands, true, true);
    toolbar->setBounds (0, 0, 1100, 56);
    DesktopWindow window (*toolbar, { 50, 50, 1100, 56 });
    ASSERT_TRUE (x.waitForWindowOf (*toolbar)) << "no window on the private server";

    const auto openPopup = [&] { return openHelpPage (*toolbar); };

    auto* popup = openPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_GE (popup->getWidth(), 348);
    EXPECT_GE (popup->getContent().getWidth(), 348);
    EXPECT_GE (popup->getContent().getHeight(), 400);
    EXPECT_GE (popup->getScreenY(), toolbar->getItemWithId (24)->getScreenBounds().getBottom() - 2);

    saveSnapshot (*popup, "ZanticNoteEditorHelpPopup", "in-menu");

    // A real click on the page through the menu's window. The menu ignores releases in its first
    // 250 ms and looks at the button 20 times a second, so the press is held over several looks;
    // a menu that took the click as a choice would be gone after the release every time.
    struct Releases  : juce::MouseListener
    {
        void mouseUp (const juce::MouseEvent&) override    { ++count; }
        int count = 0;
    };

    auto clicksSeen = 0, clicksKeptOpen = 0;

    for (int attempt = 0; attempt < 5 && clicksKeptOpen == 0; ++attempt)
    {
        if (popup == nullptr && (popup = openPopup()) == nullptr)
            continue;

        juce::Component::SafePointer<juce::Component> alive (popup);
        Releases releases;
        popup->getContent().addMouseListener (&releases, false);
        pumpFor (300);

        if (alive != nullptr)
        {
            const auto inside = popup->getLocalPoint (&popup->getViewport(), popup->getViewport().getLocalBounds().getCentre()).toFloat();
            MouseDriver mouse;
            mouse.down (*popup, inside);
            pumpFor (200);

            if (alive != nullptr)
            {
                mouse.up (*popup, inside);
                pumpFor (200);
            }
        }

        clicksSeen += releases.count;

        if (alive != nullptr)
        {
            popup->getContent().removeMouseListener (&releases);
            clicksKeptOpen += releases.count;
        }

        popup = nullptr;
        closePopupMenus();
        dispatchPendingMessages();
    }

    EXPECT_GT (clicksSeen, 0) << "no click reached the page";
    EXPECT_GT (clicksKeptOpen, 0) << "the menu closed on a click inside the page";
}

TEST_F (ZanticToolbarComponentOnDesktop, ClosingOneToolbarClosesItsOwnMenuAndNoOther)
{
    // Each plug-in instance has its own toolbar; closing one editor closed the menus of all.
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();

    auto toolbar = std::make_unique<ZanticToolbarComponent> (commands, true, true);
    toolbar->setBounds (0, 0, 1100, 56);
    auto window = std::make_unique<DesktopWindow> (*toolbar, juce::Rectangle<int> { 50, 50, 1100, 56 });
    auto other = std::make_unique<ZanticToolbarComponent> (commands, true, true);
    other->setBounds (0, 0, 1100, 56);
    auto otherWindow = std::make_unique<DesktopWindow> (*other, juce::Rectangle<int> { 50, 600, 1100, 56 });
    ASSERT_TRUE (x.waitForWindowOf (*toolbar) && x.waitForWindowOf (*other)) << "no window on the private server";

    ASSERT_NE (openHelpPage (*toolbar), nullptr);

    otherWindow.reset();
    other.reset();
    pumpFor (300);
    EXPECT_NE (findPopup(), nullptr) << "the other toolbar took this one's menu with it";

    window.reset();
    toolbar.reset();
    EXPECT_TRUE (x.runUntil ([] { return findPopup() == nullptr; }, 5000)) << "the menu outlived its toolbar";
    closePopupMenus();
}

TEST_F (ZanticToolbarComponentOnDesktop, TheHelpPageNamesTheKeysTheEditorKeepsAndWhereTheOthersGo)
{
    // Keys the editor does not keep go to the host: the page is where a user learns which stay.
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();

    auto toolbar = std::make_unique<ZanticToolbarComponent> (commands, true, true);
    toolbar->setBounds (0, 0, 1100, 56);
    DesktopWindow window (*toolbar, { 50, 50, 1100, 56 });
    ASSERT_TRUE (x.waitForWindowOf (*toolbar)) << "no window on the private server";

    auto* popup = openHelpPage (*toolbar);
    ASSERT_NE (popup, nullptr);
    const auto text = ZanticNoteEditorHelpPopup::buildHelpText (popup->getContent().getLookAndFeel()).getText();

    const char* named[] = {
        "Delete, Backspace or Ctrl+D removes the selected notes.",
        "Ctrl+Shift+Left and Ctrl+Shift+Right add the next note to the selection.",
        "Ctrl+Z undoes, Ctrl+Shift+Z redoes.",
        "Ctrl+A selects all notes; Ctrl+X and Ctrl+C cut and copy them.",
        "Up and Down zoom, Left and Right scroll; L loops the selected time.",
        "Escape cancels a marquee or a zoom rectangle.",
        "The editor keeps these keys, every shortcut its menus show and Tab, also when they have nothing to do at that moment.",
        "While a text box or a menu is open, it takes the keys.",
        "Every other key goes on to your host as if you had pressed it there: Space plays and stops the host.",
        "In Ardour this needs its keyboard pass-through off",
    };

    for (const auto* phrase : named)
    {
        SCOPED_TRACE (phrase);
        EXPECT_TRUE (text.contains (phrase));
    }

    popup->getViewport().setViewPosition (0, popup->getContent().getHeight());
    saveSnapshot (*popup, "ZanticNoteEditorHelpPopup", "keys");
    closePopupMenus();
}
