/*
 * Turns sizes and positions into the rectangles, points and angles for drawing knobs, buttons,
 * scroll bars, tooltips, windows and a file browser. The functions depend on their arguments alone
 * and keep no state, so they can be called in any order. Integer layouts divide with truncation,
 * so an odd leftover pixel is not shared out.
 */
#include "lookandfeel/LookAndFeelGeometry.h"

#include <cmath>

namespace LookAndFeelGeometry
{
// Works inwards from the bounds: 60 x 80 gives an area of 48 x 68, radius 24, line width 1.92, arc
// radius 18.08 and a knob about 29.65 across. A side of 12 or less gives radius 0, so isDrawn() is
// false.
Rotary rotary (juce::Rectangle<int> bounds)
{
    Rotary r;
    r.area = bounds.reduced (6).toFloat();
    r.centre = r.area.getCentre();
    r.radius = juce::jmin (r.area.getWidth(), r.area.getHeight()) * 0.5f;
    r.lineWidth = juce::jlimit (1.5f, 3.5f, r.radius * 0.08f);
    r.arcRadius = r.radius - r.lineWidth - 4.0f;
    r.knobDiameter = 1.64f * r.arcRadius;
    return r;
}

juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle)
{
    // Sine for x and minus cosine for y, since y grows downwards: angle 0 is the top and pi/2 the
    // right.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

float rotaryAngle (float proportion, float startAngle, float endAngle)
{
    return startAngle + juce::jlimit (0.0f, 1.0f, proportion) * (endAngle - startAngle);
}

Readout readout (int width, int height)
{
    const auto boxWidth = juce::jmin (width, 64);
    // Below 22 pixels the box is centred and sticks out equally: height 10 gives y = -6. At 80 x
    // 100 the box is 64 wide at (8, 78) and the knob area 60 high, leaving 18 between them.
    const auto boxY = height >= 22 ? height - 22 : (height - 22) / 2;
    return { { (width - boxWidth) / 2, boxY, boxWidth, 22 },
             { 0, 0, width, juce::jmax (0, height - 22 - 18) } };
}

juce::Rectangle<float> scrollbarThumb (bool vertical, int x, int y, int width, int height, int thumbStart, int thumbSize)
{
    // Trims 2 pixels from each end and 1 from each side, so a thumb of 4 pixels or less comes out
    // empty.
    const auto thumb = vertical ? juce::Rectangle<int> (x + 1, thumbStart + 2, width - 2, thumbSize - 4)
                                : juce::Rectangle<int> (thumbStart + 2, y + 1, thumbSize - 4, height - 2);

    if (thumb.getWidth() <= 0 || thumb.getHeight() <= 0)
        return {};

    return thumb.toFloat();
}

float pillCorner (juce::Rectangle<float> r)
{
    return juce::jmin (r.getWidth(), r.getHeight()) * 0.5f;
}

//==============================================================================
juce::Rectangle<float> buttonArea (int width, int height)
{
    // The half-pixel offset puts a one-pixel outline on pixel centres instead of across two
    // pixels.
    return { 0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1) };
}

float buttonCornerRadius (bool insidePropertyComponent, bool compactAutoFit)
{
    // Sitting in a property row wins over the compact form.
    if (insidePropertyComponent)
        return 0.0f;

    return compactAutoFit ? 2.0f : 5.0f;
}

juce::Rectangle<int> buttonTextArea (int width, int height)
{
    // The margins shrink with small buttons: 20 x 12 gives 2 and 2 instead of 3.
    const auto dx = juce::jmin (3, width / 10);
    const auto dy = juce::jmin (3, height / 6);
    return { dx, dy, juce::jmax (0, width - 2 * dx), juce::jmax (0, height - 2 * dy) };
}

ToggleBox toggleBox (int width, int height, bool hasText, int referenceSize)
{
    ToggleBox t;
    t.tickArea = { 0, 0, width, height };

    if (hasText)
    {
        const auto strip = juce::jmin (width, width / 3, referenceSize);
        t.tickArea = { 0, 0, strip, height };
        t.textArea = { strip, 0, width - strip, height };
        // setLeft() keeps the right edge, so the gap is taken from the text. At width 100 and
        // reference size 25 the strip is 25 wide and the text runs from 30 to 100.
        t.textArea.setLeft (t.textArea.getX() + juce::jmin (5, t.textArea.getWidth()));
    }

    const auto size = juce::jmax (0, referenceSize - 8);
    // Centres a square of the reference size in the tick area and insets it by 4: reference 25 in
    // a 25 x 25 area gives a 17-pixel box at (4, 4).
    t.box = { (t.tickArea.getWidth() - referenceSize) / 2 + t.tickArea.getX() + 4,
              (t.tickArea.getHeight() - referenceSize) / 2 + t.tickArea.getY() + 4,
              size, size };
    return t;
}

bool textEditorIsUnderlined (int height)
{
    return height >= 25;
}

//==============================================================================
juce::Rectangle<float> comboBoxArrowArea (int width, int height)
{
    return { (float) (width - 26), 0.0f, 22.0f, (float) height };
}

std::array<juce::Point<float>, 3> downChevron (juce::Rectangle<float> area)
{
    // Left end, tip, right end: 8 wide and 4 high about the centre.
    const auto c = area.getCentre();
    return {{ { c.x - 4.0f, c.y - 2.0f }, { c.x, c.y + 2.0f }, { c.x + 4.0f, c.y - 2.0f } }};
}

//==============================================================================
std::optional<juce::Rectangle<int>> toolbarSeparator (int itemX, int toolbarHeight)
{
    if (toolbarHeight <= 24)
        return std::nullopt;

    return juce::Rectangle<int> (itemX + 1, 12, 1, toolbarHeight - 24);
}

