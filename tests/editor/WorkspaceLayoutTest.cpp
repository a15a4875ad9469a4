/*
 * Checks the rectangles that WorkspaceLayout computes from a width, a height and a lane count,
 * using plain numbers and no component. The first test squeezes the size down to zero and below,
 * the second pins positions at 1024 x 544, and the third follows the stacking of several lanes.
 */
#include "editor/WorkspaceLayout.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

bool anyNegative (const WorkspaceLayout& l)
{
    std::vector<R> boxes { l.barsHeader, l.barTrack, l.waveformsView, l.noteEditorHeader, l.noteEditor,
                           l.noteScrollbar, l.overlay, l.timeScrollbar };
    boxes.insert (boxes.end(), l.laneHeaders.begin(), l.laneHeaders.end());
    return std::any_of (boxes.begin(), boxes.end(), [] (R r) { return r.getWidth() < 0 || r.getHeight() < 0; });
}
} // namespace

TEST (WorkspaceLayout, ColumnsAndRowsSqueezeToZeroNeverBelow)
{
    struct Case
    {
        const char* what;
        int w, h, lanes;
        // Widths are given out from the scrollbar inwards: 12 for it, then up to 146 for the
        // header, and the rest to the timeline. Width 150 leaves 138 for the header and 0 for the
        // timeline.
        int header, timeline, vbar, tbarWidth;
        // Heights go to the bottom bar first, then to ruler, lanes and notes. Height 100 less 12
        // and 35 leaves 53 of the lane's 80 and nothing for the notes.
        int ruler, laneRows, noteRows, bottom;
    };
    const Case cases[] = {
        { "1024 x 544, one lane",    1024, 544, 1, 146, 866, 12, 866, 35, 80, 417, 12 },
        { "no lane keeps one row",   1024, 544, 0, 146, 866, 12, 866, 35, 80, 417, 12 },
        { "width 100",               100,  544, 1, 88,  0,   12, 0,   35, 80, 417, 12 },
        { "width 150",               150,  544, 1, 138, 0,   12, 0,   35, 80, 417, 12 },
        { "width 8",                 8,    544, 1, 0,   0,   8,  0,   35, 80, 417, 12 },
        { "height 40",               1024, 40,  1, 146, 866, 12, 866, 28, 0,  0,   12 },
        { "height 100: lane cut",    1024, 100, 1, 146, 866, 12, 866, 35, 53, 0,   12 },
        { "height 5",                1024, 5,   1, 146, 866, 12, 866, 0,  0,  0,   5 },
        { "nothing at all",          0,    0,   1, 0,   0,   0,  0,   0,  0,  0,   0 },
        { "negative size",           -20,  -5,  2, 0,   0,   0,  0,   0,  0,  0,   0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto l = WorkspaceLayout::compute (c.w, c.h, c.lanes);
        EXPECT_FALSE (anyNegative (l));
        EXPECT_EQ (l.barsHeader.getWidth(), c.header);
        EXPECT_EQ (l.barTrack.getWidth(), c.timeline);
        EXPECT_EQ (l.noteScrollbar.getWidth(), c.vbar);
        EXPECT_EQ (l.timeScrollbar.getWidth(), c.tbarWidth);
        EXPECT_EQ (l.barsHeader.getHeight(), c.ruler);
        EXPECT_EQ (l.waveformsView.getHeight(), c.laneRows);
        EXPECT_EQ (l.noteEditor.getHeight(), c.noteRows);
        EXPECT_EQ (l.timeScrollbar.getHeight(), c.bottom);
    }
}

TEST (WorkspaceLayout, TheRowsStackAndTheOverlayCoversTheTimelineAboveTheBottomBar)
{
    const auto l = WorkspaceLayout::compute (1024, 544, 1);

    EXPECT_EQ (l.barTrack, R (146, 0, 866, 35));
    EXPECT_EQ (l.waveformsView, R (146, 35, 866, 80));
    ASSERT_EQ (l.laneHeaders.size(), 1u);
    EXPECT_EQ (l.laneHeaders[0], R (0, 35, 146, 80));
    EXPECT_EQ (l.noteEditorHeader, R (0, 115, 146, 417));
    EXPECT_EQ (l.noteEditor, R (146, 115, 866, 417));
    EXPECT_EQ (l.noteScrollbar, R (1012, 115, 12, 417));
    // Reaches from the top to 544 - 12 = 532, where the bottom bar starts, so it spans ruler,
    // lanes and notes.
    EXPECT_EQ (l.overlay, R (146, 0, 866, 532));
    EXPECT_EQ (l.timeScrollbar, R (146, 532, 866, 12));
}

TEST (WorkspaceLayout, LanesTakeUpToEightyPixelsEachFromTheTop)
{
    const auto lanes = WorkspaceLayout::stackLanes (500, 200, 3);
    ASSERT_EQ (lanes.size(), 3u);
    EXPECT_EQ (lanes[0], R (0, 0, 500, 80));
    EXPECT_EQ (lanes[1], R (0, 80, 500, 80));
    // Two lanes of 80 use 160 of the 200, so the third is cut to 40.
    EXPECT_EQ (lanes[2], R (0, 160, 500, 40));

    const auto headers = WorkspaceLayout::compute (1024, 544, 3).laneHeaders;
    ASSERT_EQ (headers.size(), 3u);
    // Headers count from the frame's top and so include the ruler: 35 + 2 * 80 = 195, and three
    // lanes end at 275.
    EXPECT_EQ (headers[2], R (0, 195, 146, 80));
    EXPECT_EQ (WorkspaceLayout::compute (1024, 544, 3).noteEditor.getY(), 275);
}
