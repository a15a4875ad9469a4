/*
 * Drives the drum decoder from hand-made onset and velocity activations through to timed notes.
 * The early tests take single stages: the combined threshold, peak picking, suppression within a
 * class, the choice between the hi-hats and the ghost note filter. The later ones follow whole
 * decodes, where hits gain a class time offset, are sorted by time and become notes. `Activations`
 * holds the input blocks and reaches the static decoding directly, while the last two tests go
 * through a decoder object, which needs `setActivations` before `decode`.
 */
#include "analysis/DrumDecoder.h"
#include "analysis/OVF_Decoder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** Nine rows of onset and velocity activations, all zero until set. */
    struct Activations
    {
        explicit Activations (int frames)
            : onset (std::make_shared<Block2d> (numDrumClasses, frames)),
              velocity (std::make_shared<Block2d> (numDrumClasses, frames))
        {
            // 0.8 is about MIDI velocity 102, far above the ghost note limit, so snare tests that
            // set no velocity aren't affected by that filter.
            for (auto& v : velocity->data)
                v = 0.8f;
        }

        // Writes both blocks at once and returns the object so that calls chain. A second call for
        // the same class and frame replaces the first.
        Activations& hit (int drumClass, int frame, float probability, float vel = 0.8f)
        {
            onset->at (drumClass, frame) = probability;
            velocity->at (drumClass, frame) = vel;
            return *this;
        }

        std::vector<DrumDecoder::Hit> decode (const DrumDecoderParams& params = {}) const
        {
            // Only the column count is passed, so both blocks must have one row per drum class and
            // the same number of columns.
            return DrumDecoder::decodeHits (onset->data.data(), velocity->data.data(), onset->getNumColumns(), params);
        }

        // Decodes all classes and filters afterwards, so rules that act between classes, such as
        // the hi-hat choice, still show in one class's frames.
        std::vector<int> framesOf (int drumClass, const DrumDecoderParams& params = {}) const
        {
            std::vector<int> frames;

            for (const auto& h : decode (params))
                if (h.drumClass == drumClass)
                    frames.push_back (h.frame);

            return frames;
        }

        // Shared because the same blocks are also handed to decoder objects and result maps.
        std::shared_ptr<Block2d> onset, velocity;
    };

    DrumDecoderParams withSensitivity (float s)
    {
        DrumDecoderParams p;
        p.sensitivity = s;
        return p;
    }

    /** The onset probability whose hi-hat margin against threshold 0.9 is m. */
    float probabilityForMargin (double m)
    {
        // A probability of 0.9 has odds of 9, and adding m in logit space multiplies the odds by
        // e^m. For m = 2 the odds are about 66.5 and the probability about 0.985.
        const auto odds = std::exp (m) * 9.0;
        return (float) (odds / (1.0 + odds));
    }
}

