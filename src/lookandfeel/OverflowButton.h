#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The button a toolbar shows when it is too narrow for its items: three dots, "More tools".
    Made by the look and feel, owned by the toolbar. */
class OverflowButton  : public juce::Button
{
public:
    OverflowButton();

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverflowButton)
};
