/*
 * Turns each transport request into a value that can be compared and appends it to a public list;
 * no transport state changes. The callbacks that carry arguments build their entry with the same
 * static helpers a test can use for the expected one, so both sides fill the unused fields alike.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <ARA_Library/Dispatch/ARAHostDispatch.h>

#include <vector>

namespace zantic::ara::testing
{
/** A host transport that only records the requests it gets, in order. Message thread. */
class SimulatedPlaybackController  : public ARA::Host::PlaybackControllerInterface
{
public:
    struct Request
    {
        enum class Kind { startPlayback, stopPlayback, setPlaybackPosition, setCycleRange, enableCycle };

        Kind kind;
        double time = 0.0;       // position, or cycle start
        double duration = 0.0;   // cycle length
        bool enable = false;

        // All four fields count, also those a kind does not use, and times must match exactly,
        // without tolerance.
        bool operator== (const Request& other) const noexcept
        {
            return kind == other.kind && time == other.time && duration == other.duration && enable == other.enable;
        }
    };

    static Request position (double t)                    { return { Request::Kind::setPlaybackPosition, t, 0.0, false }; }
    // The second value is a length, not an end: a cycle from 4.0 to 6.0 is cycleRange (4.0, 2.0).
    static Request cycleRange (double start, double length) { return { Request::Kind::setCycleRange, start, length, false }; }
    static Request enableCycle (bool on)                  { return { Request::Kind::enableCycle, 0.0, 0.0, on }; }

    void requestStartPlayback() noexcept override                            { requests.push_back ({ Request::Kind::startPlayback }); }
    void requestStopPlayback() noexcept override                             { requests.push_back ({ Request::Kind::stopPlayback }); }
    void requestSetPlaybackPosition (ARA::ARATimePosition t) noexcept override    { requests.push_back (position (t)); }
    void requestSetCycleRange (ARA::ARATimePosition start, ARA::ARATimeDuration length) noexcept override   { requests.push_back (cycleRange (start, length)); }
    void requestEnableCycle (bool on) noexcept override                      { requests.push_back (enableCycle (on)); }

    std::vector<Request> requests;
};
} // namespace zantic::ara::testing
