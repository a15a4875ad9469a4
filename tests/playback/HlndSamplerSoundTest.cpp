/*
 * Writes a short WAV into memory, damages copies of it in different ways, saves them to a
 * temporary folder and loads them by path through getOrLoadSamplerSound. A row in the case table
 * says whether a sound or null must come back. A sound that loads must still have its full length
 * and its last sample.
 */
#include "playback/HlndSamplerSound.h"

#include "common/TestHome.h"
#include "common/WavBytes.h"

#include <gtest/gtest.h>

#include <functional>

// Regression: a sound named by its path was opened with JUCE's plain reader, which crashed the
// process (SIGSEGV in JUCE's XML parser) on an iXML chunk nested 50,000 deep and took a header
// claiming 40 channels as it stood.
TEST (HlndSamplerSound, ASoundFileIsOpenedByTheCheckedReader)
{
    zantic::test::ScopedTempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::MemoryBlock plain;
    {
        // The writer takes ownership of the stream. Leaving this scope destroys both, which
        // completes the WAV header in plain before it is copied.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::MemoryOutputStream (plain, false),
                                                                                                  44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> audio (1, 4800);
        audio.clear();
        // Only the last sample is not silent, so a reader that stops short of the end is noticed.
        audio.setSample (0, 4799, 0.5f);
        writer->writeFromAudioSampleBuffer (audio, 0, 4800);
    }

    using Edit = std::function<void (juce::MemoryBlock&)>;
    struct Case { const char* file; Edit edit; bool loads; };
    const Case cases[] = {
        { "plain.wav",    [] (auto&) {}, true },
        { "nested.wav",   [] (auto& b) { b = zantic::test::withChunk (b, zantic::test::riffChunk ("iXML", zantic::test::nestedElements (50000)), true); }, true },
        { "channels.wav", [] (auto& b) { zantic::test::setWavChannels (b, 40, 80); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        auto bytes = plain;
        c.edit (bytes);
        const auto file = temp.folder.getChildFile (c.file);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto path = file.getFullPathName();
        // toRawUTF8 points into path, so path has to outlive entry.
        const SampleEntry entry { c.file, path.toRawUTF8(), 0, 60, 60, 60, 0.0f, 0.0f };
        const auto sound = getOrLoadSamplerSound (entry, formats);
        ASSERT_EQ (sound != nullptr, c.loads);

        if (sound != nullptr)
        {
            EXPECT_EQ (sound->getLength(), 4800);
            EXPECT_EQ (sound->getAudioData()->getSample (0, 4799), 0.5f);
        }
    }

    purgeSamplerSoundCache();
}
