/*
 * Replaces the global operator new and delete so that heap allocations can be counted per thread.
 * The forms of new defined here end in allocate or allocateAligned, which add one while counting
 * is on for the calling thread, and the memory goes back through free. A ScopedAllocationCounter
 * zeroes the count and switches counting on, and its destructor switches it off.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Thread-local, so allocations on other threads do not disturb a measurement.
thread_local bool counting = false;
thread_local size_t allocations = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;

    // malloc may return null for a size of 0, which would look like a failure here, while operator
    // new must return a non-null pointer.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;

    const auto align = (std::size_t) alignment;
    // aligned_alloc may require a size that is a multiple of the alignment: 20 bytes at 16 become
    // (20 + 15) / 16 * 16 = 32.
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
    // This form reports failure with null, and an exception leaving a noexcept function would end
    // the program.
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
void operator delete (void* p, std::align_val_t) noexcept         { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept       { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept    { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept  { std::free (p); }

namespace zantic::test
{
ScopedAllocationCounter::ScopedAllocationCounter()
{
    // The count belongs to the thread, not to this object, so a second counter on the same thread
    // starts it again from zero.
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = false;
}

size_t ScopedAllocationCounter::count() const
{
    return allocations;
}
} // namespace zantic::test
