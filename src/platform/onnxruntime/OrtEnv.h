#pragma once

#include "platform/onnxruntime/OrtApi.h"

namespace zantic::ort
{
/** The runtime's environment (logging and thread pools shared by sessions).

    Telemetry is switched off as part of construction. Sessions made with it must be released
    first. Its calls are thread-safe.
*/
class Env
{
public:
    /** Throws Exception; a partly made environment is released before. */
    Env (const Api&, OrtLoggingLevel, const char* logId, OrtLanguageProjection);
    ~Env();

    const OrtEnv* get() const noexcept   { return env; }

private:
    const Api& api;
    OrtEnv* env = nullptr;

    Env (const Env&) = delete;
    Env& operator= (const Env&) = delete;
};
} // namespace zantic::ort
