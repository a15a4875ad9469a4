#include "editor/EditorRangeText.h"

#include "model/SongModelNonAra.h"

#include <charconv>
#include <cmath>

namespace
{
template <typename Number>
juce::String shortest (Number value)
{
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return result.ec == std::errc() ? juce::String (text, (size_t) (result.ptr - text)) : juce::String ("0");
}

template <typename Number>
Number parse (const juce::String& field)
{
    const auto text = field.trim().toStdString();
    Number value = 0;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), value);

    // "inf" and "nan" parse too; a range made of them would poison every view that reads it.
    return result.ec == std::errc() && std::isfinite (value) ? value : Number (0);
}

template <typename Number>
juce::Range<Number> readPair (const juce::var& text)
{
    // Past what a song can hold, a position times a view's pixels per second leaves every
    // coordinate type the views draw with.
    const auto bound = (Number) SongModelNonAra::maxSongSeconds;
    const auto field = [&] (const juce::StringArray& fields, int i)
    {
        return fields.size() > i ? juce::jlimit (-bound, bound, parse<Number> (fields[i])) : Number (0);
    };

    const auto fields = juce::StringArray::fromTokens (text.toString(), "|", {});
    const auto start = field (fields, 0);
    const auto end = field (fields, 1);
    return { start, juce::jmax (start, end) };
}
} // namespace

juce::String EditorRangeText::write (juce::Range<double> range)
{
    return shortest (range.getStart()) + "|" + shortest (range.getEnd());
}

juce::String EditorRangeText::write (juce::Range<float> range)
{
    return shortest (range.getStart()) + "|" + shortest (range.getEnd());
}

juce::Range<double> EditorRangeText::read (const juce::var& text)
{
    return readPair<double> (text);
}

juce::Range<float> EditorRangeText::readFloat (const juce::var& text)
{
    return readPair<float> (text);
}
