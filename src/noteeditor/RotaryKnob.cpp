/*
 * Configures a slider turned by vertical dragging, with no text box.
 */
#include "noteeditor/RotaryKnob.h"

RotaryKnob::RotaryKnob()
    : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
}

RotaryKnob::~RotaryKnob() = default;
