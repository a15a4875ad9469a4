/*
 * Checks how keys are spelled as text and coded for MIDI. A key is given as its root's position on
 * the circle of fifths counted from C, plus the intervals of its scale, so 3 with a minor scale is
 * Am although that key has no sharps. The tables also cover spellings past seven fifths, the
 * modes, and a bare triad that gets a root text but an empty name.
 */
#include "model/KeySignatureNaming.h"

#include <gtest/gtest.h>

namespace
{
// Turns semitone distances from the root into a flag array; each value is used directly as an
// index, so it must lie between 0 and 11.
std::array<bool, 12> scale (std::initializer_list<int> semitones)
{
    std::array<bool, 12> used {};

    for (auto s : semitones)
        used[(size_t) s] = true;

    return used;
}
} // namespace

TEST (KeySignatureNaming, FlatKeysAreExactlyTheFourteenNames)
{
    for (const auto* name : { "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb", "Dm", "Gm", "Cm", "Fm", "Bbm", "Ebm", "Abm" })
        EXPECT_TRUE (IsFlatKeyName (name)) << name;

    for (const auto* name : { "F#", "Am", "C", "G", "bb", "Bb ", "", "Dbm", "Em" })
        EXPECT_FALSE (IsFlatKeyName (name)) << name;
}

TEST (KeySignatureNaming, NotesKeysAndModesAreSpelledFromTheCircleOfFifths)
{
    const auto major = scale ({ 0, 2, 4, 5, 7, 9, 11 });
    const auto minor = scale ({ 0, 2, 3, 5, 7, 8, 10 });

    struct Case { int fifths; std::array<bool, 12> intervals; const char* root; const char* name; };
    const Case cases[] = {
        { 0, major, "C", "C" },       { 1, major, "G", "G" },        { -1, major, "F", "F" },
        { 6, major, "F#", "F#" },     { -6, major, "Gb", "Gb" },     { -7, major, "Cb", "Cb" },
        { 7, major, "C#", "C#" },     { 12, major, "B#", "B#" },     { 13, major, "F##", "F##" },
        { -8, major, "Fb", "Fb" },    { -2, minor, "Bbm", "Bbm" },   { 3, minor, "Am", "Am" },
        { 2, scale ({ 0, 2, 3, 5, 7, 9, 10 }), "Dm", "D Dorian" },
        { 4, scale ({ 0, 1, 3, 5, 7, 8, 10 }), "Em", "E Phrygian" },
        { -1, scale ({ 0, 2, 4, 6, 7, 9, 11 }), "F", "F Lydian" },
        { 1, scale ({ 0, 2, 4, 5, 7, 9, 10 }), "G", "G Mixolydian" },
        { 5, scale ({ 0, 1, 3, 5, 6, 8, 10 }), "Bm", "B Locrian" },
        { 0, scale ({ 0, 3, 7 }), "Cm", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (GetKeyRootText (c.fifths, c.intervals), c.root);
        EXPECT_EQ (GetKeySignatureName (c.fifths, c.intervals), c.name);
    }
}

TEST (KeySignatureNaming, MidiSharpsAndFlatsFollowThePitchClassOfTheRoot)
{
    // Minor keys take the signature of their relative major: Bbm at -2 gives -5, five flats.
    // Enharmonic roots share one answer, so -6 (Gb) gives 6 like F#, and 12 (B#) gives 0 like C.
    struct Case { int fifths; bool minor; int expected; };
    const Case cases[] = {
        { 0, false, 0 },  { 2, false, 2 },   { -2, true, -5 }, { 3, true, 0 },  { -1, false, -1 },
        { 6, false, 6 },  { -6, false, 6 },  { 5, false, 5 },  { -4, true, -7 }, { 12, false, 0 },
        { 0, true, -3 },  { 4, true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fifths << (c.minor ? " minor" : " major"));
        EXPECT_EQ (GetMidiSharpsOrFlats (c.fifths, c.minor), c.expected);
    }
}
