#include "platform/Platform.h"
#include "platform/onnxruntime/HugePageAllocator.h"
#include "platform/onnxruntime/InferenceRuntime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using zantic::ort::HugePageAllocator;
using zantic::ort::InferenceRuntime;

namespace
{
    constexpr size_t mib = size_t (1) << 20;

    bool isAligned (const void* p, size_t to)   { return reinterpret_cast<uintptr_t> (p) % to == 0; }
}

//==============================================================================
struct HugePageAllocatorTest  : ::testing::Test
{
    void SetUp() override
    {
        const auto library = zantic::platform::getModuleFolder().getChildFile (InferenceRuntime::libraryFileName);

        if (! library.existsAsFile())
            GTEST_SKIP() << "ONNX Runtime is not installed (scripts/setup --deps)";

        ASSERT_TRUE (runtime.bindLibrary (library));
        allocator = std::make_unique<HugePageAllocator> (runtime.getApi());
    }

    void* take (size_t bytes)
    {
        // The runtime calls through the table it was given, never the object.
        auto* table = allocator->get();
        auto* p = table->Alloc (table, bytes);
        EXPECT_NE (p, nullptr);
        EXPECT_TRUE (isAligned (p, HugePageAllocator::alignment));

        if (p != nullptr)
            std::memset (p, 0x5a, bytes);

        return p;
    }

    void give (void* p)   { allocator->get()->Free (allocator->get(), p); }

    InferenceRuntime runtime;
    std::unique_ptr<HugePageAllocator> allocator;
};

TEST_F (HugePageAllocatorTest, SmallBlocksComeFromTheCLibraryAndLargeOnesFromHugePageRegions)
{
    EXPECT_TRUE (HugePageAllocator::isUsable (runtime.getApi()));
    EXPECT_EQ (allocator->get()->Info (allocator->get()), allocator->getInfo());

    auto* small = take (HugePageAllocator::largeBlockBytes - 1);
    EXPECT_EQ (allocator->getMappedBytes(), 0u);

    auto* large = take (3 * mib + 5);
    EXPECT_TRUE (isAligned (large, HugePageAllocator::hugePageBytes));
    EXPECT_EQ (allocator->getMappedBytes(), 4 * mib);

    give (small);
    give (large);
    give (nullptr);
    allocator->releaseFreeBlocks();
    EXPECT_EQ (allocator->getMappedBytes(), 0u);
}

// The runtime frees and asks again all through a run: the memory already touched must serve,
// split to fit and merged back, or every run would fault in fresh pages as before.
TEST_F (HugePageAllocatorTest, FreedRangesAreSplitToFitAndMergedWithTheirFreeNeighbours)
{
    auto* first = take (2 * mib);
    EXPECT_EQ (allocator->getMappedBytes(), 2 * mib);

    // The second region doubles; three blocks share it.
    auto* a = take (mib + mib / 2);
    auto* b = take (mib + mib / 2);
    auto* c = take (mib);
    EXPECT_EQ (allocator->getMappedBytes(), 6 * mib);
    EXPECT_EQ (static_cast<char*> (b), static_cast<char*> (a) + mib + mib / 2);
    EXPECT_EQ (static_cast<char*> (c), static_cast<char*> (b) + mib + mib / 2);

    give (b);
    give (a);
    EXPECT_EQ (take (3 * mib), a) << "a and b merged";
    EXPECT_EQ (allocator->getMappedBytes(), 6 * mib);

    // Only wholly free regions go back.
    give (first);
    allocator->releaseFreeBlocks();
    EXPECT_EQ (allocator->getMappedBytes(), 4 * mib);

    give (a);
    give (c);
    EXPECT_EQ (allocator->getMostMappedBytes(), 6 * mib);
    allocator->releaseFreeBlocks();
    EXPECT_EQ (allocator->getMappedBytes(), 0u);
}

TEST_F (HugePageAllocatorTest, NeighboursInTwoRegionsNeverMerge)
{
    // Regions may be mapped back to back; a block spanning two would be unmapped half at a time.
    auto* first = take (2 * mib);
    auto* second = take (4 * mib);
    give (first);
    give (second);

    auto* whole = take (6 * mib);
    EXPECT_NE (whole, first);
    EXPECT_NE (whole, second);
    EXPECT_EQ (allocator->getMappedBytes(), 14 * mib);
    give (whole);
    allocator->releaseFreeBlocks();
    EXPECT_EQ (allocator->getMappedBytes(), 0u);
}
