/*
 * Pins down the layout arithmetic behind the look and feel with exact numbers, without drawing
 * anything. Each test passes plain sizes to functions in the geometry namespace and compares the
 * returned rectangles, points and radii. Normal sizes come with sizes at or below a limit, where a
 * result has to become empty, zero or clamped. A changed margin or limit in the geometry therefore
 * shows up here as a changed number.
 */
#include "common/UiTestKit.h"
#include "lookandfeel/LookAndFeelGeometry.h"

#include <gtest/gtest.h>

namespace geometry = LookAndFeelGeometry;
using juce::Rectangle;

TEST (LookAndFeelGeometry, RotaryKnobSizes)
{
    // The radius fits half the shorter side less 6: 100 / 2 - 6 = 44, and 50 / 2 - 6 = 19 for the
    // wide area. The line width follows 8 % of the radius (19 * 0.08 = 1.52) but stays between 1.5
    // and 3.5.
    const auto big = geometry::rotary ({ 0, 0, 100, 100 });
    EXPECT_TRUE (big.isDrawn());
    EXPECT_FLOAT_EQ (big.radius, 44.0f);
    EXPECT_FLOAT_EQ (big.lineWidth, 3.5f);
    EXPECT_FLOAT_EQ (big.arcRadius, 36.5f);
    EXPECT_NEAR (big.knobDiameter, 59.86f, 1.0e-4f);
    EXPECT_EQ (big.centre, juce::Point<float> (50.0f, 50.0f));

    const auto wide = geometry::rotary ({ 10, 20, 200, 50 });
    EXPECT_FLOAT_EQ (wide.radius, 19.0f);
    EXPECT_FLOAT_EQ (wide.lineWidth, 1.52f);
    EXPECT_EQ (wide.centre, juce::Point<float> (110.0f, 45.0f));

    EXPECT_FLOAT_EQ (geometry::rotary ({ 0, 0, 30, 30 }).lineWidth, 1.5f);
    // A side of 12 leaves a radius of 6 - 6 = 0, so there is nothing to draw. The 5 px side below
    // would even give a negative one.
    EXPECT_FALSE (geometry::rotary ({ 0, 0, 12, 12 }).isDrawn());
    EXPECT_FALSE (geometry::rotary ({ 0, 0, 5, 40 }).isDrawn());

    EXPECT_FLOAT_EQ (geometry::rotaryAngle (0.0f, -2.0f, 2.0f), -2.0f);
    EXPECT_FLOAT_EQ (geometry::rotaryAngle (0.25f, -2.0f, 2.0f), -1.0f);
    // A proportion beyond 1 stops at the end angle instead of turning further.
    EXPECT_FLOAT_EQ (geometry::rotaryAngle (3.0f, -2.0f, 2.0f), 2.0f);

    // Angle 0 points straight up and angles grow clockwise, with y growing downwards: a quarter
    // turn lands to the right of the centre.
    const auto top = geometry::pointOnCircle ({ 50, 50 }, 10, 0.0f);
    const auto right = geometry::pointOnCircle ({ 50, 50 }, 10, juce::MathConstants<float>::halfPi);
    EXPECT_NEAR (top.x, 50.0f, 1.0e-4f);
    EXPECT_NEAR (top.y, 40.0f, 1.0e-4f);
    EXPECT_NEAR (right.x, 60.0f, 1.0e-4f);
    EXPECT_NEAR (right.y, 50.0f, 1.0e-4f);
}

TEST (LookAndFeelGeometry, ReadoutScrollBarAndButtonAreas)
{
    const auto readout = geometry::readout (80, 100);
    EXPECT_EQ (readout.valueBox, Rectangle<int> (8, 78, 64, 22));
    EXPECT_EQ (readout.knob, Rectangle<int> (0, 0, 80, 60));
    // The box is no wider than the control. The knob area gets the height less 40, so a height of
    // 30 gives 0, not a negative number.
    EXPECT_EQ (geometry::readout (40, 30).valueBox, Rectangle<int> (0, 8, 40, 22));
    EXPECT_EQ (geometry::readout (40, 30).knob, Rectangle<int> (0, 0, 40, 0));
    // In a control lower than the box, the top may lie above the control; it is not moved to 0.
    EXPECT_EQ (geometry::readout (40, 10).valueBox.getY(), -6);

    const auto pill = geometry::scrollbarThumb (true, 0, 0, 8, 300, 40, 100);
    // The thumb is inset by 1 px across the bar and 2 px at each end: 40 + 2 = 42 and 100 - 4 =
    // 96. That is why a length of 4, or a bar 2 px wide, gives an empty thumb further down.
    EXPECT_EQ (pill, Rectangle<float> (1, 42, 6, 96));
    EXPECT_FLOAT_EQ (geometry::pillCorner (pill), 3.0f);
    EXPECT_EQ (geometry::scrollbarThumb (false, 0, 5, 300, 8, 10, 50), Rectangle<float> (12, 6, 46, 6));
    EXPECT_TRUE (geometry::scrollbarThumb (true, 0, 0, 8, 300, 40, 4).isEmpty());
    EXPECT_TRUE (geometry::scrollbarThumb (true, 0, 0, 2, 300, 40, 50).isEmpty());

    // The half-pixel inset puts a one-pixel outline on whole pixels. At size 0 the width stays 0
    // and does not become -1.
    EXPECT_EQ (geometry::buttonArea (80, 24), Rectangle<float> (0.5f, 0.5f, 79, 23));
    EXPECT_EQ (geometry::buttonArea (0, 0), Rectangle<float> (0.5f, 0.5f, 0, 0));
    EXPECT_FLOAT_EQ (geometry::buttonCornerRadius (false, false), 5.0f);
    EXPECT_FLOAT_EQ (geometry::buttonCornerRadius (false, true), 2.0f);
    // When both flags are set, the first one decides.
    EXPECT_FLOAT_EQ (geometry::buttonCornerRadius (true, true), 0.0f);
    EXPECT_EQ (geometry::buttonTextArea (80, 24), Rectangle<int> (3, 3, 74, 18));
    EXPECT_EQ (geometry::buttonTextArea (20, 10), Rectangle<int> (2, 1, 16, 8));
}

