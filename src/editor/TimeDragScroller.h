#pragma once

#include "editor/ViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Scrolls the visible time window by dragging inside a timeline component, like moving a sheet
    of paper: a left drag with Ctrl+Shift (without Alt) or with the middle button held too.

    It also holds the view model's interaction count for each press of its owner, so the
    playhead is not followed while a button is down. The count is raised at most once per
    press and lowered exactly once (on release, or when the owner goes away mid-press).

    Held by value in its owner, which forwards its mouse events first. Message thread only.
*/
class TimeDragScroller
{
public:
    TimeDragScroller (juce::Component& owner, ViewModel& viewModel);

    void mouseDown (const juce::MouseEvent&);
    /** True when a drag would start with the current modifier keys (the cursor shows a hand). */
    bool mouseMove (const juce::MouseEvent&);
    /** True while a scroll is running: the owner then skips its own drag handling. */
    bool mouseDrag (const juce::MouseEvent&);
    /** True when a scroll ended. */
    bool mouseUp (const juce::MouseEvent&);

    bool isDragging() const noexcept        { return dragging; }

    /** Ctrl+Shift without Alt, or the middle button. */
    static bool isScrollGesture (const juce::ModifierKeys&) noexcept;

private:
    juce::Component& owner;
    ViewModel& viewModel;
    ViewModel::InteractionHold interaction;
    double startVisibleStart = 0.0;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE (TimeDragScroller)
};
