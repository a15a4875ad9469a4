#pragma once

namespace zantic
{
/** The host's transport as one processor last saw it, handed to another processor's UI. */
struct DisplayTransportSnapshot
{
    double seconds = 0.0;        // host time at the start of the last published block
    bool isPlaying = false;      // false once the source has been silent for more than 500 ms
    bool isLooping = false;
    bool hasLoopRange = false;
    double loopStartPpq = 0.0;   // 0 without loop points
    double loopEndPpq = 0.0;

    bool operator== (const DisplayTransportSnapshot& o) const noexcept
    {
        return seconds == o.seconds && isPlaying == o.isPlaying && isLooping == o.isLooping
            && hasLoopRange == o.hasLoopRange && loopStartPpq == o.loopStartPpq && loopEndPpq == o.loopEndPpq;
    }

    bool operator!= (const DisplayTransportSnapshot& o) const noexcept   { return ! operator== (o); }
};
} // namespace zantic
