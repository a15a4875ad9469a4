#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace zantic::waveform
{
/** A process-wide byte budget that waveform sources reserve their peak memory against.

    Lock-free: any thread may grow or shrink a reservation. Every change of the used bytes bumps
    the change counter, which sources and views watch to retry what the budget refused.
*/
class MemoryBudget
{
public:
    explicit MemoryBudget (juce::int64 limitBytes) noexcept   : limit (limitBytes) {}

    juce::int64 getLimit() const noexcept           { return limit; }
    juce::int64 getUsed() const noexcept            { return used.load(); }
    juce::uint64 getChangeCounter() const noexcept  { return changeCounter.load(); }

    //==============================================================================
    /** Bytes one owner holds of a budget. Not itself thread-safe: its owner serialises calls
        (a source calls it under its own lock). Releases what it holds when destroyed. */
    class Reservation
    {
    public:
        explicit Reservation (MemoryBudget& budgetToUse) noexcept   : budget (&budgetToUse) {}
        ~Reservation()                                               { release(); }

        /** Grows or shrinks to newBytes. Growing fails, reserving nothing, when the budget
            lacks the difference; shrinking always succeeds. */
        bool resize (juce::int64 newBytes) noexcept;
        void release() noexcept;

        juce::int64 getBytes() const noexcept      { return bytes; }
        MemoryBudget& getBudget() const noexcept   { return *budget; }

    private:
        MemoryBudget* budget;   // not owned; process-wide
        juce::int64 bytes = 0;

        JUCE_DECLARE_NON_COPYABLE (Reservation)
    };

private:
    const juce::int64 limit;
    std::atomic<juce::int64> used { 0 };
    std::atomic<juce::uint64> changeCounter { 0 };

    JUCE_DECLARE_NON_COPYABLE (MemoryBudget)
};

/** 32 MiB shared by the overview pyramids of every source in the process. */
MemoryBudget& GetPeakMemoryBudget();
/** 16 MiB shared by the detail chunks of every source in the process. */
MemoryBudget& GetDetailMemoryBudget();
} // namespace zantic::waveform
