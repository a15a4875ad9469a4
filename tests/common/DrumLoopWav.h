#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace zantic::test
{
/** Writes a stereo 16-bit WAV, as a capture would, of a rock beat played with the plug-in's own
    kick, snare and closed hi-hat samples: kick on beats 1 and 3, snare on 2 and 4, hi-hat on
    eighths, at 120 beats per minute. Returns false when the file could not be written. */
bool writeDrumLoopWav (const juce::File& file, double seconds, double sampleRate = 48000.0);

/** Kick and snare hits the loop holds in its first seconds. */
int expectedDrumLoopHits (double seconds);
} // namespace zantic::test
