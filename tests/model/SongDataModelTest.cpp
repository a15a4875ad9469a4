/*
 * Checks the parts of the song model that need no host: the table of snap types, the snap settings
 * and the snapping itself. A small subclass supplies a fixed 120 beats per minute and trivial
 * answers for the rest. A requested type is first resolved to a grid length in beats, then the
 * time is converted to beats, rounded to that grid and converted back. The two ways of changing
 * the snap setting differ in whether listeners hear of it.
 */
#include "model/SongDataModel.h"

#include "FakeMusicalContext.h"

#include <gtest/gtest.h>

namespace
{
/** The base with 120 beats per minute from 0 s and a recognisable custom snap. */
struct FixedTempoSong  : SongDataModel
{
    std::pair<double, double> GetBarRange (double a, double b) override               { return { a, b }; }
    void GetGridLines (double, double, bool, bool, std::vector<GridLine>& out) override { out.clear(); }
    // Relies on the list holding the initial key, which no test here removes.
    const KeySignatureEntry* GetKeySignatureAt (double) override                      { return &keySignatures.front(); }
    juce::Result WriteMidiWithMeta (const juce::File&, juce::MidiMessageSequence&, double, double,
                                    const MidiExportOptions&) override                { return juce::Result::ok(); }
    // Two beats per second; BeatsToSeconds has to stay its exact inverse, or snapped times would
    // shift.
    double SecondsToBeats (double seconds) override                                   { return seconds * 2.0; }
    double BeatsToSeconds (double beats) override                                     { return beats * 0.5; }
    // Adds the two arguments so that the result shows both were passed on.
    double CustomSnap (double seconds, double context) override                       { return seconds + context; }
};
} // namespace

TEST (SongDataModel, AFreshModelSnapsToEighthsWithTheInitialKey)
{
    FixedTempoSong song;
    EXPECT_EQ (song.GetSnapType(), 8);
    EXPECT_TRUE (song.IsSnapEnabled());
    EXPECT_FALSE (song.GetGridLengthBeats().has_value());
    EXPECT_FALSE (song.IsAdaptiveSnap());
    EXPECT_FLOAT_EQ (song.GetDefaultTempo(), 120.0f);
    // The base answers 0.25 s for a cell of type 9, although a sixteenth at 120 lasts 0.125 s, so
    // this is a fixed value and not one worked out from the tempo.
    EXPECT_FLOAT_EQ (song.GetBeatLengthAt (3.0, 9), 0.25f);
    EXPECT_EQ (song.GetMusicalContext(), nullptr);
    ASSERT_EQ (song.GetKeySignatures().size(), 1u);
    EXPECT_EQ (song.GetKeySignatures()[0], (KeySignatureEntry { 0.0, "C", "C Ionion", 0 }));

    song.SetSnapEnabled (false);
    EXPECT_FALSE (song.IsSnapEnabled());
}

// Type 6 stands for the current type, while 1 and 7 are aliases of 3 and 4. The two aliases behave
// differently when reached through 6: a current 1 becomes 3, but a current 7 stays 7. Numbers
// outside the table, such as 42, pass through.
TEST (SongDataModel, ResolveSnapTypeFollowsAliasesAndTheCurrentType)
{
    struct Case { int current, requested, expected; };
    const Case cases[] = {
        { 1, 6, 3 },  { 7, 6, 7 },  { 6, 6, 6 },  { 9, 6, 9 },   { 9, 7, 4 },
        { 9, 1, 3 },  { 9, 0, 0 },  { 9, 2, 2 },  { 9, 18, 18 }, { 9, 42, 42 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "current " << c.current << ", requested " << c.requested);
        FixedTempoSong song;
        song.SetSnapType (c.current);
        EXPECT_EQ (song.ResolveSnapType (c.requested), c.expected);
    }
}

// The count is mostly the beats of the bar divided by the grid length, as with 3 / 0.25 = 12 for
// type 9. Types 3, 13 and 14 keep their count for 4 beats in a bar of 3, where the division would
// not come out whole: 3 / 2 is 1.5, yet the count is 2.
TEST (SongDataModel, GridLengthsAndSubdivisionsFollowTheTable)
{
    struct Case { int type; std::optional<double> beats; int subdivisionsIn3, subdivisionsIn4; };
    const Case cases[] = {
        { 0, std::nullopt, 1, 1 },    { 1, std::nullopt, 2, 2 },     { 2, std::nullopt, 1, 1 },
        { 3, 2.0, 2, 2 },             { 4, 1.0, 3, 4 },              { 5, std::nullopt, 1, 1 },
        { 7, std::nullopt, 3, 4 },    { 8, 0.5, 6, 8 },              { 9, 0.25, 12, 16 },
        { 10, 0.125, 24, 32 },        { 11, 0.0625, 48, 64 },        { 12, 0.03125, 96, 128 },
        { 13, 4.0 / 3.0, 3, 3 },      { 14, 2.0 / 3.0, 6, 6 },       { 15, 1.0 / 3.0, 9, 12 },
        { 16, 1.0 / 6.0, 18, 24 },    { 17, 1.0 / 12.0, 36, 48 },    { 18, 1.0 / 24.0, 72, 96 },
        { 19, std::nullopt, 1, 1 },
    };

    FixedTempoSong song;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        EXPECT_EQ (SongDataModel::GetGridLengthInBeats (c.type), c.beats);
        EXPECT_EQ (song.GetSnapSubdivisions (3, c.type), c.subdivisionsIn3);
        EXPECT_EQ (song.GetSnapSubdivisions (4, c.type), c.subdivisionsIn4);
    }

    EXPECT_EQ (song.GetSnapSubdivisions (7, 0), 1);
}

