#pragma once

#include "editor/ViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A scroll bar bound both ways to one axis of the view model: the time axis (horizontal) or
    the note axis (vertical). Moving the thumb scrolls the view keeping its length; the model's
    changes move the thumb. A press holds the model's interaction count until its release.

    Owned by the workspace; the view model must outlive it. Message thread only.
*/
class ViewScrollbar  : public juce::ScrollBar,
                       private juce::ScrollBar::Listener,
                       private ViewModel::Listener
{
public:
    ViewScrollbar (ViewModel&, bool vertical);
    ~ViewScrollbar() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isDragging() const noexcept    { return dragging; }

private:
    ViewModel& viewModel;
    ViewModel::InteractionHold interaction;
    bool dragging = false;
    const bool vertical;

    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    void visibleRangeChanged (const juce::Range<double>&) override;
    void songRangeChanged (const juce::Range<double>&) override;
    void noteAxisLengthChanged (double) override;
    void visibleNoteRangeChanged (const juce::Range<double>&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewScrollbar)
};
