/*
 * Serves audio from a buffer through JUCE's reader interface, logging each read and failing those
 * a test's callback picks. A mutex guards the callback and the log; the samples never change after
 * construction, so they are copied without it. The generator at the end makes repeatable input
 * from a fixed seed.
 */
#include "common/MemoryAudioReader.h"

namespace zantic::test
{
MemoryAudioReader::MemoryAudioReader (juce::AudioBuffer<float> samplesToServe, double rate)
    : juce::AudioFormatReader (nullptr, "Memory"),
      samples (std::move (samplesToServe))
{
    sampleRate = rate;
    numChannels = (unsigned int) samples.getNumChannels();
    lengthInSamples = samples.getNumSamples();
    bitsPerSample = 32;
    // Tells JUCE that the int pointers passed to readSamples hold float data, which the cast there
    // relies on.
    usesFloatingPointData = true;
}

void MemoryAudioReader::setFailure (std::function<bool (juce::int64, int)> shouldFail)
{
    const std::lock_guard<std::mutex> lock (mutex);
    failure = std::move (shouldFail);
}

std::vector<MemoryAudioReader::Read> MemoryAudioReader::getReads() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return reads;
}

void MemoryAudioReader::clearReads()
{
    const std::lock_guard<std::mutex> lock (mutex);
    reads.clear();
}

bool MemoryAudioReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                     juce::int64 startSampleInFile, int numSamples)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The callback runs with the mutex held, so it must not call this reader's setFailure,
        // getReads or clearReads.
        const auto ok = ! (failure && failure (startSampleInFile, numSamples));
        reads.push_back ({ startSampleInFile, numSamples, ok });

        if (! ok)
            return false;
    }

    for (int c = 0; c < numDestChannels; ++c)
    {
        if (destChannels[c] == nullptr)
            continue;

        auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto position = startSampleInFile + i;
            // Past the end reads as silence and still succeeds: with 10 samples, a read of 4 from
            // position 8 gives two samples and two zeros.
            dest[i] = position < samples.getNumSamples() ? samples.getSample (c, (int) position) : 0.0f;
        }
    }

    return true;
}

juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (1234);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto slow = std::sin ((double) i * (0.0007 + 0.0003 * c));
            // Bursts last 3000 samples and take turns in a cycle of four: channel 0 has noise in
            // 0..2999 and again from 12000, channel 1 in 3000..5999.
            const auto burst = (i / 3000) % 4 == c % 4 ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
            data[i] = (float) juce::jlimit (-1.0, 1.0, 0.6 * slow + 0.4 * burst);
        }
    }

    return buffer;
}
} // namespace zantic::test
