#pragma once

#include "model/LambdaTimer.h"
#include "model/PlayHeadSnapshot.h"
#include "model/PositionInfoSynthesiser.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** The host's musical position during a capture, logged only where it changes (a new bar, bar
    number, time signature or a host tempo change), handed from the audio thread to the message
    thread through a fixed 200-slot FIFO.

    Audio thread: log and restart, while a capture records. Message thread: reset, drain, the
    drain timer and the drained list. Owned by the non-ARA renderer.
*/
class PlayHeadSnapshotLog
{
public:
    static constexpr int numSlots = 200;
    static constexpr int drainIntervalMs = 10000;

    PlayHeadSnapshotLog();
    ~PlayHeadSnapshotLog();

    /** Forgets the last logged snapshot and empties the FIFO; no capture may run. */
    void reset (double sampleRate);
    /** A capture goes on in a new take at another rate: what waits in the FIFO stays, the next
        position is logged whatever the last one was, and samples count at the new rate. No
        block may be processed meanwhile. */
    void startNewTake (double sampleRate) noexcept;
    /** At the first playing block of a capture: positions are counted from this song time. */
    void restart (double captureStartSeconds) noexcept;

    /** Audio thread: offers the block's position; a full FIFO drops it and the change is offered
        again at the next block. Allocates nothing. */
    void log (const juce::AudioPlayHead::PositionInfo& position, int64_t samplesCapturedBeforeBlock) noexcept;

    /** Message thread: moves what the FIFO holds to the drained list, in order. */
    void drain();
    /** Drains every 10 s until stopDraining, which drains once more. */
    void startDraining();
    void stopDraining();
    bool isDraining() const                                      { return timer.isTimerRunning(); }

    const std::vector<PlayHeadSnapshot>& getDrained() const noexcept   { return drained; }
    void clearDrained()                                          { drained.clear(); }
    /** Snapshots written but not drained yet. */
    int getNumPending() const noexcept                           { return fifo.getNumReady(); }

    /** The host's values of a position, each only when the host marks it valid. */
    static HostPositionValues hostValuesFrom (const juce::AudioPlayHead::PositionInfo&) noexcept;

private:
    juce::AbstractFifo fifo { numSlots + 1 };   // an AbstractFifo of N holds N - 1
    std::array<PlayHeadSnapshot, numSlots + 1> slots;
    std::vector<PlayHeadSnapshot> drained;
    PlayHeadSnapshot lastLogged;
    bool hasLastLogged = false;
    double sampleRate = 0.0;
    PositionInfoSynthesiser synthesiser;
    LambdaTimer timer;

    static bool unchanged (const PlayHeadSnapshot& last, const PlayHeadSnapshot& next) noexcept;

    JUCE_DECLARE_NON_COPYABLE (PlayHeadSnapshotLog)
};
