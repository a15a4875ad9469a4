/*
 * Keeps the theme table, built once on the first call, and searches it by id; both functions
 * return references into that static table, so callers can hold on to them without copying.
 */
#include "lookandfeel/DrumTheme.h"

const std::array<DrumTheme, 6>& getDrumThemes()
{
    static const std::array<DrumTheme, 6> themes {{
        { "amber-red",            "Amber -> red",            juce::Colour (0xffe98034), juce::Colour (0xffffbf00), juce::Colour (0xfff32621) },
        { "blue-cyan",            "Blue -> cyan",            juce::Colour (0xff4b9dcd), juce::Colour (0xff315fd5), juce::Colour (0xff00e6cf) },
        { "deep-teal-vivid-teal", "Deep teal -> vivid teal", juce::Colour (0xff63c4ba), juce::Colour (0xff176b68), juce::Colour (0xff00f0c8) },
        { "violet-hot-pink",      "Violet -> hot pink",      juce::Colour (0xffadb5ed), juce::Colour (0xff6736ca), juce::Colour (0xffff3870) },
        { "blue-red-basic",       "Blue -> red",             juce::Colour (0xffc3cfd2), juce::Colour (0xff0000ff), juce::Colour (0xffff0000) },
        { "bronze-gold",          "Bronze -> gold",          juce::Colour (0xffceaf5a), juce::Colour (0xff806020), juce::Colour (0xffe8bb45) },
    }};

    return themes;
}

const DrumTheme& findDrumTheme (const juce::String& id)
{
    const auto& themes = getDrumThemes();

    for (auto& theme : themes)
        if (theme.id == id)
            return theme;

    // The fallback goes by position: index 3 is the violet-hot-pink row, so reordering the table
    // would change what an unknown or empty id gets.
    return themes[3];
}
