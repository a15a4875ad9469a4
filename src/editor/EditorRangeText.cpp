#include "editor/EditorRangeText.h"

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
    const auto fields = juce::StringArray::fromTokens (text.toString(), "|", {});
    const auto start = fields.size() > 0 ? parse<Number> (fields[0]) : Number (0);
    const auto end = fields.size() > 1 ? parse<Number> (fields[1]) : Number (0);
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
