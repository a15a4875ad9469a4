/*
 * Draws a round question mark and, on a click, builds a new window with the help text and hands it
 * to a call-out box. Attributed text is laid out once in the window's constructor and drawn from
 * that layout; plain text is measured there and laid out again when painted. The margins and font
 * used in paint() therefore have to match those of the constructors.
 */
#include "noteeditor/InfoButton.h"

#include "lookandfeel/ZanticLookAndFeel.h"

#include <cmath>

namespace
{
    constexpr float maxInfoWidth = 400.0f;

    juce::Colour brighterBy (juce::Colour c, float amount)
    {
        // Divides the distance to 255: with an amount of 0.4, 155 is 100 short of 255, 100 / 1.4
        // is cut to 71, and the result is 184.
        const auto lift = [amount] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) / (1.0f + amount))); };
        return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
    }

    juce::Colour darkerBy (juce::Colour c, float amount)
    {
        // Divides the value itself: with an amount of 0.6, 100 becomes 62.5, cut to 62.
        const auto drop = [amount] (juce::uint8 v) { return (juce::uint8) (int) (v / (1.0f + amount)); };
        return juce::Colour (drop (c.getRed()), drop (c.getGreen()), drop (c.getBlue()), c.getAlpha());
    }

    juce::GlyphArrangement plainTextGlyphs (const juce::String& text, float lineWidth)
    {
        juce::GlyphArrangement glyphs;
        // Font size, x 5 and baseline 20 are the ones paint() uses; a change here needs the same
        // change there.
        glyphs.addJustifiedText (juce::Font (15.0f), text, 5.0f, 20.0f, lineWidth, juce::Justification::left);
        return glyphs;
    }
} // namespace

//==============================================================================
InfoButton::InfoWindow::InfoWindow (const juce::AttributedString& attributed)
    : justification (attributed.getJustification()), useLayout (true)
{
    text = attributed.getText();
    layout.createLayout (attributed, maxInfoWidth, 10000000.0f);

    // Lines may start right of 0 (centred text): the window hugs the lines themselves.
    juce::Rectangle<float> bounds;

    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        const auto line = layout.getLine (i).getLineBounds();
        // The first line starts the union, so that the empty rectangle's origin at 0 plays no part
        // in it.
        bounds = i == 0 ? line : bounds.getUnion (line);
    }

    // Moves the lines left together: if the leftmost starts at 120, it now starts at 0 and the
    // others keep their offsets to it.
    for (int i = 0; i < layout.getNumLines(); ++i)
        layout.getLine (i).lineOrigin.x -= bounds.getX();

    layout.recalculateSize();
    // Rounded up so that no fraction of a glyph is cut off, plus the margin of 5 that paint()
    // leaves on each side: a width of 180.2 gives 191.
    setSize ((int) std::ceil (bounds.getWidth()) + 10, (int) std::ceil (bounds.getHeight()) + 10);
}

InfoButton::InfoWindow::InfoWindow (const juce::String& plain)
    : text (plain)
{
    const auto box = plainTextGlyphs (text, maxInfoWidth).getBoundingBox (0, -1, true);
    setSize (juce::jmax (0, (int) (box.getWidth() + 20.0f)), juce::jmax (0, (int) (box.getHeight() + 16.0f)));
}

InfoButton::InfoWindow::~InfoWindow() = default;

void InfoButton::InfoWindow::paint (juce::Graphics& g)
{
    if (useLayout)
    {
        layout.draw (g, juce::Rectangle<int> (5, 5, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 10)).toFloat());
        return;
    }

    g.setColour (findColour (ZanticLookAndFeel::infoTextColourId));
    g.setFont (juce::Font (15.0f));
    g.drawMultiLineText (text, 5, 20, getWidth() - 10, juce::Justification::left);
}

//==============================================================================
InfoButton::InfoButton (const juce::String& text)
    : juce::Button ({})
{
    SetInfoText (text);
}

InfoButton::~InfoButton() = default;

void InfoButton::SetInfoText (const juce::String& text)
{
    if (text.isNotEmpty())
        infoText = text;
}

std::unique_ptr<InfoButton::InfoWindow> InfoButton::CreateInfoWindow() const
{
    if (infoProvider)
        return std::make_unique<InfoWindow> (infoProvider());

    return std::make_unique<InfoWindow> (infoText);
}

void InfoButton::ShowInfo()
{
    auto window = CreateInfoWindow();
    // The window is not a child of the button, so it would not inherit the button's look and feel,
    // from which paint() takes the text colour.
    window->setLookAndFeel (&getLookAndFeel());
    // The box takes over the window. Without a parent component it lives on the desktop, hence the
    // screen coordinates.
    juce::CallOutBox::launchAsynchronously (std::move (window), getScreenBounds(), nullptr);
}

void InfoButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
}

void InfoButton::clicked()
{
    ShowInfo();
}

void InfoButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto base = findColour (ZanticLookAndFeel::accentColourId);
    // The circle keeps 2 pixels from each edge: a 24 pixel button gets a circle of 20.
    const auto e = (float) juce::jmax (0, getWidth() - 4), f = (float) juce::jmax (0, getHeight() - 4);
    auto colour = base.withAlpha ((juce::uint8) 178);

    // A press wins over hovering: it draws the ring in the full accent colour and leaves out the
    // dark disc.
    if (down)
    {
        colour = base;
    }
    else if (highlighted)
    {
        g.setColour (darkerBy (base, 0.6f));
        g.fillEllipse (2.0f, 2.0f, e, f);
        colour = brighterBy (base, 0.4f);
    }

    g.setColour (colour);
    g.drawEllipse (2.0f, 2.0f, e, f, 1.0f);
    g.drawText ("?", juce::Rectangle<float> (4.0f, 4.0f, juce::jmax (0.0f, e - 4.0f), juce::jmax (0.0f, f - 4.0f)),
                juce::Justification::centred, false);
}
