#pragma once

#include <cstddef>

namespace zantic::test
{
/** Counts the calls to operator new made on this thread while it exists, so that a test can show
    that an audio-thread call allocates nothing. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    size_t count() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
} // namespace zantic::test
