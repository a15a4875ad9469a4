#include "model/StoredXml.h"

#include <algorithm>
#include <string_view>

namespace StoredXml
{
namespace
{
/** Index just past the closing '>' of the tag that starts at `from`, skipping quoted attribute
    values; text.size() when the tag never closes. */
size_t endOfTag (std::string_view text, size_t from, bool& selfClosing)
{
    char quote = 0;

    for (auto i = from; i < text.size(); ++i)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            selfClosing = i > from && text[i - 1] == '/';
            return i + 1;
        }
    }

    selfClosing = false;
    return text.size();
}

size_t skipPast (std::string_view text, size_t from, std::string_view terminator)
{
    const auto found = text.find (terminator, from);
    return found == std::string_view::npos ? text.size() : found + terminator.size();
}

/** Wherever it stands: the parser reads one only at the start, but refusing more costs nothing,
    since our writers escape every '<' inside a value. */
bool declaresADocumentType (std::string_view text)
{
    constexpr std::string_view keyword ("<!DOCTYPE");

    for (auto at = text.find ("<!"); at != std::string_view::npos && text.size() - at >= keyword.size(); at = text.find ("<!", at + 2))
        if (std::equal (keyword.begin(), keyword.end(), text.begin() + (std::ptrdiff_t) at,
                        [] (char k, char c) { return k == (c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c); }))
            return true;

    return false;
}
} // namespace

bool nestsDeeperThan (const juce::String& xmlText, int maxDepth)
{
    const std::string_view text (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    int depth = 0;
    size_t i = 0;

    while (i < text.size())
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        const auto rest = text.substr (i);

        if (rest.rfind ("<!--", 0) == 0)
        {
            i = skipPast (text, i + 4, "-->");
        }
        else if (rest.rfind ("<![CDATA[", 0) == 0)
        {
            i = skipPast (text, i + 9, "]]>");
        }
        else if (rest.size() > 1 && (rest[1] == '?' || rest[1] == '!'))
        {
            // The earliest possible end: a parser skipping further only sees fewer elements.
            i = skipPast (text, i + 2, ">");
        }
        else
        {
            if (rest.size() > 1 && rest[1] == '/')
            {
                // A parser ends the open element at the first '>', quotes or not.
                depth = std::max (0, depth - 1);
                i = skipPast (text, i + 2, ">");
                continue;
            }

            bool selfClosing = false;
            i = endOfTag (text, i + 1, selfClosing);

            if (! selfClosing && ++depth > maxDepth)
                return true;
        }
    }

    return false;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String& refusal)
{
    refusal.clear();

    if (declaresADocumentType (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8())))
    {
        refusal = "it declares a document type";
        return {};
    }

    if (nestsDeeperThan (text, maxDepth))
    {
        refusal = "its elements nest deeper than " + juce::String (maxDepth) + " levels";
        return {};
    }

    return juce::parseXML (text);
}
} // namespace StoredXml
