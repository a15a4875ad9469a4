/*
 * Checks the way from raw mono samples to drum notes in TranscribeDrums: input checks, activity
 * gate, loudness normalisation, zero padding to whole hops of 512, inference and decoding. Because
 * the echo model hands its input back as activations, a test can compare what the network was fed
 * sample by sample. TranscribeDrums changes the caller's vector in place, so several tests look at
 * the vector as well as at the result.
 */
#include "analysis/DrumTranscription.h"

#include "analysis/DrumInputLoudness.h"
#include "analysis/DrumModelSession.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
    /** A noise floor at -40 dB with full-scale clicks where the echo model reads the kick's
        onset (sample 512 f + 9): every click becomes a kick note. */
    std::vector<float> makeClicks (size_t length, std::initializer_list<int> kickFrames)
    {
        std::vector<float> x (length);
        // The fixed seed gives the same noise on every call. Uniform noise within 0.017 has an RMS
        // of 0.017 / sqrt (3), about 0.0098, which is the -40 dB named above.
        std::mt19937 random (3);
        std::uniform_real_distribution<float> noise (-0.017f, 0.017f);

        for (auto& v : x)
            v = noise (random);

        // The write is unchecked, so each frame f needs 512 f + 9 < length; frame 50 lands on
        // sample 25609.
        for (auto f : kickFrames)
            x[(size_t) (512 * f + 9)] = 1.0f;

        return x;
    }
}

/** Runs the front end on the echo fixture model, whose activations are the samples it was
    given: velocity (r, f) = audio[512 f + r], onset (r, f) = audio[512 f + 9 + r]. */
struct DrumTranscriptionTest  : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (juce::File (ZANTIC_TEST_FIXTURES).getChildFile ("models/echo_frames.onnx").loadFileAsData (model));
        ASSERT_TRUE (session.LoadDrumModelFromMemory (model.getData(), model.getSize()));
    }

    juce::MemoryBlock model;
    DrumModelSession session;
    DrumTranscriptionParams params;
    AAudioToPitch::OutputResults result;
};

