/*
 * Builds in-memory WAV data and one-entry sample sets with a known constant level, and finds where
 * rendered audio begins, so playback tests can predict both the level and the position of a note.
 */
#include "TestSamples.h"

#include <cmath>
#include <list>
#include <map>
#include <tuple>

namespace zantic::test
{
const juce::MemoryBlock& constantWav (float level, int numFrames, double sampleRate, int numChannels, int bits)
{
    static std::map<std::tuple<float, int, double, int, int>, juce::MemoryBlock> made;
    // References into a std::map stay valid as entries are added, so blocks handed out earlier
    // keep their address.
    auto& block = made[{ level, numFrames, sampleRate, numChannels, bits }];

    // Empty means the key was just inserted; a finished WAV has at least its header.
    if (block.getSize() == 0)
    {
        juce::AudioBuffer<float> audio (numChannels, numFrames);

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), level, numFrames);

        auto* stream = new juce::MemoryOutputStream (block, false);
        juce::WavAudioFormat wav;
        // The writer owns the stream. Its destruction at the end of this scope completes the
        // header and the block, so the block must not be read earlier.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, sampleRate, (unsigned int) numChannels,
                                                                               bits, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, numFrames);
    }

    return block;
}

SampleSet constantSampleSet (const juce::MemoryBlock& wav, int rootNote, float releaseSeconds)
{
    return { { "constant", wav.getData(), (int32_t) wav.getSize(), rootNote, 0, 127, 0.0f, releaseSeconds } };
}

int firstSoundingSample (const juce::AudioBuffer<float>& buffer, float threshold)
{
    const auto* data = buffer.getReadPointer (0);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (data[i]) > threshold)
            return i;

    return -1;
}
} // namespace zantic::test
