#pragma once

#if defined (__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wunused-parameter"
 #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
#include <pluginterfaces/base/funknown.h>
#if defined (__GNUC__)
 #pragma GCC diagnostic pop
#endif

namespace zantic::platform
{
/** Our own declaration of the host-application extension that REAPER offers through the VST3
    host context: a lookup of the host's C functions by name and a lookup of its parent objects.
    Only these two leading methods are called, so only they are declared; their order is the
    host's vtable order.
*/
class ReaperHostApplication  : public Steinberg::FUnknown
{
public:
    /** The host's function of that name, or null. */
    virtual void* PLUGIN_API getReaperApi (Steinberg::FIDString functionName) = 0;

    /** A parent object of the plug-in: 3 is the project it lives in; null when unknown. */
    virtual void* PLUGIN_API getReaperParent (Steinberg::uint32 which) = 0;

    /** The interface id, {79655E36-77EE-4267-A573-FEF74912C27C}, in the host's byte order. */
    static const Steinberg::TUID& interfaceId() noexcept;

    static constexpr Steinberg::uint32 projectParent = 3;

    /** The three host functions the transport probe uses; the project is opaque. */
    using GetPlayPositionEx   = double (*) (void* project);
    using GetCursorPositionEx = double (*) (void* project);
    using GetPlayStateEx      = int (*) (void* project);
};
} // namespace zantic::platform
