#pragma once

#include <cstdint>

/** How an exported MIDI file is laid out. The defaults are what the note editor passes. */
struct MidiExportOptions
{
    int32_t ticksPerQuarter = 960;   // time division of the file
    int32_t startBar = 1;            // bar of the file at which the exported range begins
    bool applyStartBar = true;
    bool writeKeySignatures = true;
};
