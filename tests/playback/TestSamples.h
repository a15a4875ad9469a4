#pragma once

#include "playback/SampleSets.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace zantic::test
{
/** A WAV file in memory holding a constant level, kept for the life of the process (the sound
    cache keys embedded samples by address). */
const juce::MemoryBlock& constantWav (float level, int numFrames, double sampleRate, int numChannels, int bitsPerSample);

/** One entry answering every note from 0 to 127 at its recorded pitch on rootNote. */
SampleSet constantSampleSet (const juce::MemoryBlock& wav, int rootNote, float releaseSeconds = 0.0f);

/** Index of the first sample whose magnitude exceeds the threshold in channel 0, or -1. */
int firstSoundingSample (const juce::AudioBuffer<float>& buffer, float threshold = 1.0e-6f);
} // namespace zantic::test
