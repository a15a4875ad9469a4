/*
 * Serves large blocks from memory regions it maps itself and small ones from the C library, behind
 * the callback table given to the runtime. Three maps under one mutex describe the regions:
 * regions has their sizes, ranges cuts them into used and free pieces without gaps, and freeBySize
 * indexes the free pieces for allocate. release tells the two kinds of block apart by looking the
 * address up in ranges, and merges freed pieces, which lets releaseFreeBlocks recognise a wholly
 * free region and unmap it.
 */
#include "platform/onnxruntime/HugePageAllocator.h"

#include "platform/onnxruntime/OrtException.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#if defined(__linux__)
 #include <sys/mman.h>
#endif

namespace zantic::ort
{
namespace
{
    // A template because Table is a private type that only the class's own members can name. The
    // cast holds only while Table is standard-layout with base first, hence the static_assert in
    // the constructor.
    template <typename Table>
    auto& owner (const OrtAllocator* base)   { return *reinterpret_cast<const Table*> (base)->owner; }

    size_t roundUp (size_t bytes, size_t step)   { return (bytes + step - 1) / step * step; }
}

HugePageAllocator::HugePageAllocator (const Api& api)
    : info (api)
{
    static_assert (std::is_standard_layout_v<Table>);
    table.owner = this;
    table.base.version = Api::version;
    table.base.Alloc = [] (OrtAllocator* self, size_t bytes) { return owner<Table> (self).allocate (bytes); };
    table.base.Free = [] (OrtAllocator* self, void* p) { owner<Table> (self).release (p); };
    table.base.Info = [] (const OrtAllocator* self) { return owner<Table> (self).getInfo(); };

    // A device allocator: the runtime keeps no arena over it and never treats it as one.
    Exception::throwOnError (api, api.CreateCpuMemoryInfo (OrtDeviceAllocator, OrtMemTypeDefault, info.put()));
}

HugePageAllocator::~HugePageAllocator()
{
    for (const auto& [start, bytes] : regions)
        unmapRegion (start, bytes);
}

bool HugePageAllocator::isUsable (const Api& api) noexcept
{
   #if defined(__linux__)
    return api.hasAllocatorRegistration();
   #else
    // Large pages elsewhere need a privilege users do not hold: the runtime's arena serves better.
    (void) api;
    return false;
   #endif
}

void* HugePageAllocator::allocate (size_t bytes)
{
    if (bytes < largeBlockBytes)
    {
        void* p = nullptr;
        // A request for 0 bytes becomes one for 64, so null can only mean failure.
        return posix_memalign (&p, alignment, roundUp (std::max<size_t> (bytes, 1), alignment)) == 0 ? p : nullptr;
    }

    const auto wanted = roundUp (bytes, alignment);
    const std::lock_guard<std::mutex> guard (lock);
    auto found = freeBySize.lower_bound (wanted);

    if (found == freeBySize.end())
    {
        // Regions grow by doubling, as the runtime's arena grew, so a long input maps few.
        const auto regionBytes = std::max (roundUp (wanted, hugePageBytes), nextRegionBytes);
        auto* region = mapRegion (regionBytes);

        if (region == nullptr)
            return nullptr;

        // If the first request is for 3 MiB, 4 MiB are mapped and the next region takes at least 8
        // MiB. The doubling stops at 1 GiB, though a larger request still gets a region that holds
        // it.
        nextRegionBytes = std::min (regionBytes * 2, size_t (1) << 30);
        regions.emplace (region, regionBytes);
        mappedBytes += regionBytes;
        mostMappedBytes = std::max (mostMappedBytes, mappedBytes);
        markFree (region, regionBytes, region);
        found = freeBySize.lower_bound (wanted);
    }

    auto* start = found->second;
    auto& range = ranges.at (start);
    // Sizes in the maps are multiples of 64, so spare is either 0 or enough for a range of its
    // own. A 3 MiB block cut from a free 4 MiB range leaves 1 MiB free.
    const auto spare = range.bytes - wanted;
    freeBySize.erase (found);
    range.used = true;

    if (spare >= alignment)
    {
        range.bytes = wanted;
        markFree (start + wanted, spare, range.region);
    }

    return start;
}

void HugePageAllocator::release (void* p)
{
    if (p == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);
        auto* start = static_cast<char*> (p);

        if (auto found = ranges.find (start); found != ranges.end() && found->second.used)
        {
            // One neighbour on each side is enough: two free ranges of a region never lie side by
            // side, because each release merges them and a split leaves its remainder next to a
            // used range or the region's end.
            auto bytes = found->second.bytes;
            auto* region = found->second.region;

            // Merged with a free neighbour on either side in the same region.
            if (auto next = std::next (found); next != ranges.end() && ! next->second.used && next->second.region == region)
            {
                bytes += next->second.bytes;
                forgetFree (next->first, next->second.bytes);
            }

            if (found != ranges.begin())
            {
                auto previous = std::prev (found);

                if (! previous->second.used && previous->second.region == region)
                {
                    start = previous->first;
                    bytes += previous->second.bytes;
                    forgetFree (previous->first, previous->second.bytes);
                }
            }

            // Erased under p, as start may by now be the address of the previous range.
            ranges.erase (static_cast<char*> (p));
            markFree (start, bytes, region);
            return;
        }
    }

