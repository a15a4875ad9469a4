/*
 * Declares the binary contract with the runtime and the class that calls through it. An OrtApiBase
 * yields the raw OrtApi table for a version number, Api copies that table into an array of untyped
 * slots, and SlotIndex names the positions the wrappers use. No compiler check ties these
 * declarations to the loaded library: enum values, struct layouts, slot numbers and signatures
 * must match the runtime's C header exactly. Values here may therefore be added, but not
 * renumbered or reordered.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/*  ONNX Runtime's C ABI, as far as we call it. The library ships without headers, so the
    handle types, enums and the API base are declared here, and the function table of API
    version 13 is reached as numbered slots through zantic::ort::Api.
*/
extern "C"
{
// Opaque handles: they are only passed around by pointer and released through the table, never
// created, copied or deleted on our side. OrtAllocator is the exception, defined further down
// because we supply one ourselves.
struct OrtStatus;
struct OrtEnv;
struct OrtSessionOptions;
struct OrtSession;
struct OrtRunOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtTypeInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtAllocator;
struct OrtApi;

// The fixed int32_t type gives this and the following enums a known size across the C boundary,
// and lets them hold a value that has no name here.
enum OrtLoggingLevel : int32_t
{
    ORT_LOGGING_LEVEL_VERBOSE = 0,
    ORT_LOGGING_LEVEL_INFO = 1,
    ORT_LOGGING_LEVEL_WARNING = 2,
    ORT_LOGGING_LEVEL_ERROR = 3,
    ORT_LOGGING_LEVEL_FATAL = 4
};

enum GraphOptimizationLevel : int32_t
{
    ORT_DISABLE_ALL = 0,
    ORT_ENABLE_BASIC = 1,
    ORT_ENABLE_EXTENDED = 2,
    // The jump from 2 to 99 belongs to the ABI; the levels are not a dense range to iterate over.
    ORT_ENABLE_ALL = 99
};

enum OrtAllocatorType : int32_t
{
    OrtInvalidAllocator = -1,
    OrtDeviceAllocator = 0,
    OrtArenaAllocator = 1
};

enum OrtMemType : int32_t
{
    OrtMemTypeCPUInput = -2,
    OrtMemTypeCPUOutput = -1,
    // Same value as OrtMemTypeCPUOutput, so the two cannot both be case labels in one switch.
    OrtMemTypeCPU = -1,
    OrtMemTypeDefault = 0
};

// Names only part of the runtime's element types. A model may report another number, so code that
// switches on this needs a default branch.
enum ONNXTensorElementDataType : int32_t
{
    ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED = 0,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT = 1,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64 = 7,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE = 11
};

// Tells the runtime which language binding is calling it; Env hands it to SetLanguageProjection.
enum OrtLanguageProjection : int32_t
{
    ORT_PROJECTION_C = 0,
    ORT_PROJECTION_CPLUSPLUS = 1
};

// Exception::getCode() returns one of these. Success normally shows as a null status, so ORT_OK is
// rarely met in an error path.
enum OrtErrorCode : int32_t
{
    ORT_OK = 0,
    ORT_FAIL = 1,
    ORT_INVALID_ARGUMENT = 2,
    ORT_NO_SUCHFILE = 3,
    ORT_NO_MODEL = 4,
    ORT_ENGINE_ERROR = 5,
    ORT_RUNTIME_EXCEPTION = 6,
    ORT_INVALID_PROTOBUF = 7,
    ORT_MODEL_LOADED = 8,
    ORT_NOT_IMPLEMENTED = 9,
    ORT_INVALID_GRAPH = 10,
    ORT_EP_FAIL = 11
};

/** An allocator of ours as the runtime calls it (the fields version 13 reads). */
struct OrtAllocator
{
    // Must stay the first member, and the order of the four is fixed: the runtime reads them by
    // offset.
    uint32_t version;
    // self is the same pointer the runtime was given, which is how an implementation gets back to
    // its own state from a plain C function.
    void* (*Alloc) (OrtAllocator* self, size_t size);
    void (*Free) (OrtAllocator* self, void* p);
    // The info returned stays owned by the allocator, and the runtime does not release it.
    const OrtMemoryInfo* (*Info) (const OrtAllocator* self);
};

/** What the exported function OrtGetApiBase returns. */
struct OrtApiBase
{
    // Returns null when the library does not support the requested version. Api turns that into an
    // empty table, so the failure surfaces in isComplete().
    const OrtApi* (*GetApi) (uint32_t version);
    const char* (*GetVersionString)();
};

using OrtGetApiBaseFunction = const OrtApiBase* (*)();
}

