/*
 * Calls timerCallback directly, so no message loop is needed, and shows that the callback may
 * start empty and be assigned later, with effect from the next tick.
 */
#include "model/LambdaTimer.h"

#include <gtest/gtest.h>

TEST (LambdaTimer, EachTickCallsTheStoredFunctionAndAnEmptyOneDoesNothing)
{
    int calls = 0;
    LambdaTimer timer ([&calls] { ++calls; });
    timer.timerCallback();
    timer.timerCallback();
    EXPECT_EQ (calls, 2);
    EXPECT_FALSE (timer.isTimerRunning());   // it never starts itself

    LambdaTimer empty ({});
    empty.timerCallback();
    empty.callback = [&calls] { calls += 10; };
    empty.timerCallback();
    EXPECT_EQ (calls, 12);
}
