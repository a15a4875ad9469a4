/*
 * Plays keyboard-state notes through an audition source and compares the result with single notes
 * rendered directly by a synthesiser. The fixture prepares both for the same rate and block size,
 * which makes a sample-by-sample comparison meaningful. Notes pressed on the shared keyboard state
 * are heard in the next rendered block, so the tests alternate between key changes and renders.
 */
#include "playback/HlndSamplerSound.h"
#include "playback/ZanticMidiAudition.h"

#include "common/AllocationTracker.h"

#include <gtest/gtest.h>

namespace
{
struct ZanticMidiAuditionTest  : ::testing::Test
{
    ZanticMidiAuditionTest()
    {
        formats.registerBasicFormats();
        audition.prepareToPlay (512, 44100.0);
    }

    // The audition is built from the two members above it, so they have to be declared first.
    juce::AudioFormatManager formats;
    juce::MidiKeyboardState keyboard;
    ZanticMidiAudition audition { keyboard, &formats };

    juce::AudioBuffer<float> renderBlock (int numSamples = 512)
    {
        juce::AudioBuffer<float> out (2, numSamples);
        out.clear();
        audition.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        return out;
    }

    /** The sound a synthesiser plays for a note, rendered alone. */
    juce::AudioBuffer<float> reference (const juce::String& set, int note, int numSamples = 512)
    {
        // A fresh synthesiser for each call, so no earlier note can ring into the reference. The
        // event sits at sample 0 with full velocity, like the notes it is compared with.
        CtSynth synth (nullptr, &formats);
        synth.loadSampleSet (set, chooseSampleSet (set));
        synth.prepareToPlay (512, 44100.0);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        juce::AudioBuffer<float> out (2, numSamples);
        out.clear();
        synth.getSynthesiser().renderNextBlock (out, midi, 0, numSamples);
        return out;
    }

    // Largest absolute difference over two channels; b must be at least as long as a.
    static float difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return worst;
    }
};
} // namespace

TEST_F (ZanticMidiAuditionTest, ChannelTenPlaysDrumsAndOtherChannelsPiano)
{
    struct Case { int channel; int note; const char* set; };
    const Case cases[] = { { 10, 38, "drums" }, { 1, 38, "piano" }, { 10, 36, "drums" }, { 2, 66, "piano" },
                           { 16, 42, "piano" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channel) + "/" + juce::String (c.note));
        keyboard.noteOn (c.channel, c.note, 1.0f);
        const auto out = renderBlock();
        keyboard.noteOff (c.channel, c.note, 0.0f);
        // Cuts the note's tail, so the next case starts from silence.
        audition.stopAllNotes();
        renderBlock();   // takes the note-off out of the keyboard state

        const auto expected = reference (c.set, c.note);
        // Guards against a silent reference, which a silent output would match.
        ASSERT_GT (expected.getMagnitude (0, 512), 0.001f);
        EXPECT_LT (difference (out, expected), 1.0e-5f);
    }
}

TEST_F (ZanticMidiAuditionTest, NotesOfBothSetsInOneBlockAreSummed)
{
    keyboard.noteOn (10, 38, 1.0f);
    keyboard.noteOn (2, 66, 1.0f);

    // A one-sample block puts both at sample 0, however far apart in time they were pressed.
    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    // Both buffers are views into out, covering sample 0 and samples 1 to 511, so the two renders
    // join into one 512-sample result.
    juce::AudioBuffer<float> first (out.getArrayOfWritePointers(), 2, 0, 1);
    juce::AudioBuffer<float> rest (out.getArrayOfWritePointers(), 2, 1, 511);
    audition.getNextAudioBlock (juce::AudioSourceChannelInfo (first));
    audition.getNextAudioBlock (juce::AudioSourceChannelInfo (rest));

    auto expected = reference ("drums", 38);
    const auto piano = reference ("piano", 66);
    for (int ch = 0; ch < 2; ++ch)
        expected.addFrom (ch, 0, piano, ch, 0, 512);

    EXPECT_LT (difference (out, expected), 1.0e-5f);
}

TEST_F (ZanticMidiAuditionTest, QuietBlocksAndStoppedNotesLeaveSilence)
{
    juce::AudioBuffer<float> out (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.3f, 512);

    audition.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);   // cleared first

    keyboard.noteOn (1, 60, 1.0f);
    // Shows that the note was sounding, otherwise the silence after stopping it would prove
    // nothing.
    ASSERT_GT (renderBlock().getMagnitude (0, 512), 0.001f);
    audition.stopAllNotes();
    EXPECT_EQ (renderBlock().getMagnitude (0, 512), 0.0f);
    keyboard.noteOff (1, 60, 0.0f);
}

TEST_F (ZanticMidiAuditionTest, RenderingAllocatesNothingOnceRunning)
{
    // Lets work done only on the first block happen before counting starts.
    renderBlock();
    juce::AudioBuffer<float> out (2, 512);
    size_t allocations = 0;

    for (int i = 0; i < 40; ++i)
    {
        // Even steps play drums on notes 36 to 50, odd steps piano on 37 to 51. No key is
        // released, so from step 16 on, notes are struck again while held.
        keyboard.noteOn (i % 2 == 0 ? 10 : 1, 36 + i % 16, 0.8f);   // message thread, not counted

        // Created after the key press and destroyed with each pass, so it counts just this block's
        // rendering.
        zantic::test::ScopedAllocationTracker counter;
        out.clear();
        audition.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    // The zero count must come from blocks that really produced sound.
    EXPECT_GT (out.getMagnitude (0, 512), 0.001f);
}
