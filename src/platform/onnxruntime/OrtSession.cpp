/*
 * Wraps a loaded model: construction creates the session from memory or a path, the query methods
 * describe its inputs and outputs, and run() executes it. Input and output queries share takeName
 * and readSchema, which receive the matching Api member function as a parameter. Each runtime
 * failure becomes an Exception. The Api is held by reference, so it must outlive the session.
 */
#include "platform/onnxruntime/OrtSession.h"

#include "platform/onnxruntime/OrtEnv.h"
#include "platform/onnxruntime/OrtException.h"

namespace zantic::ort
{
Session::Session (const Api& apiToUse, const Env& env, const void* modelData, size_t modelSize, const OrtSessionOptions* options)
    : api (apiToUse)
{
    Exception::throwOnError (api, api.CreateSessionFromArray (env.get(), modelData, modelSize, options, &session));
}

Session::Session (const Api& apiToUse, const Env& env, const std::string& modelPath, const OrtSessionOptions* options)
    : api (apiToUse)
{
    Exception::throwOnError (api, api.CreateSession (env.get(), modelPath.c_str(), options, &session));
}

Session::~Session()
{
    if (session != nullptr)
        api.ReleaseSession (session);
}

//==============================================================================
size_t Session::getInputCount() const
{
    size_t count = 0;
    Exception::throwOnError (api, api.SessionGetInputCount (session, &count));
    return count;
}

size_t Session::getOutputCount() const
{
    size_t count = 0;
    Exception::throwOnError (api, api.SessionGetOutputCount (session, &count));
    return count;
}

std::string Session::getInputName (size_t index) const   { return takeName (&Api::SessionGetInputName, index); }
std::string Session::getOutputName (size_t index) const  { return takeName (&Api::SessionGetOutputName, index); }

Session::TensorSchema Session::getInputSchema (size_t index) const   { return readSchema (&Api::SessionGetInputTypeInfo, index); }
Session::TensorSchema Session::getOutputSchema (size_t index) const  { return readSchema (&Api::SessionGetOutputTypeInfo, index); }

// Copies the runtime's name into a std::string and returns the original to the allocator that made
// it, so callers have nothing to free.
std::string Session::takeName (OrtStatus* (Api::*query) (const OrtSession*, size_t, OrtAllocator*, char**) const, size_t index) const
{
    OrtAllocator* allocator = nullptr;
    Exception::throwOnError (api, api.GetAllocatorWithDefaultOptions (&allocator));

    char* name = nullptr;
    Exception::throwOnError (api, (api.*query) (session, index, allocator, &name));

    std::string copy (name != nullptr ? name : "");

    if (name != nullptr)
        Exception::throwOnError (api, api.AllocatorFree (allocator, name));

    return copy;
}

// A model input of shape [open, 128] comes back as rank 2 with dimensions {-1, 128}. A scalar has
// isTensor true and no dimensions, which sets it apart from a value that is no tensor.
Session::TensorSchema Session::readSchema (OrtStatus* (Api::*query) (const OrtSession*, size_t, OrtTypeInfo**) const, size_t index) const
{
    TypeInfo typeInfo (api);
    Exception::throwOnError (api, (api.*query) (session, index, typeInfo.put()));

    // Not owned: lives inside typeInfo. Null when the value is no tensor (a sequence or map).
    const OrtTensorTypeAndShapeInfo* tensorInfo = nullptr;
    Exception::throwOnError (api, api.CastTypeInfoToTensorInfo (typeInfo.get(), &tensorInfo));

    TensorSchema schema;

    if (tensorInfo == nullptr)
        return schema;

    schema.isTensor = true;
    Exception::throwOnError (api, api.GetTensorElementType (tensorInfo, &schema.elementType));

    size_t rank = 0;
    Exception::throwOnError (api, api.GetDimensionsCount (tensorInfo, &rank));
    // Sized before the call, since GetDimensions writes rank values straight into the vector's
    // storage.
    schema.dimensions.resize (rank);
    Exception::throwOnError (api, api.GetDimensions (tensorInfo, schema.dimensions.data(), rank));
    return schema;
}

//==============================================================================
std::vector<Value> Session::run (const OrtRunOptions* runOptions, const std::vector<const char*>& inputNames,
                                 const std::vector<const OrtValue*>& inputs, const std::vector<const char*>& outputNames)
{
    // Null entries make the runtime allocate the outputs itself.
    std::vector<OrtValue*> raw (outputNames.size(), nullptr);
    // Only inputs.size() is passed, so inputNames must have as many entries, in the same order.
    auto* status = api.Run (session, runOptions, inputNames.data(), inputs.data(), inputs.size(),
                            outputNames.data(), outputNames.size(), raw.data());

    // Owned from here, whatever the status says.
    std::vector<Value> outputs;
    // With the room reserved, emplace_back cannot reallocate and throw halfway, which would leave
    // later values without an owner.
    outputs.reserve (raw.size());

    for (auto* value : raw)
        outputs.emplace_back (api, value);

    // Checked after the values are wrapped, so a failed run releases whatever it produced as the
    // exception leaves.
    Exception::throwOnError (api, status);
    return outputs;
}
} // namespace zantic::ort
