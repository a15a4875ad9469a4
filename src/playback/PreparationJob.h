#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <utility>
#include <vector>

/** Where a preparation job stands between its slices. */
struct PreparationProgress
{
    std::vector<std::pair<juce::int64, juce::int64>> blockRanges;   // [first, end) block indices, made by the first slice
    juce::int64 rangeIndex = 0;
    juce::int64 nextBlock = 0;
    bool planned = false;
    bool done = false;
    bool ok = true;
};

/** One request to fill an audio source's playback cache with the sample ranges its playback
    regions use, staged on the message thread and worked on by one preparation worker at a time. */
struct PreparationJob
{
    using ReadFunction = std::function<bool (juce::AudioBuffer<float>& block, juce::int64 startSample, int numSamples)>;

    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 lengthInSamples = 0;
    std::vector<std::pair<juce::int64, juce::int64>> ranges;   // [start, end) source samples
    /** Reads numSamples from startSample into channels 0 .. n - 1 of the block from index 0. */
    ReadFunction read;
    juce::int64 contentRevision = 0;
    juce::int64 generation = 0;
    PreparationProgress progress;
};
