/*
 * Checks the text form of a time range, start and end joined by a bar, in double and float
 * versions. What is written must read back to the identical value, and damaged or extreme text
 * must still give a usable range.
 */
#include "editor/EditorRangeText.h"

#include <gtest/gtest.h>

TEST (EditorRangeText, RangesReadBackExactlyAsWrittenAndOlderOrDamagedTextsStillRead)
{
    // The sum 0.1 + 0.2 needs 17 significant digits; a shorter text would read back as a different
    // double.
    const juce::Range<double> doubles[] = { { 1234.5678, 1240.0 }, { 0.1 + 0.2, 1.0 / 3.0 + 7.0 }, { 0.0, 1.0e-9 }, { 86399.99999999, 86400.0 } };

    for (const auto& r : doubles)
        EXPECT_EQ (EditorRangeText::read (EditorRangeText::write (r)), r) << EditorRangeText::write (r);

    const juce::Range<float> floats[] = { { 1234.5678f, 1240.5f }, { 1.0f / 3.0f, 2.0f } };

    for (const auto& r : floats)
        EXPECT_EQ (EditorRangeText::readFloat (EditorRangeText::write (r)), r) << EditorRangeText::write (r);

    EXPECT_EQ (EditorRangeText::write (juce::Range<float> (0.1f, 1240.0f)), "0.1|1240") << "a float, not its double expansion";

    struct Case { const char* text; juce::Range<double> expected; };
    // A part that is missing, unreadable or not finite counts as 0, finite values are held within
    // plus or minus 1.0e9, and an end before the start is raised to it.
    const Case cases[] = {
        { "1234.57|1240", { 1234.57, 1240.0 } },    // six significant digits, as older states were written
        { " 2.5 | 7 ", { 2.5, 7.0 } },
        { "9|2", { 9.0, 9.0 } },                    // an end before the start
        { "x|inf", { 0.0, 0.0 } },
        { "nan|20", { 0.0, 20.0 } },
        { "-inf|", { 0.0, 0.0 } },
        { "", { 0.0, 0.0 } },
        // Regression: a stored view this far out placed the loop handles past what an int holds.
        { "1e15|1.0000000001e15", { 1.0e9, 1.0e9 } },
        { "1e38|3.4e38", { 1.0e9, 1.0e9 } },
        { "-1e300|5", { -1.0e9, 5.0 } },
        { "999999999|1000000000", { 999999999.0, 1.0e9 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorRangeText::read (juce::String (c.text)), c.expected) << c.text;

    EXPECT_EQ (EditorRangeText::readFloat (juce::String ("1e38|3.4e38")), juce::Range<float> (1.0e9f, 1.0e9f));
    EXPECT_EQ (EditorRangeText::readFloat (juce::String ("-3.4e38|2")), juce::Range<float> (-1.0e9f, 2.0f));
}
