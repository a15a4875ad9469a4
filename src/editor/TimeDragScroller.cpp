/*
 * Turns a drag in the owner component into a new visible range of the view model, keeping the
 * window's length and holding it within the song. A press fixes the starting point, drags work
 * from it, and the release ends both the scroll and the interaction hold.
 */
#include "editor/TimeDragScroller.h"

TimeDragScroller::TimeDragScroller (juce::Component& ownerComponent, ViewModel& model)
    : owner (ownerComponent), viewModel (model), interaction (model, ownerComponent)
{
}

bool TimeDragScroller::isScrollGesture (const juce::ModifierKeys& mods) noexcept
{
    return (mods.isShiftDown() && mods.isCtrlDown() && ! mods.isAltDown()) || mods.isMiddleButtonDown();
}

void TimeDragScroller::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAnyMouseButtonDown())
        interaction.hold();

    // The middle button alone only shows the hand: the drag itself needs the left button.
    dragging = e.mods.isLeftButtonDown() && isScrollGesture (e.mods);

    if (dragging)
        startVisibleStart = viewModel.GetVisibleStart();
}

bool TimeDragScroller::mouseMove (const juce::MouseEvent& e)
{
    const auto scroll = isScrollGesture (e.mods);
    owner.setMouseCursor (scroll ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    return scroll;
}

bool TimeDragScroller::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return false;

    const auto width = (double) owner.getWidth();
    const auto visible = viewModel.GetVisibleRange();
    const auto length = viewModel.GetVisibleLength();
    const auto songEnd = viewModel.GetSongRange().getEnd();

    double t0 = 0.0, t1 = 0.0;

    if (width > 0.0)
    {
        // Both times use the same visible start, so it cancels out in t1 - t0 and scrolling during
        // the drag does not feed back into the distance.
        t0 = juce::roundToInt (e.mouseDownPosition.x) * length / width + visible.getStart();
        t1 = e.position.x * length / width + visible.getStart();
    }

    // Dragging right moves to earlier times: 50 of 500 pixels with 20 seconds visible is 2
    // seconds, so a start of 30 becomes 28.
    auto newStart = startVisibleStart - (t1 - t0);
    auto newEnd = std::max (newStart + length, newStart);

    if (newEnd > songEnd)
    {
        newStart -= newEnd - songEnd;
        newEnd = std::max (newStart, songEnd);
    }

    // Must follow the song end check, which can push the start below 0 when the window is longer
    // than the song. With length 120, song end 100 and start 0, that check gives -20 to 100, and
    // this one restores 0 to 120.
    if (newStart < 0.0)
    {
        newEnd = std::max (newEnd - newStart, 0.0);
        newStart = 0.0;
    }

    if (newStart != visible.getStart() || newEnd != visible.getEnd())
        viewModel.SetVisibleRange (newStart, newEnd);

    return dragging;
}

bool TimeDragScroller::mouseUp (const juce::MouseEvent&)
{
    // Released before the dragging test, since plain clicks take the hold too.
    interaction.release();

    if (! dragging)
        return false;

    owner.setMouseCursor (juce::MouseCursor::NormalCursor);
    dragging = false;
    return true;
}
