/*
 * Turns MIDI note numbers into text for pitched and drum rows, and into drum lane indices. Pitch
 * names are computed, while percussion names come from a fixed table reached through findGm. The
 * drum class name prefers the project's own class table and falls back to the General MIDI name.
 */
#include "noteeditor/NoteName.h"

#include "analysis/DrumClasses.h"

namespace
{
struct GmName
{
    const char* full;
    const char* shortName;
};

constexpr int firstGmNote = 35;

// Entries follow note order without gaps, because the position is the note number minus 35. Note
// 38 gives index 3, the acoustic snare. Inserting or removing an entry shifts every name after it.
constexpr GmName gmNames[] = {
    { "Acoustic Bass Drum", "Ac kick" }, { "Bass Drum 1", "Kick" },      { "Side Stick", "Stick" },
    { "Acoustic Snare", "Snare" },       { "Hand Clap", "Clap" },         { "Electric Snare", "E snare" },
    { "Low Floor Tom", "Lo flr" },       { "Closed Hi-Hat", "Cl HH" },    { "High Floor Tom", "Hi flr" },
    { "Pedal Hi-Hat", "Ped HH" },        { "Low Tom", "Lo tom" },         { "Open Hi-Hat", "Op HH" },
    { "Low-Mid Tom", "Mid tom" },        { "Hi-Mid Tom", "Hi-mid" },      { "Crash Cymbal 1", "Crash" },
    { "High Tom", "Hi tom" },            { "Ride Cymbal 1", "Ride" },     { "Chinese Cymbal", "China" },
    { "Ride Bell", "R bell" },           { "Tambourine", "Tamb" },        { "Splash Cymbal", "Splash" },
    { "Cowbell", "Cowbell" },            { "Crash Cymbal 2", "Crash 2" }, { "Vibraslap", "V-slap" },
    { "Ride Cymbal 2", "Ride 2" },       { "Hi Bongo", "Hi bng" },        { "Low Bongo", "Lo bng" },
    { "Mute Hi Conga", "Mt cng" },       { "Open Hi Conga", "Op cng" },   { "Low Conga", "Lo cng" },
    { "High Timbale", "Hi tim" },        { "Low Timbale", "Lo tim" },     { "High Agogo", "Hi ago" },
    { "Low Agogo", "Lo ago" },           { "Cabasa", "Cabasa" },          { "Maracas", "Maracas" },
    { "Short Whistle", "S whst" },       { "Long Whistle", "L whst" },    { "Short Guiro", "S guiro" },
    { "Long Guiro", "L guiro" },         { "Claves", "Claves" },          { "Hi Wood Block", "Hi blk" },
    { "Low Wood Block", "Lo blk" },      { "Mute Cuica", "Mt cuica" },    { "Open Cuica", "Op cuica" },
    { "Mute Triangle", "Mt tri" },       { "Open Triangle", "Op tri" },
};

// Taken from the table itself, so the range check in findGm follows its size. The 47 entries cover
// notes 35 to 81.
constexpr int numGmNames = (int) (sizeof (gmNames) / sizeof (gmNames[0]));

const GmName* findGm (int note)
{
    const auto index = note - firstGmNote;
    return index >= 0 && index < numGmNames ? &gmNames[index] : nullptr;
}
} // namespace

std::string NoteName (int note, bool useFlats)
{
    static constexpr const char* sharps[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static constexpr const char* flats[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

    // Out of range notes give an empty string. This also keeps a negative remainder from indexing
    // the name arrays.
    if (note < 0 || note > 127)
        return {};

    // Two statements: GCC 12 with -fsanitize=undefined miscompiles the index and the octave in
    // one expression (every note named C).
    const auto pitchClass = note % 12;
    // Note 60 gives 5 - 1, so it is named C4, and note 0 is C-1.
    const auto octave = note / 12 - 1;
    return std::string ((useFlats ? flats : sharps)[pitchClass]) + std::to_string (octave);
}

const char* GetGmPercussionName (int note)
{
    const auto* gm = findGm (note);
    // Null outside the table. Otherwise the pointer is to a string literal, so callers needn't
    // free it or copy it to keep it.
    return gm != nullptr ? gm->full : nullptr;
}

const char* GetGmPercussionShortName (int note)
{
    const auto* gm = findGm (note);
    return gm != nullptr ? gm->shortName : nullptr;
}

juce::String GetDrumClassName (int note)
{
    // The first entry with this note wins if several share it.
    for (const auto& drumClass : drumClassTable)
        if (drumClass.gmNote == note)
            return drumClass.name;

    // Tested for null before it is converted to a String. A note in neither table gives an empty
    // string.
    if (const auto* full = GetGmPercussionName (note))
        return full;

    return {};
}

int DrumLaneOf (int note) noexcept
{
    // The lane is the position in drumLaneNotes, so reordering that array renumbers the lanes.
    // Callers must check for -1 before using the result as an index.
    for (size_t i = 0; i < drumLaneNotes.size(); ++i)
        if (drumLaneNotes[i] == note)
            return (int) i;

    return -1;
}
