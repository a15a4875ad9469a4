/*
 * Pins down how per-frame activations become a list of notes. PitchedActivations holds 88-row
 * blocks in which a test marks onset peaks and sounding spans; its decode() hands them to a
 * decoder made by ZanticDrumsDisplayGeometry and returns the notes. Rows are semitones counted up
 * from MIDI note 21 and columns are frames. The closing tests decode a result set that has no
 * "note" block and check the geometry's own figures.
 */
#include "analysis/OVF_Decoder.h"
#include "analysis/ZanticDrumsDisplayGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr int rows = 88;

    // Tests write only the cells they need and rely on every other cell reading as silence.
    struct PitchedActivations
    {
        explicit PitchedActivations (int frames)
        {
            result.activations["onset"] = std::make_shared<Block2d> (rows, frames);
            result.activations["note"] = std::make_shared<Block2d> (rows, frames);
            result.activations["velocity"] = std::make_shared<Block2d> (rows, frames);
        }

        // The accessors dereference map entries, so they depend on the constructor having filled
        // all three keys.
        Block2d& onset()     { return *result.activations["onset"]; }
        Block2d& note()      { return *result.activations["note"]; }
        Block2d& velocity()  { return *result.activations["velocity"]; }

        /** The "note" activation sounds over [from, to). */
        void sound (int row, int from, int to)
        {
            for (int f = from; f < to; ++f)
                note().at (row, f) = 0.9f;
        }

        // Makes a fresh decoder on each call, so a test can change a cell and decode again without
        // state from the earlier run.
        std::shared_ptr<NoteEventList> decode()
        {
            auto decoder = ZanticDrumsDisplayGeometry().makeDecoder();
            decoder->setActivations (result);
            return decoder->decode();
        }

        AAudioToPitch::OutputResults result;
    };
}

TEST (OVF_Decoder, FewerThanFiveFramesOrALeadingNaNGiveNothing)
{
    PitchedActivations short4 (4);
    short4.onset().at (30, 1) = 0.9f;
    short4.sound (30, 0, 4);
    EXPECT_TRUE (short4.decode()->notes.empty());

    PitchedActivations nan (50);
    nan.onset().at (30, 10) = 0.9f;
    nan.sound (30, 10, 20);
    // The same activations give one note here, so the empty list below can only come from the NaN.
    EXPECT_EQ (nan.decode()->notes.size(), 1u);
    // The NaN sits in row 0, far from the note in row 30, yet it voids the whole result.
    nan.onset().at (0, 0) = std::nanf ("");
    EXPECT_TRUE (nan.decode()->notes.empty());
}

