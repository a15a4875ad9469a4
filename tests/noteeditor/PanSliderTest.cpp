/*
 * Draws the pan slider at three values and counts filled pixels on either side of its centre, then
 * checks the double-click reset and the value text.
 */
#include "noteeditor/PanSlider.h"

#include "common/UiTestKit.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;

TEST (PanSlider, FillRunsFromTheCentreToTheValueOnly)
{
    auto laf = GetSharedLookAndFeel();
    PanSlider pan;
    pan.lookAndFeelChanged();
    pan.setBounds (0, 0, 57, 30);
    // Anything clearly different from the bare groove counts as filled, so the fill's exact colour
    // does not matter.
    const auto filled = differsFrom (pan.grooveColour, 25);

    // Rows inside the groove, below its guide line and clear of the thumb at each value.
    struct Case { double value; bool leftFilled, rightFilled; };
    const Case cases[] = { { 0.0, false, false }, { 0.8, false, true }, { -0.8, true, false } };
    // The two areas mirror each other around the centre at 28.5 (15 to 21 and 36 to 42), and 6 x 2
    // gives the 12 pixels expected below.
    const juce::Rectangle<int> left { 15, 16, 6, 2 }, right { 36, 16, 6, 2 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        pan.setValue (c.value);
        const auto image = saveSnapshot (pan, "PanSlider", "pan-" + juce::String (c.value, 1));
        EXPECT_EQ (countPixels (image, left, filled), c.leftFilled ? 12 : 0);
        EXPECT_EQ (countPixels (image, right, filled), c.rightFilled ? 12 : 0);
    }

    MouseDriver mouse;
    pan.setVisible (true);
    // The slider still holds -0.8 from the last case, so reaching zero proves the reset.
    mouse.doubleClick (pan, { 40, 15 });
    EXPECT_DOUBLE_EQ (pan.getValue(), 0.0);
    EXPECT_EQ (pan.getTextFromValue (0.5), "0.5000");
}
