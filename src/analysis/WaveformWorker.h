#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace zantic::waveform
{
/** Milliseconds on a monotonic clock. Sources read "now" through one, so that tests can step
    time instead of sleeping. */
using Clock = std::function<double()>;

/** juce::Time::getMillisecondCounterHiRes. */
Clock systemClock();

//==============================================================================
/** The background thread, "Zantic waveform peaks", that computes the peaks of every source of
    one waveform cache, one short slice at a time.

    Made by its cache on first need and shared with the cache's sources; it stops when the last
    holder lets go, waiting for a running slice however long it takes.
*/
class Worker  : public juce::TimeSliceThread
{
public:
    /** startThread false leaves the thread stopped, so that a test can run the clients' slices
        itself. */
    explicit Worker (bool startThread = true);
    ~Worker() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Worker)
};
} // namespace zantic::waveform
