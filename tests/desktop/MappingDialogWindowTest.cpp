#include "PrivateXServer.h"

#include "common/TestHome.h"
#include "common/UiTestKit.h"
#include "core/AppSettings.h"
#include "drummapping/MappingDialogWindow.h"
#include "drummapping/MappingSelection.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

namespace zantic::test
{
TEST (MappingDialogWindow, OpensWithItsTitleBarInsideTheDisplayOfTheEditor)
{
    // It once opened from an editor low on the screen with its bottom past the screen's edge: the
    // window manager put the title bar where the window asked to be, and the window below it.
    auto& x = PrivateXServer::get();
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();
    constexpr int titleHeight = 28;

    ScopedTempFolder temp;
    DrumMidi::MappingStore store (temp.folder.getChildFile ("DrumMidiMappings"));
    AppSettings settings;
    auto lookAndFeel = GetSharedLookAndFeel();

    juce::Component editor;
    editor.setLookAndFeel (lookAndFeel.get());
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto screen = display->userArea;
    DesktopWindow shown (editor, { 200, screen.getBottom() - 160, 600, 160 });
    ASSERT_TRUE (x.waitForWindowOf (editor));

    // Managers differ in when they tell the frame's size and in what they make of a move asked
    // before they frame the window.
    using Habit = PrivateXServer::FrameHabit;
    struct Case { const char* what; Habit habit; const char* snapshot; };
    const Case cases[] {
        { "the frame told with the move",                      Habit::toldWithTheMove,  "mapping-window-low-editor" },
        { "the frame told after the window shows",             Habit::toldAfterMapping, "mapping-window-low-editor-frame-told-late" },
        { "the frame placed late by the size hints",          Habit::placesByHintsLate, "mapping-window-low-editor-placed-by-hints" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        x.actAsWindowManager (titleHeight, c.habit);

        const auto latePlacementsBefore = x.getLatePlacements();
        auto window = DrumMidi::CreateMappingDialog (store, DrumMidi::SettingsFor (settings), editor);
        ASSERT_TRUE (x.waitForWindowOf (*window));

        const auto withTitle = [&] (juce::Rectangle<int> client) { return client.withTop (client.getY() - titleHeight); };
        const auto liesRight = [&]
        {
            const auto* peer = window->getPeer();
            return peer != nullptr && (bool) peer->getFrameSizeIfPresent()
                && x.getWindowGeometry (*window) == window->getScreenBounds()
                && screen.contains (withTitle (x.getWindowGeometry (*window)));
        };
        auto settled = x.runUntil (liesRight, 3000);

        // The window may lie right before the manager's own late placement has come.
        if (c.habit == Habit::placesByHintsLate)
        {
            EXPECT_TRUE (x.runUntil ([&] { return x.getLatePlacements() > latePlacementsBefore; }, 5000))
                << "the manager's late placement never came";
            settled = x.runUntil (liesRight, 3000);
        }
        // A manager may still move the window after it first lay right; what counts is where it stays.
        x.runUntil ([] { return false; }, 500);

        const auto onScreen = x.getWindowGeometry (*window);
        auto picture = x.grabScreen();
        {
            juce::Graphics g (picture);
            g.setColour (juce::Colours::orange);
            g.fillRect (withTitle (onScreen).withHeight (titleHeight));   // where the manager's title bar goes
        }
        saveImage (picture, "desktop", c.snapshot);

        const auto frameNow = window->getPeer()->getFrameSizeIfPresent();
        EXPECT_TRUE (settled) << "frame " << (frameNow ? juce::String ((*frameNow).getTop()) : juce::String ("unknown")) << ", window at " << onScreen.toString() << ", JUCE thinks " << window->getScreenBounds().toString()
                              << ", screen " << screen.toString();
        EXPECT_EQ (onScreen.getWidth(), 440);
        EXPECT_EQ (onScreen.getHeight(), 576) << "the whole panel, not cut";
        EXPECT_LE (onScreen.getBottom(), screen.getBottom());
        EXPECT_GE (onScreen.getY() - titleHeight, screen.getY());
        EXPECT_NEAR (onScreen.getCentreX(), editor.getScreenBounds().getCentreX(), 1) << "still centred on the editor across";
    }
}
} // namespace zantic::test
