/*
 * Loads ONNX Runtime from a given path, accepts its function table only if the API version is
 * offered and complete, then hands out one shared environment and sessions kept by key. Binding
 * runs from bindLibrary through bindApiBase to bindApi; a failure at any step is logged and
 * returns false. The environment is made on first request, and it and the kept sessions have a
 * lock each.
 */
#include "platform/onnxruntime/InferenceRuntime.h"

#include "platform/onnxruntime/OrtEnv.h"
#include "platform/onnxruntime/OrtException.h"
#include "platform/onnxruntime/OrtSession.h"

#include <cstdlib>
#include <dlfcn.h>

namespace zantic::ort
{
namespace
{
    void logDisabled (const juce::String& reason)
    {
        juce::Logger::writeToLog ("Drum analysis disabled: " + reason);
    }

    // This build of the library sends usage telemetry unless told not to before its first
    // environment exists; a plug-in must not phone home.
    void keepRuntimeQuiet()
    {
        const char* current = std::getenv ("ORT_DISABLE_TELEMETRY");

        if (current == nullptr || juce::String (current) != "1")
            setenv ("ORT_DISABLE_TELEMETRY", "1", 1);
    }
}

InferenceRuntime::InferenceRuntime() = default;
InferenceRuntime::~InferenceRuntime() = default;

bool InferenceRuntime::bindLibrary (const juce::File& library)
{
    keepRuntimeQuiet();

    // By absolute path and with local symbols, so that our copy loads even when the host
    // already holds another ONNX Runtime. Never closed: sessions may live until exit.
    auto* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        // dlerror clears its message when read and may return null, so it is called once and the
        // result kept.
        const char* error = dlerror();
        logDisabled ("cannot load ONNX Runtime from " + library.getFullPathName()
                     + (error != nullptr ? " (" + juce::String (error) + ")" : juce::String()));
        return false;
    }

    auto getApiBase = reinterpret_cast<OrtGetApiBaseFunction> (dlsym (handle, "OrtGetApiBase"));

    if (getApiBase == nullptr)
    {
        logDisabled (library.getFullPathName() + " does not export OrtGetApiBase");
        dlclose (handle);
        return false;
    }

    if (! bindApiBase (getApiBase()))
    {
        // The library can be closed here because a failed bind stores nothing that points into it.
        dlclose (handle);
        return false;
    }

    return true;
}

bool InferenceRuntime::bindApiBase (const OrtApiBase* base)
{
    if (base == nullptr || base->GetApi == nullptr)
    {
        logDisabled ("ONNX Runtime gave no API base");
        return false;
    }

    const juce::String versionText (base->GetVersionString != nullptr ? base->GetVersionString() : "");
    const auto* table = base->GetApi (Api::version);

    if (table == nullptr)
    {
        logDisabled ("ONNX Runtime " + versionText + " does not offer API version " + juce::String (Api::version));
        return false;
    }

    return bindApi (Api (table), versionText);
}

bool InferenceRuntime::bindApi (const Api& table, const juce::String& versionText)
{
    jassert (! isAvailable());

    if (! table.isComplete())
    {
        logDisabled ("ONNX Runtime " + versionText + " lacks calls of API version " + juce::String (Api::version));
        return false;
    }

    api = table;
    version = versionText;
    // Stored last and with release order, so a thread that sees true through an acquire load also
    // sees api and version filled in.
    available.store (true, std::memory_order_release);
    return true;
}

juce::String InferenceRuntime::getVersionString() const
{
    return isAvailable() ? version : juce::String();
}

Env& InferenceRuntime::getSharedEnvironment()
{
    const std::lock_guard<std::mutex> lock (environmentLock);

    if (environment == nullptr)
    {
        if (! isAvailable())
            throw Exception ("ONNX Runtime is not available", ORT_FAIL);

        // If construction throws, environment stays null and the next call tries again. The lock
        // is held meanwhile, so simultaneous first calls end up sharing one environment.
        environment = std::make_unique<Env> (api, ORT_LOGGING_LEVEL_WARNING, logId, ORT_PROJECTION_CPLUSPLUS);
    }

    return *environment;
}

void InferenceRuntime::releaseSharedEnvironment()
{
    {
        // The sessions go first because ONNX Runtime needs the environment to outlive them. This
        // lock is dropped before the other is taken.
        const std::lock_guard<std::mutex> lock (keptLock);
        keptSessions.clear();
    }

    const std::lock_guard<std::mutex> lock (environmentLock);
    environment.reset();
}

std::shared_ptr<Session> InferenceRuntime::getKeptSession (const std::string& key, const std::function<std::shared_ptr<Session>()>& make)
{
    const std::lock_guard<std::mutex> lock (keptLock);

    if (const auto found = keptSessions.find (key); found != keptSessions.end())
        return found->second;

    // Runs under keptLock, so simultaneous calls for one key build one session; make must
    // therefore not call getKeptSession or releaseSharedEnvironment, which take the same lock. A
    // null result is not kept, so the next call for the key tries again.
    auto made = make();

    if (made != nullptr)
        keptSessions[key] = made;

    return made;
}
} // namespace zantic::ort
