/*
 * Checks how AraTempoMap turns host tempo entries into segments, converts between seconds and
 * beats, and orders bar signatures. FakeMusicalContext supplies the entries, each a time in
 * seconds and a position in quarters. A tempo comes from a pair of neighbouring entries, and the
 * last segment repeats the tempo before it.
 */
#include "model/AraTempoMap.h"

#include "FakeMusicalContext.h"

#include <gtest/gtest.h>

namespace
{
using Tempo = MusicalContextInterface::TempoEntry;
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST (AraTempoMap, SegmentsComeFromUsableHostEntries)
{
    struct Segment { double start, beats, bpm; };
    struct Case { const char* what; std::optional<std::vector<Tempo>> entries; std::vector<Segment> expected; };

    // In the close-entries case the pair at 1.0 s yields no tempo, so the next segment starts at
    // 1.0 + 5e-7. Its beat is carried on from the previous segment at 2 beats per second, giving 2
    // + 1e-6, not the host's 2.5. In the last case 4 quarters in 2 s give 120 bpm, which runs on
    // to 5 s and beat 10; then 1 quarter in 2 s gives 30.
    const Case cases[] = {
        { "no tempo content", std::nullopt, { { 0.0, 0.0, 120.0 } } },
        { "no entries", std::vector<Tempo>(), { { 0.0, 0.0, 120.0 } } },
        { "one entry repeats the default tempo", std::vector<Tempo> { { 1.0, 3.0 } }, { { 1.0, 0.0, 120.0 } } },
        { "two entries", std::vector<Tempo> { { 0.0, 0.0 }, { 2.0, 4.0 } }, { { 0.0, 0.0, 120.0 }, { 2.0, 4.0, 120.0 } } },
        { "entries closer than 1e-6 s are skipped",
          std::vector<Tempo> { { 0.0, 0.0 }, { 1.0, 2.0 }, { 1.0 + 5.0e-7, 2.5 }, { 3.0, 4.0 } },
          { { 0.0, 0.0, 120.0 }, { 1.0 + 5.0e-7, 2.0 + 1.0e-6, 90.0 / (2.0 - 5.0e-7) }, { 3.0, 3.5 + 1.0e-6, 90.0 / (2.0 - 5.0e-7) } } },
        { "a change of tempo",
          std::vector<Tempo> { { 0.0, 0.0 }, { 2.0, 4.0 }, { 5.0, 8.0 } },
          { { 0.0, 0.0, 120.0 }, { 2.0, 4.0, 80.0 }, { 5.0, 8.0, 80.0 } } },
        { "zero, negative and not-a-number tempos are skipped",
          std::vector<Tempo> { { 0.0, 0.0 }, { 2.0, 4.0 }, { 3.0, 4.0 }, { 4.0, 2.0 }, { notANumber, 1.0 }, { 5.0, 4.0 }, { 7.0, 5.0 } },
          { { 0.0, 0.0, 120.0 }, { 5.0, 10.0, 30.0 }, { 7.0, 11.0, 30.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeMusicalContext context;
        context.tempoEntries = c.entries;
        const AraTempoMap map (&context);

        ASSERT_EQ (map.segments.size(), c.expected.size());

        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            SCOPED_TRACE (i);
            // This tolerance is tight enough to tell 1.0 from 1.0 + 5e-7.
            EXPECT_NEAR (map.segments[i].startSeconds, c.expected[i].start, 1.0e-9);
            EXPECT_NEAR (map.segments[i].startBeats, c.expected[i].beats, 1.0e-6);
            EXPECT_NEAR (map.segments[i].bpm, c.expected[i].bpm, 1.0e-6);
        }
    }
}

TEST (AraTempoMap, ConversionsClampBetweenSegmentsButNotBeyondTheLast)
{
    FakeMusicalContext context;
    context.tempoEntries = std::vector<Tempo> { { 0.0, 0.0 }, { 2.0, 4.0 } };
    const AraTempoMap map (&context);

    struct Case { double seconds, beats; };
    const Case toBeats[] = { { 1.0, 2.0 }, { -1.0, 0.0 }, { 2.0, 4.0 }, { 3.0, 6.0 } };

    for (const auto& c : toBeats)
    {
        SCOPED_TRACE (c.seconds);
        EXPECT_DOUBLE_EQ (map.secondsToBeats (c.seconds), c.beats);
    }

    // From beats to seconds the start is not clamped: at 120 bpm, beat -2 is 1 s before zero,
    // whereas -1 s above gives beat 0.
    const Case toSeconds[] = { { -1.0, -2.0 }, { 1.0, 2.0 }, { 3.0, 6.0 } };

    for (const auto& c : toSeconds)
    {
        SCOPED_TRACE (c.beats);
        EXPECT_DOUBLE_EQ (map.beatsToSeconds (c.beats), c.seconds);
    }

    // A single segment extrapolates backwards too.
    context.tempoEntries = std::vector<Tempo> { { 1.0, 0.0 } };
    const AraTempoMap single (&context);
    EXPECT_DOUBLE_EQ (single.secondsToBeats (0.0), -2.0);
}

TEST (AraTempoMap, BarSignaturesAreCopiedSortedByQuarter)
{
    FakeMusicalContext context;
    context.barSignatures = std::vector<MusicalContextInterface::BarSignature> { { 3, 4, 8.0 }, { 4, 4, 0.0 } };
    const AraTempoMap map (&context);

    ASSERT_EQ (map.barSignatures.size(), 2u);
    EXPECT_EQ (map.barSignatures[0].numerator, 4);
    EXPECT_EQ (map.barSignatures[1].quarterPosition, 8.0);
    EXPECT_EQ (map.context, &context);

    // Without a context there are no segments and both conversions give 0, unlike a context with
    // no tempo content, which gets one 120 bpm segment.
    const AraTempoMap none (nullptr);
    EXPECT_TRUE (none.segments.empty());
    EXPECT_DOUBLE_EQ (none.secondsToBeats (1.0), 0.0);
    EXPECT_DOUBLE_EQ (none.beatsToSeconds (1.0), 0.0);
}