    std::free (p);
}

void HugePageAllocator::releaseFreeBlocks()
{
    std::vector<std::pair<char*, size_t>> unused;

    {
        const std::lock_guard<std::mutex> guard (lock);

        for (auto region = regions.begin(); region != regions.end();)
        {
            const auto& whole = ranges.at (region->first);

            // Merging makes an entirely free region a single free range of the region's full size;
            // anything else means a block in it is still used.
            if (whole.used || whole.bytes != region->second)
            {
                ++region;
                continue;
            }

            forgetFree (region->first, region->second);
            ranges.erase (region->first);
            mappedBytes -= region->second;
            unused.emplace_back (*region);
            region = regions.erase (region);
        }

        if (regions.empty())
            nextRegionBytes = hugePageBytes;
    }

    // Done without the lock, so other threads need not wait for the system calls. The regions have
    // already left the maps, so allocate cannot hand them out.
    for (const auto& [start, bytes] : unused)
        unmapRegion (start, bytes);
}

size_t HugePageAllocator::getMappedBytes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return mappedBytes;
}

size_t HugePageAllocator::getMostMappedBytes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return mostMappedBytes;
}

void HugePageAllocator::markFree (char* start, size_t bytes, char* region)
{
    ranges[start] = { bytes, false, region };
    freeBySize.emplace (bytes, start);
}

// The caller holds the lock and passes the size the range was filed under, since that is the key
// searched. Free ranges may share a size, so the address decides which entry goes.
void HugePageAllocator::forgetFree (char* start, size_t bytes)
{
    for (auto [first, last] = freeBySize.equal_range (bytes); first != last; ++first)
    {
        if (first->second == start)
        {
            freeBySize.erase (first);
            break;
        }
    }

    ranges.erase (start);
}

char* HugePageAllocator::mapRegion (size_t bytes)
{
   #if defined(__linux__)
    // Mapped a huge page wider, then trimmed, so the region starts on a huge-page boundary.
    const auto span = bytes + hugePageBytes;
    auto* raw = static_cast<char*> (mmap (nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));

    if (raw == MAP_FAILED)
        return nullptr;

    // For 4 MiB the span is 6 MiB: if raw lies 0.5 MiB past a boundary, 1.5 MiB are trimmed in
    // front and 0.5 MiB behind.
    auto* start = reinterpret_cast<char*> (roundUp (reinterpret_cast<uintptr_t> (raw), hugePageBytes));
    const auto before = (size_t) (start - raw);
    const auto after = span - before - bytes;

    if (before > 0)
        munmap (raw, before);

    if (after > 0)
        munmap (start + bytes, after);

    // Only advice: without transparent huge pages the block still works, in small pages.
    madvise (start, bytes, MADV_HUGEPAGE);
    return start;
   #else
    (void) bytes;
    return nullptr;
   #endif
}

void HugePageAllocator::unmapRegion (char* p, size_t bytes)
{
   #if defined(__linux__)
    munmap (p, bytes);
   #else
    (void) p;
    (void) bytes;
   #endif
}
} // namespace zantic::ort
