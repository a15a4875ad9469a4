/*
 * Draws three dots, over a rounded tint while hovered or pressed, with both shapes computed from
 * the button's current size so that they stay aligned.
 */
#include "lookandfeel/OverflowButton.h"
#include "lookandfeel/LookAndFeelGeometry.h"
#include "lookandfeel/ZanticLookAndFeel.h"

OverflowButton::OverflowButton()
    : juce::Button ("More tools")
{
    setTooltip ("More tools");
}

void OverflowButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    if (isMouseOver || isButtonDown)
    {
        // Pressing doubles the hover tint, from 0.09 to 0.18.
        g.setColour (findColour (ZanticLookAndFeel::accentColourId).withAlpha (isButtonDown ? 0.18f : 0.09f));
        g.fillRoundedRectangle (LookAndFeelGeometry::overflowBox (getWidth(), getHeight()), 5.0f);
    }

    g.setColour (findColour (ZanticLookAndFeel::textColourId).withAlpha (isEnabled() ? 0.85f : 0.4f));

    for (const auto& dot : LookAndFeelGeometry::overflowDots (getWidth(), getHeight()))
        g.fillEllipse (dot);
}
