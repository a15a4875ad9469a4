#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** One sound of a sample set: an embedded WAV file, or (size 0) the path of a WAV file. */
struct SampleEntry
{
    const char* name;
    /** The WAV file's bytes, or the text of its path when size is 0. */
    const void* data;
    int32_t size;
    /** Plays at the recorded pitch here. */
    int32_t rootNote;
    int32_t lowNote;
    /** Inclusive. */
    int32_t highNote;
    float attackSeconds;
    float releaseSeconds;
};

using SampleSet = std::vector<SampleEntry>;

/** Four multi-sampled piano notes (stereo), F#5 down to F#2. */
const SampleSet& pianoSampleSet();
/** The nine drum classes in class order, one-shot, each on its General MIDI note (mono). */
const SampleSet& drumSampleSet();

/** The drum set for "drums" in any letter case, the piano set for every other name. */
const SampleSet& chooseSampleSet (const juce::String& name);
