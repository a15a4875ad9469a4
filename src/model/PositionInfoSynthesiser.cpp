/*
 * Fills the gaps in a host's position report, block by block. synthesise settles time, tempo, time
 * signature and quarter position in that order, since each fallback uses values settled before it,
 * and then derives the bar start and from it the bar number. Values the host omits are continued
 * from the last completed snapshot, while the table of metre runs lets bars be found again after a
 * jump. In each snapshot validFlags marks what can be used and hostFlags what came from the host
 * itself.
 */
#include "model/PositionInfoSynthesiser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Slack in quarter notes for rounding errors: 3.99999999 plus this passes 4, so floor does not put
// a position on a bar line into the bar before.
constexpr double epsilon = 1.0e-7;

bool isFinite (const std::optional<double>& v) noexcept   { return v.has_value() && std::isfinite (*v); }

double barQuarters (int32_t numerator, int32_t denominator) noexcept
{
    // A bar's length in quarter notes: 6/8 gives 6 * 4.0 / 8 = 3. Multiplying by 4.0 first keeps
    // the division out of integer arithmetic.
    return (numerator < 1 || denominator < 1) ? 4.0 : numerator * 4.0 / denominator;
}

double barQuarters (const PlayHeadSnapshot& s) noexcept
{
    return (s.validFlags & PlayHeadSnapshot::timeSignatureFlag) != 0 ? barQuarters (s.timeSigNumerator, s.timeSigDenominator) : 4.0;
}

int64_t clampToBarNumber (double value) noexcept
{
    // Clamped while still a double, so that the cast here and the later one to int32_t stay in
    // range.
    return (int64_t) std::clamp (value, 1.0, (double) std::numeric_limits<int32_t>::max());
}
} // namespace

void PositionInfoSynthesiser::reset (double newSampleRate, double captureStartSeconds) noexcept
{
    sampleRate = newSampleRate;
    captureStart = captureStartSeconds;
    // Clearing this also retires the contents of last, which is read only while the flag is set.
    hasLast = false;
    referenceTime.reset();
    referencePpq.reset();
    barOffset.reset();
    hostSignatureSeen = false;
    numMetreRuns = 0;
}

std::optional<PlayHeadSnapshot> PositionInfoSynthesiser::synthesise (const HostPositionValues& host, int64_t samplesBeforeBlock) noexcept
{
    PlayHeadSnapshot s;

    if (host.timeInSamples.has_value())
    {
        s.timeInSamples = *host.timeInSamples;
        s.validFlags |= PlayHeadSnapshot::timeInSamplesFlag;
        s.hostFlags |= PlayHeadSnapshot::timeInSamplesFlag;
    }

    if (isFinite (host.timeSeconds))
    {
        s.timeSeconds = *host.timeSeconds;
        s.hostFlags |= PlayHeadSnapshot::timeSecondsFlag;
    }
    else if (host.timeInSamples.has_value() && sampleRate > 0.0)
    {
        s.timeSeconds = (double) *host.timeInSamples / sampleRate;
    }
    else if (sampleRate > 0.0 && std::isfinite (captureStart))
    {
        // Counts from the capture's start: 88200 samples at 44100 Hz with a start of 3 s give 5 s.
        s.timeSeconds = (double) samplesBeforeBlock / sampleRate + captureStart;
    }
    else
    {
        return std::nullopt;
    }

    s.validFlags |= PlayHeadSnapshot::timeSecondsFlag;

    // Tempo: the host's, else the rate of quarter notes since the last host position, else the last one.
    if (isFinite (host.bpm) && *host.bpm > 0.0)
    {
        s.bpm = *host.bpm;
        s.validFlags |= PlayHeadSnapshot::bpmFlag;
        s.hostFlags |= PlayHeadSnapshot::bpmFlag;
    }
    else
    {
        std::optional<double> derived;

        // The reference is still the previous host position here, as it moves on only further
        // down. Both differences must be positive, so a standstill or a jump back gives no rate.
        // One quarter in 0.5 s gives 1 * 60 / 0.5 = 120.
        if (isFinite (host.ppqPosition) && referenceTime.has_value() && referencePpq.has_value()
             && s.timeSeconds - *referenceTime > 0.0 && *host.ppqPosition - *referencePpq > 0.0)
        {
            const auto tempo = (*host.ppqPosition - *referencePpq) * 60.0 / (s.timeSeconds - *referenceTime);

            if (std::isfinite (tempo) && tempo > 1.0 && tempo < 1000.0)
                derived = tempo;
        }

        if (! derived.has_value() && hasLast && (last.validFlags & PlayHeadSnapshot::bpmFlag) != 0)
            derived = last.bpm;

        if (derived.has_value())
        {
            s.bpm = *derived;
            s.validFlags |= PlayHeadSnapshot::bpmFlag;
        }
    }

    // Either half missing or not positive rejects the pair, so a numerator is never combined with
    // a denominator from another block.
    if (host.timeSigNumerator.value_or (0) > 0 && host.timeSigDenominator.value_or (0) > 0)
    {
        s.timeSigNumerator = *host.timeSigNumerator;
        s.timeSigDenominator = *host.timeSigDenominator;
        s.hostFlags |= PlayHeadSnapshot::timeSignatureFlag;
        hostSignatureSeen = true;
    }
    else if (hasLast && (last.validFlags & PlayHeadSnapshot::timeSignatureFlag) != 0)
    {
        s.timeSigNumerator = last.timeSigNumerator;
        s.timeSigDenominator = last.timeSigDenominator;
    }

    // Set in every case: without a host or earlier signature, the snapshot's initial values stand.
    s.validFlags |= PlayHeadSnapshot::timeSignatureFlag;

    if (isFinite (host.ppqPosition))
    {
        s.ppqPosition = *host.ppqPosition;
        s.validFlags |= PlayHeadSnapshot::ppqPositionFlag;
        s.hostFlags |= PlayHeadSnapshot::ppqPositionFlag;
        // Kept even if this call returns nothing below: a first block with a position but no tempo
        // still gives the next one something to measure from.
        referenceTime = s.timeSeconds;
        referencePpq = s.ppqPosition;
    }
    else if (hasLast && (last.validFlags & PlayHeadSnapshot::ppqPositionFlag) != 0 && s.timeSeconds >= last.timeSeconds)
    {
        // Half a second at 120 bpm adds one quarter. The tempo is known here, because last is only
        // stored once it has one.
        s.ppqPosition = (s.timeSeconds - last.timeSeconds) * s.bpm / 60.0 + last.ppqPosition;
        s.validFlags |= PlayHeadSnapshot::ppqPositionFlag;
    }

    constexpr auto needed = PlayHeadSnapshot::bpmFlag | PlayHeadSnapshot::ppqPositionFlag;

    // Leaves before last is replaced, so an incomplete block does not disturb the snapshot that
    // later blocks continue from.
    if ((s.validFlags & needed) != needed)
        return std::nullopt;

    deriveBarStart (s, host);
    deriveBarNumber (s, host);

    // Stored only after both derivations, which compare the new position with the previous
    // snapshot.
    last = s;
    hasLast = true;
    return s;
}

