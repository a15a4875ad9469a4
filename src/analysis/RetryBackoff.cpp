/*
 * Turns each reported failure into a longer wait and a deadline on the caller's clock, which can
 * then be polled.
 */
#include "analysis/RetryBackoff.h"

#include <algorithm>
#include <cmath>

namespace zantic::waveform
{
void RetryBackoff::fail (double nowMs) noexcept
{
    // After 1600 the doubled value, 3200, fails the test, so the wait becomes 2000 and stays
    // there.
    delayMs = delayMs == 0 ? 200 : (delayMs * 2 < 1999 ? delayMs * 2 : 2000);
    retryAtMs = nowMs + delayMs;
}

int RetryBackoff::msUntilRetry (double nowMs) const noexcept
{
    // Rounds up, so 0.3 ms left gives 1 and no attempt runs early.
    return (int) std::clamp (std::ceil (retryAtMs - nowMs), 0.0, 2000.0);
}
} // namespace zantic::waveform
