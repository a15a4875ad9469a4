/*
 * Sets up the environment in a required and an optional stage. Telemetry and language projection
 * must succeed or construction throws; a runtime error while registering the huge-page allocator
 * is swallowed. Destruction runs in reverse.
 */
#include "platform/onnxruntime/OrtEnv.h"

#include "platform/onnxruntime/HugePageAllocator.h"
#include "platform/onnxruntime/OrtException.h"

namespace zantic::ort
{
Env::Env (const Api& apiToUse, OrtLoggingLevel level, const char* logId, OrtLanguageProjection projection)
    : api (apiToUse)
{
    Exception::throwOnError (api, api.CreateEnv (level, logId, &env));

    try
    {
        Exception::throwOnError (api, api.DisableTelemetryEvents (env));
        Exception::throwOnError (api, api.SetLanguageProjection (env, projection));
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws, so the handle is released
        // here.
        api.ReleaseEnv (env);
        throw;
    }

    if (HugePageAllocator::isUsable (api))
    {
        try
        {
            auto made = std::make_unique<HugePageAllocator> (api);
            Exception::throwOnError (api, api.RegisterAllocator (env, made->get()));
            // Kept only once registered, so the destructor never unregisters an unknown allocator.
            allocator = std::move (made);
        }
        catch (const Exception&)
        {
            // Sessions then keep the runtime's own arena.
        }
    }
}

Env::~Env()
{
    if (env == nullptr)
        return;

    // Must precede ReleaseEnv; a failure is dropped because destructors must not throw.
    if (allocator != nullptr)
        if (auto* status = api.UnregisterAllocator (env, allocator->getInfo()))
            api.ReleaseStatus (status);

    api.ReleaseEnv (env);
}

void Env::releaseFreeMemory() const
{
    if (allocator != nullptr)
        allocator->releaseFreeBlocks();
}
} // namespace zantic::ort
