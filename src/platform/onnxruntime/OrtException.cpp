/*
 * Converts runtime statuses into C++ exceptions, consuming each status on the way.
 */
#include "platform/onnxruntime/OrtException.h"

namespace zantic::ort
{
Exception::Exception (const std::string& message, OrtErrorCode errorCode)
    : std::runtime_error (message), code (errorCode)
{
}

void Exception::throwOnError (const Api& api, OrtStatus* status)
{
    if (status == nullptr)
        return;

    // Text and code are copied out first, because releasing the status frees the message.
    const char* text = api.GetErrorMessage (status);
    std::string message (text != nullptr ? text : "");
    const auto errorCode = api.GetErrorCode (status);
    api.ReleaseStatus (status);
    throw Exception (message, errorCode);
}
} // namespace zantic::ort
