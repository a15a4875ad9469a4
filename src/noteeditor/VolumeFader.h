#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A vertical gain fader from 0 to 2 (1 = unity) whose travel gives the low gains more room
    (volumeFaderRange), with an editable value box below and double-click for unity.
    Draws itself in the theme's slider colour. Message thread. */
class VolumeFader  : public juce::Slider
{
public:
    explicit VolumeFader (const juce::String& componentName = {});
    ~VolumeFader() override;

    /** A range from start to end where position p maps to
        start + (end - start) * (2^(k p) - 1) / (2^k - 1); computed in single precision. */
    static juce::NormalisableRange<double> logarithmicRange (float start, float end, float curveFactor);

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    /** Text without a number keeps the current value rather than muting the track. */
    double getValueFromText (const juce::String&) override;
    juce::String getTextFromValue (double) override;

    juce::Colour backgroundColour { 0xff141414 }, grooveColour { 0xff3d3d3d }, fillColour { 0xff8a8a8a },
                 fillDarkColour { 0xff3a3a3a }, thumbColour { 0xff2e2e2e };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeFader)
};
