#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** One colour theme of the look and feel: an accent and the two ends of a gradient.

    The table is constant data; the settings store a theme by its id.
*/
struct DrumTheme
{
    juce::String id;
    juce::String displayName;
    juce::Colour accent;
    juce::Colour gradientStart;
    juce::Colour gradientEnd;
};

/** The six built-in themes in listing order. */
const std::array<DrumTheme, 6>& getDrumThemes();

/** The theme with exactly this id (case-sensitive); "violet-hot-pink" for any other id. */
const DrumTheme& findDrumTheme (const juce::String& id);
