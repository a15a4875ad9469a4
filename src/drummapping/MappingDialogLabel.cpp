/*
 * Paints the dialogs' text labels directly and prepares a label with its text, font and
 * click-through.
 */
#include "drummapping/MappingDialogLabel.h"

#include "drummapping/MappingDialogButton.h"

namespace DrumMidi
{
void MappingDialogLabel::paint (juce::Graphics& g)
{
    // Scales the colour's own alpha: text at alpha 128 draws at 64 when disabled.
    g.setColour (ScaleAlpha (findColour (juce::Label::textColourId), isEnabled() ? 1.0f : 0.5f));
    g.setFont (getFont());
    g.drawFittedText (getText(), juce::Rectangle<int> (5, 0, juce::jmax (0, getWidth() - 10), getHeight()),
                      getJustificationType(), 2);
}

void SetupDialogLabel (juce::Label& label, const juce::String& text, float fontHeight)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::FontOptions (fontHeight));
    // The second false lets clicks pass through child components as well.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace DrumMidi
