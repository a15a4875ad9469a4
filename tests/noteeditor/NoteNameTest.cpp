/*
 * Checks how MIDI note numbers turn into text and into drum lanes. Pitch names come from
 * arithmetic, percussion names from tables with a limited range, and drum class names take
 * precedence over those tables. Numbers without a name give an empty string or a null pointer,
 * depending on the function.
 */
#include "noteeditor/NoteName.h"

#include <gtest/gtest.h>

TEST (NoteName, NamesPitchAndOctaveWithSharpsOrFlats)
{
    struct Case { int note; bool flats; const char* expected; };
    // The octave is note / 12 - 1, so 60 gives 4, 0 gives -1 and 127 gives 9. Numbers outside 0 to
    // 127 give an empty string.
    const Case cases[] = {
        { 60, false, "C4" }, { 61, false, "C#4" }, { 61, true, "Db4" }, { 0, false, "C-1" }, { 127, false, "G9" },
        { 108, false, "C8" }, { 38, false, "D2" }, { 70, true, "Bb4" }, { -1, false, "" }, { 128, true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        EXPECT_EQ (NoteName (c.note, c.flats), c.expected);
    }
}

TEST (NoteName, GeneralMidiTablesCoverOnly35To81)
{
    struct Case { int note; const char* full; const char* shortName; };
    const Case cases[] = {
        { 35, "Acoustic Bass Drum", "Ac kick" }, { 36, "Bass Drum 1", "Kick" }, { 38, "Acoustic Snare", "Snare" },
        { 42, "Closed Hi-Hat", "Cl HH" }, { 46, "Open Hi-Hat", "Op HH" }, { 50, "High Tom", "Hi tom" },
        { 59, "Ride Cymbal 2", "Ride 2" }, { 81, "Open Triangle", "Op tri" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        // Fatal, so that a missing entry stops the test before its text is compared.
        ASSERT_NE (GetGmPercussionName (c.note), nullptr);
        EXPECT_STREQ (GetGmPercussionName (c.note), c.full);
        EXPECT_STREQ (GetGmPercussionShortName (c.note), c.shortName);
    }

    // Both neighbours of the range, 34 and 82, must give null, so callers have to check before
    // they use the result.
    for (auto outside : { 34, 82, -5, 200 })
    {
        EXPECT_EQ (GetGmPercussionName (outside), nullptr);
        EXPECT_EQ (GetGmPercussionShortName (outside), nullptr);
    }
}

TEST (NoteName, DrumClassNamesComeFirstThenGeneralMidi)
{
    struct Case { int note; const char* expected; };
    // Note 36 shows the precedence: it gives "kick", not "Bass Drum 1". Note 37 has no drum class
    // and falls back to "Side Stick", and 90 is in neither.
    const Case cases[] = {
        { 36, "kick" }, { 38, "snare" }, { 42, "clsd HH" }, { 46, "open HH" }, { 43, "low tom" }, { 47, "mid tom" },
        { 50, "high tom" }, { 49, "crash" }, { 51, "ride" }, { 37, "Side Stick" }, { 90, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        EXPECT_EQ (GetDrumClassName (c.note), juce::String (c.expected));
    }
}

TEST (NoteName, LanesRunFromCrashDownToKick)
{
    const int expected[] = { 49, 51, 46, 42, 50, 47, 43, 38, 36 };

    // Checks both directions, so the lane array and the lookup cannot drift apart.
    for (int lane = 0; lane < 9; ++lane)
    {
        EXPECT_EQ (drumLaneNotes[(size_t) lane], expected[lane]);
        EXPECT_EQ (DrumLaneOf (expected[lane]), lane);
    }

    EXPECT_EQ (DrumLaneOf (37), -1);
}
