/*
 * Replaces the global allocation operators of the test program so that a probe can see how large a
 * request its own thread made. Each operator new goes through allocate, which compares the size
 * with a per-thread maximum while probing is on.
 */
#include "AllocationProbe.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool probing = false;
thread_local size_t largest = 0;

void* allocate (std::size_t size)
{
    // Noted before malloc is tried, so a huge request that fails still counts.
    if (probing && size > largest)
        largest = size;

    // malloc (0) may return null, which would look like a failure here.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

// Replaced for the whole of this test executable; they only watch, then forward to malloc.
void* operator new (std::size_t size)                   { return allocate (size); }
void* operator new[] (std::size_t size)                 { return allocate (size); }
void operator delete (void* p) noexcept                 { std::free (p); }
void operator delete[] (void* p) noexcept               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept  { std::free (p); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void operator delete (void* p, const std::nothrow_t&) noexcept    { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept  { std::free (p); }

namespace zantic::test
{
// Probes on one thread must not nest: an inner one resets the maximum and its destructor ends
// recording for both.
ScopedAllocationProbe::ScopedAllocationProbe()
{
    probing = true;
    largest = 0;
}

ScopedAllocationProbe::~ScopedAllocationProbe()
{
    probing = false;
}

size_t ScopedAllocationProbe::largestRequest() const
{
    return largest;
}
} // namespace zantic::test
