/*
 * Forwards timer ticks to the stored function, and stops ticking before that function is
 * destroyed.
 */
#include "model/LambdaTimer.h"

LambdaTimer::LambdaTimer (std::function<void()> callbackToUse)
    : callback (std::move (callbackToUse))
{
}

LambdaTimer::~LambdaTimer()
{
    stopTimer();
}

void LambdaTimer::timerCallback()
{
    if (callback)
        callback();
}