juce::Rectangle<float> toolbarButtonFace (int width, int height)
{
    // Uses the separator's 12-pixel margins: a height of 40 leaves a face 16 high.
    return { 0.5f, 12.0f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 24) };
}

juce::Rectangle<float> overflowBox (int width, int height)
{
    return { (float) (width - 22) * 0.5f, (float) (height - 28) * 0.5f, 22.0f, 28.0f };
}

std::array<juce::Rectangle<float>, 3> overflowDots (int width, int height)
{
    const auto box = overflowBox (width, height);
    std::array<juce::Rectangle<float>, 3> dots;

    // The dots start 5, 10 and 15 pixels into the box and are 2 wide, so the row spans 5 to 17,
    // centred in 22.
    for (int i = -1; i <= 1; ++i)
        dots[(size_t) (i + 1)] = { box.getX() + 10.0f + 5.0f * (float) i, box.getY() + 13.0f, 2.0f, 2.0f };

    return dots;
}

juce::Rectangle<int> tooltipBounds (juce::Point<float> layoutSize, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    const auto w = (int) (layoutSize.x + 24.0f);
    const auto h = (int) (layoutSize.y + 16.0f);
    // Opens towards the parent's middle. In a parent from 0 to 1000, a tip 200 wide goes to x =
    // 688 for a mouse at 900 and to 124 for one at 100.
    const auto x = parentArea.getX() + parentArea.getWidth() / 2 < screenPos.x ? screenPos.x - w - 12 : screenPos.x + 24;
    const auto y = parentArea.getY() + parentArea.getHeight() / 2 < screenPos.y ? screenPos.y - h - 6 : screenPos.y + 6;
    // Moved inside, and cut where longer than the parent: never outside it.
    const auto fittedW = juce::jmin (w, parentArea.getWidth()), fittedH = juce::jmin (h, parentArea.getHeight());
    // The fitted size keeps each upper limit from falling below its lower one, as jlimit()
    // requires.
    return { juce::jlimit (parentArea.getX(), parentArea.getRight() - fittedW, x),
             juce::jlimit (parentArea.getY(), parentArea.getBottom() - fittedH, y), fittedW, fittedH };
}

//==============================================================================
juce::Rectangle<int> alertWindowBounds (juce::Rectangle<int> created)
{
    return created.withSizeKeepingCentre (juce::jlimit (400, 800, created.getWidth()),
                                          juce::jmax (200, created.getHeight()));
}

juce::Rectangle<int> alertTextArea (int width, int height, bool hasIcon)
{
    // The icon ends at x = 90, so text beside it starts at 111, or at 21 without one.
    const auto left = (hasIcon ? 90 : 0) + 21;
    return { left, 20, (width - 2) - left - 20, (height - 2) - 30 - 20 };
}

juce::Rectangle<float> alertIconArea()
{
    return { 10.0f, 10.0f, 80.0f, 80.0f };
}

int tabBestWidth (int barWidth, int numTabs)
{
    if (barWidth < 0)
        return 120;

    // Treats an empty bar as one tab to avoid dividing by zero. A 900-pixel bar gives 150 each for
    // six tabs, but 200 for three.
    return juce::jmin (200, barWidth / juce::jmax (1, numTabs));
}

juce::Rectangle<int> propertyContentArea (int width, int height)
{
    // The label takes half the row up to 190: a width of 300 splits 150/150, and 500 splits
    // 190/310.
    const auto textWidth = juce::jmin (width / 2, 190);
    return { textWidth, 0, width - textWidth, height - 1 };
}

TitleBar titleBar (int width, int height, int titleSpaceX, int titleSpaceW, int titleTextWidth, bool hasIcon, bool textOnLeft)
{
    TitleBar t;
    t.iconWidth = hasIcon && height > 10 ? height - 10 : 0;
    const auto gap = t.iconWidth > 0 ? 6 : 0;

    // Icon, gap and text are placed as one block and split afterwards. With width 400, height 30,
    // title space 60 to 360 and text 100, the block is 126 wide at x = 137; the icon takes 20 and
    // the text starts at 163.
    auto textWidth = juce::jmin (titleTextWidth + t.iconWidth + gap, titleSpaceW);
    auto textX = textOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (width - textWidth) / 2);

    // Centring uses the whole window, so the block can run past the title space. It is never wider
    // than that space, so moving it back keeps it within the left edge too.
    if (textX + textWidth > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textWidth;

    if (t.iconWidth > 0)
    {
        t.icon = { textX, (height - t.iconWidth) / 2, t.iconWidth, t.iconWidth };
        textX += t.iconWidth + gap;
        textWidth -= t.iconWidth + gap;
    }

    t.text = { textX, 0, juce::jmax (0, textWidth), height };
    return t;
}

FileBrowser fileBrowser (int width, int height, bool hasPreview, bool saveMode)
{
    FileBrowser f;

    if (hasPreview)
    {
        f.preview = { width - width / 3, 0, width / 3, height };
        // Everything below uses the reduced width: 600 with a preview leaves 396, so the up button
        // ends at 396, 4 pixels short of the preview.
        width = width - width / 3 - 4;
    }

    f.pathBox = { 0, 0, width - 39, 22 };
    f.upButton = { width - 35, 0, 35, 22 };
    f.list = { 0, 26, width, height - 26 - (saveMode ? 30 : 0) };
    f.filenameBox = { 50, f.list.getBottom() + 4, width - 50, 22 };
    return f;
}
} // namespace LookAndFeelGeometry
