/*
 * Checks how StoredText validates and decodes zero-terminated UTF-8, both from a byte buffer and
 * from a JUCE input stream. One table of byte sequences drives the first two tests, so the
 * validator, the buffer decoder and the stream reader must agree on what is valid. The last two
 * tests cover input with no terminator, where the buffer and stream functions differ.
 */
#include "model/StoredText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// bytes is a std::string because it carries its own length, so a case can hold a zero byte and
// more data behind it.
struct Utf8Case { const char* what; std::string bytes; bool valid; };

// Some literals are split, as in "\xC3\xBC" "che", because a hex escape takes in every hex digit
// that follows and would swallow the c. Cases with an inner zero pass an explicit length, or the
// string would end there.
const Utf8Case utf8Cases[] = {
    { "plain ASCII",                           "kit|Zantic_2.wav",                 true },
    { "two-, three- and four-byte characters", "K\xC3\xBC" "che \xE2\x82\xAC \xF0\x9F\xA5\x81", true },
    { "highest code point U+10FFFF",           "\xF4\x8F\xBF\xBF",                 true },
    { "last before the surrogates U+D7FF",     "\xED\x9F\xBF",                     true },
    { "first after the surrogates U+E000",     "\xEE\x80\x80",                     true },
    { "text after a zero byte is not read",    std::string ("ok\0\xFF", 4),        true },
    { "overlong NUL",                          "kit|Zantic_\xC0\x80.wav",          false },
    { "overlong two-byte slash",               "\xC1\xAF",                         false },
    { "overlong three-byte",                   "\xE0\x80\xAF",                     false },
    { "overlong four-byte",                    "\xF0\x80\x80\xAF",                 false },
    { "high surrogate",                        "\xED\xA0\x80",                     false },
    { "low surrogate",                         "\xED\xBF\xBF",                     false },
    { "past U+10FFFF",                         "\xF4\x90\x80\x80",                 false },
    { "five-byte lead",                        "\xF8\x88\x80\x80\x80",             false },
    { "lone continuation byte",                "Z\x80ntic",                        false },
    { "lead byte followed by ASCII",           "Zanti\xC3" "c.wav",                false },
    { "three-byte lead, ASCII third byte",     "\xE2\x82" "A",                     false },
    { "four-byte lead, ASCII last byte",       "\xF0\x9F\xA5" "A",                 false },
    { "lead byte before the zero byte",        std::string ("ab\xC3\0\xA9", 5),    false },
    { "cut off by the end",                    "wa\xF0\x9F",                       false },
    { "0xFF",                                  "\xFF",                             false },
};
} // namespace

TEST (StoredText, AcceptsOnlyStrictUtf8)
{
    for (const auto& c : utf8Cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (StoredText::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid);
        EXPECT_EQ (StoredText::toString (c.bytes.data(), c.bytes.size()).has_value(), c.valid);
    }
}

TEST (StoredText, ReadGivesTheTextOrNothing)
{
    for (const auto& c : utf8Cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = c.bytes;
        // The terminator ends the text and "next" stands for following data, which must not show
        // up in the result.
        bytes.push_back ('\0');
        bytes += "next";
        // Passing false makes the stream refer to bytes without copying, so bytes must outlive it.
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        juce::String text;
        const auto ok = StoredText::read (in, text);

        EXPECT_EQ (ok, c.valid);

        // c_str() cuts the expected value at the first zero: "ok\0\xFF" must read as "ok".
        if (c.valid)
            EXPECT_EQ (text.toStdString(), std::string (c.bytes.c_str()));
        else
            EXPECT_TRUE (text.isEmpty());
    }
}

TEST (StoredText, ReadOfTextCutOffByTheEndKeepsWhatCameBefore)
{
    const char bytes[] = { 'k', 'i', 't' };
    juce::MemoryInputStream in (bytes, sizeof (bytes), false);
    juce::String text;

    // A missing terminator returns false yet leaves "kit" in text, whereas malformed UTF-8 leaves
    // it empty.
    EXPECT_FALSE (StoredText::read (in, text));
    EXPECT_EQ (text, "kit");
}

TEST (StoredText, ToStringStopsAtTheZeroByteOrTheEnd)
{
    const char bytes[] = { 'k', 'i', 't', '\0', 'x' };
    EXPECT_EQ (StoredText::toString (bytes, sizeof (bytes)), juce::String ("kit"));
    EXPECT_EQ (StoredText::toString (bytes, 2), juce::String ("ki"));
    // Zero length gives an empty string, not an empty optional, which would mean invalid text.
    EXPECT_EQ (StoredText::toString (bytes, 0), juce::String());
}
