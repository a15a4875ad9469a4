#pragma once

#include "platform/onnxruntime/OrtApi.h"

#include <stdexcept>
#include <string>

namespace zantic::ort
{
/** A failed runtime call: the runtime's own message and error code.

    Raised by our binding classes; analysis code catches it and logs the message.
*/
class Exception  : public std::runtime_error
{
public:
    Exception (const std::string& message, OrtErrorCode code);

    OrtErrorCode getCode() const noexcept   { return code; }

    /** Turns a non-null status into an Exception; the status is released before throwing. */
    static void throwOnError (const Api&, OrtStatus*);

private:
    OrtErrorCode code;
};
} // namespace zantic::ort