TEST (LookAndFeelGeometry, ToggleBoxesAndTextBoxes)
{
    // The box side is the height less 8 and is centred in the tick area: 24 gives 16 at offset 4.
    // Text starts 5 px after the tick area, at 29, and takes the remaining 171 px.
    const auto withText = geometry::toggleBox (200, 24, true, 24);
    EXPECT_EQ (withText.tickArea, Rectangle<int> (0, 0, 24, 24));
    EXPECT_EQ (withText.box, Rectangle<int> (4, 4, 16, 16));
    EXPECT_EQ (withText.textArea, Rectangle<int> (29, 0, 171, 24));

    const auto inPanel = geometry::toggleBox (200, 25, true, 25);
    EXPECT_EQ (inPanel.box, Rectangle<int> (4, 4, 17, 17));

    const auto boxOnly = geometry::toggleBox (30, 20, false, 20);
    EXPECT_EQ (boxOnly.tickArea, Rectangle<int> (0, 0, 30, 20));
    EXPECT_EQ (boxOnly.box, Rectangle<int> (9, 4, 12, 12));
    EXPECT_TRUE (boxOnly.textArea.isEmpty());

    EXPECT_EQ (geometry::toggleBox (30, 24, true, 24).tickArea.getWidth(), 10);   // a third of the width

    EXPECT_FALSE (geometry::textEditorIsUnderlined (24));
    EXPECT_TRUE (geometry::textEditorIsUnderlined (25));
}

TEST (LookAndFeelGeometry, ChevronAndComboArrow)
{
    // The chevron is 8 wide and 4 high, centred on the area's middle at 11, 10.
    const auto points = geometry::downChevron ({ 0, 0, 22, 20 });
    EXPECT_EQ (points[0], juce::Point<float> (7, 8));
    EXPECT_EQ (points[1], juce::Point<float> (11, 12));
    EXPECT_EQ (points[2], juce::Point<float> (15, 8));
    EXPECT_EQ (geometry::comboBoxArrowArea (150, 24), Rectangle<float> (124, 0, 22, 24));
}

TEST (LookAndFeelGeometry, ToolbarSeparatorsFacesAndOverflowDots)
{
    EXPECT_EQ (geometry::toolbarSeparator (300, 56), Rectangle<int> (301, 12, 1, 32));
    // The line keeps 12 px free above and below, so 25 leaves a single pixel and 24 leaves no
    // separator.
    EXPECT_EQ (geometry::toolbarSeparator (300, 25), Rectangle<int> (301, 12, 1, 1));
    EXPECT_FALSE (geometry::toolbarSeparator (300, 24).has_value());
    EXPECT_FALSE (geometry::toolbarSeparator (300, 10).has_value());

    EXPECT_EQ (geometry::toolbarButtonFace (40, 56), Rectangle<float> (0.5f, 12, 39, 32));
    EXPECT_EQ (geometry::toolbarButtonFace (40, 20), Rectangle<float> (0.5f, 12, 39, 0));

    EXPECT_EQ (geometry::overflowBox (32, 56), Rectangle<float> (5, 14, 22, 28));
    const auto dots = geometry::overflowDots (32, 56);
    EXPECT_EQ (dots[0], Rectangle<float> (10, 27, 2, 2));
    // The middle dot is centred in the 32 by 56 button, at 16, 28, and its neighbours sit 5 px to
    // either side.
    EXPECT_EQ (dots[1], Rectangle<float> (15, 27, 2, 2));
    EXPECT_EQ (dots[2], Rectangle<float> (20, 27, 2, 2));
}

