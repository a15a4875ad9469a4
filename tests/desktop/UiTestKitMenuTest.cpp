#include "PrivateXServer.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>

using namespace zantic::test;

// An open menu closes when another window takes the focus: on the suite's shared display a
// parallel test's window did so before the kit could, so this runs on a server of its own.
TEST (UiTestKit, PopupMenusAndAlertBoxesAreClosedAndAnswered)
{
    auto& x = PrivateXServer::get();
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();

    juce::PopupMenu menu;
    menu.addItem (1, "Kick");
    int menuResult = -1;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 200, 10, 10 }),
                        [&] (int result) { menuResult = result; });

    // A menu closes itself once no window of ours has the focus and the pointer is off it; on a
    // slow build the focus comes after its first look, so the pointer rests on the menu.
    auto& desktop = juce::Desktop::getInstance();
    ASSERT_GT (desktop.getNumComponents(), 0);
    const auto& menuWindow = *desktop.getComponent (desktop.getNumComponents() - 1);
    const auto centre = menuWindow.localPointToGlobal (menuWindow.getLocalBounds().getCentre());
    x.movePointer (PrivateXServer::screenPixelOf (menuWindow, menuWindow.getLocalBounds().getCentre()));

    for (int i = 0; i < 400 && juce::Desktop::getMousePosition() != centre; ++i)
        juce::Thread::sleep (5);

    dispatchPendingMessages();
    EXPECT_TRUE (closePopupMenus());
    EXPECT_EQ (menuResult, 0);
    EXPECT_FALSE (closePopupMenus());

    int answer = -1;
    juce::AlertWindow::showAsync (juce::MessageBoxOptions().withTitle ("Replace?").withButton ("Yes").withButton ("No"),
                                  [&] (int result) { answer = result; });
    auto* alert = findAlertWindow();
    ASSERT_NE (alert, nullptr);
    EXPECT_NE (findButton (*alert, "yes"), nullptr);
    EXPECT_TRUE (clickButton (*alert, "Yes"));
    EXPECT_EQ (answer, 1);
    EXPECT_EQ (findAlertWindow(), nullptr);

    juce::AlertWindow::showAsync (juce::MessageBoxOptions().withTitle ("Again").withButton ("OK"),
                                  [&] (int result) { answer = result + 10; });
    ASSERT_NE (findAlertWindow(), nullptr);
    dismissModalComponents (0);
    EXPECT_EQ (answer, 10);
    EXPECT_EQ (findAlertWindow(), nullptr);
}
