#pragma once

#include <cstddef>

namespace zantic::test
{
/** Records the largest single request to operator new made on this thread while it exists,
    so that a test can show that a reader did not allocate for a count it should have refused. */
class ScopedAllocationProbe
{
public:
    ScopedAllocationProbe();
    ~ScopedAllocationProbe();

    size_t largestRequest() const;

    ScopedAllocationProbe (const ScopedAllocationProbe&) = delete;
    ScopedAllocationProbe& operator= (const ScopedAllocationProbe&) = delete;
};
} // namespace zantic::test
