/*
 * Checks that a window centred on a wanted point is moved, and if need be shrunk, until it and its
 * surrounding frame fit inside a screen area. A table gives area, centre, size and frame, and each
 * result is compared with exact bounds.
 */
#include "platform/WindowPlacement.h"

#include <gtest/gtest.h>

TEST (WindowPlacement, KeepsTheWindowAndItsFrameInsideTheArea)
{
    using R = juce::Rectangle<int>;
    const R screen { 0, 0, 1920, 1080 };
    const R second { 1920, 0, 1280, 1024 };
    // The border sides are given as top, left, bottom, right, so title adds 28 pixels above the
    // window only.
    const juce::BorderSize<int> none, title { 28, 0, 0, 0 }, framed { 28, 4, 4, 4 };

    struct Case { const char* what; R area; juce::Point<int> centre; int w, h; juce::BorderSize<int> frame; R expected; };
    // In the row with a frame on every side, the right edge may reach 1920 - 4 = 1916 and the
    // bottom 1080 - 4 = 1076, which puts the corner at 1916 - 440 = 1476 and 1076 - 576 = 500.
    const Case cases[] {
        { "room all round: centred",               screen, { 960, 540 },  440, 576, title,  { 740, 252, 440, 576 } },
        { "low on the screen: moved up",           screen, { 960, 1000 }, 440, 576, none,   { 740, 504, 440, 576 } },
        { "low, with a title bar above it",        screen, { 960, 1000 }, 440, 576, title,  { 740, 504, 440, 576 } },
        { "high, the title bar stays on screen",   screen, { 960, 10 },   440, 576, title,  { 740, 28, 440, 576 } },
        { "a frame on every side",                 screen, { 1910, 1070 }, 440, 576, framed, { 1476, 500, 440, 576 } },
        { "taller than the screen: cut to fit",    screen, { 960, 540 },  440, 1200, title, { 740, 28, 440, 1052 } },
        { "on a second display to the right",      second, { 3100, 1000 }, 440, 576, title, { 2760, 448, 440, 576 } },
        { "centred on the other display: moved in", second, { 960, 540 }, 440, 576, none,   { 1920, 252, 440, 576 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = zantic::placeWindowInside (c.area, c.centre, c.w, c.h, c.frame);
        EXPECT_EQ (placed, c.expected);
        EXPECT_TRUE (c.area.contains (c.frame.addedTo (placed))) << c.frame.addedTo (placed).toString();
    }
}
