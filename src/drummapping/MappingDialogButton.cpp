/*
 * Paints the dialog buttons and supplies the alpha helper and the primary mark they use. Each
 * paint reads the button's variant afresh from its component property and name, then draws from
 * back to front: fill, outline, focus ring, text. No variant is cached, so a change shows at the
 * next repaint.
 */
#include "drummapping/MappingDialogButton.h"


namespace DrumMidi
{
juce::Colour ScaleAlpha (juce::Colour colour, float scale)
{
    // Clamped before the cast to 8 bits, which would otherwise wrap: alpha 200 at scale 2 gives
    // 400, held at 255 instead of becoming 144.
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) colour.getAlpha() * scale)));
}

void MarkPrimary (juce::Button& button)
{
    button.getProperties().set (MappingDialogButton::primaryProperty, true);
}

void MappingDialogButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // On a button that was never marked the property reads as a void var, which converts to false.
    const bool primary = getProperties()[primaryProperty];
    const bool textOnly = getName() == textOnlyName;
    const auto textColour = findColour (juce::Label::textColourId);

    auto fill = primary ? findColour (juce::TextButton::buttonOnColourId)
                        : findColour (juce::ResizableWindow::backgroundColourId).contrasting (0.08f);

    if (highlighted)
        fill = fill.brighter (0.08f);

    if (down)
        fill = fill.darker (0.1f);

    const float alphaScale = isEnabled() ? 1.0f : 0.45f;
    // The half-pixel inset puts the 1-pixel outline on whole pixels, so it stays sharp; jmax keeps
    // a tiny button from giving a negative size.
    const auto frame = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1.0f),
                                               juce::jmax (0.0f, (float) getHeight() - 1.0f));

    if (! textOnly || highlighted)
    {
        g.setColour (ScaleAlpha (fill, alphaScale));
        g.fillRoundedRectangle (frame, 4.0f);
    }

    if (! textOnly)
    {
        g.setColour (textColour.withAlpha (0.22f * alphaScale));
        g.drawRoundedRectangle (frame, 4.0f, 1.0f);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (findColour (juce::TextButton::buttonOnColourId));
        g.drawRoundedRectangle ({ 2.0f, 2.0f, juce::jmax (0.0f, (float) getWidth() - 4.0f),
                                  juce::jmax (0.0f, (float) getHeight() - 4.0f) }, 3.0f, 1.0f);
    }

    // Chosen from the fill after hover and press have changed it, so the text contrasts with the
    // colour really drawn.
    const auto text = primary ? (fill.getPerceivedBrightness() >= 0.5f ? juce::Colour (0xff000000) : juce::Colour (0xffffffff))
                              : textColour;
    g.setColour (ScaleAlpha (text, alphaScale));
    g.setFont (juce::FontOptions (14.0f));
    g.drawFittedText (getButtonText(),
                      juce::Rectangle<int> (5, 2, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 4)),
                      juce::Justification::centred, 1);
}
} // namespace DrumMidi
