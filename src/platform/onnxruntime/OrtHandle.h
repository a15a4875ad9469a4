#pragma once

#include "platform/onnxruntime/OrtApi.h"

#include <utility>

namespace zantic::ort
{
/** Owns one runtime handle and releases it through the table it came from.

    The table must outlive the handle. Moveable, not copyable.
*/
template <typename Type, void (Api::*release) (Type*) const>
class Handle
{
public:
    Handle() = default;
    explicit Handle (const Api& apiToUse) noexcept : api (&apiToUse) {}
    Handle (const Api& apiToUse, Type* owned) noexcept : api (&apiToUse), handle (owned) {}
    ~Handle() { reset(); }

    Handle (Handle&& other) noexcept : api (other.api), handle (std::exchange (other.handle, nullptr)) {}

    Handle& operator= (Handle&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            api = other.api;
            handle = std::exchange (other.handle, nullptr);
        }

        return *this;
    }

    Type* get() const noexcept              { return handle; }
    explicit operator bool() const noexcept { return handle != nullptr; }

    /** For a create call's out-parameter: releases what was held first. */
    Type** put() noexcept
    {
        reset();
        return &handle;
    }

    void reset() noexcept
    {
        if (handle != nullptr)
            (api->*release) (std::exchange (handle, nullptr));
    }

private:
    const Api* api = nullptr;   // not owned
    Type* handle = nullptr;

    Handle (const Handle&) = delete;
    Handle& operator= (const Handle&) = delete;
};

using SessionOptions = Handle<OrtSessionOptions, &Api::ReleaseSessionOptions>;
using RunOptions = Handle<OrtRunOptions, &Api::ReleaseRunOptions>;
using Value = Handle<OrtValue, &Api::ReleaseValue>;
using MemoryInfo = Handle<OrtMemoryInfo, &Api::ReleaseMemoryInfo>;
using TypeInfo = Handle<OrtTypeInfo, &Api::ReleaseTypeInfo>;
using TensorTypeAndShapeInfo = Handle<OrtTensorTypeAndShapeInfo, &Api::ReleaseTensorTypeAndShapeInfo>;
} // namespace zantic::ort
