#include "analysis/ClipWaveformCache.h"

#include "common/TestHome.h"

#include <gtest/gtest.h>

namespace
{
/** The cache over WAV files in a temporary folder; its worker does not run, the test opens the
    files by running a source's slices itself. */
struct ClipWaveformCacheTest  : ::testing::Test
{
    zantic::test::ScopedTempFolder temp;
    ClipWaveformCache cache { std::make_shared<zantic::waveform::Worker> (false) };

    juce::String writeWav (const juce::String& name, int numSamples, int numChannels = 1)
    {
        const auto file = temp.folder.getChildFile (name);
        file.deleteFile();
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0,
                                                                              (unsigned int) numChannels, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
        return file.getFullPathName();
    }

    static zantic::waveform::SourceState open (zantic::waveform::Source& source)
    {
        source.useTimeSlice();
        return source.getState();
    }
};
} // namespace

TEST_F (ClipWaveformCacheTest, ViewsOfOneFileShareItsSourceAndAMissingFileIsUnreadableWithoutChannels)
{
    const auto path = writeWav ("a.wav", 4800);
    auto first = cache.getSource (path);
    auto second = cache.getSource (path);
    EXPECT_EQ (first, second);
    EXPECT_EQ (open (*first).lengthInSamples, 4800);

    auto missing = cache.getSource (temp.folder.getChildFile ("gone.wav").getFullPathName());
    const auto state = open (*missing);
    EXPECT_TRUE (state.unreadable);
    EXPECT_EQ (state.numChannels, 0);
    EXPECT_EQ (cache.getNumEntries(), 2);
}

TEST_F (ClipWaveformCacheTest, AFileReplacedOnDiskIsReadAgainAtTheNextRequest)
{
    const auto path = writeWav ("take.wav", 4800);
    auto source = cache.getSource (path);
    ASSERT_EQ (open (*source).lengthInSamples, 4800);

    // Same name, another size (and time): the next clip view of the file shows the new audio.
    writeWav ("take.wav", 9600, 2);
    juce::File (path).setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));

    auto again = cache.getSource (path);
    EXPECT_EQ (again, source) << "the entry keeps its source and re-reads into it";
    EXPECT_TRUE (again->hasPendingFile());
    const auto state = open (*again);
    EXPECT_EQ (state.lengthInSamples, 9600);
    EXPECT_EQ (state.numChannels, 2);

    // Unchanged, it is not read again.
    cache.getSource (path);
    EXPECT_FALSE (again->hasPendingFile());
}

TEST_F (ClipWaveformCacheTest, KeepsTwentyIdleEntriesDroppingTheLeastRecentlyUsedAndNeverAShownFile)
{
    std::vector<juce::String> paths;

    for (int i = 0; i < 24; ++i)
        paths.push_back (temp.folder.getChildFile ("clip" + juce::String (i).paddedLeft ('0', 2) + ".wav").getFullPathName());

    for (int i = 0; i < 20; ++i)
        cache.getSource (paths[(size_t) i]);

    ASSERT_EQ (cache.getNumEntries(), 20);
    cache.getSource (paths[0]);   // used again: clip01 is now the least recently used

    cache.getSource (paths[20]);
    EXPECT_EQ (cache.getNumEntries(), 20);
    EXPECT_TRUE (cache.contains (paths[0]));
    EXPECT_FALSE (cache.contains (paths[1]));

    // 22 files shown at once: none of them may go, so the cache holds more than 20.
    std::vector<std::shared_ptr<zantic::waveform::Source>> shown;

    for (int i = 0; i < 22; ++i)
        shown.push_back (cache.getSource (paths[(size_t) i]));

    EXPECT_EQ (cache.getNumEntries(), 22);

    for (int i = 0; i < 22; ++i)
        EXPECT_TRUE (cache.contains (paths[(size_t) i])) << i;

    // Once two views go, their clip views trim the cache back to 20, dropping those files.
    shown[5].reset();
    shown[7].reset();
    cache.trim();
    EXPECT_EQ (cache.getNumEntries(), 20);
    EXPECT_FALSE (cache.contains (paths[5]));
    EXPECT_FALSE (cache.contains (paths[7]));
}