TEST (SongDataModel, SnapSettingsDeriveTheTypeAndTellTheListeners)
{
    struct Case { const char* what; std::optional<double> grid; bool adaptive; int expectedType; };
    const Case cases[] = {
        { "within 1e-9 of a third",    0.3333333333, false, 15 },
        { "a length of no row",        0.3,          false, 6 },
        { "adaptive wins over a grid", 0.25,         true,  2 },
        { "no grid",                   std::nullopt, false, 0 },
        { "a quarter",                 1.0,          false, 4 },
        { "the hidden 1/128 row",      0.03125,      false, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FixedTempoSong song;
        SongListenerCounter counter;
        song.addListener (&counter);

        song.SetSnapSettings (c.grid, c.adaptive, "label");

        EXPECT_EQ (song.GetSnapType(), c.expectedType);
        // The length is kept as it was given, even when adaptive is on or no row matches.
        EXPECT_EQ (song.GetGridLengthBeats(), c.grid);
        EXPECT_EQ (song.IsAdaptiveSnap(), c.adaptive);
        EXPECT_EQ (song.GetSnapLabel(), "label");
        EXPECT_EQ (counter.snapChanges, 1);
        song.removeListener (&counter);
    }
}

TEST (SongDataModel, SnapTimeMovesToTheNearestLineOfTheResolvedGrid)
{
    struct Case { const char* what; int currentType; int type; double seconds; double expected; };
    // At 120, 1.07 s is 2.14 beats, or 8.56 sixteenths, which rounds to 9 and gives 1.125 s.
    // Halves go up, also below zero: -0.125 s is -0.5 eighths and becomes 0, where rounding away
    // from zero would give -0.25 s.
    const Case cases[] = {
        { "1/16 down",                          8, 9,  1.06,   1.0 },
        { "1/16 up",                            8, 9,  1.07,   1.125 },
        { "halfway goes to the later line",     8, 9,  1.0625, 1.125 },
        { "below zero, halfway goes later",     8, 8,  -0.125, 0.0 },
        { "the current type",                   9, 6,  1.07,   1.125 },
        { "type 7 snaps to quarters",           8, 7,  1.3,    1.5 },
        { "type 1 snaps to halves",             8, 1,  1.4,    1.0 },
        { "triplet eighths",                    8, 15, 0.2,    1.0 / 6.0 },
        { "no grid leaves it alone",            8, 0,  1.07,   1.07 },
        { "adaptive leaves it alone",           8, 2,  1.07,   1.07 },
        { "a current type of no row",           6, 6,  1.07,   1.07 },
        { "an unknown type leaves it alone",    8, 99, 1.07,   1.07 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FixedTempoSong song;
        song.SetSnapType (c.currentType);
        EXPECT_FLOAT_EQ (song.SnapTime (c.seconds, c.type, 0.0), (float) c.expected);
    }
}

TEST (SongDataModel, SnapTimeGoesThroughCustomSnapAndTheReplaceableConversions)
{
    FixedTempoSong song;
    // Type 5 hands the time and the context value to CustomSnap, here 1.0 + 0.5.
    EXPECT_FLOAT_EQ (song.SnapTime (1.0, 5, 0.5), 1.5f);

    // A grid length of no row (type 6) leaves times alone, even after SetSnapSettings.
    song.SetSnapSettings (0.3, false, {});
    EXPECT_FLOAT_EQ (song.SnapTime (1.07, 6, 0.0), 1.07f);

    // Snapping follows the public conversions, not the virtual ones.
    song.secondsToBeats = [] (double s) { return s; };   // 60 beats per minute
    song.beatsToSeconds = [] (double b) { return b; };
    // At one beat per second 1.3 rounds to 1. The virtual conversions would have given 2.6 beats,
    // rounded to 3, and so 1.5 s.
    EXPECT_FLOAT_EQ (song.SnapTime (1.3, 4, 0.0), 1.0f);

    song.beatsToSeconds = nullptr;
    // Without a way back to seconds the time is returned as it came.
    EXPECT_FLOAT_EQ (song.SnapTime (1.3, 4, 0.0), 1.3f);
}

// Loading a type directly is silent, unlike SetSnapSettings, which tells the listeners once.
TEST (SongDataModel, SetSnapTypeStoresTheGridWithoutNotifying)
{
    FixedTempoSong song;
    SongListenerCounter counter;
    song.addListener (&counter);

    song.SetSnapType (7);
    EXPECT_EQ (song.GetSnapType(), 7);
    // The stored length for type 7 is one beat, although the table lookup gives none for that
    // type.
    EXPECT_EQ (song.GetGridLengthBeats(), 1.0);
    EXPECT_FALSE (song.IsAdaptiveSnap());

    // Switching to adaptive also clears the length left by the previous type.
    song.SetSnapType (2);
    EXPECT_TRUE (song.IsAdaptiveSnap());
    EXPECT_FALSE (song.GetGridLengthBeats().has_value());

    EXPECT_EQ (counter.snapChanges, 0);
    song.removeListener (&counter);
}
