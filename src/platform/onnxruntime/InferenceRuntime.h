#pragma once

#include "platform/onnxruntime/OrtApi.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zantic::ort
{
class Env;
class Session;

/** The bound ONNX Runtime library: its API table and the one environment all sessions share.

    Bind once, before any analysis runs; after that every thread may read it. When binding
    fails one line is logged and the runtime stays unavailable, so analysis is off and no call
    goes through a missing table. The plug-in keeps one for the whole process; tests make
    their own.
*/
class InferenceRuntime
{
public:
    InferenceRuntime();
    /** Releases the environment; every session made with it must be gone. */
    ~InferenceRuntime();

    /** File name of our copy of the library, kept beside the plug-in binary. */
    static constexpr const char* libraryFileName = "libonnxruntime_hlnd.so";
    /** Log id the shared environment is made with. */
    static constexpr const char* logId = "Cantorel";

    //==============================================================================
    /** Loads the library by absolute path and takes its API table. */
    bool bindLibrary (const juce::File& library);
    /** Takes the API table from an OrtApiBase. */
    bool bindApiBase (const OrtApiBase* base);
    /** Takes a table made elsewhere (tests use a bound table with one call swapped). */
    bool bindApi (const Api& table, const juce::String& versionText);

    bool isAvailable() const noexcept   { return available.load (std::memory_order_acquire); }
    /** Only meaningful when available. */
    const Api& getApi() const noexcept  { return api; }
    /** The runtime's version text; empty when unavailable. */
    juce::String getVersionString() const;

    //==============================================================================
    /** The environment shared by every session, made on the first call: exactly once, even
        when first calls overlap on several threads. Throws Exception when the runtime is
        unavailable or refuses to make it; a later call tries again. */
    Env& getSharedEnvironment();

    /** Releases the kept sessions and the shared environment now rather than with this
        object. The process's runtime does so while the library's own static objects still exist. */
    void releaseSharedEnvironment();

    /** The session kept under key, made by make on the first call and handed out again after
        it; make answering null or throwing keeps nothing. One caller makes it while the others
        asking for the same runtime wait. Kept until the environment is released. */
    std::shared_ptr<Session> getKeptSession (const std::string& key, const std::function<std::shared_ptr<Session>()>& make);

private:
    Api api;
    juce::String version;
    std::atomic<bool> available { false };

    std::mutex environmentLock;
    std::unique_ptr<Env> environment;

    std::mutex keptLock;
    std::map<std::string, std::shared_ptr<Session>> keptSessions;

    JUCE_DECLARE_NON_COPYABLE (InferenceRuntime)
};
} // namespace zantic::ort
