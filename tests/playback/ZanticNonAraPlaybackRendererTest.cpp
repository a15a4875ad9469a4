#include "playback/ZanticNonAraPlaybackRenderer.h"

#include <gtest/gtest.h>

namespace
{
struct ZanticNonAraPlaybackRendererTest  : ::testing::Test
{
    ZanticNonAraPlaybackRendererTest()
    {
        formats.registerBasicFormats();
        folder.createDirectory();
        model.AddGroup ("t", "T", juce::Colours::red);
        renderer.setCurrentTrack ("t");
        renderer.prepareToPlay (44100.0, 512, 2);
    }

    ~ZanticNonAraPlaybackRendererTest() override   { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nonara", "");
    juce::AudioFormatManager formats;
    SynthFactory factory { &formats };
    PitchModel model { juce::ValueTree ("PitchViewer") };
    juce::MidiKeyboardState keyboard;
    PlayHeadState playHead;
    ZanticNonAraPlaybackRenderer renderer { &factory, model, keyboard };

    /** One host block at the song time; returns the output. */
    juce::AudioBuffer<float> block (double seconds, bool playing, float level = 0.25f)
    {
        juce::AudioPlayHead::PositionInfo p;
        p.setIsPlaying (playing);
        p.setTimeInSeconds (seconds);
        p.setBpm (120.0);
        p.setPpqPosition (seconds * 2.0);
        p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        const juce::Optional<juce::AudioPlayHead::PositionInfo> position (p);

        juce::AudioBuffer<float> buffer (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, level * (float) ((i * 7 + ch * 3) % 64 - 32) / 32.0f);

        playHead.update (position, false);
        renderer.processBlock (buffer, position, playHead);
        return buffer;
    }
};
} // namespace

TEST_F (ZanticNonAraPlaybackRendererTest, ACaptureStartsAtTheFirstPlayingBlockAndKeepsItsLength)
{
    const auto file = folder.getChildFile ("take.wav");
    ASSERT_TRUE (renderer.startCapture (file).wasOk());
    EXPECT_TRUE (renderer.isCapturing());

    block (3.0, false);   // stopped: not captured
    for (int b = 0; b < 86; ++b)
        block (12.5 + b * 512 / 44100.0, true);

    const auto result = renderer.stopCapture();
    EXPECT_EQ (result.file, file);
    EXPECT_DOUBLE_EQ (result.start, 12.5);
    EXPECT_DOUBLE_EQ (result.length, 86 * 512 / 44100.0);   // not rounded to whole seconds
    EXPECT_EQ (result.droppedSeconds, 0.0);
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_FALSE (renderer.isCapturing());
    EXPECT_FALSE (renderer.getCapturedSnapshots().empty());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 86 * 512);
}

TEST_F (ZanticNonAraPlaybackRendererTest, ACaptureWithoutPlayingOrWithoutAFileLeavesNoClip)
{
    const auto file = folder.getChildFile ("empty.wav");
    ASSERT_TRUE (renderer.startCapture (file).wasOk());
    block (0.0, false);
    const auto result = renderer.stopCapture();
    EXPECT_EQ (result.start, -1.0);
    EXPECT_EQ (result.length, 0.0);
    EXPECT_TRUE (file.existsAsFile());

    EXPECT_TRUE (renderer.startCapture (folder.getChildFile ("no/such/folder/x.wav")).failed());
    EXPECT_FALSE (renderer.isCapturing());
    EXPECT_EQ (renderer.stopCapture().file, juce::File());
}

TEST_F (ZanticNonAraPlaybackRendererTest, StoppedHostAudioPassesAndAuditionIsAdded)
{
    juce::AudioBuffer<float> expected (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            expected.setSample (ch, i, 0.25f * (float) ((i * 7 + ch * 3) % 64 - 32) / 32.0f);

    auto out = block (1.0, false);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out.getSample (1, i), expected.getSample (1, i)) << i;

    keyboard.noteOn (10, 38, 1.0f);
    out = block (1.0, false);
    float difference = 0.0f;
    for (int i = 0; i < 512; ++i)
        difference = std::max (difference, std::abs (out.getSample (0, i) - expected.getSample (0, i)));
    EXPECT_GT (difference, 1.0e-3f);
    keyboard.noteOff (10, 38, 0.0f);

    // Playing with the track's play-audio off silences the host audio.
    model.SetPlayAudio (model.FindGroup ("t"), true);
    model.SetPlayAudio (model.FindGroup ("t"), false);
    renderer.getAudition().stopAllNotes();
    block (1.0, false);
    out = block (2.0, true);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
}

TEST_F (ZanticNonAraPlaybackRendererTest, RegionsOfOtherTracksAreIgnored)
{
    model.AddGroup ("u", "U", juce::Colours::blue);
    renderer.regionPlaced ("u", "clip.wav", 0.0, 1.0);
    EXPECT_TRUE (renderer.getMidiRenderer().getPlayer().getTracks().empty());

    renderer.regionPlaced ("t", "clip.wav", 0.0, 1.0);
    EXPECT_NE (renderer.getMidiRenderer().getPlayer().getTrack ("t|clip.wav"), nullptr);
    renderer.regionRemoved ("t", "clip.wav");
    EXPECT_TRUE (renderer.getMidiRenderer().getPlayer().getTracks().empty());
}
