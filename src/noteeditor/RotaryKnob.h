#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary knob dragged up and down, without a value box: its owner sets range, readout and
    handlers. Draws as every rotary slider of the look and feel. Message thread only. */
class RotaryKnob  : public juce::Slider
{
public:
    RotaryKnob();
    ~RotaryKnob() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryKnob)
};
