/*
 * Replaces the global operator new and delete so that a test can count the allocations made on its
 * own thread. Each replaced new passes its size to record(), which counts only while a tracker has
 * switched recording on, and then takes memory from the C heap. The state is per thread, not per
 * tracker object, so use one tracker at a time on a thread and read it there.
 */
#include "common/AllocationTracker.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool tracking = false;
thread_local size_t allocations = 0;
thread_local size_t largest = 0;

void record (std::size_t size) noexcept
{
    if (! tracking)
        return;

    ++allocations;
    largest = size > largest ? size : largest;
}

void* allocate (std::size_t size)
{
    record (size);

    // malloc (0) may return null, but operator new must return a real pointer even for an empty
    // request.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    record (size);

    const auto align = (std::size_t) alignment;
    // aligned_alloc wants a multiple of the alignment: 100 bytes aligned to 64 become (100 + 63) /
    // 64 * 64 = 128. The tracker still records the 100 asked for.
    const auto rounded = (size + align - 1) / align * align;

    if (auto* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

// Replaced for the whole of this test executable; they only count, then forward to malloc.
void* operator new (std::size_t size)                   { return allocate (size); }
void* operator new[] (std::size_t size)                 { return allocate (size); }
void operator delete (void* p) noexcept                 { std::free (p); }
void operator delete[] (void* p) noexcept               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept  { std::free (p); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // A failed request is still counted, as allocate() records before it tries.
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void operator delete (void* p, const std::nothrow_t&) noexcept    { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept  { std::free (p); }

void* operator new (std::size_t size, std::align_val_t a)         { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)       { return allocateAligned (size, a); }
// Memory from aligned_alloc is released with plain free, so the alignment is not needed here.
void operator delete (void* p, std::align_val_t) noexcept         { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept       { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept    { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept  { std::free (p); }

namespace zantic::test
{
ScopedAllocationTracker::ScopedAllocationTracker()
{
    allocations = 0;
    largest = 0;
    tracking = true;
}

ScopedAllocationTracker::~ScopedAllocationTracker()     { tracking = false; }
size_t ScopedAllocationTracker::count() const           { return allocations; }
size_t ScopedAllocationTracker::largestRequest() const  { return largest; }
} // namespace zantic::test
