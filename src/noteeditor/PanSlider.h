#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A horizontal pan slider from -1 (left) to +1 (right), filled from the centre to the value,
    double-click for centre. Draws itself in the theme's slider colour. Message thread. */
class PanSlider  : public juce::Slider
{
public:
    PanSlider();
    ~PanSlider() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;

    juce::Colour backgroundColour { 0xff141414 }, grooveColour { 0xff3d3d3d }, fillColour { 0xffff7a18 },
                 thumbColour { 0xff2e2e2e }, markColour { 0xffeaeaea };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanSlider)
};
