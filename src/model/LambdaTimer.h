#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** A timer that calls a stored function on every tick.

    It neither starts nor stops itself: the owner calls startTimer. Message thread only.
*/
class LambdaTimer  : public juce::Timer
{
public:
    explicit LambdaTimer (std::function<void()> callbackToUse);
    ~LambdaTimer() override;

    void timerCallback() override;

    std::function<void()> callback;   // may be empty: the tick then does nothing

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LambdaTimer)
};
