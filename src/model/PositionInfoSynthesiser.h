#pragma once

#include "model/PlayHeadSnapshot.h"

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
    from the time signature. Each call continues from the snapshot it produced last.
    Allocates nothing; one thread at a time (the audio thread during a capture).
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

    void deriveBarStart (PlayHeadSnapshot&, const HostPositionValues&) const noexcept;
    void deriveBarNumber (PlayHeadSnapshot&, const HostPositionValues&) noexcept;
};
