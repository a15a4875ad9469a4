/*
 * Thins the host's position down to its musical changes and carries them from the audio thread to
 * a growing list. For each position offered, log converts the host's optional values, has the
 * synthesiser turn them into a snapshot, and writes it to the FIFO if it differs from the last one
 * written. A timer's drain moves the slots to the list. lastLogged belongs to the writing side and
 * advances only with a successful write, so reset and startNewTake must not overlap log.
 */
#include "playback/PlayHeadSnapshotLog.h"

#include "platform/HostCountIn.h"

#include <cmath>

PlayHeadSnapshotLog::PlayHeadSnapshotLog()
    : timer ([this] { drain(); })
{
    drained.reserve (numSlots);
}

PlayHeadSnapshotLog::~PlayHeadSnapshotLog()
{
    timer.stopTimer();
}

void PlayHeadSnapshotLog::reset (double newSampleRate)
{
    sampleRate = newSampleRate;
    hasLastLogged = false;
    lastLogged = {};
    fifo.reset();
    synthesiser.reset (sampleRate, 0.0);
}

void PlayHeadSnapshotLog::startNewTake (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    hasLastLogged = false;
    synthesiser.reset (sampleRate, 0.0);
}

void PlayHeadSnapshotLog::restart (double captureStartSeconds) noexcept
{
    synthesiser.reset (sampleRate, captureStartSeconds);
}

namespace
{
template <typename T>
std::optional<T> toStd (const juce::Optional<T>& value) noexcept
{
    return value.hasValue() ? std::optional<T> (*value) : std::nullopt;
}
} // namespace

HostPositionValues PlayHeadSnapshotLog::hostValuesFrom (const juce::AudioPlayHead::PositionInfo& p) noexcept
{
    HostPositionValues h;
    h.timeSeconds = toStd (p.getTimeInSeconds());
    h.timeInSamples = toStd (p.getTimeInSamples());
    h.ppqPosition = toStd (p.getPpqPosition());
    h.ppqOfLastBarStart = toStd (p.getPpqPositionOfLastBarStart());
    h.bpm = toStd (p.getBpm());

    if (const auto sig = p.getTimeSignature())
    {
        h.timeSigNumerator = sig->numerator;
        h.timeSigDenominator = sig->denominator;
    }

    h.barCount = toStd (p.getBarCount());

    // Logged at zero, a count-in's positions would put bar 1 late by the count-in; its raised
    // sample count stands for no time at all.
    if (const auto countIn = zantic::platform::countInSeconds (p))
    {
        h.timeSeconds = *countIn;

        if (h.timeInSamples == int64_t { 0 })
            h.timeInSamples.reset();
    }

    return h;
}

// The comparison is with the last snapshot logged, not the last offered, so a slow tempo drift
// adds up: from 120, 120.006 is skipped and 120.012 logged. A tempo without bpmFlag counts as
// unchanged.
bool PlayHeadSnapshotLog::unchanged (const PlayHeadSnapshot& last, const PlayHeadSnapshot& next) noexcept
{
    const auto tempoSame = std::abs (next.bpm - last.bpm) <= 0.01 || (next.hostFlags & PlayHeadSnapshot::bpmFlag) == 0;

    return tempoSame
        && next.timeSigNumerator == last.timeSigNumerator
        && next.timeSigDenominator == last.timeSigDenominator
        && std::abs (next.ppqOfLastBarStart - last.ppqOfLastBarStart) <= 1.0e-6
        && next.barNumber == last.barNumber;
}

void PlayHeadSnapshotLog::log (const juce::AudioPlayHead::PositionInfo& position, int64_t samplesBefore) noexcept
{
    const auto snapshot = synthesiser.synthesise (hostValuesFrom (position), samplesBefore);

    if (! snapshot.has_value())
        return;

    if (hasLastLogged && unchanged (lastLogged, *snapshot))
        return;

    // The slot becomes readable only when scope is destroyed, after the copy below. A full FIFO
    // gives two empty blocks.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 < 1)
        return;

    slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = *snapshot;
    lastLogged = *snapshot;
    hasLastLogged = true;
}

void PlayHeadSnapshotLog::drain()
{
    while (fifo.getNumReady() > 0)
    {
        // Each pass frees its slots after copying them; the loop picks up what was logged
        // meanwhile.
        const auto scope = fifo.read (std::min (fifo.getNumReady(), numSlots));

        for (int i = 0; i < scope.blockSize1; ++i)
            drained.push_back (slots[(size_t) (scope.startIndex1 + i)]);

        for (int i = 0; i < scope.blockSize2; ++i)
            drained.push_back (slots[(size_t) (scope.startIndex2 + i)]);
    }
}

void PlayHeadSnapshotLog::startDraining()
{
    // At 200 slots per 10 s, up to 20 changes a second fit on average.
    timer.startTimer (drainIntervalMs);
}

void PlayHeadSnapshotLog::stopDraining()
{
    timer.stopTimer();
    drain();
}