// The combined value is s * t / ((1 - s) * (1 - t) + s * t). With s = 0.5 the factors cancel and t
// remains; 0.7 and 0.9 give 0.63 / 0.66, about 0.955. Results under 0.06 are raised to it.
TEST (DrumDecoder, CombinesSensitivityAndThresholdInLogitSpace)
{
    struct Case { const char* what; float sensitivity, threshold, expected; };
    const Case cases[] = {
        { "half sensitivity keeps the threshold",   0.5f, 0.9f,  0.9f },
        { "half sensitivity, mid tom default",       0.5f, 0.93f, 0.93f },
        { "full sensitivity needs certainty",        1.0f, 0.9f,  1.0f },
        { "no sensitivity falls to the floor",       0.0f, 0.9f,  0.06f },
        { "logits add",                              0.7f, 0.9f,  (float) (0.63 / (0.03 + 0.63)) },
        { "an even threshold passes s through",      0.2f, 0.5f,  (float) (0.1 / (0.4 + 0.1)) },
        { "floor at 0.06",                           0.01f, 0.5f, 0.06f },
        { "sensitivity above 1 is clamped",          3.0f, 0.5f,  1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (DrumDecoder::combinedThreshold (c.sensitivity, c.threshold), c.expected);
    }
}

// A run of n equal maxima starting at frame f yields frame f + n / 2 in integer division: a run of
// two starting at 1 gives 2, and a run of four starting at 0 also gives 2.
TEST (DrumDecoder, PicksOnePeakPerRunOfEqualMaxima)
{
    // The radius is the number of frames looked at on each side. Frames 0 and 2 don't see each
    // other at radius 1, but at radius 2 the 0.99 beats the 0.95.
    struct Case { const char* what; std::vector<float> row; float threshold; int radius; std::vector<int> peaks; };
    const Case cases[] = {
        { "single maximum",                   { 0, 0.95f, 0.5f, 0, 0 },                 0.9f, 1, { 1 } },
        { "two equal frames give the later",  { 0, 0.95f, 0.95f, 0, 0 },               0.9f, 1, { 2 } },
        { "three give the middle",            { 0, 0.95f, 0.95f, 0.95f, 0, 0 },         0.9f, 1, { 2 } },
        { "four give the third",              { 0.95f, 0.95f, 0.95f, 0.95f, 0, 0 },     0.9f, 1, { 2 } },
        { "equal to the threshold counts",    { 0, 0.9f, 0, 0 },                        0.9f, 1, { 1 } },
        { "below the threshold is no peak",   { 0, 0.89f, 0, 0 },                       0.9f, 1, {} },
        { "radius 1 sees two close peaks",    { 0.95f, 0.2f, 0.99f, 0, 0 },             0.9f, 1, { 0, 2 } },
        { "radius 2 lets the larger win",     { 0.95f, 0.2f, 0.99f, 0, 0 },             0.9f, 2, { 2 } },
        { "edges clip the window",            { 0, 0, 0, 0, 0.97f },                    0.9f, 2, { 4 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (DrumDecoder::PickOnsetPeaks (c.row.data(), (int) c.row.size(), c.threshold, c.radius), c.peaks);
    }
}

// The reach differs by class: three frames for the snare, five for the open hi-hat, none for kick
// and low tom. Strength decides before order, so a later peak can remove an earlier one.
TEST (DrumDecoder, SuppressesWeakerPeaksWithinTheClassWidth)
{
    struct Case { const char* what; int drumClass; int secondFrame; float first, second; std::vector<int> frames; };
    const Case cases[] = {
        { "snare drops a weaker peak three frames on",  1, 103, 0.99f, 0.95f, { 100 } },
        { "snare keeps one four frames on",             1, 104, 0.99f, 0.95f, { 100, 104 } },
        { "the stronger later peak wins",               1, 103, 0.95f, 0.99f, { 103 } },
        { "equal peaks: the earlier wins",              1, 103, 0.95f, 0.95f, { 100 } },
        { "open hi-hat reaches five frames",            3, 105, 0.99f, 0.95f, { 100 } },
        { "open hi-hat keeps six frames on",            3, 106, 0.99f, 0.95f, { 100, 106 } },
        { "kick suppresses nothing",                    0, 103, 0.99f, 0.95f, { 100, 103 } },
        { "low tom suppresses nothing",                 4, 103, 0.99f, 0.95f, { 100, 103 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Activations a (200);
        // Both peaks pass the 0.9 threshold, so a missing frame can only come from suppression.
        a.hit (c.drumClass, 100, c.first).hit (c.drumClass, c.secondFrame, c.second);
        EXPECT_EQ (a.framesOf (c.drumClass), c.frames);
    }
}

TEST (DrumDecoder, KeepsTheMoreCertainOfClosedAndOpenHiHatWithinOneFrame)
{
    // The margins are distances from the threshold in logit space; the hi-hat with the smaller one
    // is dropped when the two are at most one frame apart, in either direction.
    struct Case { const char* what; int openFrame; double closedMargin, openMargin; int mode; bool closedKept, openKept; };
    const Case cases[] = {
        { "open one frame later, weaker: dropped",     101, 2.0, 1.5, 1, true,  false },
        { "open two frames later: both kept",          102, 2.0, 1.5, 1, true,  true },
        { "open on the same frame, stronger: closed dropped", 100, 1.5, 2.0, 1, false, true },
        { "open one frame earlier, weaker: dropped",    99, 2.0, 1.5, 1, true,  false },
        { "mode 0 keeps both",                         100, 2.0, 1.5, 0, true,  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Activations a (300);
        // Class 2 is the closed hi-hat and class 3 the open one. Both margins are positive, so
        // both hits pass their threshold before the pair is compared.
        a.hit (2, 100, probabilityForMargin (c.closedMargin)).hit (3, c.openFrame, probabilityForMargin (c.openMargin));
        a.hit (0, 100, 0.99f);   // other classes pass untouched

        DrumDecoderParams params;
        params.mode = c.mode;
        EXPECT_EQ (a.framesOf (2, params).size(), c.closedKept ? 1u : 0u);
        EXPECT_EQ (a.framesOf (3, params).size(), c.openKept ? 1u : 0u);
        EXPECT_EQ (a.framesOf (0, params), std::vector<int> { 100 });
    }
}

TEST (DrumDecoder, HiHatMarginsWeighEachClassAgainstItsOwnThreshold)
{
    Activations a (300);
    // Against equal thresholds of 0.9 the margins are about 0.75 for the closed and 0.98 for the
    // open hi-hat, so the open one stays.
    a.hit (2, 100, 0.95f).hit (3, 101, 0.96f);
    const auto hits = a.decode();
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_EQ (hits[0].drumClass, 3);

    // Raising the open hi-hat's threshold shrinks its margin, and the closed one wins.
    DrumDecoderParams params;
    // The open margin falls to about 0.23, below the closed one's 0.75. Its 0.96 still passes the
    // new threshold, so it loses on the comparison and not for being too weak.
    params.thresholds[3] = 0.95f;
    const auto raised = a.decode (params);
    ASSERT_EQ (raised.size(), 1u);
    EXPECT_EQ (raised[0].drumClass, 2);
}

TEST (DrumDecoder, FiltersFaintSnareGhostNotes)
{
    // A snare hit is dropped when its velocity rounds to 21 or less on the MIDI scale and its
    // probability is below 0.95. 0.16 * 127 is 20.3 and gives 20, while 0.17 * 127 is 21.6 and
    // gives 22. The float 0.95f is slightly less than the double 0.95, so it counts as below.
    struct Case { const char* what; float velocity, probability; bool filter; bool kept; };
    const Case cases[] = {
        { "MIDI velocity 20, probability 0.9: dropped",   0.16f, 0.9f,  true,  false },
        { "MIDI velocity 20, probability 0.96: kept",     0.16f, 0.96f, true,  true },
        { "0.95 in single precision is below 0.95",       0.16f, 0.95f, true,  false },
        { "MIDI velocity 22 is always kept",              0.17f, 0.9f,  true,  true },
        { "MIDI velocity 21 is still a ghost",            21.4f / 127.0f, 0.9f, true, false },
        { "filter off keeps ghosts",                      0.16f, 0.9f,  false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Activations a (50);
        a.hit (1, 20, c.probability, c.velocity);
        DrumDecoderParams params;
        params.ghostNoteFilter = c.filter;
        EXPECT_EQ (a.framesOf (1, params).size(), c.kept ? 1u : 0u);
    }

    // Only the snare is filtered.
    Activations a (50);
    // A kick at about MIDI velocity 6 is far fainter than the dropped snares and still stays.
    a.hit (0, 20, 0.9f, 0.05f);
    EXPECT_EQ (a.framesOf (0).size(), 1u);
}

TEST (DrumDecoder, TimesCarryTheClassOffsetAndStopBeforeTheEnd)
{
    Activations a (20);
    // Kick and high tom share frame 0, so only their class offsets decide which comes first in the
    // result.
    a.hit (0, 0, 0.99f).hit (6, 0, 0.99f).hit (1, 10, 0.99f);
    const auto hits = a.decode();
    ASSERT_EQ (hits.size(), 3u);

    EXPECT_EQ (hits[0].drumClass, 6);
    EXPECT_EQ (hits[0].timeSeconds, 0.0);   // the high tom's negative offset is clamped
    EXPECT_EQ (hits[1].drumClass, 0);
    EXPECT_NEAR (hits[1].timeSeconds, 0.0000156760, 1.0e-10);
    // Frame 10 starts at 10 * 512 / 44100 seconds, about 0.1161, and the snare's offset moves it
    // slightly earlier. The comparison is exact, so the time has to be computed in double
    // precision.
    EXPECT_EQ (hits[2].timeSeconds, 10 * (512.0 / 44100.0) - 0.00015873015873069107);

    // A note exactly at the end of the unpadded audio is dropped; one just before stays.
    DrumDecoderParams params;
    // The limit is exclusive: a hit stays only while its time is less than the limit. The next
    // representable double above the hit's time is already enough to keep it.
    params.maxTimeSeconds = hits[2].timeSeconds;
    EXPECT_EQ (a.decode (params).size(), 2u);
    params.maxTimeSeconds = std::nextafter (hits[2].timeSeconds, 1.0);
    EXPECT_EQ (a.decode (params).size(), 3u);
}

TEST (DrumDecoder, SensitivityExtremesAndInvalidThresholds)
{
    Activations a (40);
    a.hit (0, 5, 1.0f).hit (0, 15, 0.5f).hit (0, 25, 0.05f);

    // Full sensitivity raises the threshold to 1.0, and equality counts, so only the hit of
    // exactly 1.0 remains. At 0.5 the kick's own 0.9 applies; at 0 the 0.06 floor lets 0.5 through
    // but not 0.05.
    EXPECT_EQ (a.framesOf (0, withSensitivity (1.0f)), std::vector<int> { 5 });
    EXPECT_EQ (a.framesOf (0, withSensitivity (0.5f)), std::vector<int> { 5 });
    EXPECT_EQ (a.framesOf (0, withSensitivity (0.0f)), (std::vector<int> { 5, 15 }));

    auto params = withSensitivity (0.0f);
    // Class 4 has no hits here, yet its out-of-range threshold empties the whole result, kicks
    // included.
    params.thresholds[4] = 0.9995f;
    EXPECT_TRUE (a.decode (params).empty());
}

TEST (DrumDecoder, DecodesResultsIntoASortedNoteList)
{
    Activations a (100);
    // Hits are set out of time order, and two share frame 10, so the expected order can only come
    // from sorting by time.
    a.hit (7, 50, 0.97f, 0.5f).hit (0, 10, 0.99f, 0.25f).hit (2, 30, 0.93f).hit (4, 10, 0.95f);

    AAudioToPitch::OutputResults result;
    result.activations["onset"] = a.onset;
    result.activations["velocity"] = a.velocity;

    // The last argument is the track length in seconds, here the full 100 frames or about 1.16 s,
    // which lies after the last hit at frame 50.
    DrumDecoder decoder (DrumDecoderParams::forTrack (0.5f, getDefaultDrumThresholds(), 100 * 512 / 44100.0));
    decoder.setActivations (result);
    EXPECT_EQ (decoder.getNumFrames(), 100);

    const auto list = decoder.decode();
    ASSERT_EQ (list->notes.size(), 4u);

    const int expectedNotes[] = { 43, 36, 42, 49 };   // low tom's offset puts it just before the kick

    for (size_t i = 0; i < 4; ++i)
    {
        const auto& n = *list->notes[i];
        SCOPED_TRACE (i);
        EXPECT_EQ (n.note, expectedNotes[i]);
        // Drum notes have no measured length: each spans one frame and ends 0.01 s after its
        // start, whatever the class.
        EXPECT_EQ (n.endFrame, n.startFrame + 1);
        EXPECT_EQ (n.endTime, n.startTime + 0.01f);
        EXPECT_TRUE (n.points.empty());
        EXPECT_EQ (n.flagA, 0);

        if (i > 0)
        {
            EXPECT_LE (list->notes[i - 1]->startTime, n.startTime);
        }
    }

    // Index 1 is the kick. Its velocity and onset probability reach the note as the unscaled
    // activation values.
    EXPECT_EQ (list->notes[1]->velocity, 0.25f);
    EXPECT_EQ (list->notes[1]->onsetProbability, 0.99f);
    // The frame stays the picked one; the class offset changes only the time.
    EXPECT_EQ (list->notes[3]->startFrame, 50);

    // The stored decoder decodes again after a sensitivity change, from any decoder's record.
    OvfDecoderParams other;
    // Only the sensitivity is taken from the other record; the drum thresholds must survive the
    // call.
    other.sensitivity = 0.0f;
    decoder.setSensitivity (other);
    EXPECT_EQ (decoder.getParameters()->sensitivity, 0.0f);
    EXPECT_EQ (decoder.getDrumParameters().thresholds, getDefaultDrumThresholds());
    // The threshold is now the 0.06 floor, which the four hits pass and the zero activations
    // don't, so the count stays the same.
    EXPECT_EQ (decoder.decode()->notes.size(), 4u);
}

TEST (DrumDecoder, MissingOrMismatchedBlocksGiveNoNotes)
{
    Activations a (30);
    a.hit (0, 10, 0.99f);

    // A decoder accepts the pair only if both blocks exist, have nine rows and agree in length.
    // Otherwise it returns an empty list, not a null one, so callers can read the notes directly.
    struct Case { const char* what; std::shared_ptr<Block2d> onset, velocity; };
    const Case cases[] = {
        { "no velocity",          a.onset, nullptr },
        { "no onset",             nullptr, a.velocity },
        { "velocity too short",   a.onset, std::make_shared<Block2d> (9, 29) },
        { "eight rows",           std::make_shared<Block2d> (8, 30), std::make_shared<Block2d> (8, 30) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DrumDecoder decoder ({});
        decoder.setActivations (c.onset, c.velocity);
        EXPECT_TRUE (decoder.decode()->notes.empty());
    }

    AAudioToPitch::OutputResults empty;
    DrumDecoder decoder ({});
    // A result without the two entries acts like no activations: zero frames and an empty list.
    // The map must stay empty because reading it with operator[] would add null entries.
    decoder.setActivations (empty);
    EXPECT_EQ (decoder.getNumFrames(), 0);
    EXPECT_TRUE (empty.activations.empty());   // looked up, not inserted
    EXPECT_TRUE (decoder.decode()->notes.empty());
}
