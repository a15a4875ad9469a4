/*
 * Keeps a locked list of the live processors and an atomic observer pointer, which observeBlock
 * reads on the audio thread without taking the lock.
 */
#include "core/ProcessorTestHook.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
struct LiveProcessors
{
    std::mutex lock;
    std::vector<ZanticPluginProcessor*> list;   // not owned, in construction order
};

LiveProcessors& liveProcessors()
{
    // Built on the first call, so it is ready however early a processor is created.
    static LiveProcessors processors;
    return processors;
}
} // namespace

namespace ProcessorTestHook
{
void processorCreated (ZanticPluginProcessor* processor)
{
    auto& live = liveProcessors();
    const std::lock_guard<std::mutex> guard (live.lock);
    live.list.push_back (processor);
}

void processorDestroyed (ZanticPluginProcessor* processor)
{
    auto& live = liveProcessors();
    const std::lock_guard<std::mutex> guard (live.lock);
    // Keeps the order of the rest, so back() is still the newest; an unknown pointer changes
    // nothing.
    live.list.erase (std::remove (live.list.begin(), live.list.end(), processor), live.list.end());
}

ZanticPluginProcessor* newestProcessor()
{
    auto& live = liveProcessors();
    const std::lock_guard<std::mutex> guard (live.lock);
    return live.list.empty() ? nullptr : live.list.back();
}

void setBlockObserver (BlockObserver observer) noexcept
{
    detail::blockObserver.store (observer, std::memory_order_release);
}
} // namespace ProcessorTestHook