namespace zantic::ort
{
/** A copy of the runtime's function table of API version 13, with typed calls for the slots we use.

    Made once when the library is bound and only read afterwards, so any thread may call
    through it. A table missing one of the slots we call is not complete and must not be used.
*/
class Api
{
public:
    // Has to agree with the slot numbers and numSlots below; the three change together.
    static constexpr uint32_t version = 13;
    // Number of pointers copied from the runtime's table. The highest slot named below is 177, so
    // each SlotIndex lies inside the array.
    static constexpr size_t numSlots = 225;

    using Slot = void (*)();

    /** An empty table: isComplete() is false. */
    Api() = default;

    /** Copies the runtime's table; a null table gives an empty one. */
    explicit Api (const OrtApi* table);

    // Must be true before any call wrapper is used, since the wrappers call their slot unchecked.
    bool isComplete() const noexcept;

    /** Puts another function into a slot. Tests use it to make one call fail. */
    void replaceSlot (size_t index, Slot function) noexcept   { slots[index] = function; }
    // The index is not range-checked here or in replaceSlot, so it must be below numSlots. Cast
    // the result back to the function's real type before calling it.
    Slot getSlot (size_t index) const noexcept                { return slots[index]; }

    //==============================================================================
    OrtStatus* CreateStatus (OrtErrorCode code, const char* message) const;
    OrtErrorCode GetErrorCode (const OrtStatus*) const;
    const char* GetErrorMessage (const OrtStatus*) const;
    void ReleaseStatus (OrtStatus*) const;

    OrtStatus* CreateEnv (OrtLoggingLevel, const char* logId, OrtEnv** out) const;
    OrtStatus* DisableTelemetryEvents (const OrtEnv*) const;
    OrtStatus* SetLanguageProjection (const OrtEnv*, OrtLanguageProjection) const;
    void ReleaseEnv (OrtEnv*) const;

    OrtStatus* CreateSessionOptions (OrtSessionOptions** out) const;
    OrtStatus* SetSessionGraphOptimizationLevel (OrtSessionOptions*, GraphOptimizationLevel) const;
    OrtStatus* SetIntraOpNumThreads (OrtSessionOptions*, int threads) const;
    OrtStatus* SetInterOpNumThreads (OrtSessionOptions*, int threads) const;
    OrtStatus* AddSessionConfigEntry (OrtSessionOptions*, const char* key, const char* value) const;
    void ReleaseSessionOptions (OrtSessionOptions*) const;

    OrtStatus* CreateRunOptions (OrtRunOptions** out) const;
    OrtStatus* RunOptionsSetTerminate (OrtRunOptions*) const;
    OrtStatus* RunOptionsUnsetTerminate (OrtRunOptions*) const;
    OrtStatus* AddRunConfigEntry (OrtRunOptions*, const char* key, const char* value) const;
    void ReleaseRunOptions (OrtRunOptions*) const;

    OrtStatus* CreateSession (const OrtEnv*, const char* modelPath, const OrtSessionOptions*, OrtSession** out) const;
    OrtStatus* CreateSessionFromArray (const OrtEnv*, const void* modelData, size_t modelDataLength,
                                       const OrtSessionOptions*, OrtSession** out) const;
    OrtStatus* Run (OrtSession*, const OrtRunOptions*, const char* const* inputNames, const OrtValue* const* inputs,
                    size_t inputCount, const char* const* outputNames, size_t outputCount, OrtValue** outputs) const;
    OrtStatus* SessionGetInputCount (const OrtSession*, size_t* out) const;
    OrtStatus* SessionGetOutputCount (const OrtSession*, size_t* out) const;
    OrtStatus* SessionGetInputTypeInfo (const OrtSession*, size_t index, OrtTypeInfo** out) const;
    OrtStatus* SessionGetOutputTypeInfo (const OrtSession*, size_t index, OrtTypeInfo** out) const;
    OrtStatus* SessionGetInputName (const OrtSession*, size_t index, OrtAllocator*, char** out) const;
    OrtStatus* SessionGetOutputName (const OrtSession*, size_t index, OrtAllocator*, char** out) const;
    void ReleaseSession (OrtSession*) const;

    OrtStatus* GetAllocatorWithDefaultOptions (OrtAllocator** out) const;
    OrtStatus* AllocatorFree (OrtAllocator*, void* p) const;