TEST_F (DrumTranscriptionTest, RefusesTooShortOrNonFiniteInputUnchanged)
{
    struct Case { const char* what; size_t length; float bad; const char* message; };
    const Case cases[] = {
        { "2048 samples", 2048, 0.0f, "Drum transcription requires at least 2049 mono samples at exactly 44.1 kHz" },
        { "NaN",          4000, std::numeric_limits<float>::quiet_NaN(), "Drum transcription input contains a non-finite sample" },
        { "infinity",     4000, std::numeric_limits<float>::infinity(),  "Drum transcription input contains a non-finite sample" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto x = makeClicks (c.length, { 1 });

        // A bad value of 0 marks the case that tests length alone; its 2048 samples have no index
        // 3000.
        if (c.bad != 0.0f)
            x[3000] = c.bad;

        const auto original = x;
        zantic::test::ScopedLogCapture log;
        EXPECT_FALSE (TranscribeDrums (session, x, params, result));
        EXPECT_TRUE (log.getLines().contains (c.message));
        // NaN is unequal to itself, so a plain comparison would report a change in the NaN case
        // even when the vector was left alone.
        EXPECT_TRUE (std::equal (x.begin(), x.end(), original.begin(), original.end(),
                                 [] (float a, float b) { return a == b || (std::isnan (a) && std::isnan (b)); }));
        EXPECT_TRUE (result.activations.empty());
    }
}

TEST_F (DrumTranscriptionTest, InferenceSeesTheGatedNormalisedSignalPaddedToWholeHops)
{
    // 2049 is the shortest length accepted and pads to 5 frames, 2560 is exactly 5 frames and
    // needs no padding, and 5000 pads to 10 frames, or 5120 samples.
    for (size_t length : { (size_t) 2049, (size_t) 2560, (size_t) 5000 })
    {
        SCOPED_TRACE (length);
        auto x = makeClicks (length, { 1 });

        // What the model must see: the same gate and normalisation, then zeros.
        auto expected = x;
        // The 0.001 is a thousandth of the signal's peak, which is 1.0 here because of the
        // full-scale click.
        ApplyActivityGate (expected.data(), (int64_t) expected.size(), 0.001f, params.gate);
        NormaliseDrumInputLoudness (expected);
        const auto frames = (length + 511) / 512;
        // Padding comes last so that the added zeros take no part in the gate or the loudness
        // measure; the exact comparisons below depend on this order.
        expected.resize (frames * 512, 0.0f);

        ASSERT_TRUE (TranscribeDrums (session, x, params, result));
        ASSERT_EQ (x.size(), length);

        const auto& velocity = *result.activations.at ("velocity");
        const auto& onset = *result.activations.at ("onset");
        ASSERT_EQ ((size_t) onset.getNumColumns(), frames);

        for (int f = 0; f < (int) frames; ++f)
            for (int r = 0; r < numDrumClasses; ++r)
            {
                // Normalised samples can be negative or above 1, while activations are expected
                // within 0 to 1, hence the clamp. The highest index used is 512 f + 17, still
                // inside frame f.
                ASSERT_EQ (velocity.at (r, f), std::clamp (expected[(size_t) (512 * f + r)], 0.0f, 1.0f));
                ASSERT_EQ (onset.at (r, f), std::clamp (expected[(size_t) (512 * f + 9 + r)], 0.0f, 1.0f));
            }

        // The vector holds the gated, normalised signal without the padding.
        EXPECT_TRUE (std::equal (x.begin(), x.end(), expected.begin()));
    }
}

TEST_F (DrumTranscriptionTest, DecodesNotesAndFillsTheResult)
{
    auto x = makeClicks (44100, { 3, 20, 50 });
    params.sensitivity = 0.4f;
    params.thresholds[8] = 0.8f;
    params.mode = 0;
    // A marker set before the call, so that the last check can tell whether TranscribeDrums wrote
    // to the field.
    result.reservedValueB = 7;

    ASSERT_TRUE (TranscribeDrums (session, x, params, result));

    ASSERT_NE (result.notes, nullptr);
    ASSERT_EQ (result.notes->notes.size(), 3u);
    const int frames[] = { 3, 20, 50 };

    for (size_t i = 0; i < 3; ++i)
    {
        const auto& n = *result.notes->notes[i];
        EXPECT_EQ (n.note, 36);
        EXPECT_EQ (n.startFrame, frames[i]);
        // Frame 20 starts at 20 * 512 / 44100, about 0.232 s, and the kick's own offset from the
        // class table is added to that.
        EXPECT_FLOAT_EQ (n.startTime, (float) (frames[i] * 512.0 / 44100.0 + drumClassTable[0].timeOffsetSeconds));
    }

    ASSERT_NE (result.hiddenNotes, nullptr);
    EXPECT_TRUE (result.hiddenNotes->notes.empty());
    EXPECT_EQ (result.sensitivity, 0.4f);
    EXPECT_TRUE (result.isDrums);
    EXPECT_EQ (result.mode, 0);
    EXPECT_TRUE (result.thresholdsSet);
    EXPECT_EQ (result.thresholds, params.thresholds);
    EXPECT_EQ (result.duration, 44100.0 / 44100.0);
    EXPECT_EQ (result.reservedValueB, 7);   // untouched
}

TEST_F (DrumTranscriptionTest, SilenceIsStillInferredAndDecoded)
{
    std::vector<float> x (3000, 0.0f);
    // An all-zero signal must pass through gate and normalisation unchanged, without a division by
    // its zero level turning it into NaN. The note list exists but is empty, whereas a failed run
    // leaves it null.
    ASSERT_TRUE (TranscribeDrums (session, x, params, result));
    EXPECT_EQ (result.activations.at ("onset")->getNumColumns(), 6);
    ASSERT_NE (result.notes, nullptr);
    EXPECT_TRUE (result.notes->notes.empty());
    EXPECT_EQ (x, std::vector<float> (3000, 0.0f));
}

TEST_F (DrumTranscriptionTest, AFailedInferenceLeavesTheProcessedSignalAtItsLength)
{
    DrumModelSession empty;
    auto x = makeClicks (3000, { 1 });
    EXPECT_FALSE (TranscribeDrums (empty, x, params, result));
    // Inference needs 3072 samples here, so the padding has to be taken off again on the failure
    // path too.
    EXPECT_EQ (x.size(), 3000u);
    EXPECT_EQ (result.notes, nullptr);
}
