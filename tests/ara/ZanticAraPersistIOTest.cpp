#include "ara/ZanticAraPersistIO.h"

#include <gtest/gtest.h>

TEST (ZanticAraPersistIO, NestingIsNeverCountedShallowerThanAParserDescends)
{
    const auto nested = [] (int depth, const char* open, const char* close)
    {
        juce::String text;

        for (int i = 0; i < depth; ++i)
            text << open;

        for (int i = 0; i < depth; ++i)
            text << close;

        return text;
    };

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
        EXPECT_EQ (ZanticAraPersistIO::nestsDeeperThan (c.text, 4), c.deeperThanFour) << c.what;
}

TEST (ZanticAraPersistIO, AClipInputRemembersAnyShortRead)
{
    const char bytes[] = { 1, 2, 3, 4, 5, 6 };
    juce::MemoryInputStream archive (bytes, sizeof (bytes), false);
    ZanticAraPersistIO::ClipInput clip (archive);

    EXPECT_EQ (clip.readInt(), 0x04030201);
    EXPECT_FALSE (clip.sawShortRead());
    EXPECT_EQ (clip.getTotalLength(), 6);
    EXPECT_EQ (clip.getPosition(), 4);
    EXPECT_EQ (clip.readInt(), 0) << "two bytes left";
    EXPECT_TRUE (clip.sawShortRead());
    EXPECT_TRUE (archive.isExhausted());
}
