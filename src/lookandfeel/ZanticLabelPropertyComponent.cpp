/*
 * Shows a heading through a label that fills the whole row, while a private look and feel leaves
 * out the name JUCE would draw. Colours are copied from the shared look and feel, so they are
 * copied again on each look-and-feel change.
 */
#include "lookandfeel/ZanticLabelPropertyComponent.h"

ZanticLabelPropertyComponent::ZanticLabelPropertyComponent (ZanticLookAndFeel& lf, const juce::String& text,
                                                            const juce::Font& font, juce::Justification justification)
    : juce::PropertyComponent (text, 25), shared (lf)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (font);
    addAndMakeVisible (label);
    setLookAndFeel (&ownLookAndFeel);
    applyColours();
}

ZanticLabelPropertyComponent::~ZanticLabelPropertyComponent()
{
    // The own look and feel is a member and is destroyed before the Component base, so the base
    // must let go of it first.
    setLookAndFeel (nullptr);
}

void ZanticLabelPropertyComponent::applyColours()
{
    if (! showColours)
        return;

    // The theme lives in the shared look and feel; the own one only hides the name.
    label.setColour (juce::Label::textColourId, shared.findColour (ZanticLookAndFeel::accentColourId));
    ownLookAndFeel.setColour (juce::PropertyComponent::backgroundColourId, shared.findColour (ZanticLookAndFeel::panelColourId));
    ownLookAndFeel.setColour (juce::PropertyComponent::labelTextColourId, shared.findColour (ZanticLookAndFeel::accentColourId));
}

void ZanticLabelPropertyComponent::lookAndFeelChanged()
{
    // Without this the label would keep the accent of the previous theme.
    applyColours();
    repaint();
}

void ZanticLabelPropertyComponent::resized()
{
    label.setBounds (getLocalBounds());
}
