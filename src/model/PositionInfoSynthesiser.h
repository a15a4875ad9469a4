#pragma once

#include "model/PlayHeadSnapshot.h"

#include <array>
#include <optional>

/** What a host said about its position in one block; each value only when the host gave it. */
struct HostPositionValues
{
    std::optional<double> timeSeconds;
    std::optional<int64_t> timeInSamples;
    std::optional<double> ppqPosition;
    std::optional<double> ppqOfLastBarStart;
    std::optional<double> bpm;
    std::optional<int32_t> timeSigNumerator, timeSigDenominator;   // given together
    std::optional<int64_t> barCount;
};

/** Completes the host's musical position into a PlayHeadSnapshot.

    Hosts report their position incompletely: time can come from the sample count, tempo from
    the rate of quarter notes, the quarter position from the tempo, bar start and bar number
    from the time signature. Each call continues from the snapshot it produced last; after a
    jump (a host loop) bars are numbered from the metre runs already seen, so that one bar keeps
    one number throughout a capture. Allocates nothing; one thread at a time (the audio thread
    during a capture).
*/
class PositionInfoSynthesiser
{
public:
    /** Forgets everything learned so far. A capture start that is not finite gives no time
        fallback from the sample count. */
    void reset (double sampleRate, double captureStartSeconds) noexcept;

    /** The completed snapshot, or nothing when time, tempo or quarter position cannot be had. */
    std::optional<PlayHeadSnapshot> synthesise (const HostPositionValues& host, int64_t samplesBeforeBlock) noexcept;

private:
    double sampleRate = 0.0;
    double captureStart = 0.0;
    PlayHeadSnapshot last;
    bool hasLast = false;
    std::optional<double> referenceTime, referencePpq;
    std::optional<int64_t> barOffset;
    bool hostSignatureSeen = false;

    /** Where a time signature was seen to begin, and the number of that bar. */
    struct MetreRun
    {
        double barStart = 0.0;
        int64_t barNumber = 1;   // counted on through a count-in, so 0 or below there
        int32_t numerator = 4, denominator = 4;
    };

    static constexpr int maxMetreRuns = 64;
    std::array<MetreRun, maxMetreRuns> metreRuns;
    int numMetreRuns = 0;

    /** The latest-starting run at or before the position, when it has the snapshot's metre. */
    const MetreRun* findMetreRun (double ppq, const PlayHeadSnapshot&) const noexcept;
    void rememberMetreRun (const PlayHeadSnapshot&) noexcept;

    void deriveBarStart (PlayHeadSnapshot&, const HostPositionValues&) const noexcept;
    void deriveBarNumber (PlayHeadSnapshot&, const HostPositionValues&) noexcept;
};
