#include "playback/CtSynth.h"

#include "TestSamples.h"

#include <gtest/gtest.h>

TEST (SynthBase, CollectedNotesSoundInsideARegionThatStartsLaterInTheBuffer)
{
    // The region's events were read in the whole buffer's positions: a note before the region's
    // start never played, a later one played early.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto& wav = zantic::test::constantWav (0.5f, 1000, 44100.0, 1, 16);
    constexpr int blockSize = 64;

    for (const int start : { 0, 17, 100 })
    {
        SCOPED_TRACE (start);
        CtSynth synth (nullptr, &formats);
        synth.loadSampleSet ("drums", zantic::test::constantSampleSet (wav, 40));
        synth.prepareToPlay (blockSize, 44100.0);

        // Stamped after the block, so the collector puts it on the block's last sample.
        RealtimeMidiMessageCollector::TimedMessage note;
        note.timeSeconds = RealtimeMidiMessageCollector::nowMilliseconds() * 0.001 + 1000.0;
        note.bytes[0] = 0x99;
        note.bytes[1] = 40;
        note.bytes[2] = 127;
        note.numBytes = 3;
        ASSERT_TRUE (synth.getCollector().getInputQueue().push (note));

        juce::AudioBuffer<float> out (2, start + blockSize);
        out.clear();
        synth.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, blockSize));

        EXPECT_EQ (zantic::test::firstSoundingSample (out), start + blockSize - 1);
        EXPECT_NEAR (out.getSample (1, start + blockSize - 1), 0.5f, 1.0e-4f);
    }
}
