#pragma once

#include "model/AAudioToPitch.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Moves a result's notes between its visible and hidden lists.

    Message thread. The visible list's lock is held while notes move; the hidden list is only
    ever touched on the message thread and is changed without it.
*/
struct RegionNoteFilter
{
    /** Hides the visible notes that lie outside the region's song window, or start inside one
        of the covered song ranges (seconds), and shows the hidden ones inside the window and
        outside them whose probability reaches the results' sensitivity. False without results
        or a visible list. */
    static bool ApplyRegionWindow (AAudioToPitch::OutputResults* results,
                                   const std::vector<juce::Range<double>>& coveredSongRanges = {});

    /** For non-drum results: hides the visible notes below the threshold, or shows the hidden
        ones at or above it. Returns whether the number of visible notes changed; false (and no
        change) when the threshold equals the results' sensitivity. */
    static bool ApplyOnsetThreshold (AAudioToPitch::OutputResults* results, float threshold);
};
