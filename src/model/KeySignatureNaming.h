#pragma once

#include <array>
#include <string>

/** Names of key signatures given as a root on the circle of fifths (0 C, 1 G, -1 F) and the
    twelve semitones above the root that the key uses.
*/

/** True exactly for the keys written with flats: "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb",
    "Dm", "Gm", "Cm", "Fm", "Bbm", "Ebm", "Abm". */
bool IsFlatKeyName (const std::string& keyName);

/** The note name of a circle-of-fifths index: a letter with "#" or "b" signs ("F#", "Bb"). */
std::string GetNoteNameForFifths (int fifths);

/** The note name, with "m" when the minor third is used. */
std::string GetKeyRootText (int fifths, const std::array<bool, 12>& intervals);

/** The note name alone for major, with "m" for natural minor, with " Dorian", " Phrygian",
    " Lydian", " Mixolydian" or " Locrian" for those modes; empty for any other scale. */
std::string GetKeySignatureName (int fifths, const std::array<bool, 12>& intervals);

/** Sharps (positive) or flats (negative) of a MIDI key-signature event for that root. */
int GetMidiSharpsOrFlats (int fifths, bool isMinor);
