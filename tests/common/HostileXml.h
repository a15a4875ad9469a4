#pragma once

#include <string>
#include <vector>

namespace zantic::test
{
/** Text that puts elements some levels deep where a document's content may stand, and that a
    check counting tags without JUCE's parser's own rules (comments and processing instructions
    skipped inside tags, a processing instruction ended only by "?>", an unknown entity read as
    the elements its name holds) counts shallow. */
struct HostileXml
{
    const char* what;
    std::string text;
};

inline std::string repeated (const char* piece, int times)
{
    std::string text;

    for (int i = 0; i < times; ++i)
        text += piece;

    return text;
}

inline std::vector<HostileXml> deepElementsPastACount (int levels)
{
    const auto open = repeated ("<A>", levels);

    return {
        { "a quote opened in a comment inside a tag",              "<R <!-- \" -->>" + open + "\">" },
        { "a quote opened in a processing instruction in a tag",   "<R <?x \"?>>" + open + "\">" },
        { "a '/>' in a processing instruction in a tag",           "<R <?p /> ?>>" + open },
        { "a '/>' in a comment in a tag",                          "<R <!-- /> -->>" + open },
        { "closing tags inside processing instructions",           repeated ("<A><?p > </a> ?>", levels) },
        { "a processing instruction ended only by '?>', well formed", "<?x > <!-- ?>" + open + "-->" + repeated ("</A>", levels) },
        { "elements in the name of an unknown entity",             "<R>&" + open + ";</R>" },
    };
}
} // namespace zantic::test
