#include "platform/onnxruntime/OrtEnv.h"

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
        api.ReleaseEnv (env);
        throw;
    }
}

Env::~Env()
{
    if (env != nullptr)
        api.ReleaseEnv (env);
}
} // namespace zantic::ort
