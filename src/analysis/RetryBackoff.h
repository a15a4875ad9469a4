#pragma once

namespace zantic::waveform
{
/** The growing wait between retries of a failing read: 200, 400, 800, 1600, then 2000 ms for
    every further failure. Times are milliseconds of the caller's clock. */
struct RetryBackoff
{
    int delayMs = 0;          // 0: no failure since the last reset
    double retryAtMs = 0.0;

    void fail (double nowMs) noexcept;
    /** Whole milliseconds until the next attempt may run, 0 to 2000. */
    int msUntilRetry (double nowMs) const noexcept;
    void reset() noexcept     { delayMs = 0; retryAtMs = 0.0; }
};
} // namespace zantic::waveform