    OrtStatus* CastTypeInfoToTensorInfo (const OrtTypeInfo*, const OrtTensorTypeAndShapeInfo** out) const;
    OrtStatus* GetTensorElementType (const OrtTensorTypeAndShapeInfo*, ONNXTensorElementDataType* out) const;
    OrtStatus* GetDimensionsCount (const OrtTensorTypeAndShapeInfo*, size_t* out) const;
    OrtStatus* GetDimensions (const OrtTensorTypeAndShapeInfo*, int64_t* dims, size_t dimsLength) const;
    OrtStatus* GetTensorShapeElementCount (const OrtTensorTypeAndShapeInfo*, size_t* out) const;
    void ReleaseTypeInfo (OrtTypeInfo*) const;
    void ReleaseTensorTypeAndShapeInfo (OrtTensorTypeAndShapeInfo*) const;

    OrtStatus* CreateCpuMemoryInfo (OrtAllocatorType, OrtMemType, OrtMemoryInfo** out) const;
    /** Optional: a table without them is still complete (hasAllocatorRegistration()). */
    OrtStatus* RegisterAllocator (OrtEnv*, OrtAllocator*) const;
    // Call it before destroying the allocator and before ReleaseEnv, with the info of the
    // allocator that was registered.
    OrtStatus* UnregisterAllocator (OrtEnv*, const OrtMemoryInfo*) const;
    bool hasAllocatorRegistration() const noexcept;
    void ReleaseMemoryInfo (OrtMemoryInfo*) const;

    OrtStatus* CreateTensorWithDataAsOrtValue (const OrtMemoryInfo*, void* data, size_t dataBytes, const int64_t* shape,
                                               size_t shapeLength, ONNXTensorElementDataType, OrtValue** out) const;
    OrtStatus* IsTensor (const OrtValue*, int* out) const;
    OrtStatus* GetTensorTypeAndShape (const OrtValue*, OrtTensorTypeAndShapeInfo** out) const;
    OrtStatus* GetTensorMutableData (OrtValue*, void** out) const;
    void ReleaseValue (OrtValue*) const;

    //==============================================================================
    enum SlotIndex : size_t
    {
        // Each number is the function's position in the runtime's OrtApi struct, counted from 0;
        // gaps are functions we do not call. With 8-byte pointers slot 6 sits at byte 48. A wrong
        // number still compiles, but calls a different function with the wrong arguments.
        slotCreateStatus = 0,
        slotGetErrorCode = 1,
        slotGetErrorMessage = 2,
        slotCreateEnv = 3,
        slotDisableTelemetryEvents = 6,
        slotCreateSession = 7,
        slotCreateSessionFromArray = 8,
        slotRun = 9,
        slotCreateSessionOptions = 10,
        slotSetSessionGraphOptimizationLevel = 23,
        slotSetIntraOpNumThreads = 24,
        slotSetInterOpNumThreads = 25,
        slotSessionGetInputCount = 30,
        slotSessionGetOutputCount = 31,
        slotSessionGetInputTypeInfo = 33,
        slotSessionGetOutputTypeInfo = 34,
        slotSessionGetInputName = 36,
        slotSessionGetOutputName = 37,
        slotCreateRunOptions = 39,
        slotRunOptionsSetTerminate = 46,
        slotRunOptionsUnsetTerminate = 47,
        slotCreateTensorWithDataAsOrtValue = 49,
        slotIsTensor = 50,
        slotGetTensorMutableData = 51,
        slotCastTypeInfoToTensorInfo = 55,
        slotGetTensorElementType = 60,
        slotGetDimensionsCount = 61,
        slotGetDimensions = 62,
        slotGetTensorShapeElementCount = 64,
        slotGetTensorTypeAndShape = 65,
        slotCreateCpuMemoryInfo = 69,
        slotAllocatorFree = 76,
        slotGetAllocatorWithDefaultOptions = 78,
        slotReleaseEnv = 92,
        slotReleaseStatus = 93,
        slotReleaseMemoryInfo = 94,
        slotReleaseSession = 95,
        slotReleaseValue = 96,
        slotReleaseRunOptions = 97,
        slotReleaseTypeInfo = 98,
        slotReleaseTensorTypeAndShapeInfo = 99,
        slotReleaseSessionOptions = 100,
        slotAddSessionConfigEntry = 130,
        slotSetLanguageProjection = 145,
        slotAddRunConfigEntry = 165,
        slotRegisterAllocator = 176,
        slotUnregisterAllocator = 177
    };

private:
    // Function must be the exact C signature behind the slot, because calling through any other
    // type is undefined behaviour. Only the lookup and cast are noexcept, not the call made with
    // the result.
    template <typename Function>
    Function at (size_t index) const noexcept { return reinterpret_cast<Function> (slots[index]); }

    // The braces set each slot to null, which makes a default-built Api incomplete rather than
    // filled with stray pointers.
    std::array<Slot, numSlots> slots {};
};
} // namespace zantic::ort