TEST (OVF_Decoder, AWeakerRepeatIsMergedIntoASoundingNote)
{
    // Each pair is a start frame and an exclusive end frame: sound over [10, 21) last sounds in
    // frame 20 and ends at 21.
    struct Case { const char* what; float secondOnset; std::vector<std::pair<int, int>> notes; };
    const Case cases[] = {
        // 0.8 * 0.9 = 0.72 > 0.5: the first swallows the second and runs to the silence.
        { "merged",      0.5f,  { { 10, 21 } } },
        // 0.72 < 0.75: the first ends with length 0 and goes; the second stands alone.
        { "not merged",  0.75f, { { 11, 21 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PitchedActivations a (60);
        a.onset().at (30, 10) = 0.8f;
        a.onset().at (30, 11) = c.secondOnset;
        a.sound (30, 10, 21);

        const auto list = a.decode();
        ASSERT_EQ (list->notes.size(), c.notes.size());

        for (size_t i = 0; i < c.notes.size(); ++i)
        {
            EXPECT_EQ (list->notes[i]->startFrame, c.notes[i].first);
            EXPECT_EQ (list->notes[i]->endFrame, c.notes[i].second);
            EXPECT_EQ (list->notes[i]->note, 30 + 21);
        }
    }
}

TEST (OVF_Decoder, LowNotesScanLongerBeforeSilenceEndsThem)
{
    // Two silent frames right after the onset, then the pitch sounds. Row 30 stops at the
    // silence with nothing left; row 0 must scan four frames first and so finds the sound.
    PitchedActivations a (60);

    // Both rows get the same onset and sound, so only the row number can account for the different
    // outcome.
    for (int row : { 0, 30 })
    {
        a.onset().at (row, 10) = 0.9f;
        a.sound (row, 12, 20);
    }

    const auto list = a.decode();
    ASSERT_EQ (list->notes.size(), 1u);
    EXPECT_EQ (list->notes[0]->note, 21);
    EXPECT_EQ (list->notes[0]->startFrame, 10);
    EXPECT_EQ (list->notes[0]->endFrame, 20);
}

TEST (OVF_Decoder, APositiveLengthIsAtLeastTheMinimum)
{
    PitchedActivations a (60);
    a.onset().at (30, 10) = 0.9f;
    a.sound (30, 10, 11);   // one frame, then silence: length 1, raised to 2

    const auto list = a.decode();
    ASSERT_EQ (list->notes.size(), 1u);
    // Start frame 10 plus the minimum of 2 gives 12, one frame past the end of the sound.
    EXPECT_EQ (list->notes[0]->endFrame, 12);
}

TEST (OVF_Decoder, FillsTimesVelocitiesAndEarlyOnsetProbabilities)
{
    PitchedActivations a (60);
    a.onset().at (40, 2) = 0.6f;     // 5 frames long: probability becomes 0.7
    a.sound (40, 2, 7);
    a.onset().at (50, 3) = 0.6f;     // 3 frames long: keeps its own
    a.sound (50, 3, 6);
    a.onset().at (60, 20) = 0.6f;
    a.sound (60, 20, 30);
    a.velocity().at (60, 19) = 0.3f;
    a.velocity().at (60, 20) = 0.6f;
    a.velocity().at (60, 21) = 0.9f;

    const auto list = a.decode();
    ASSERT_EQ (list->notes.size(), 3u);

    // Rows 40, 50 and 60 rise together with their start frames 2, 3 and 20, so the notes are
    // expected in that order.
    EXPECT_EQ (list->notes[0]->note, 61);
    EXPECT_EQ (list->notes[0]->onsetProbability, 0.7f);
    EXPECT_EQ (list->notes[1]->note, 71);
    EXPECT_EQ (list->notes[1]->onsetProbability, 0.6f);

    const auto& late = *list->notes[2];
    EXPECT_EQ (late.note, 81);
    // The velocity is the mean of the onset frame and its two neighbours, 0.6 here. EXPECT_EQ
    // compares floats exactly, and dividing by 3 instead of multiplying could differ in the last
    // bit.
    EXPECT_EQ (late.velocity, (0.3f + 0.6f + 0.9f) * 0.33333334f);
    // Frame 20 starts at sample 7680, which is 0.48 s at 16 kHz; the fixed 0.012 s makes it 0.492
    // s.
    EXPECT_EQ (late.startTime, (float) (20 * 384) / 16000.0f + 0.012f);
    EXPECT_EQ (late.endTime, (float) (30 * 384) / 16000.0f + 0.012f);
}

TEST (OVF_Decoder, DrumResultsLackTheNoteBlockAndDecodeToNothing)
{
    AAudioToPitch::OutputResults drums;
    drums.activations["onset"] = std::make_shared<Block2d> (9, 100);
    drums.activations["velocity"] = std::make_shared<Block2d> (9, 100);
    drums.activations["onset"]->at (0, 10) = 0.9f;

    auto decoder = ZanticDrumsDisplayGeometry().makeDecoder();
    decoder->setActivations (drums);
    EXPECT_EQ (decoder->getNumFrames(), 100);
    EXPECT_TRUE (decoder->decode()->notes.empty());
    // The missing key turns up in the caller's own map. This check must come before the next line,
    // whose operator[] would insert the key itself.
    EXPECT_EQ (drums.activations.count ("note"), 1u);   // looked up with insertion
    EXPECT_EQ (drums.activations["note"], nullptr);
}

TEST (ZanticDrumsDisplayGeometry, DescribesEightyEightSemitonesFromA0)
{
    const ZanticDrumsDisplayGeometry g;
    EXPECT_EQ (g.getSize(), 768);
    EXPECT_EQ (g.getSampleRate(), 16000.0);
    // Three bins for each of the 88 semitones.
    EXPECT_EQ (g.getNumBins (3), 264);
    EXPECT_EQ (g.getNumSemitones(), 88);
    EXPECT_EQ (g.getHopSamples(), 384);
    EXPECT_EQ (g.getMinFrequency(), 27.5);
    // Twelve semitones up doubles 27.5 Hz to 55 Hz; at three bins per semitone the same octave
    // takes 36 bins.
    EXPECT_DOUBLE_EQ (g.getBinFrequency (1, 12), 55.0);
    EXPECT_DOUBLE_EQ (g.getBinFrequency (3, 36), 55.0);
    EXPECT_DOUBLE_EQ (g.getFrameSeconds(), 384.0 / 16000.0);
    EXPECT_FALSE (g.isTransposed());
    EXPECT_FALSE (g.getSecondFlag());

    const auto decoder = g.makeDecoder();
    const auto* params = decoder->getParameters();
    EXPECT_EQ (params->lowestNote, 21);
    EXPECT_EQ (params->highestNote, 108);
    EXPECT_EQ (params->sensitivity, 0.1f);
    EXPECT_EQ (params->minNoteFrames, 2);
}
