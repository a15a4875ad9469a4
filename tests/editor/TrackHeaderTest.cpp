/*
 * Checks a track header with real components and simulated clicks: when a right-click offers its
 * menu, where its label sits and where its menu button goes. The tests share nothing; each builds
 * its own headers and reads back a fill count or component bounds.
 */
#include "editor/TrackHeader.h"

#include "common/UiTestKit.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;

TEST (TrackHeader, RightClickOffersTheTargetsMenuOnlyWhenEverythingIsEnabled)
{
    auto laf = GetSharedLookAndFeel();
    juce::Component target, parent;

    // Each row after the first changes one condition, so a wrong count points to the check that
    // failed.
    struct Case { const char* name; bool useTarget, targetEnabled, parentEnabled; juce::ModifierKeys button; int fills; };
    const Case cases[] = {
        { "right-click on an enabled header", true, true, true, juce::ModifierKeys::rightButtonModifier, 1 },
        { "left-click", true, true, true, juce::ModifierKeys::leftButtonModifier, 0 },
        { "no target", false, true, true, juce::ModifierKeys::rightButtonModifier, 0 },
        { "disabled target", true, false, true, juce::ModifierKeys::rightButtonModifier, 0 },
        { "disabled parent", true, true, false, juce::ModifierKeys::rightButtonModifier, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TrackHeader header ("Bars", c.useTarget ? &target : nullptr);
        parent.addAndMakeVisible (header);
        header.setBounds (0, 0, 100, 28);
        target.setEnabled (c.targetEnabled);
        parent.setEnabled (c.parentEnabled);

        int fills = 0;
        // The header calls this to fill a menu, so the count tells whether one was offered.
        header.onFillContextMenu = [&] (juce::PopupMenu& m) { ++fills; m.addItem (1, "Zoom to fit"); };

        MouseDriver mouse;
        mouse.click (header, { 20, 10 }, c.button);
        closePopupMenus();
        EXPECT_EQ (fills, c.fills);
    }
}

TEST (TrackHeader, LabelIsInsetAndNeverNegative)
{
    // The 5-pixel inset shrinks with the header: at width 3 the label starts at 3 with width 0,
    // not at 5 with width -2.
    const std::pair<int, juce::Rectangle<int>> cases[] = { { 100, { 5, 0, 95, 28 } }, { 3, { 3, 0, 0, 28 } }, { 0, { 0, 0, 0, 28 } } };

    for (const auto& [width, expected] : cases)
    {
        TrackHeader header ("Bars", nullptr);
        header.setBounds (0, 0, width, 28);
        EXPECT_EQ (header.getLabel().getBounds().toString(), expected.toString()) << width;
    }
}

TEST (TrackHeader, TheMenuButtonIsTheOwnersToShowAndThenSitsTopRight)
{
    TrackHeader header ("Bars", nullptr);
    header.setBounds (0, 0, 146, 35);
    EXPECT_EQ (header.getMenuButton().getParentComponent(), nullptr);
    EXPECT_FALSE (header.getMenuButton().isVisible());

    header.addAndMakeVisible (header.getMenuButton());
    // JUCE calls resized() only when the size changes; the extra pixel of height forces a layout
    // with the button now a child. 128 + 16 leaves 2 pixels to the right edge at 146.
    header.setSize (146, 36);
    EXPECT_EQ (header.getMenuButton().getBounds(), juce::Rectangle<int> (128, 1, 16, 12));
}
