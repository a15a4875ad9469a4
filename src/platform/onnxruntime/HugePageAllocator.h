#pragma once

#include "platform/onnxruntime/OrtHandle.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

namespace zantic::ort
{
/** The runtime's CPU allocator, shared by every session of an environment.

    A fresh process's analysis spent most of its time faulting in the runtime's new memory
    4 KiB at a time. Blocks of largeBlockBytes and more therefore come from regions mapped on
    huge-page boundaries and marked for transparent huge pages; within them a block is the
    best fit among the free ranges, split off and merged back when freed, so memory is reused
    within a run as the runtime's own arena reused it. releaseFreeBlocks() unmaps the regions
    nothing uses any more; the session calls it after every run, as the arena was shrunk.
    Smaller blocks come from the C library. Any thread may call it.
*/
class HugePageAllocator
{
public:
    static constexpr size_t largeBlockBytes = size_t (1) << 20;
    static constexpr size_t hugePageBytes = size_t (2) << 20;
    static constexpr size_t alignment = 64;

    /** Throws Exception when the runtime refuses the memory description. */
    explicit HugePageAllocator (const Api&);
    ~HugePageAllocator();

    /** Whether this platform and the bound table can use one. */
    static bool isUsable (const Api&) noexcept;

    /** What the runtime is given. Lives as long as this object. */
    OrtAllocator* get() noexcept                  { return &table.base; }
    const OrtMemoryInfo* getInfo() const noexcept { return info.get(); }

    void* allocate (size_t bytes);
    void release (void* p);
    void releaseFreeBlocks();

    /** Bytes of the mapped regions, whether used or not; and the most there were at once. */
    size_t getMappedBytes() const;
    size_t getMostMappedBytes() const;

private:
    // The runtime hands back the address of base, the first member.
    struct Table
    {
        OrtAllocator base;
        HugePageAllocator* owner;
    } table {};

    MemoryInfo info;

    struct Range
    {
        size_t bytes;
        bool used;
        char* region;   // the region it lies in: ranges of two regions never merge
    };

    mutable std::mutex lock;
    std::map<char*, size_t> regions;             // start, mapped bytes
    std::map<char*, Range> ranges;               // every range of every region, by address
    std::multimap<size_t, char*> freeBySize;     // the free ones, for the best fit
    size_t mappedBytes = 0;
    size_t mostMappedBytes = 0;
    size_t nextRegionBytes = hugePageBytes;

    void markFree (char* start, size_t bytes, char* region);
    void forgetFree (char* start, size_t bytes);

    static char* mapRegion (size_t bytes);
    static void unmapRegion (char* p, size_t bytes);

    HugePageAllocator (const HugePageAllocator&) = delete;
    HugePageAllocator& operator= (const HugePageAllocator&) = delete;
};
} // namespace zantic::ort