TEST (LookAndFeelGeometry, TooltipsOpenAwayFromTheNearerEdgesAndStayInside)
{
    const Rectangle<int> screen (0, 0, 1000, 800);
    const juce::Point<float> layout (96.4f, 30.9f);   // 120 x 46 with its margins

    struct Case { const char* where; juce::Point<int> mouse; Rectangle<int> expected; };
    const Case cases[] = {
        { "upper left",  { 100, 100 }, { 124, 106, 120, 46 } },
        { "upper right", { 900, 100 }, { 768, 106, 120, 46 } },
        { "lower left",  { 100, 700 }, { 124, 648, 120, 46 } },
        { "lower right", { 900, 700 }, { 768, 648, 120, 46 } },
        { "at the centre goes right and down", { 500, 400 }, { 524, 406, 120, 46 } },
        { "right edge",  { 990, 795 }, { 858, 743, 120, 46 } },
        { "left edge, pushed inside", { -50, 790 }, { 0, 738, 120, 46 } },
        { "top edge, pushed inside",  { 100, -20 }, { 124, 0, 120, 46 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        const auto bounds = geometry::tooltipBounds (layout, c.mouse, screen);
        EXPECT_EQ (bounds, c.expected);
        EXPECT_TRUE (screen.contains (bounds));
    }

    // The area is smaller than the 120 by 46 tip, so the tip is cut down to the area.
    const Rectangle<int> small (100, 100, 80, 30);
    const auto cut = geometry::tooltipBounds (layout, { 120, 110 }, small);
    EXPECT_TRUE (small.contains (cut));
    EXPECT_EQ (cut, small);
}

TEST (LookAndFeelGeometry, AlertWindowsAndTheirText)
{
    // The window grows around its centre, 250, 175 here. The three results fit a width held
    // between 400 and 800 and a height of at least 200.
    EXPECT_EQ (geometry::alertWindowBounds ({ 100, 100, 300, 150 }), Rectangle<int> (50, 75, 400, 200));
    EXPECT_EQ (geometry::alertWindowBounds ({ 0, 0, 1000, 260 }), Rectangle<int> (100, 0, 800, 260));
    EXPECT_EQ (geometry::alertWindowBounds ({ 0, 0, 600, 200 }), Rectangle<int> (0, 0, 600, 200));

    // An icon moves the left edge by 90 px, from 21 to 111, while the right edge stays at 478.
    EXPECT_EQ (geometry::alertTextArea (500, 200, true), Rectangle<int> (111, 20, 367, 148));
    EXPECT_EQ (geometry::alertTextArea (500, 200, false), Rectangle<int> (21, 20, 457, 148));
    EXPECT_EQ (geometry::alertIconArea(), Rectangle<float> (10, 10, 80, 80));
}

TEST (LookAndFeelGeometry, TabsPropertyRowsTitleBarsAndFileBrowser)
{
    EXPECT_EQ (geometry::tabBestWidth (400, 2), 200);
    EXPECT_EQ (geometry::tabBestWidth (400, 1), 200);
    EXPECT_EQ (geometry::tabBestWidth (300, 3), 100);
    EXPECT_EQ (geometry::tabBestWidth (-1, 0), 120);

    EXPECT_EQ (geometry::propertyContentArea (300, 25), Rectangle<int> (150, 0, 150, 24));
    // The name column takes half the width until it reaches 190 px; the content gets the rest.
    EXPECT_EQ (geometry::propertyContentArea (500, 25), Rectangle<int> (190, 0, 310, 24));

    struct Case { const char* what; int textWidth; bool icon, left; Rectangle<int> iconArea, text; };
    const Case cases[] = {
        { "centred",            100, false, false, {},                  { 150, 0, 100, 30 } },
        { "on the left",        100, false, true,  {},                  { 20, 0, 100, 30 } },
        { "centred with icon",  100, true,  false, { 137, 5, 20, 20 },  { 163, 0, 100, 30 } },
        { "too long",           900, false, false, {},                  { 20, 0, 330, 30 } },
        { "pushed left of the buttons", 320, false, false, {},          { 30, 0, 320, 30 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto t = geometry::titleBar (400, 30, 20, 330, c.textWidth, c.icon, c.left);
        EXPECT_EQ (t.icon, c.iconArea);
        EXPECT_EQ (t.text, c.text);
    }

    EXPECT_EQ (geometry::titleBar (400, 8, 20, 330, 100, true, true).iconWidth, 0);

    const auto open = geometry::fileBrowser (600, 400, false, false);
    EXPECT_EQ (open.pathBox, Rectangle<int> (0, 0, 561, 22));
    EXPECT_EQ (open.upButton, Rectangle<int> (565, 0, 35, 22));
    EXPECT_EQ (open.list, Rectangle<int> (0, 26, 600, 374));

    const auto save = geometry::fileBrowser (600, 400, true, true);
    EXPECT_EQ (save.preview, Rectangle<int> (400, 0, 200, 400));
    // The preview takes a third of the width, and a 4 px gap leaves 396 for the list. The list
    // ends at 370, 4 px above the file name box.
    EXPECT_EQ (save.list, Rectangle<int> (0, 26, 396, 344));
    EXPECT_EQ (save.filenameBox, Rectangle<int> (50, 374, 346, 22));
}
