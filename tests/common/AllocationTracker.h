#pragma once

#include <cstddef>

namespace zantic::test
{
/** Records the calls to operator new made on this thread while it exists: how many, and the
    largest request. Shows that an audio-thread call allocates nothing, or that a reader did not
    allocate for a count it should have refused. Every test executable links the replaced
    operators; they only record, then forward to malloc. */
class ScopedAllocationTracker
{
public:
    ScopedAllocationTracker();
    ~ScopedAllocationTracker();

    size_t count() const;
    size_t largestRequest() const;

    ScopedAllocationTracker (const ScopedAllocationTracker&) = delete;
    ScopedAllocationTracker& operator= (const ScopedAllocationTracker&) = delete;
};
} // namespace zantic::test
