#pragma once

#include "platform/onnxruntime/OrtApi.h"

#include <memory>

namespace zantic::ort
{
class HugePageAllocator;

/** The runtime's environment (logging and thread pools shared by sessions).

    Telemetry is switched off as part of construction. Where the platform allows, it also
    registers a HugePageAllocator that sessions made with usesEnvironmentAllocator() options
    take for their memory. Sessions made with it must be released first. Its calls are
    thread-safe.
*/
class Env
{
public:
    /** Throws Exception; a partly made environment is released before. */
    Env (const Api&, OrtLoggingLevel, const char* logId, OrtLanguageProjection);
    ~Env();

    const OrtEnv* get() const noexcept   { return env; }

    /** The registered allocator, or null when the runtime has none of ours. */
    HugePageAllocator* getAllocator() const noexcept   { return allocator.get(); }

    /** Gives the allocator's kept blocks back; nothing without one. */
    void releaseFreeMemory() const;

private:
    const Api& api;
    OrtEnv* env = nullptr;
    std::unique_ptr<HugePageAllocator> allocator;

    Env (const Env&) = delete;
    Env& operator= (const Env&) = delete;
};
} // namespace zantic::ort
