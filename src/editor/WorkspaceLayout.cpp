/*
 * Computes workspace rectangles by handing out the available width and height step by step, each
 * part taking no more than what is left. Both functions depend only on their arguments and the
 * size constants.
 */
#include "editor/WorkspaceLayout.h"

WorkspaceLayout WorkspaceLayout::compute (int width, int height, int numLanes)
{
    const auto w = juce::jmax (0, width), h = juce::jmax (0, height);
    WorkspaceLayout layout;

    const auto bottom = juce::jmin (h, scrollbarThickness);
    const auto above = h - bottom;
    const auto scrollbarLeft = juce::jmin (w, headerWidth);
    const auto rightOfHeader = w - scrollbarLeft;
    // For 800 by 600 this is x 146, y 588, width 642, height 12: it stops short of the corner
    // under the vertical scrollbar.
    layout.timeScrollbar = { scrollbarLeft, above, rightOfHeader - juce::jmin (rightOfHeader, scrollbarThickness), bottom };

    const auto right = juce::jmin (w, scrollbarThickness);
    const auto inner = w - right;
    const auto header = juce::jmin (inner, headerWidth);
    const auto timeline = inner - header;

    const auto ruler = juce::jmin (above, rulerHeight);
    layout.barsHeader = { 0, 0, header, ruler };

    auto y = ruler, rest = above - ruler;

    for (int i = 0; i < numLanes; ++i)
    {
        const auto laneH = juce::jmin (rest, laneHeight);
        // A lane without room still gets an entry of height 0, so callers can index by lane
        // number.
        layout.laneHeaders.emplace_back (0, y, header, laneH);
        y += laneH;
        rest -= laneH;
    }

    // At 800 by 600 with two lanes, the ruler takes 35, the lanes 160 and the note row the
    // remaining 393 of 588. At height 100 the lanes get 53 and the note row 0.
    const auto lanes = juce::jmin (above - ruler, laneHeight * juce::jmax (1, numLanes));
    const auto noteTop = ruler + lanes, noteHeight = above - ruler - lanes;

    layout.noteEditorHeader = { 0, noteTop, header, noteHeight };
    layout.barTrack = { header, 0, timeline, ruler };
    layout.waveformsView = { header, ruler, timeline, lanes };
    layout.noteScrollbar = { inner, noteTop, right, noteHeight };
    layout.noteEditor = { header, noteTop, timeline, noteHeight };
    layout.overlay = { header, 0, timeline, above };
    return layout;
}

std::vector<juce::Rectangle<int>> WorkspaceLayout::stackLanes (int width, int height, int numLanes)
{
    std::vector<juce::Rectangle<int>> result;
    auto y = 0, rest = juce::jmax (0, height);

    for (int i = 0; i < numLanes; ++i)
    {
        const auto laneH = juce::jmin (rest, laneHeight);
        result.emplace_back (0, y, juce::jmax (0, width), laneH);
        y += laneH;
        rest -= laneH;
    }

    return result;
}
