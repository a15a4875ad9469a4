#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace DrumMidi
{
/** Number of drum classes a mapping covers: kick, snare, closed hi-hat, open hi-hat, low tom,
    mid tom, high tom, crash, ride, always in that order. */
constexpr int numDrumClasses = 9;

/** Keys of the drum classes in files and messages, in class order. */
const std::array<const char*, numDrumClasses>& DrumClassKeys();

/** General MIDI notes of the drum classes, in class order. */
constexpr std::array<int32_t, numDrumClasses> generalMidiNotes { 36, 38, 42, 46, 43, 47, 50, 49, 51 };

/** One drum-class to MIDI-note mapping: a built-in one or a user's own.

    A plain value; every text is UTF-8. Ids are compared as exact byte strings.
*/
struct Mapping
{
    std::string id;
    std::string name;
    std::array<int32_t, numDrumClasses> notes = generalMidiNotes;
    bool builtIn = false;
    int32_t revision = 1;   // raised by every stored change, at least 1
    std::string sourcePresetId;
    std::string description;
};

constexpr int32_t maxMappingRevision = 2147483647;

/** Checks one record on its own: a name, a positive revision and notes 0..127.
    The first failing check gives the message. */
juce::Result ValidateMapping (const Mapping&);

/** True for ids of the form "user." plus at least one more byte (case-sensitive prefix). */
bool IsUserMappingId (const std::string& id);

/** A fresh user id: "user." and the 32 hex digits of a random version-4 UUID. */
std::string MakeUserMappingId();

/** UTF-8 conversions at the edge between records and JUCE text. */
juce::String toJuceString (const std::string&);
std::string toStdString (const juce::String&);
} // namespace DrumMidi
