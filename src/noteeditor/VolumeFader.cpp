/*
 * Sets up a vertical slider with a curved value range, parses and formats its text box, and paints
 * the groove, fill and thumb itself. lookAndFeelChanged caches the theme's fill colours and paint
 * reads them, so a theme change must pass through it to be seen. The base slider still handles
 * dragging and supplies the value's pixel position; its text box is a child component and draws
 * itself.
 */
#include "noteeditor/VolumeFader.h"

#include "core/ProcessWideObjects.h"
#include "lookandfeel/ZanticLookAndFeel.h"

#include <cmath>

VolumeFader::VolumeFader (const juce::String& componentName)
    : juce::Slider (componentName)
{
    setNormalisableRange (volumeFaderRange);
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 20);
    setDoubleClickReturnValue (true, 1.0);
}

VolumeFader::~VolumeFader() = default;

juce::NormalisableRange<double> VolumeFader::logarithmicRange (float start, float end, float k)
{
    // The first function turns position into value, the second is its exact inverse. For 0 to 2
    // with k = 2, position 0.5 gives 2 * (2 - 1) / (4 - 1) = 0.667, and back: log2 (3 * 0.667 / 2
    // + 1) / 2 = 0.5. k must not be 0 and start must differ from end, or the divisions fail.
    return juce::NormalisableRange<double> (
        start, end,
        [k] (double rangeStart, double rangeEnd, double position)
        {
            const auto s = (float) rangeStart, e = (float) rangeEnd;
            return (double) (s + (e - s) * (std::exp2 (k * (float) position) - 1.0f) / (std::exp2 (k) - 1.0f));
        },
        [k] (double rangeStart, double rangeEnd, double value)
        {
            const auto s = (float) rangeStart, e = (float) rangeEnd;
            return (double) (std::log2 ((std::exp2 (k) - 1.0f) * ((float) value - s) / (e - s) + 1.0f) / k);
        });
}

void VolumeFader::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    backgroundColour = findColour (ZanticLookAndFeel::raisedPanelColourId);
    const auto sliderColour = findColour (juce::Slider::rotarySliderFillColourId);
    fillColour = sliderColour.brighter (0.2f);
    fillDarkColour = sliderColour.darker (1.9f);
    repaint();
}

double VolumeFader::getValueFromText (const juce::String& text)
{
    // Keeps the leading number, so "1.5 dB" reads as 1.5; a lone "e" passes this filter but has no
    // digit and is turned away next.
    const auto number = text.trim().initialSectionContainingOnly ("0123456789.+-eE");

    if (! number.containsAnyOf ("0123456789"))
        return getValue();

    const auto value = number.getDoubleValue();
    // An overflowing entry such as "1e999" parses as infinity and keeps the current value.
    return std::isfinite (value) ? value : getValue();
}

juce::String VolumeFader::getTextFromValue (double value)
{
    return juce::String (value, 2);
}

void VolumeFader::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    // Equals W / 2 - 3, which centres the 6 pixel groove.
    const auto gx = (W - 8.0f) / 2.0f + 1.0f;

    g.setColour (grooveColour);
    g.fillRoundedRectangle (gx, 8.0f, 6.0f, H - 32.0f, 3.0f);

    const auto bottom = H - 24.0f;
    // The inner jmax keeps the limits in order when the fader is under 32 pixels high.
    const auto y = juce::jlimit (8.0f, juce::jmax (8.0f, bottom), (float) getPositionOfValue (getValue()));
    g.setGradientFill (juce::ColourGradient (fillColour, gx + 3.0f, y, fillDarkColour, gx + 3.0f, bottom, false));
    g.fillRoundedRectangle (gx, y, 6.0f, bottom - y, 3.0f);

    // The cast selects the 0 to 255 overload of withAlpha; a float would mean 0 to 1.
    g.setColour (fillColour.withAlpha ((juce::uint8) 76));
    g.drawLine (gx + 3.0f, 10.0f, gx + 3.0f, H - 26.0f, 1.0f);

    // Centres the 14 pixel thumb on the value but stops it short of both groove ends. At H = 200
    // the lowest value has y = 176, and ty becomes 164.1 instead of 169.
    const auto ty = y - 7.0f < 5.9f ? 5.9f : juce::jmin (y - 7.0f, H - 35.9f);
    const auto left = W / 2.0f - 12.0f;
    const auto shade = juce::Colours::black.withAlpha ((juce::uint8) 140);

    // Drawn before the thumb and slightly offset, so only its lower right edge shows as a shadow.
    g.setColour (shade);
    g.fillRoundedRectangle (left + 1.0f, ty + 1.4f, 24.0f, 14.0f, 3.5f);
    g.setGradientFill (juce::ColourGradient (thumbColour.brighter (0.18f), W / 2.0f, ty,
                                             thumbColour.darker (0.22f), W / 2.0f, ty + 14.0f, false));
    g.fillRoundedRectangle (left, ty, 24.0f, 14.0f, 3.5f);
    g.setColour (shade);
    g.drawRoundedRectangle (left, ty, 24.0f, 14.0f, 3.5f, 1.2f);

    // A dark bar with a lighter one 0.7 pixels higher forms the grip mark.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 102));
    g.fillRoundedRectangle (W / 2.0f - 7.68f, ty + 6.7f, 15.36f, 2.0f, 2.0f);
    g.setColour (fillColour.withAlpha ((juce::uint8) 51));
    g.fillRoundedRectangle (W / 2.0f - 7.68f, ty + 6.0f, 15.36f, 2.0f, 2.0f);
}
