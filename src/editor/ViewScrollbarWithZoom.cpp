/*
 * Lays out a scroll bar, a zoom slider and an optional button along one strip, and on the time
 * axis ties the slider to the model's zoom. A slider move goes to SetZoom; visible-range and
 * song-range changes write the model's zoom back without notification, so the update does not
 * start another zoom. The vertical variant does not listen to the model and ignores its own slider
 * callback.
 */
#include "editor/ViewScrollbarWithZoom.h"

namespace
{
constexpr int maximumSliderLength = 70;
constexpr int minimumShownSliderLength = 29;
constexpr int autoFitButtonLength = 18;
constexpr int sliderOverlap = 2;

/** Linear and inverted: proportion 0 is the largest zoom (the whole axis). */
juce::NormalisableRange<double> invertedZoomRange (double minZoom, double maxZoom)
{
    // The first two functions must stay inverses of each other. With limits 0.1 and 1, proportion
    // 0.5 gives 1 - 0.5 * 0.9 = 0.55, and 0.55 gives -0.45 / -0.9 = 0.5. Equal limits would divide
    // by zero.
    return { minZoom, maxZoom,
             [] (double lo, double hi, double p) { return hi - p * (hi - lo); },
             [] (double lo, double hi, double z) { return (z - hi) / (lo - hi); },
             [] (double lo, double hi, double z) { return juce::jlimit (lo, hi, z); } };
}
} // namespace

ViewScrollbarWithZoom::ViewScrollbarWithZoom (ViewModel& model, bool isVertical, double minimumVerticalZoom)
    : viewModel (model), scrollbar (model, isVertical), vertical (isVertical)
{
    addAndMakeVisible (scrollbar);

    zoomSlider.setSliderStyle (vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
    zoomSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    zoomSlider.setTooltip ("Zoom in/out");
    zoomSlider.setNormalisableRange (vertical ? invertedZoomRange (minimumVerticalZoom, 1.0)
                                              : invertedZoomRange (viewModel.GetMinZoom(), viewModel.GetMaxZoom()));
    zoomSlider.setDoubleClickReturnValue (true, 1.0);
    zoomSlider.setValue (1.0, juce::dontSendNotification);
    zoomSlider.addListener (this);
    // Added hidden, because resized decides whether there is room for it.
    addChildComponent (zoomSlider);

    if (vertical)
    {
        autoFitButton.getProperties().set ("compactAutoFit", true);
        addAndMakeVisible (autoFitButton);
    }
    else
    {
        showModelZoom();
        viewModel.addListener (this);
    }
}

ViewScrollbarWithZoom::~ViewScrollbarWithZoom()
{
    zoomSlider.removeListener (this);
    // The vertical variant was not registered; juce::ListenerList ignores the removal of an absent
    // listener.
    viewModel.removeListener (this);
}

int ViewScrollbarWithZoom::sliderLengthFor (int barLength) noexcept
{
    // A bar of 200 gives 60, one of 300 is capped from 90 to 70, and one of 90 gives 27, which
    // resized treats as too short to show.
    return std::min (juce::roundToInt (0.3f * (float) barLength), maximumSliderLength);
}

void ViewScrollbarWithZoom::resized()
{
    auto w = getWidth(), h = getHeight();
    auto length = sliderLengthFor (vertical ? h : w);
    const auto showSlider = length >= minimumShownSliderLength;

    if (vertical)
    {
        // The vertical strip is filled from the bottom up. At height 300 the button takes the last
        // 18 pixels, the slider the 70 above them (212 to 282), and the bar the remaining 212.
        const auto b = std::min (autoFitButtonLength, h);
        autoFitButton.setBounds (0, h - b + 1, std::max (w - 1, 0), std::max (b - 2, 0));
        h -= b;
    }

    zoomSlider.setVisible (showSlider);

    if (showSlider)
    {
        if (vertical)
        {
            length = std::min (h, length);
            zoomSlider.setBounds (-sliderOverlap, h - length, w + 2 * sliderOverlap, length);
            h -= length;
        }
        else
        {
            length = std::min (w, length);
            zoomSlider.setBounds (w - length, -sliderOverlap, length, h + 2 * sliderOverlap);
            w -= length;
        }
    }

    if (vertical)
        scrollbar.setBounds (2, 0, std::max (w - 4, 0), std::max (h, 0));
    else
        scrollbar.setBounds (0, 2, std::max (w, 0), std::max (h - 4, 0));
}

void ViewScrollbarWithZoom::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &zoomSlider && ! vertical)
        viewModel.SetZoom (zoomSlider.getValue());
}

void ViewScrollbarWithZoom::showModelZoom()
{
    zoomSlider.setValue (viewModel.GetZoom(), juce::dontSendNotification);
}

void ViewScrollbarWithZoom::visibleRangeChanged (const juce::Range<double>&)   { showModelZoom(); }
void ViewScrollbarWithZoom::songRangeChanged (const juce::Range<double>&)      { showModelZoom(); }
