#pragma once

#include "platform/onnxruntime/OrtHandle.h"

#include <string>
#include <vector>

namespace zantic::ort
{
class Env;

/** One loaded model, ready to run.

    Every call throws Exception when the runtime reports an error. run() may be called from
    several threads at once; the queries are for the thread that loaded it.
*/
class Session
{
public:
    /** Builds a session from model bytes in memory; the bytes may go once this returns. */
    Session (const Api&, const Env&, const void* modelData, size_t modelSize, const OrtSessionOptions*);
    /** Builds a session from a model file (UTF-8 path). */
    Session (const Api&, const Env&, const std::string& modelPath, const OrtSessionOptions*);
    ~Session();

    //==============================================================================
    /** Element type and dimensions of a graph input or output; -1 marks a symbolic dimension. */
    struct TensorSchema
    {
        bool isTensor = false;
        ONNXTensorElementDataType elementType = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
        std::vector<int64_t> dimensions;
    };

    size_t getInputCount() const;
    size_t getOutputCount() const;
    std::string getInputName (size_t index) const;
    std::string getOutputName (size_t index) const;
    TensorSchema getInputSchema (size_t index) const;
    TensorSchema getOutputSchema (size_t index) const;

    //==============================================================================
    /** Runs the graph; returns one value per output name, in that order. */
    std::vector<Value> run (const OrtRunOptions*, const std::vector<const char*>& inputNames,
                            const std::vector<const OrtValue*>& inputs,
                            const std::vector<const char*>& outputNames);

    const Api& getApi() const noexcept   { return api; }

private:
    const Api& api;
    OrtSession* session = nullptr;

    std::string takeName (OrtStatus* (Api::*query) (const OrtSession*, size_t, OrtAllocator*, char**) const, size_t index) const;
    TensorSchema readSchema (OrtStatus* (Api::*query) (const OrtSession*, size_t, OrtTypeInfo**) const, size_t index) const;

    Session (const Session&) = delete;
    Session& operator= (const Session&) = delete;
};
} // namespace zantic::ort
