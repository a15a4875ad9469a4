#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>

/** Names of MIDI notes as the note editor shows them: pitch names, General MIDI percussion names
    and the names of the nine drum classes. Pure functions; any thread. */

/** "C4" for 60; flats ("Db4") or sharps ("C#4") as asked; empty outside 0..127. */
std::string NoteName (int note, bool useFlats);

/** The full General MIDI percussion name of a note 35..81 ("Acoustic Snare"), else null. */
const char* GetGmPercussionName (int note);

/** The short name a lane label has room for ("Snare", "Cl HH"); null outside 35..81. */
const char* GetGmPercussionShortName (int note);

/** The drum-class name of a note ("snare", "clsd HH"); else its full General MIDI name; else empty. */
juce::String GetDrumClassName (int note);

/** The nine lanes of compact drum mode, top to bottom: crash, ride, open and closed hi-hat,
    high, mid and low tom, snare, kick. */
constexpr std::array<int, 9> drumLaneNotes { 49, 51, 46, 42, 50, 47, 43, 38, 36 };

/** The lane of a note in compact drum mode, or -1 when it has none. */
int DrumLaneOf (int note) noexcept;
