#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace zantic::test
{
/** An audio-format reader over float samples held in memory, as a host or a float file would
    deliver them. It logs every read and fails the reads a test asks it to. Reads may come from
    any thread. */
class MemoryAudioReader  : public juce::AudioFormatReader
{
public:
    struct Read { juce::int64 start = 0; int numSamples = 0; bool ok = false; };

    MemoryAudioReader (juce::AudioBuffer<float> samples, double sampleRate);

    /** Fails every read for which it returns true (start, numSamples); none when empty. */
    void setFailure (std::function<bool (juce::int64, int)> shouldFail);
    std::vector<Read> getReads() const;
    void clearReads();

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    const juce::AudioBuffer<float> samples;
    mutable std::mutex mutex;
    std::function<bool (juce::int64, int)> failure;
    std::vector<Read> reads;
};

/** A deterministic test signal: each channel a different mix of a slow sine and noise bursts,
    full scale at its loudest. */
juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples);
} // namespace zantic::test
