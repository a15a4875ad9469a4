#include "model/StoredXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::String nested (int depth, const char* open, const char* close)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += open;

    for (int i = 0; i < depth; ++i)
        text += close;

    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
} // namespace

TEST (StoredXml, NestingIsNeverCountedShallowerThanAParserDescends)
{
    struct Case { const char* what; juce::String text; bool deeperThanFour; };
    const Case cases[] = {
        { "our own tree", "<?xml version=\"1.0\"?>\r\n<A><B x=\"1\"><C><D id=\"M~0.00\"/><D/></C></B><B/></A>", false },
        { "siblings do not add up", nested (1, "<A>", "</A>") + nested (4, "<B>", "</B>") + nested (4, "<C>", "</C>"), false },
        { "five levels", nested (5, "<A>", "</A>"), true },
        { "five levels never closed", nested (5, "<A x='1'>", ""), true },
        { "a \"/>\" inside a value does not close the tag", nested (5, "<A v=\"/>\">", "</A>"), true },
        { "a '>' inside a value does not end the tag", nested (5, "<A v='>'>", "</A>"), true },
        { "comments and CDATA hold no elements", "<A><!-- <B><B><B><B> --><![CDATA[<B><B><B><B>]]></A>", false },
        { "a quote in a closing tag does not hide what follows", "<A></A \">" + nested (5, "<B>", "</B>"), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StoredXml::nestsDeeperThan (c.text, 4), c.deeperThanFour) << c.what;
}

// Regression: documents from outside went to the parser unchecked, and one nested 200,000 levels
// deep, or declaring an entity made of itself, overflowed the stack.
TEST (StoredXml, ParsesOurDocumentsAndRefusesWhatCouldExhaustTheParsersStack)
{
    struct Case { const char* what; juce::String text; bool parses; const char* refusal; };
    const Case cases[] = {
        { "a settings file",          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"a\" val=\"&lt;b&gt;\"/></PROPERTIES>", true, "" },
        { "64 levels",                nested (64, "<A>", "</A>"), true, "" },
        { "65 levels",                nested (65, "<A>", "</A>"), false, "its elements nest deeper than 64 levels" },
        { "10,000 levels",            nested (10000, "<A>", "</A>"), false, "its elements nest deeper than 64 levels" },
        { "200,000 levels",           nested (200000, "<A>", "</A>"), false, "its elements nest deeper than 64 levels" },
        { "200,000 levels never closed", nested (200000, "<A x=\"1\">", ""), false, "its elements nest deeper than 64 levels" },
        { "an entity made of itself", "<!DOCTYPE A [<!ENTITY x \"&&x;\">]><A v=\"&x;\"/>", false, "it declares a document type" },
        { "a document type in lower case after the header", "<?xml version=\"1.0\"?> <!doctype A><A/>", false, "it declares a document type" },
        { "text that does not parse", "pluginState? no", false, "" },
        { "no text",                  "", false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String refusal = "stale";
        const auto xml = StoredXml::parse (c.text, refusal);
        EXPECT_EQ (xml != nullptr, c.parses);
        EXPECT_EQ (refusal, juce::String (c.refusal));
    }
}
