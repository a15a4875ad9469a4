/*
 * Draws a pan slider by hand over juce::Slider, which still handles the mouse, the value and the
 * double-click. Theme colours are read in lookAndFeelChanged and kept in the colour fields, so
 * paint uses the last ones read, or the header's defaults before that. paint layers groove, value
 * fill, centre tick and thumb in that order, so the thumb covers the rest.
 */
#include "noteeditor/PanSlider.h"

#include "lookandfeel/ZanticLookAndFeel.h"

#include <cmath>

PanSlider::PanSlider()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (-1.0, 1.0, 0.0001);
    setDoubleClickReturnValue (true, 0.0);
}

PanSlider::~PanSlider() = default;

void PanSlider::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    backgroundColour = findColour (ZanticLookAndFeel::raisedPanelColourId);
    fillColour = findColour (juce::Slider::rotarySliderFillColourId);
    repaint();
}

void PanSlider::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    // Centres the 7 pixel groove: a height of 24 gives 8.5, so it spans 8.5 to 15.5 around the
    // middle at 12.
    const auto gy = juce::jmax (0.0f, H - 4.0f) / 2.0f - 1.5f;
    const auto gw = juce::jmax (0.0f, W - 4.0f);

    g.setColour (grooveColour);
    g.fillRoundedRectangle (2.0f, gy, gw, 7.0f, 3.5f);

    const auto range = getRange();
    // Maps a value to an x on the groove. With a width of 104, gw is 100, so 0 lands at 52 and 0.5
    // at 77.
    const auto xOf = [&] (double v)
    {
        const auto p = range.getLength() > 0.0 ? (range.clipValue (v) - range.getStart()) / range.getLength() : 0.0;
        return juce::jlimit (2.0f, gw + 2.0f, 2.0f + gw * (float) p);
    };
    const auto value = getValue();
    const auto x0 = xOf (0.0), xv = xOf (value);
    const auto bright = fillColour.brighter (0.2f);
    const auto cy = gy + 3.5f;

    // At centre there is no span to fill, and the gradient's two end points would coincide.
    if (std::abs (value) > 1.0e-9)
    {
        const auto lo = juce::jmin (x0, xv), hi = juce::jmax (x0, xv);
        g.setGradientFill (juce::ColourGradient (fillColour.darker (0.9f), x0, cy, bright, xv, cy, false));
        g.fillRect (lo, gy, hi - lo, 7.0f);
    }

    g.setColour (bright.withAlpha ((juce::uint8) 51));
    g.drawLine (7.0f, cy, gw - 3.0f, cy, 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 102));
    g.drawLine (x0, gy - 4.0f, x0, gy + 11.0f, 1.2f);

    // Keeps the 10 pixel thumb inside the groove at both ends. With a width of 104, a value of 1
    // puts xv at 102 and left at 92, not 97.
    const auto left = xv - 5.0f < 2.0f ? 2.0f : juce::jmin (xv - 5.0f, gw - 8.0f);
    const auto shade = juce::Colours::black.withAlpha ((juce::uint8) 140);

    g.setColour (shade);
    g.fillRoundedRectangle (left + 1.0f, cy - 8.6f, 10.0f, 20.0f, 1.5f);
    g.setGradientFill (juce::ColourGradient (thumbColour.brighter (0.18f), left + 5.0f, cy - 10.0f,
                                             thumbColour.darker (0.22f), left + 5.0f, cy + 10.0f, false));
    g.fillRoundedRectangle (left, cy - 10.0f, 10.0f, 20.0f, 1.5f);
    g.setColour (shade);
    g.drawRoundedRectangle (left, cy - 10.0f, 10.0f, 20.0f, 1.5f, 1.2f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 102));
    g.fillRect (left + 4.7f, cy - 5.0f, 2.0f, 10.0f);
    g.setColour (bright.withAlpha ((juce::uint8) 76));
    g.fillRect (left + 4.0f, cy - 5.0f, 2.0f, 10.0f);
}
