#pragma once

#include "editor/ViewScrollbar.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A view scroll bar with its zoom slider and, on the note axis, the auto-fit button "A".

    The horizontal variant zooms the time axis itself and keeps its slider on the model's zoom;
    the vertical variant's slider and button are bound by the note editor. The slider is
    inverted: its left (or top) end is the whole axis, its other end the closest zoom. It is
    shown only where there is room for it.

    Owned by the workspace; the view model must outlive it. Message thread only.
*/
class ViewScrollbarWithZoom  : public juce::Component,
                               private juce::Slider::Listener,
                               private ViewModel::Listener
{
public:
    /** minimumVerticalZoom is the vertical slider's closest zoom (the workspaces pass 0.1);
        the horizontal slider takes the view model's zoom range. */
    ViewScrollbarWithZoom (ViewModel&, bool vertical, double minimumVerticalZoom);
    ~ViewScrollbarWithZoom() override;

    void resized() override;

    /** Pixels of the slider along the bar for a bar of this length; hidden at 28 or less. */
    static int sliderLengthFor (int barLength) noexcept;

    ViewModel& viewModel;
    ViewScrollbar scrollbar;
    juce::Slider zoomSlider;
    juce::TextButton autoFitButton { "A" };
    const bool vertical;

private:
    void sliderValueChanged (juce::Slider*) override;
    void visibleRangeChanged (const juce::Range<double>&) override;
    void songRangeChanged (const juce::Range<double>&) override;
    void showModelZoom();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewScrollbarWithZoom)
};
