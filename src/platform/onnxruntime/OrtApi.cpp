/*
 * Forwards typed calls to the runtime through a copied array of function pointers. The constructor
 * copies the table once; each call wrapper then casts its slot back to the signature that function
 * has in the C API and passes the arguments on unchanged. No wrapper checks its slot for null, so
 * isComplete() must have answered true first, and hasAllocatorRegistration() as well for the two
 * allocator registration calls. Calls that can fail return an OrtStatus* that the caller then
 * owns, with null meaning success; Exception::throwOnError takes such a status, releases it and
 * throws.
 */
#include "platform/onnxruntime/OrtApi.h"

#include <algorithm>
#include <cstring>

namespace zantic::ort
{
// Reads exactly numSlots pointers (225 * 8 = 1800 bytes on a 64-bit build), so the table must hold
// at least that many. A null table leaves the zero-initialised slots as they are, which
// isComplete() then rejects.
Api::Api (const OrtApi* table)
{
    // The table is an array of function pointers; copying it lets tests swap single calls.
    if (table != nullptr)
        std::memcpy (slots.data(), table, sizeof (Slot) * numSlots);
}

bool Api::isComplete() const noexcept
{
    // The slots whose wrappers are called without a further check. A new wrapper needs its slot
    // added here, or a guard of its own as the two allocator registration slots have; otherwise a
    // table lacking it counts as complete and the call goes through a null pointer.
    static constexpr SlotIndex used[] = {
        slotCreateStatus, slotGetErrorCode, slotGetErrorMessage, slotCreateEnv, slotDisableTelemetryEvents,
        slotCreateSession, slotCreateSessionFromArray, slotRun, slotCreateSessionOptions,
        slotSetSessionGraphOptimizationLevel, slotSetIntraOpNumThreads, slotSetInterOpNumThreads, slotSessionGetInputCount, slotSessionGetOutputCount,
        slotSessionGetInputTypeInfo, slotSessionGetOutputTypeInfo, slotSessionGetInputName, slotSessionGetOutputName,
        slotCreateRunOptions, slotRunOptionsSetTerminate, slotRunOptionsUnsetTerminate,
        slotCreateTensorWithDataAsOrtValue, slotIsTensor, slotGetTensorMutableData, slotCastTypeInfoToTensorInfo,
        slotGetTensorElementType, slotGetDimensionsCount, slotGetDimensions, slotGetTensorShapeElementCount,
        slotGetTensorTypeAndShape, slotCreateCpuMemoryInfo, slotAllocatorFree, slotGetAllocatorWithDefaultOptions,
        slotReleaseEnv, slotReleaseStatus, slotReleaseMemoryInfo, slotReleaseSession, slotReleaseValue,
        slotReleaseRunOptions, slotReleaseTypeInfo, slotReleaseTensorTypeAndShapeInfo, slotReleaseSessionOptions,
        slotAddSessionConfigEntry, slotSetLanguageProjection, slotAddRunConfigEntry
    };

    // Detects null entries only: a slot holding a function of another signature still counts as
    // present.
    return std::all_of (std::begin (used), std::end (used), [this] (SlotIndex i) { return slots[i] != nullptr; });
}

//==============================================================================
OrtStatus* Api::CreateStatus (OrtErrorCode code, const char* message) const
{
    // Builds a status on our side of the ABI. It is owned like one the runtime returned, so it
    // must end in ReleaseStatus.
    return at<OrtStatus* (*) (OrtErrorCode, const char*)> (slotCreateStatus) (code, message);
}

OrtErrorCode Api::GetErrorCode (const OrtStatus* status) const
{
    return at<OrtErrorCode (*) (const OrtStatus*)> (slotGetErrorCode) (status);
}

const char* Api::GetErrorMessage (const OrtStatus* status) const
{
    // The text belongs to the status and dies with it, so copy it before ReleaseStatus, as
    // Exception::throwOnError does.
    return at<const char* (*) (const OrtStatus*)> (slotGetErrorMessage) (status);
}

void Api::ReleaseStatus (OrtStatus* status) const
{
    at<void (*) (OrtStatus*)> (slotReleaseStatus) (status);
}

OrtStatus* Api::CreateEnv (OrtLoggingLevel level, const char* logId, OrtEnv** out) const
{
    // The new environment is written to out and belongs to the caller until ReleaseEnv.
    return at<OrtStatus* (*) (OrtLoggingLevel, const char*, OrtEnv**)> (slotCreateEnv) (level, logId, out);
}

OrtStatus* Api::DisableTelemetryEvents (const OrtEnv* env) const
{
    return at<OrtStatus* (*) (const OrtEnv*)> (slotDisableTelemetryEvents) (env);
}

OrtStatus* Api::SetLanguageProjection (const OrtEnv* env, OrtLanguageProjection projection) const
{
    return at<OrtStatus* (*) (const OrtEnv*, OrtLanguageProjection)> (slotSetLanguageProjection) (env, projection);
}

void Api::ReleaseEnv (OrtEnv* env) const
{
    // Sessions use the environment they were made with, so they have to be released before this
    // call.
    at<void (*) (OrtEnv*)> (slotReleaseEnv) (env);
}

OrtStatus* Api::CreateSessionOptions (OrtSessionOptions** out) const
{
    return at<OrtStatus* (*) (OrtSessionOptions**)> (slotCreateSessionOptions) (out);
}

OrtStatus* Api::SetSessionGraphOptimizationLevel (OrtSessionOptions* options, GraphOptimizationLevel level) const
{
    return at<OrtStatus* (*) (OrtSessionOptions*, GraphOptimizationLevel)> (slotSetSessionGraphOptimizationLevel) (options, level);
}

OrtStatus* Api::SetIntraOpNumThreads (OrtSessionOptions* options, int threads) const
{
    // Threads used inside one operator. The runtime reads 0 as "choose a default" and 1 as "run on
    // the calling thread only".
    return at<OrtStatus* (*) (OrtSessionOptions*, int)> (slotSetIntraOpNumThreads) (options, threads);
}

OrtStatus* Api::SetInterOpNumThreads (OrtSessionOptions* options, int threads) const
{
    // Threads used to run different operators side by side; the runtime uses this only in its
    // parallel execution mode.
    return at<OrtStatus* (*) (OrtSessionOptions*, int)> (slotSetInterOpNumThreads) (options, threads);
}

OrtStatus* Api::AddSessionConfigEntry (OrtSessionOptions* options, const char* key, const char* value) const
{
    // Both key and value travel as text, numbers and switches included. Options shape a session
    // while it is being created, so entries have to be set before CreateSession or
    // CreateSessionFromArray.
    return at<OrtStatus* (*) (OrtSessionOptions*, const char*, const char*)> (slotAddSessionConfigEntry) (options, key, value);
}

void Api::ReleaseSessionOptions (OrtSessionOptions* options) const
{
    at<void (*) (OrtSessionOptions*)> (slotReleaseSessionOptions) (options);
}

OrtStatus* Api::CreateRunOptions (OrtRunOptions** out) const
{
    return at<OrtStatus* (*) (OrtRunOptions**)> (slotCreateRunOptions) (out);
}

OrtStatus* Api::RunOptionsSetTerminate (OrtRunOptions* options) const
{
    // Makes runs that use these options stop early and return an error status. The flag stays set,
    // so later runs with the same options fail too until RunOptionsUnsetTerminate.
    return at<OrtStatus* (*) (OrtRunOptions*)> (slotRunOptionsSetTerminate) (options);
}

OrtStatus* Api::RunOptionsUnsetTerminate (OrtRunOptions* options) const
{
    return at<OrtStatus* (*) (OrtRunOptions*)> (slotRunOptionsUnsetTerminate) (options);
}

OrtStatus* Api::AddRunConfigEntry (OrtRunOptions* options, const char* key, const char* value) const
{
    return at<OrtStatus* (*) (OrtRunOptions*, const char*, const char*)> (slotAddRunConfigEntry) (options, key, value);
}

void Api::ReleaseRunOptions (OrtRunOptions* options) const
{
    at<void (*) (OrtRunOptions*)> (slotReleaseRunOptions) (options);
}

OrtStatus* Api::CreateSession (const OrtEnv* env, const char* modelPath, const OrtSessionOptions* options, OrtSession** out) const
{
    // The runtime's path type is plain char except on Windows, where it is wchar_t; this signature
    // relies on the plain form.
    return at<OrtStatus* (*) (const OrtEnv*, const char*, const OrtSessionOptions*, OrtSession**)> (slotCreateSession) (env, modelPath, options, out);
}

OrtStatus* Api::CreateSessionFromArray (const OrtEnv* env, const void* modelData, size_t modelDataLength,
                                        const OrtSessionOptions* options, OrtSession** out) const
{
    // The length counts bytes, not elements of a wider type.
    return at<OrtStatus* (*) (const OrtEnv*, const void*, size_t, const OrtSessionOptions*, OrtSession**)> (slotCreateSessionFromArray) (
        env, modelData, modelDataLength, options, out);
}

OrtStatus* Api::Run (OrtSession* session, const OrtRunOptions* runOptions, const char* const* inputNames,
                     const OrtValue* const* inputs, size_t inputCount, const char* const* outputNames, size_t outputCount,
                     OrtValue** outputs) const
{
    // inputNames and inputs are parallel arrays that share inputCount, and outputNames and outputs
    // share outputCount. A null entry in outputs asks the runtime to allocate that value, which
    // the caller then owns. Null runOptions are accepted and mean the defaults.
    return at<OrtStatus* (*) (OrtSession*, const OrtRunOptions*, const char* const*, const OrtValue* const*, size_t,
                              const char* const*, size_t, OrtValue**)> (slotRun) (
        session, runOptions, inputNames, inputs, inputCount, outputNames, outputCount, outputs);
}

OrtStatus* Api::SessionGetInputCount (const OrtSession* session, size_t* out) const
{
    return at<OrtStatus* (*) (const OrtSession*, size_t*)> (slotSessionGetInputCount) (session, out);
}

OrtStatus* Api::SessionGetOutputCount (const OrtSession* session, size_t* out) const
{
    return at<OrtStatus* (*) (const OrtSession*, size_t*)> (slotSessionGetOutputCount) (session, out);
}

OrtStatus* Api::SessionGetInputTypeInfo (const OrtSession* session, size_t index, OrtTypeInfo** out) const
{
    // The caller owns the returned type info and ends it with ReleaseTypeInfo; index must be below
    // SessionGetInputCount.
    return at<OrtStatus* (*) (const OrtSession*, size_t, OrtTypeInfo**)> (slotSessionGetInputTypeInfo) (session, index, out);
}

OrtStatus* Api::SessionGetOutputTypeInfo (const OrtSession* session, size_t index, OrtTypeInfo** out) const
{
    return at<OrtStatus* (*) (const OrtSession*, size_t, OrtTypeInfo**)> (slotSessionGetOutputTypeInfo) (session, index, out);
}

OrtStatus* Api::SessionGetInputName (const OrtSession* session, size_t index, OrtAllocator* allocator, char** out) const
{
    // The name is allocated with the given allocator, so it has to be freed through that same one.
    // Session::takeName pairs the two calls.
    return at<OrtStatus* (*) (const OrtSession*, size_t, OrtAllocator*, char**)> (slotSessionGetInputName) (session, index, allocator, out);
}

OrtStatus* Api::SessionGetOutputName (const OrtSession* session, size_t index, OrtAllocator* allocator, char** out) const
{
    return at<OrtStatus* (*) (const OrtSession*, size_t, OrtAllocator*, char**)> (slotSessionGetOutputName) (session, index, allocator, out);
}

void Api::ReleaseSession (OrtSession* session) const
{
    at<void (*) (OrtSession*)> (slotReleaseSession) (session);
}

OrtStatus* Api::GetAllocatorWithDefaultOptions (OrtAllocator** out) const
{
    // The allocator handed out is the runtime's own shared one: use it, but never release it.
    return at<OrtStatus* (*) (OrtAllocator**)> (slotGetAllocatorWithDefaultOptions) (out);
}

OrtStatus* Api::AllocatorFree (OrtAllocator* allocator, void* p) const
{
    return at<OrtStatus* (*) (OrtAllocator*, void*)> (slotAllocatorFree) (allocator, p);
}

OrtStatus* Api::CastTypeInfoToTensorInfo (const OrtTypeInfo* typeInfo, const OrtTensorTypeAndShapeInfo** out) const
{
    // Gives a view into typeInfo, not a new object, so it must not be released and is valid only
    // while typeInfo lives. A type that is no tensor succeeds with out set to null.
    return at<OrtStatus* (*) (const OrtTypeInfo*, const OrtTensorTypeAndShapeInfo**)> (slotCastTypeInfoToTensorInfo) (typeInfo, out);
}

OrtStatus* Api::GetTensorElementType (const OrtTensorTypeAndShapeInfo* info, ONNXTensorElementDataType* out) const
{
    return at<OrtStatus* (*) (const OrtTensorTypeAndShapeInfo*, ONNXTensorElementDataType*)> (slotGetTensorElementType) (info, out);
}

OrtStatus* Api::GetDimensionsCount (const OrtTensorTypeAndShapeInfo* info, size_t* out) const
{
    return at<OrtStatus* (*) (const OrtTensorTypeAndShapeInfo*, size_t*)> (slotGetDimensionsCount) (info, out);
}

OrtStatus* Api::GetDimensions (const OrtTensorTypeAndShapeInfo* info, int64_t* dims, size_t dimsLength) const
{
    // dims must have room for dimsLength values, the number GetDimensionsCount gave. A dimension
    // the model leaves open reads as -1.
    return at<OrtStatus* (*) (const OrtTensorTypeAndShapeInfo*, int64_t*, size_t)> (slotGetDimensions) (info, dims, dimsLength);
}

OrtStatus* Api::GetTensorShapeElementCount (const OrtTensorTypeAndShapeInfo* info, size_t* out) const
{
    // The product of all dimensions: shape [2, 3, 4] gives 24, and a scalar, having no dimensions,
    // gives 1.
    return at<OrtStatus* (*) (const OrtTensorTypeAndShapeInfo*, size_t*)> (slotGetTensorShapeElementCount) (info, out);
}

void Api::ReleaseTypeInfo (OrtTypeInfo* info) const
{
    at<void (*) (OrtTypeInfo*)> (slotReleaseTypeInfo) (info);
}

void Api::ReleaseTensorTypeAndShapeInfo (OrtTensorTypeAndShapeInfo* info) const
{
    at<void (*) (OrtTensorTypeAndShapeInfo*)> (slotReleaseTensorTypeAndShapeInfo) (info);
}

OrtStatus* Api::CreateCpuMemoryInfo (OrtAllocatorType type, OrtMemType memType, OrtMemoryInfo** out) const
{
    return at<OrtStatus* (*) (OrtAllocatorType, OrtMemType, OrtMemoryInfo**)> (slotCreateCpuMemoryInfo) (type, memType, out);
}

OrtStatus* Api::RegisterAllocator (OrtEnv* env, OrtAllocator* allocator) const
{
    // The runtime keeps using the allocator object after this returns, so it must stay alive until
    // UnregisterAllocator.
    return at<OrtStatus* (*) (OrtEnv*, OrtAllocator*)> (slotRegisterAllocator) (env, allocator);
}

OrtStatus* Api::UnregisterAllocator (OrtEnv* env, const OrtMemoryInfo* info) const
{
    // The allocator is identified by its memory info rather than by its pointer; Env passes the
    // info of the one it registered.
    return at<OrtStatus* (*) (OrtEnv*, const OrtMemoryInfo*)> (slotUnregisterAllocator) (env, info);
}

bool Api::hasAllocatorRegistration() const noexcept
{
    // Both are required: an allocator that could be registered but not taken out again would still
    // be known to the environment when its owner destroys it.
    return slots[slotRegisterAllocator] != nullptr && slots[slotUnregisterAllocator] != nullptr;
}

void Api::ReleaseMemoryInfo (OrtMemoryInfo* info) const
{
    at<void (*) (OrtMemoryInfo*)> (slotReleaseMemoryInfo) (info);
}

OrtStatus* Api::CreateTensorWithDataAsOrtValue (const OrtMemoryInfo* info, void* data, size_t dataBytes, const int64_t* shape,
                                                size_t shapeLength, ONNXTensorElementDataType type, OrtValue** out) const
{
    // Wraps the caller's buffer without copying, so data must outlive the value and ReleaseValue
    // does not free it. dataBytes is a size in bytes: a float shape of [1, 4] needs 1 * 4 * 4 =
    // 16.
    return at<OrtStatus* (*) (const OrtMemoryInfo*, void*, size_t, const int64_t*, size_t, ONNXTensorElementDataType, OrtValue**)> (
        slotCreateTensorWithDataAsOrtValue) (info, data, dataBytes, shape, shapeLength, type, out);
}

OrtStatus* Api::IsTensor (const OrtValue* value, int* out) const
{
    // The answer is a C int, 1 for a tensor and 0 otherwise, and is separate from the status,
    // which only says whether the question could be answered.
    return at<OrtStatus* (*) (const OrtValue*, int*)> (slotIsTensor) (value, out);
}

OrtStatus* Api::GetTensorTypeAndShape (const OrtValue* value, OrtTensorTypeAndShapeInfo** out) const
{
    // Unlike the result of CastTypeInfoToTensorInfo, this one is a new object that the caller must
    // end with ReleaseTensorTypeAndShapeInfo.
    return at<OrtStatus* (*) (const OrtValue*, OrtTensorTypeAndShapeInfo**)> (slotGetTensorTypeAndShape) (value, out);
}

OrtStatus* Api::GetTensorMutableData (OrtValue* value, void** out) const
{
    // Points into the value's own storage, so it is valid only until ReleaseValue. The pointer is
    // untyped; check the element type before casting it.
    return at<OrtStatus* (*) (OrtValue*, void**)> (slotGetTensorMutableData) (value, out);
}

void Api::ReleaseValue (OrtValue* value) const
{
    at<void (*) (OrtValue*)> (slotReleaseValue) (value);
}
} // namespace zantic::ort
