/*
 * Builds the fixed table of note maps for common drum samplers and hands out references into it.
 * makeTable fills one row per makeBuiltIn call, and BuiltInMappings keeps the result in a
 * function-local static that is const, so a reference into it stays valid until the process
 * destroys its statics. GeneralMidiMapping returns the front row, so the General MIDI row has to
 * stay first.
 */
#include "drummapping/BuiltInMappings.h"

namespace DrumMidi
{
namespace
{
    // The notes follow the order of DrumClassKeys: in the first row 36 is the kick, 46 the open
    // hi-hat and 51 the ride. A list with fewer than nine numbers would still compile and leave
    // the remaining classes at note 0.
    Mapping makeBuiltIn (const char* id, const char* name, std::array<int32_t, numDrumClasses> notes, const char* description)
    {
        Mapping m;
        m.id = id;
        m.name = name;
        m.notes = notes;
        m.builtIn = true;
        m.revision = 1;
        m.description = description;
        return m;
    }

    std::vector<Mapping> makeTable()
    {
        // One name holds an en dash as the UTF-8 bytes e2 80 93. Its literal is split right after
        // them because a hex escape takes in every hex digit that follows, so it would swallow the
        // 8 and 0 of "80s".
        return {
            makeBuiltIn (generalMidiMappingId, generalMidiMappingName,
                         { 36, 38, 42, 46, 43, 47, 50, 49, 51 },
                         "Original nine-class GM mapping."),
            makeBuiltIn ("builtin.bfd3", "BFD3",
                         { 24, 26, 30, 34, 31, 35, 38, 72, 60 },
                         "BFD3: closed/open hi-hat tip, Floor/Mid/High Tom hits, Crash 1 hit and Ride 1 bow."),
            makeBuiltIn ("builtin.superior-drummer-3", "Superior Drummer 3",
                         { 36, 38, 42, 46, 43, 47, 48, 49, 51 },
                         "Toontrack standard mapping: Floor Tom 1, Rack Toms 2/1, Cymbal 2 crash and ride bow tip. "
                         "Library-specific or e-drum remaps may differ."),
            makeBuiltIn ("builtin.addictive-drums-2", "Addictive Drums 2",
                         { 36, 38, 49, 57, 65, 69, 71, 77, 60 },
                         "AD2 Standard keymap, sticks: closed hi-hat 1 tip, open D, Tom 4/2/1 open hits, Cymbal 1 hit "
                         "and Ride 1 tip. Not the GM input preset."),
            makeBuiltIn ("builtin.ezdrummer-3", "EZdrummer 3",
                         { 36, 38, 42, 46, 43, 47, 48, 49, 51 },
                         "EZdrummer 3 standard mapping: closed tip/open edge 2 hi-hat, Floor Tom 1, Rack Toms 2/1, "
                         "Crash 2 and ride bow tip. Custom input maps may differ."),
            makeBuiltIn ("builtin.abbey-road-50s-80s", "Abbey Road 50s\xe2\x80\x93" "80s",
                         { 36, 38, 42, 78, 41, 45, 47, 55, 51 },
                         "Native Instruments Abbey Road Drum VSTi 50s, 60s, 70s and 80s; closed hi-hat, primary crash "
                         "and ride bow."),
            makeBuiltIn ("builtin.ssd55", "SSD5.5",
                         { 36, 38, 42, 71, 41, 47, 48, 55, 51 },
                         "Qualified acoustic kits; electronic templates without all nine classes are excluded."),
            makeBuiltIn ("builtin.modo-drum", "MODO DRUM",
                         { 36, 38, 42, 46, 43, 47, 50, 49, 51 },
                         ""),
        };
    }
} // namespace

const std::vector<Mapping>& BuiltInMappings()
{
    static const std::vector<Mapping> table = makeTable();   // thread-safe one-time initialisation
    return table;
}

const Mapping& GeneralMidiMapping()
{
    // front() needs a non-empty vector, which the fixed rows of makeTable ensure.
    return BuiltInMappings().front();
}
} // namespace DrumMidi