void PositionInfoSynthesiser::deriveBarStart (PlayHeadSnapshot& s, const HostPositionValues& host) const noexcept
{
    const auto length = barQuarters (s.timeSigNumerator, s.timeSigDenominator);
    s.validFlags |= PlayHeadSnapshot::ppqOfLastBarStartFlag;

    if (isFinite (host.ppqOfLastBarStart))
    {
        const auto start = *host.ppqOfLastBarStart;

        // Once the host has told us its metre, a bar start that does not hold the position is stale.
        if (! hostSignatureSeen || (s.ppqPosition >= start - epsilon && s.ppqPosition < start + length + epsilon))
        {
            s.ppqOfLastBarStart = start;
            s.hostFlags |= PlayHeadSnapshot::ppqOfLastBarStartFlag;
            return;
        }
    }

    if (hasLast && (last.validFlags & PlayHeadSnapshot::ppqOfLastBarStartFlag) != 0)
    {
        const auto sameSignature = s.timeSigNumerator == last.timeSigNumerator && s.timeSigDenominator == last.timeSigDenominator;
        // After a metre change the new bars are laid from the end of the last old bar. With a 4/4
        // bar at 8 and 3/4 now at position 15.5, the candidate is 12 and one whole bar fits, so
        // the start is 15.
        const auto candidate = sameSignature ? last.ppqOfLastBarStart : last.ppqOfLastBarStart + barQuarters (last);

        if (s.ppqPosition >= candidate - epsilon)
        {
            s.ppqOfLastBarStart = candidate + std::max (0.0, std::floor ((s.ppqPosition - candidate + epsilon) / length)) * length;
            return;
        }

        // Moved back (a host loop): bars lie where this metre was seen to begin, not where
        // counting from the start of the song would put them.
        if (const auto* run = findMetreRun (s.ppqPosition, s))
        {
            // Counts whole bars from the run's own start: a 4/4 run begun at 2 puts position 7 in
            // the bar at 6, not 4.
            s.ppqOfLastBarStart = run->barStart + std::floor ((s.ppqPosition - run->barStart + epsilon) / length) * length;
            return;
        }
    }

    // With nothing to continue from, bars are counted from zero. Floor also suits a count-in:
    // position -1 in 4/4 belongs to the bar at -4.
    s.ppqOfLastBarStart = std::floor ((s.ppqPosition + epsilon) / length) * length;
}

