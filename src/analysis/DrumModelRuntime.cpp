#include "analysis/DrumModelRuntime.h"

#include "platform/Platform.h"
#include "platform/onnxruntime/InferenceRuntime.h"

#include <mutex>

namespace
{
    // Made after the library is loaded, so it is torn down before the library's own static
    // objects are, and the environment is released while the runtime can still take it.
    struct SharedEnvironmentReleaser
    {
        ~SharedEnvironmentReleaser() { GetInferenceRuntime().releaseSharedEnvironment(); }
    };
}

void BindInferenceRuntime()
{
    static std::once_flag once;

    std::call_once (once, []
    {
        const auto library = juce::File (GetPluginModuleFolder()).getChildFile (zantic::ort::InferenceRuntime::libraryFileName);
        GetInferenceRuntime().bindLibrary (library);
    });
}

juce::String GetPluginModuleFolder()
{
    return zantic::platform::getModuleFolder().getFullPathName();
}

zantic::ort::InferenceRuntime& GetInferenceRuntime()
{
    static zantic::ort::InferenceRuntime runtime;
    return runtime;
}

zantic::ort::Env& GetSharedInferenceEnvironment()
{
    auto& environment = GetInferenceRuntime().getSharedEnvironment();
    static const SharedEnvironmentReleaser releaser;
    return environment;
}

juce::String GetInferenceRuntimeVersion()
{
    return GetInferenceRuntime().getVersionString();
}
