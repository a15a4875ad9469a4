#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Where each part of a workspace goes: the ruler row with its "Bars" header, the lane headers
    and lanes, the note row with its header and vertical scrollbar, the overlay over the
    timeline column and the time scrollbar along the bottom. Sizes never go negative: a small
    workspace squeezes the later rows and columns to zero first. */
struct WorkspaceLayout
{
    static constexpr int headerWidth = 146, rulerHeight = 35, laneHeight = 80, scrollbarThickness = 12;

    juce::Rectangle<int> barsHeader, barTrack, waveformsView, noteEditorHeader, noteEditor, noteScrollbar, overlay,
                         timeScrollbar;
    std::vector<juce::Rectangle<int>> laneHeaders;

    /** numLanes may be 0: the lane area keeps one lane's height for its hint text. */
    static WorkspaceLayout compute (int width, int height, int numLanes);

    /** The lanes inside the lane area, from the top, each up to one lane high. */
    static std::vector<juce::Rectangle<int>> stackLanes (int width, int height, int numLanes);
};
