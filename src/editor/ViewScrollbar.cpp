/*
 * Keeps the scroll thumb and one axis of the view model in step. A thumb move arrives in
 * scrollBarMoved and becomes a model setter call; the model's callbacks move the thumb with an
 * asynchronous notification, which leads back to scrollBarMoved. The circle ends there because the
 * model ignores a value it already has. Callbacks for the axis the bar does not serve are skipped.
 */
#include "editor/ViewScrollbar.h"

#include <cmath>

ViewScrollbar::ViewScrollbar (ViewModel& model, bool isVertical)
    : juce::ScrollBar (isVertical), viewModel (model), interaction (model, *this), vertical (isVertical)
{
    setAutoHide (false);

    // Limits go in before the range, since the thumb is constrained to the limits in force.
    if (vertical)
    {
        setRangeLimits (0.0, std::max (0.0, viewModel.GetNoteAxisLength()), juce::dontSendNotification);
        setCurrentRange (viewModel.GetVisibleNoteRange(), juce::dontSendNotification);
    }
    else
    {
        setRangeLimits (viewModel.GetSongRange(), juce::dontSendNotification);
        setCurrentRange (viewModel.GetVisibleRange(), juce::dontSendNotification);
    }

    addListener (this);
    viewModel.addListener (this);
}

ViewScrollbar::~ViewScrollbar()
{
    removeListener (this);
    viewModel.removeListener (this);
}

//==============================================================================
void ViewScrollbar::mouseDown (const juce::MouseEvent& e)
{
    // Held before the base class acts, because a press on the track scrolls by a page at once.
    interaction.hold();
    juce::ScrollBar::mouseDown (e);
    dragging = true;
}

void ViewScrollbar::mouseUp (const juce::MouseEvent& e)
{
    interaction.release();
    juce::ScrollBar::mouseUp (e);   // ends the thumb drag and stops the repeat timer
    repaint();
    dragging = false;
}

//==============================================================================
void ViewScrollbar::scrollBarMoved (juce::ScrollBar*, double newStart)
{
    if (! std::isfinite (newStart))
        return;

    if (! vertical)
    {
        viewModel.SetVisibleStart (newStart);
        return;
    }

    // The window is pushed back onto the axis with its length kept: with length 30 on an axis of
    // 100, a start of 80 gives 80 to 110, then 70 to 100. The upper end is handled first, so a
    // window longer than the axis finally starts at 0 and overshoots the end.
    const auto axisLength = viewModel.GetNoteAxisLength();
    const auto visible = viewModel.GetVisibleNoteRange();
    auto s = newStart;
    auto e = std::max (s + visible.getLength(), s);

    if (e > axisLength)
    {
        s += axisLength - e;
        e = std::max (s, axisLength);
    }

    if (s < 0.0)
    {
        e = std::max (e - s, 0.0);
        s = 0.0;
    }

    if (s != visible.getStart() || e != visible.getEnd())
        viewModel.SetVisibleNoteRange ({ s, e });
}

void ViewScrollbar::visibleRangeChanged (const juce::Range<double>& range)
{
    if (! vertical)
        setCurrentRange (range, juce::sendNotificationAsync);
}

// New limits cut the thumb to them; the window may have been set while the old ones were
// smaller (a restore before the song's length is known), so the thumb takes the window again.
void ViewScrollbar::songRangeChanged (const juce::Range<double>& range)
{
    if (! vertical)
    {
        setRangeLimits (range, juce::sendNotificationAsync);
        setCurrentRange (viewModel.GetVisibleRange(), juce::sendNotificationAsync);
    }
}

void ViewScrollbar::noteAxisLengthChanged (double length)
{
    if (vertical)
    {
        setRangeLimits (0.0, std::max (0.0, length), juce::sendNotificationAsync);
        setCurrentRange (viewModel.GetVisibleNoteRange(), juce::sendNotificationAsync);
    }
}

void ViewScrollbar::visibleNoteRangeChanged (const juce::Range<double>& range)
{
    if (vertical)
        setCurrentRange (range, juce::sendNotificationAsync);
}
