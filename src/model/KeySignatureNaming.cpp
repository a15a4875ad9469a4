/*
 * Spells key names from a position on the circle of fifths (0 is C, positive is sharper) and a
 * table of the semitones used above the root.
 */
#include "model/KeySignatureNaming.h"

#include <algorithm>

namespace
{
std::array<bool, 12> scale (std::initializer_list<int> semitones)
{
    std::array<bool, 12> used {};

    for (auto s : semitones)
        used[(size_t) s] = true;

    return used;
}

// Rounds towards minus infinity, so floorDiv (-1, 7) is -1 where plain division gives 0; the
// letter index below then stays within 0 to 6.
int floorDiv (int a, int b)
{
    const auto q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
} // namespace

bool IsFlatKeyName (const std::string& keyName)
{
    static const char* const flatKeys[] = { "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb",
                                            "Dm", "Gm", "Cm", "Fm", "Bbm", "Ebm", "Abm" };

    return std::any_of (std::begin (flatKeys), std::end (flatKeys), [&] (const char* k) { return keyName == k; });
}

std::string GetNoteNameForFifths (int fifths)
{
    // F C G D A E B, then the same letters one sharp higher (or one flat lower) per round.
    const auto shifted = fifths + 1;
    // For fifths -2, shifted is -1 and round -1, so the letter index is 6 and the name "Bb";
    // fifths 6 gives round 1, index 0 and "F#".
    const auto round = floorDiv (shifted, 7);
    const auto letter = "FCGDAEB"[shifted - 7 * round];

    std::string name (1, letter);
    name.append ((size_t) std::abs (round), round > 0 ? '#' : 'b');
    return name;
}

// The minor third alone decides the "m", so a Dorian scale on D gives "Dm" here but "D Dorian"
// from GetKeySignatureName.
std::string GetKeyRootText (int fifths, const std::array<bool, 12>& intervals)
{
    return GetNoteNameForFifths (fifths) + (intervals[3] ? "m" : "");
}

std::string GetKeySignatureName (int fifths, const std::array<bool, 12>& intervals)
{
    struct Mode { std::array<bool, 12> scale; const char* suffix; };

    static const Mode modes[] = {
        { scale ({ 0, 2, 4, 5, 7, 9, 11 }), "" },
        { scale ({ 0, 2, 3, 5, 7, 8, 10 }), "m" },
        { scale ({ 0, 2, 3, 5, 7, 9, 10 }), " Dorian" },
        { scale ({ 0, 1, 3, 5, 7, 8, 10 }), " Phrygian" },
        { scale ({ 0, 2, 4, 6, 7, 9, 11 }), " Lydian" },
        { scale ({ 0, 2, 4, 5, 7, 9, 10 }), " Mixolydian" },
        { scale ({ 0, 1, 3, 5, 6, 8, 10 }), " Locrian" },
    };

    // All twelve flags must match; any other scale gives an empty name.
    for (const auto& mode : modes)
        if (mode.scale == intervals)
            return GetNoteNameForFifths (fifths) + mode.suffix;

    return {};
}

int GetMidiSharpsOrFlats (int fifths, bool isMinor)
{
    static constexpr int major[12] = { 0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5 };
    static constexpr int minor[12] = { -3, 4, -1, -6, 1, -4, 3, -2, -7, 0, -5, 2 };

    // Reducing fifths first keeps the product small, and adding 12 lifts a negative remainder: -2
    // gives -14, then -2, then pitch class 10, whose major entry is -2.
    const auto pitchClass = ((7 * (fifths % 12)) % 12 + 12) % 12;
    return isMinor ? minor[pitchClass] : major[pitchClass];
}
