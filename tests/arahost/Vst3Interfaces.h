#pragma once

// The VST3 interfaces an ARA host calls, declarations only: we compare interface ids by value
// (INLINE_UID_OF) and never touch their iid members, whose definitions belong to whoever else
// in the process hosts VST3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>         // Linux::IRunLoop and its handlers
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <ARA_API/ARAVST3.h>
#pragma GCC diagnostic pop

namespace zantic::arahost
{
/** Asks a VST3 object for another of its interfaces; nullptr when it has none. The caller owns
    the reference it gets. */
template <typename Interface>
Interface* queryVst3Interface (Steinberg::FUnknown* object, const Steinberg::TUID iid)
{
    void* result = nullptr;

    if (object == nullptr || object->queryInterface (iid, &result) != Steinberg::kResultOk)
        return nullptr;

    return static_cast<Interface*> (result);
}
} // namespace zantic::arahost
