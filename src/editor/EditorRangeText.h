#pragma once

#include <juce_core/juce_core.h>

/** How the editor views keep a pair of numbers in their saved state: start, "|", end.

    Each number is written in the shortest text that reads back as exactly the same value, so a
    loop at 1234.5678 s comes back at 1234.5678 s. States written with six significant digits
    read as before.
*/
struct EditorRangeText
{
    static juce::String write (juce::Range<double>);
    /** A float written as a float: 1234.5678f gives "1234.5678", not its double expansion. */
    static juce::String write (juce::Range<float>);

    /** A missing field, an unreadable one or one that is not finite reads as 0; one beyond
        SongModelNonAra::maxSongSeconds either way reads as that bound. The end is at least the
        start. */
    static juce::Range<double> read (const juce::var& text);
    static juce::Range<float> readFloat (const juce::var& text);
};
