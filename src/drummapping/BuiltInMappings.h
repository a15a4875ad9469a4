#pragma once

#include "drummapping/Mapping.h"

namespace DrumMidi
{
/** The eight built-in mappings, General MIDI first. Built once on first use and never changed;
    any thread may call it. */
const std::vector<Mapping>& BuiltInMappings();

/** The first built-in mapping, which stands in wherever a selected mapping is missing. */
const Mapping& GeneralMidiMapping();

constexpr const char* generalMidiMappingId = "builtin.general-midi";
constexpr const char* generalMidiMappingName = "General MIDI";
} // namespace DrumMidi
