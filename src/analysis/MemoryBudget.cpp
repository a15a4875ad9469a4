/*
 * Counts the bytes reserved against two separate process-wide budgets, peaks and detail.
 * Reservations adjust their budget's atomic total first and bump its change counter afterwards, so
 * a watcher that sees the new count also finds the new total.
 */
#include "analysis/MemoryBudget.h"

namespace zantic::waveform
{
bool MemoryBudget::Reservation::resize (juce::int64 newBytes) noexcept
{
    const auto difference = newBytes - bytes;

    if (difference == 0)
        return true;

    if (difference < 0)
    {
        budget->used.fetch_add (difference);
    }
    else
    {
        auto current = budget->used.load();

        // A failed exchange reloads current, so the limit is tested again against the fresh total.
        // With a limit of 100 and 90 used, growing by 20 is refused because only 10 remain.
        do
        {
            if (budget->limit - current < difference)
                return false;
        }
        while (! budget->used.compare_exchange_weak (current, current + difference));
    }

    bytes = newBytes;
    ++budget->changeCounter;
    return true;
}

void MemoryBudget::Reservation::release() noexcept
{
    if (bytes == 0)
        return;

    budget->used.fetch_sub (bytes);
    bytes = 0;
    ++budget->changeCounter;
}

MemoryBudget& GetPeakMemoryBudget()
{
    static MemoryBudget budget { 33554432 };
    return budget;
}

MemoryBudget& GetDetailMemoryBudget()
{
    static MemoryBudget budget { 16777216 };
    return budget;
}
} // namespace zantic::waveform
