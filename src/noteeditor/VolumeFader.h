#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A gain fader from 0 to 2 whose travel gives the low gains more room (volumeFaderRange). */
class VolumeFader  : public juce::Slider
{
public:
    VolumeFader();

    /** A range from start to end where position p maps to
        start + (end - start) * (2^(k p) - 1) / (2^k - 1); computed in single precision. */
    static juce::NormalisableRange<double> logarithmicRange (float start, float end, float curveFactor);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeFader)
};
