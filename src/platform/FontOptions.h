/*
 * From JUCE 8 on the name stands for JUCE's own class; before that, for a small value class that
 * gathers name, size, style and spacing and builds the juce::Font only on conversion.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zantic
{
#if JUCE_MAJOR_VERSION >= 8
using FontOptions = juce::FontOptions;
#else
/** The font description of newer JUCE versions, reduced to what our drawing code uses.
    Converts to juce::Font wherever a font is expected. */
class FontOptions
{
public:
    FontOptions() = default;
    explicit FontOptions (float heightPixels) : height (heightPixels) {}
    FontOptions (float heightPixels, int styleFlags) : height (heightPixels), style (styleFlags) {}
    FontOptions (const juce::String& typefaceName, float heightPixels, int styleFlags)
        : name (typefaceName), height (heightPixels), style (styleFlags) {}

    // Each of these changes a copy and returns it, so calls can be chained and the original stays
    // as it was.
    FontOptions withName (const juce::String& n) const      { auto c = *this; c.name = n; return c; }
    FontOptions withHeight (float h) const                  { auto c = *this; c.height = h; return c; }
    FontOptions withStyle (const juce::String& s) const     { auto c = *this; c.styleName = s; return c; }
    FontOptions withKerningFactor (float k) const           { auto c = *this; c.kerning = k; return c; }
    FontOptions withHorizontalScale (float s) const         { auto c = *this; c.horizontalScale = s; return c; }

    juce::String getName() const        { return name; }
    float getHeight() const noexcept    { return height; }
    float getKerningFactor() const      { return kerning; }
    float getHorizontalScale() const    { return horizontalScale; }

    operator juce::Font() const
    {
        // Without a name, JUCE's constructor for its default typeface is used.
        juce::Font font = name.isEmpty() ? juce::Font (height, style) : juce::Font (name, height, style);

        // A style name replaces the bold or italic chosen by the flags, so it is applied only when
        // one was given.
        if (styleName.isNotEmpty())
            font.setTypefaceStyle (styleName);

        font.setExtraKerningFactor (kerning);
        font.setHorizontalScale (horizontalScale);
        return font;
    }

private:
    juce::String name, styleName;
    float height = 14.0f;
    int style = juce::Font::plain;
    float kerning = 0.0f, horizontalScale = 1.0f;
};
#endif
} // namespace zantic
