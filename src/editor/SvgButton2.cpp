/*
 * Parses SVG data once into a drawable, then tints it from the look and feel and draws it over the
 * button background. Without a drawable only the background is painted.
 */
#include "editor/SvgButton2.h"

#include "lookandfeel/AssetHelpers.h"
#include "lookandfeel/ZanticLookAndFeel.h"

SvgButton2::SvgButton2 (const juce::String& buttonName, const void* svgData, size_t svgSize)
    : juce::Button (buttonName)
{
    if (svgData != nullptr && svgSize > 0)
        if (auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (svgData), (int) svgSize)))
            drawable = juce::Drawable::createFromSVG (*xml);

    // Called by hand once the drawable exists, so that the icon has its tint and area from the
    // start.
    lookAndFeelChanged();
    resized();
}

void SvgButton2::resized()
{
    // A margin of 3 pixels on each side. A button 4 pixels wide gets width 0, not -2, and
    // paintButton then skips the icon.
    iconArea = juce::Rectangle<float> (3.0f, 3.0f,
                                       (float) juce::jmax (0, getWidth() - 6),
                                       (float) juce::jmax (0, getHeight() - 6));
}

void SvgButton2::lookAndFeelChanged()
{
    if (drawable != nullptr)
        AssetHelpers::ApplyToggleStyle (*drawable, findColour (ZanticLookAndFeel::toolbarTextColourId));

    repaint();
}

void SvgButton2::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonOnColourId), highlighted, down);

    // Pressed wins over highlighted when both are set.
    if (drawable != nullptr && ! iconArea.isEmpty())
        drawable->drawWithin (g, iconArea, juce::RectanglePlacement::centred, down ? 0.6f : (highlighted ? 0.8f : 1.0f));
}
