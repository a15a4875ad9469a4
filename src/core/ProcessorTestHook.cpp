#include "core/ProcessorTestHook.h"
#include "core/NonAraGlobalState.h"
#include "core/ZanticPluginProcessor.h"

#include <algorithm>
#include <functional>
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
    static LiveProcessors processors;
    return processors;
}

/** Runs the function on the plug-in's message thread with the newest processor; -1 without one. */
int withNewestProcessor (std::function<int (ZanticPluginProcessor&)> function)
{
    auto call = [&]() -> int
    {
        ZanticPluginProcessor* newest = nullptr;
        {
            auto& live = liveProcessors();
            const std::lock_guard<std::mutex> guard (live.lock);
            newest = live.list.empty() ? nullptr : live.list.back();
        }
        return newest != nullptr ? function (*newest) : -1;
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        return call();

    struct Context { decltype (call)* function; int result; } context { &call, -1 };

    juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* c) -> void*
    {
        auto& ctx = *static_cast<Context*> (c);
        ctx.result = (*ctx.function)();
        return nullptr;
    }, &context);
    return context.result;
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
    live.list.erase (std::remove (live.list.begin(), live.list.end(), processor), live.list.end());
}
} // namespace ProcessorTestHook

extern "C"
{
int zantic_test_hook_start_capture (const char* trackKeyUtf8)
{
    const auto track = juce::String::fromUTF8 (trackKeyUtf8 != nullptr ? trackKeyUtf8 : "");
    return withNewestProcessor ([&] (ZanticPluginProcessor& p) { return p.startCapture (track).wasOk() ? 1 : 0; });
}

int zantic_test_hook_stop_capture()
{
    return withNewestProcessor ([] (ZanticPluginProcessor& p)
    {
        const auto result = p.stopCapture();
        return result.file != juce::File() && result.hostPlayed ? 1 : 0;
    });
}

int zantic_test_hook_is_analysing (const char* trackKeyUtf8)
{
    const auto track = juce::String::fromUTF8 (trackKeyUtf8 != nullptr ? trackKeyUtf8 : "");
    return withNewestProcessor ([&] (ZanticPluginProcessor& p)
    {
        auto* state = p.getNonAraGlobalState();
        return state == nullptr ? -1 : (state->isAnalysing (track) ? 1 : 0);
    });
}
}