void PositionInfoSynthesiser::deriveBarNumber (PlayHeadSnapshot& s, const HostPositionValues& host) noexcept
{
    const auto length = barQuarters (s.timeSigNumerator, s.timeSigDenominator);
    // The number if the present metre had held since zero: a 4/4 bar at 8 gives 2 + 1 = 3. Bars
    // before zero are clamped to 1.
    const auto fromStart = clampToBarNumber (std::floor ((s.ppqOfLastBarStart + epsilon) / length) + 1.0);
    auto derived = fromStart;
    auto newMetreRun = true;

    constexpr auto lastNeeds = PlayHeadSnapshot::ppqOfLastBarStartFlag | PlayHeadSnapshot::barNumberFlag;

    if (hasLast && (last.validFlags & lastNeeds) == lastNeeds)
    {
        const auto moved = s.ppqOfLastBarStart - last.ppqOfLastBarStart;
        const auto sameSignature = s.timeSigNumerator == last.timeSigNumerator && s.timeSigDenominator == last.timeSigDenominator;
        const auto jumped = moved < -epsilon || moved > barQuarters (last) + epsilon;
        // A run is recorded for the first snapshot, for a change of metre, and for a jump to where
        // no run fits.
        newMetreRun = ! sameSignature;

        if (std::abs (moved) <= epsilon)
            derived = last.barNumber;
        else if (moved > 0.0 && last.ppqOfLastBarStart < -epsilon)
            derived = fromStart;   // bars of a count-in all take number 1, so counting on from them runs one bar ahead
        else if (moved > 0.0 && sameSignature)
            derived = clampToBarNumber ((double) last.barNumber + std::max (1.0, std::round (moved / length)));
        else if (moved > 0.0)
            derived = clampToBarNumber ((double) last.barNumber + 1.0
                                        + std::max (0.0, std::round ((s.ppqOfLastBarStart - (last.ppqOfLastBarStart + barQuarters (last))) / length)));

        // Counting from the start of the song would give a bar played earlier in this capture a
        // second number whenever the metre changed before it.
        if (jumped)
        {
            if (const auto* run = findMetreRun (s.ppqOfLastBarStart, s))
                derived = clampToBarNumber ((double) run->barNumber + std::round ((s.ppqOfLastBarStart - run->barStart) / length));
            else
                newMetreRun = true;
        }
    }

    s.barNumber = (int32_t) derived;
    s.validFlags |= PlayHeadSnapshot::barNumberFlag;

    // Runs take the derived number, before the host's count can replace it below.
    if (newMetreRun)
        rememberMetreRun (s);

    const auto hostBarCountUsable = host.barCount.has_value()
                                     && std::abs (*host.barCount) <= (int64_t) std::numeric_limits<int32_t>::max();

    if (hostBarCountUsable)
    {
        // The offset is fixed at the first usable count and kept until reset: derived bar 5 with
        // host count 4 gives 1, so a later count of 6 reads as bar 7.
        if (! barOffset.has_value())
            barOffset = derived - *host.barCount;

        const auto fromHost = (double) *barOffset + (double) *host.barCount;

        // Outside this range the derived number stands and is not marked as the host's.
        if (fromHost >= 1.0 && fromHost <= (double) std::numeric_limits<int32_t>::max())
        {
            s.barNumber = (int32_t) fromHost;
            s.hostFlags |= PlayHeadSnapshot::barNumberFlag;
        }
    }
}

const PositionInfoSynthesiser::MetreRun* PositionInfoSynthesiser::findMetreRun (double ppq, const PlayHeadSnapshot& s) const noexcept
{
    const MetreRun* run = nullptr;

    // Runs are stored in the order they were met, not by position, so all are checked. Of runs
    // with equal starts the first stored wins.
    for (int i = 0; i < numMetreRuns; ++i)
        if (metreRuns[(size_t) i].barStart <= ppq + epsilon && (run == nullptr || metreRuns[(size_t) i].barStart > run->barStart))
            run = &metreRuns[(size_t) i];

    // A latest run in another metre ends the search: an earlier run that matches does not reach
    // past it to this position.
    if (run == nullptr || run->numerator != s.timeSigNumerator || run->denominator != s.timeSigDenominator)
        return nullptr;

    return run;
}

void PositionInfoSynthesiser::rememberMetreRun (const PlayHeadSnapshot& s) noexcept
{
    // Once the table is full, further runs are dropped and the earlier ones stay in use.
    if (numMetreRuns >= maxMetreRuns)
        return;

    // A count-in's bars all read 1: bars counted on from one of them must still reach 1 at zero.
    const auto number = s.ppqOfLastBarStart < -epsilon
                          ? (int64_t) std::floor ((s.ppqOfLastBarStart + epsilon) / barQuarters (s.timeSigNumerator, s.timeSigDenominator)) + 1
                          : (int64_t) s.barNumber;

    metreRuns[(size_t) numMetreRuns++] = { s.ppqOfLastBarStart, number, s.timeSigNumerator, s.timeSigDenominator };
}
