/*
 * Feeds made-up host positions to PositionInfoSynthesiser and checks the snapshots it fills in:
 * bar start, bar number, tempo and time where the host leaves them out. The synthesiser carries
 * state from call to call, so each test starts with reset, giving sample rate and capture start,
 * and then plays positions in order; what came before decides later results. In a snapshot,
 * validFlags says which values can be used and hostFlags which of them the host supplied, so a
 * derived value has its bit in the first and not in the second.
 */
#include "model/PositionInfoSynthesiser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Builds one host report. Passing nullopt leaves quarter or tempo out, and a numerator of 0 leaves
// the metre out, which is how tests make the synthesiser derive them. At the default 120 beats per
// minute a quarter lasts 0.5 s, hence the quarter * 0.5 used for the time throughout.
HostPositionValues hostAt (double seconds, std::optional<double> ppq, std::optional<double> bpm = 120.0,
                           int numerator = 4, int denominator = 4)
{
    HostPositionValues host;
    host.timeSeconds = seconds;
    host.ppqPosition = ppq;
    host.bpm = bpm;

    if (numerator > 0)
    {
        host.timeSigNumerator = numerator;
        host.timeSigDenominator = denominator;
    }

    return host;
}

constexpr uint32_t completeFlags = 0x7d;
} // namespace

