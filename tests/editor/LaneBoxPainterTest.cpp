/*
 * Checks the geometry and colours of lane boxes without drawing anything. Tables of cases go
 * through the static functions of LaneBoxPainter: one places a box in a lane and maps its visible
 * part to source time, one picks a text colour for a fill, and one rounds a box to whole pixels.
 */
#include "editor/LaneBoxPainter.h"

#include <gtest/gtest.h>

TEST (LaneBoxPainter, PlacesTheBoxAndMapsItsVisiblePartIntoSourceTime)
{
    // A 1000-pixel lane showing 10 .. 20 s of song time.
    const juce::Range<double> visible (10.0, 20.0);

    struct Case
    {
        const char* what;
        juce::Range<double> playback, source;
        bool placed;
        float x, width;
        double src0, src1;
    };

    // The lane shows 100 pixels per second. In the 2:1 case, playback 8 .. 12 s starts at (8 - 10)
    // * 100 = -200 px; the 2 hidden seconds use up 4 s of source, so the visible part starts at 1
    // + 4 = 5 s.
    const Case cases[] = {
        { "inside, 1:1", { 12.0, 14.0 }, { 0.5, 2.5 }, true, 200.0f, 200.0f, 0.5, 2.5 },
        { "starting before the view: negative x, source from the visible start", { 8.0, 12.0 }, { 0.0, 4.0 }, true, -200.0f, 400.0f, 2.0, 4.0 },
        { "a modification twice as long maps 2:1", { 8.0, 12.0 }, { 1.0, 9.0 }, true, -200.0f, 400.0f, 5.0, 9.0 },
        { "ending after the view, 2:1", { 18.0, 22.0 }, { 0.0, 8.0 }, true, 800.0f, 400.0f, 0.0, 4.0 },
        { "wholly before", { 2.0, 10.0 }, { 0.0, 8.0 }, false, 0, 0, 0, 0 },
        { "wholly after", { 20.0, 21.0 }, { 0.0, 1.0 }, false, 0, 0, 0, 0 },
        { "no duration", { 12.0, 12.0 }, { 0.0, 1.0 }, false, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto p = LaneBoxPainter::place (visible, 1000.0f, 80.0f, c.playback, c.source);
        ASSERT_EQ (p.has_value(), c.placed);

        if (! p)
            continue;

        EXPECT_FLOAT_EQ (p->box.getX(), c.x);
        EXPECT_FLOAT_EQ (p->box.getWidth(), c.width);
        EXPECT_FLOAT_EQ (p->box.getHeight(), 80.0f);
        EXPECT_DOUBLE_EQ (p->sourceRange.getStart(), c.src0);
        EXPECT_DOUBLE_EQ (p->sourceRange.getEnd(), c.src1);
    }

    EXPECT_FALSE (LaneBoxPainter::place ({ 5.0, 5.0 }, 1000.0f, 80.0f, { 4.0, 6.0 }, { 0.0, 2.0 })) << "an empty view shows nothing";
}

TEST (LaneBoxPainter, TextIsBlackOnBrightFillsAndWhiteOnDarkOnes)
{
    struct Case { const char* what; juce::uint32 fill, text; };
    const Case cases[] = {
        { "yellow", 0xffffff00, 0xff000000 },
        { "light grey", 0xffd3d3d3, 0xff000000 },
        { "dark blue", 0xff00008b, 0xffffffff },
        { "black", 0xff000000, 0xffffffff },
        { "pure blue is dark too", 0xff0000ff, 0xffffffff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (LaneBoxPainter::textColourFor (juce::Colour (c.fill)).getARGB(), c.text);
    }

    // The edges are rounded, not the size: the right edge 10.4 + 20.2 = 30.6 becomes 31, so the
    // width is 31 - 10 = 21, although 20.2 alone would round to 20.
    EXPECT_EQ (LaneBoxPainter::toIntegerBox ({ 10.4f, 0.6f, 20.2f, 79.0f }), juce::Rectangle<int> (10, 1, 21, 79));
}
