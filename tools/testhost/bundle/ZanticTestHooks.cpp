// The test build of the bundle: the shipped plug-in plus these functions, through which the test
// host reaches the capture of the newest processor (the host's copy of the framework cannot see
// our processor). Only this build exports them; the shipped bundle exports the VST3 entry points
// alone. Each runs its work on the plug-in's message thread.

#include "core/NonAraGlobalState.h"
#include "core/ProcessorTestHook.h"
#include "core/ZanticPluginProcessor.h"

#include <functional>

namespace
{
/** Runs the function on the plug-in's message thread with the newest processor; -1 without one. */
int withNewestProcessor (std::function<int (ZanticPluginProcessor&)> function)
{
    auto call = [&]() -> int
    {
        auto* newest = ProcessorTestHook::newestProcessor();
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

juce::String fromUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text != nullptr ? text : "");
}
} // namespace

/** 1 when the newest processor armed a capture for the track, 0 otherwise. */
extern "C" __attribute__ ((visibility ("default"))) int zantic_test_hook_start_capture (const char* trackKeyUtf8)
{
    const auto track = fromUtf8 (trackKeyUtf8);
    return withNewestProcessor ([&] (ZanticPluginProcessor& p) { return p.startCapture (track).wasOk() ? 1 : 0; });
}

/** 1 when the newest processor's capture became a clip, 0 otherwise. */
extern "C" __attribute__ ((visibility ("default"))) int zantic_test_hook_stop_capture()
{
    return withNewestProcessor ([] (ZanticPluginProcessor& p)
    {
        const auto result = p.stopCapture();
        return result.file != juce::File() && result.hostPlayed ? 1 : 0;
    });
}

/** 1 while the newest processor's document analyses the track, 0 when idle, -1 without one. */
extern "C" __attribute__ ((visibility ("default"))) int zantic_test_hook_is_analysing (const char* trackKeyUtf8)
{
    const auto track = fromUtf8 (trackKeyUtf8);
    return withNewestProcessor ([&] (ZanticPluginProcessor& p)
    {
        auto* state = p.getNonAraGlobalState();
        return state == nullptr ? -1 : (state->isAnalysing (track) ? 1 : 0);
    });
}