// In 4/4 the bar start is the quarter rounded down to a multiple of 4 and the number is that
// divided by 4, plus 1: quarter 37.5 gives 36 and bar 10. Rounding goes down below zero too, so -5
// belongs to the bar at -8. Bars before quarter 0 read 1, the same as the first bar of the song.
TEST (PositionInfoSynthesiser, DerivesBarStartsAndNumbersFromTheQuarterPosition)
{
    struct Case { const char* what; double firstQuarter; std::vector<double> barStarts; std::vector<int> barNumbers; };
    const Case cases[] = {
        { "from quarter 0", 0.0, { 0, 0, 0, 0, 4, 4, 4, 4, 8 }, { 1, 1, 1, 1, 2, 2, 2, 2, 3 } },
        { "from quarter 37.5", 37.5, { 36, 36, 36, 40, 40, 40, 40, 44, 44 }, { 10, 10, 10, 11, 11, 11, 11, 12, 12 } },
        { "after a count-in of two bars", -8.0, { -8, -8, -8, -8, -4, -4, -4, -4, 0, 0, 0, 0, 4 },
          { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PositionInfoSynthesiser synthesiser;
        synthesiser.reset (48000.0, 0.0);

        for (size_t i = 0; i < c.barStarts.size(); ++i)
        {
            const auto quarter = c.firstQuarter + (double) i;
            const auto s = synthesiser.synthesise (hostAt (quarter * 0.5, quarter), 0);
            ASSERT_TRUE (s.has_value());
            EXPECT_DOUBLE_EQ (s->ppqOfLastBarStart, c.barStarts[i]) << quarter;
            EXPECT_EQ (s->barNumber, c.barNumbers[i]) << quarter;
            EXPECT_EQ (s->validFlags, completeFlags);
            EXPECT_EQ (s->hostFlags, 0x35u);   // time, quarter, tempo and metre came from the host
        }
    }
}

TEST (PositionInfoSynthesiser, DerivesTheTempoFromTheRateOfQuarters)
{
    PositionInfoSynthesiser synthesiser;
    synthesiser.reset (48000.0, 0.0);

    // One position gives no rate, and with no tempo from the host either there is nothing to
    // report yet.
    EXPECT_FALSE (synthesiser.synthesise (hostAt (10.0, 20.0, std::nullopt, 0), 0).has_value());

    // 1.5 quarters in 0.5 s are 3 per second, so 180 per minute.
    const auto s = synthesiser.synthesise (hostAt (10.5, 21.5, std::nullopt, 0), 0);
    ASSERT_TRUE (s.has_value());
    EXPECT_DOUBLE_EQ (s->bpm, 180.0);
    EXPECT_EQ (s->validFlags & PlayHeadSnapshot::bpmFlag, PlayHeadSnapshot::bpmFlag);
    EXPECT_EQ (s->hostFlags & PlayHeadSnapshot::bpmFlag, 0u);
    EXPECT_EQ (s->timeSigNumerator, 4);   // 4/4 when nobody said otherwise

    // A rate outside 1..1000 beats per minute is not believed: the last tempo stays.
    const auto jump = synthesiser.synthesise (hostAt (10.6, 100.0, std::nullopt, 0), 0);
    // 78.5 quarters in 0.1 s would be 47100 beats per minute. The snapshot still comes, and the
    // position moves to quarter 100; only the tempo is held.
    ASSERT_TRUE (jump.has_value());
    EXPECT_DOUBLE_EQ (jump->bpm, 180.0);

    // Without a host quarter position the position runs on at the tempo.
    const auto onwards = synthesiser.synthesise (hostAt (11.6, std::nullopt, std::nullopt, 0), 0);
    ASSERT_TRUE (onwards.has_value());
    // One second at 180 beats per minute adds 3 quarters to the 100 of the last call. The
    // tolerance absorbs the rounding in 11.6 - 10.6.
    EXPECT_NEAR (onwards->ppqPosition, 103.0, 1.0e-9);
    EXPECT_EQ (onwards->hostFlags & PlayHeadSnapshot::ppqPositionFlag, 0u);
}

// The new metre counts from the quarter where it appears, not from the start of the song: threes
// from 0 would put a bar at 15 and call it bar 6, but quarter 16 ends four bars of 4/4 and so
// begins bar 5.
TEST (PositionInfoSynthesiser, AMetreChangeStartsANewBar)
{
    PositionInfoSynthesiser synthesiser;
    synthesiser.reset (48000.0, 0.0);

    ASSERT_TRUE (synthesiser.synthesise (hostAt (6.0, 12.0), 0).has_value());
    ASSERT_TRUE (synthesiser.synthesise (hostAt (7.5, 15.0), 0).has_value());
    const auto s = synthesiser.synthesise (hostAt (8.0, 16.0, 120.0, 3, 4), 0);

    ASSERT_TRUE (s.has_value());
    EXPECT_DOUBLE_EQ (s->ppqOfLastBarStart, 16.0);
    EXPECT_EQ (s->barNumber, 5);

    const auto next = synthesiser.synthesise (hostAt (9.5, 19.0, 120.0, 3, 4), 0);
    ASSERT_TRUE (next.has_value());
    EXPECT_DOUBLE_EQ (next->ppqOfLastBarStart, 19.0);
    EXPECT_EQ (next->barNumber, 6);
}

// Bars already played are remembered with their start and number. Quarter 31.5 lies 3.5 past the
// change at 28, one whole bar of three, so its bar starts at 31 and is number 9. A jump to quarter
// 9, ahead of anything played, falls back to counting fours from 0: start 8, bar 3.
TEST (PositionInfoSynthesiser, AfterALoopBackBarsKeepTheGridAndNumbersPlayedBefore)
{
    // 4/4 up to quarter 28 (bar 8), then 3/4; played from quarter 22 to 44, then jumped back.
    // Counting from the start of the song would put bar 9 at quarter 30 and call it bar 11.
    struct Case { const char* what; double jumpTo; bool hostGivesBarStart; double barStart; int barNumber; };
    const Case cases[] = {
        { "into the 3/4 part, bar start derived", 31.5, false, 31.0, 9 },
        { "into the 3/4 part, bar start given", 31.5, true, 31.0, 9 },
        { "onto the metre change", 28.0, false, 28.0, 8 },
        { "into the 4/4 part played before", 24.5, false, 24.0, 7 },
        { "before anything played", 9.0, false, 8.0, 3 },
    };

    // The expected grid, worked out apart from the synthesiser: fours before quarter 28, threes
    // from there on.
    auto barStartAt = [] (double q) { return q < 28.0 ? std::floor (q / 4.0) * 4.0 : 28.0 + std::floor ((q - 28.0) / 3.0) * 3.0; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PositionInfoSynthesiser synthesiser;
        synthesiser.reset (48000.0, 0.0);

        auto play = [&] (double q) {
            auto host = hostAt (q * 0.5, q, 120.0, q < 28.0 ? 4 : 3, 4);
            if (c.hostGivesBarStart)
                host.ppqOfLastBarStart = barStartAt (q);
            return synthesiser.synthesise (host, 0);
        };

        for (double q = 22.0; q < 44.0; q += 0.5)
            ASSERT_TRUE (play (q).has_value());

        const auto s = play (c.jumpTo);
        ASSERT_TRUE (s.has_value());
        EXPECT_DOUBLE_EQ (s->ppqOfLastBarStart, c.barStart);
        EXPECT_EQ (s->barNumber, c.barNumber);

        // Checks that playback goes on from the restored bar: from 31.5 the next position is 34.5,
        // in the bar at 34.
        const auto next = play (c.jumpTo + 3.0);   // and on from there
        ASSERT_TRUE (next.has_value());
        EXPECT_DOUBLE_EQ (next->ppqOfLastBarStart, barStartAt (c.jumpTo + 3.0));
    }
}

// The host counts 5, 6, 7 where the quarters give bars 1, 2, 3. The distance of 4 is taken off
// each count, and the number still carries the host's flag because the host's count stands behind
// it.
TEST (PositionInfoSynthesiser, HostBarCountsAreShiftedOntoTheDerivedNumbers)
{
    PositionInfoSynthesiser synthesiser;
    synthesiser.reset (48000.0, 0.0);

    for (int i = 0; i < 3; ++i)
    {
        auto host = hostAt (i * 2.0, i * 4.0);
        host.barCount = 5 + i;
        const auto s = synthesiser.synthesise (host, 0);
        ASSERT_TRUE (s.has_value());
        EXPECT_EQ (s->barNumber, 1 + i);
        EXPECT_EQ (s->hostFlags & PlayHeadSnapshot::barNumberFlag, PlayHeadSnapshot::barNumberFlag);
    }
}

TEST (PositionInfoSynthesiser, HostBarStartsAreTakenWhileTheyHoldThePosition)
{
    PositionInfoSynthesiser synthesiser;
    synthesiser.reset (48000.0, 0.0);

    auto host = hostAt (1.0, 2.0);
    host.ppqOfLastBarStart = 1.0;   // an unusual bar grid, but it holds the position
    auto s = synthesiser.synthesise (host, 0);
    ASSERT_TRUE (s.has_value());
    EXPECT_DOUBLE_EQ (s->ppqOfLastBarStart, 1.0);
    EXPECT_EQ (s->hostFlags & PlayHeadSnapshot::ppqOfLastBarStartFlag, PlayHeadSnapshot::ppqOfLastBarStartFlag);

    // Bars go on in fours from the accepted start at 1, so the next begins at 5. Counting from
    // quarter 0 would give 4 instead.
    host = hostAt (3.5, 7.0);
    host.ppqOfLastBarStart = 1.0;   // stale: quarter 7 is not in the bar from 1 to 5
    s = synthesiser.synthesise (host, 0);
    ASSERT_TRUE (s.has_value());
    EXPECT_DOUBLE_EQ (s->ppqOfLastBarStart, 5.0);
    EXPECT_EQ (s->hostFlags & PlayHeadSnapshot::ppqOfLastBarStartFlag, 0u);
    EXPECT_EQ (s->barNumber, 2);
}

// The sources are tried in order: the host's seconds, then its sample position over the rate
// (96000 / 48000 = 2.0), then the capture start plus the samples captured before this call (10 +
// 24000 / 48000 = 10.5). If none can be used, no snapshot is returned at all.
TEST (PositionInfoSynthesiser, TimeComesFromTheHostTheSampleCountOrTheCaptureStart)
{
    struct Case { const char* what; double rate, captureStart; HostPositionValues host; int64_t samplesBefore; std::optional<double> time; };

    HostPositionValues withSamples;
    withSamples.timeInSamples = 96000;
    withSamples.ppqPosition = 4.0;
    withSamples.bpm = 120.0;

    HostPositionValues nothing;
    nothing.ppqPosition = 4.0;
    nothing.bpm = 120.0;

    auto notANumber = nothing;
    notANumber.timeSeconds = std::numeric_limits<double>::quiet_NaN();

    const Case cases[] = {
        { "the host's time", 48000.0, 0.0, hostAt (3.0, 6.0), 0, 3.0 },
        { "the host's sample position", 48000.0, 0.0, withSamples, 0, 2.0 },
        { "samples captured since the start", 48000.0, 10.0, nothing, 24000, 10.5 },
        { "a time that is not a number falls back", 48000.0, 10.0, notANumber, 0, 10.0 },
        { "no sample rate, no time", 0.0, 10.0, nothing, 24000, std::nullopt },
        { "no capture start, no time", 48000.0, std::numeric_limits<double>::quiet_NaN(), nothing, 24000, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PositionInfoSynthesiser synthesiser;
        synthesiser.reset (c.rate, c.captureStart);
        const auto s = synthesiser.synthesise (c.host, c.samplesBefore);

        // Has to stop the test on a mismatch, since the time is read from the optional below.
        ASSERT_EQ (s.has_value(), c.time.has_value());

        if (s.has_value())
        {
            EXPECT_DOUBLE_EQ (s->timeSeconds, *c.time);
        }
    }
}

// Bars remembered from the count-in start at -8 and -4 and both read 1, so a number can't be had
// by adding up bars from the earliest one. Quarter 5 lies in the bar at 4, which is number 2 as
// when it was first played.
TEST (PositionInfoSynthesiser, AfterALoopBackBarsKeepTheNumbersTheyHadAfterACountIn)
{
    // Captured from a two-bar count-in (quarter -8) into bar 4, then the host's cycle jumped back.
    // The count-in's bars all read 1, and counting on from them numbered the song's bars two too high.
    struct Case { double jumpTo; double barStart; int barNumber; };
    const Case cases[] = { { 0.5, 0.0, 1 }, { 5.0, 4.0, 2 }, { -3.0, -4.0, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.jumpTo);
        PositionInfoSynthesiser synthesiser;
        synthesiser.reset (48000.0, 0.0);

        for (double q = -8.0; q < 16.0; q += 0.5)
            ASSERT_TRUE (synthesiser.synthesise (hostAt (q * 0.5, q), 0).has_value());

        const auto s = synthesiser.synthesise (hostAt (c.jumpTo * 0.5, c.jumpTo), 0);
        ASSERT_TRUE (s.has_value());
        EXPECT_DOUBLE_EQ (s->ppqOfLastBarStart, c.barStart);
        EXPECT_EQ (s->barNumber, c.barNumber);
    }
}
