/*
 * Lets code that asks its host for the REAPER extension run without REAPER. A query for the
 * extension's interface id yields the nested object, which hands out functions by name and a
 * project pointer; calling such a function with that pointer reads the fields the test has set.
 * The switches are read at each call, so a test can change them midway.
 */
#pragma once

#include "platform/ReaperHostApplication.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <limits>

namespace zantic::test
{
/** A VST3 host context that offers (or not) the REAPER host extension, with a project whose
    transport the test sets. Counts references so that a test sees what the plug-in holds. */
class FakeReaperHost  : public Steinberg::FUnknown
{
public:
    // Its address serves as the opaque project pointer, which the static functions below cast
    // back.
    struct Project
    {
        double playPosition = 0.0, cursorPosition = 0.0;
        int playState = 0;   // bit 0 playing, bit 1 paused
    };

    bool offersExtension = true;
    bool projectKnown = true;
    juce::StringArray missingFunctions;
    Project project;
    int references = 0;   // held by the plug-in through the extension

    // A successful query takes one reference for the caller, who owes a release.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        *obj = nullptr;

        if (! offersExtension || std::memcmp (iid, zantic::platform::ReaperHostApplication::interfaceId(), sizeof (Steinberg::TUID)) != 0)
            return Steinberg::kNoInterface;

        extension.addRef();
        *obj = &extension;
        return Steinberg::kResultOk;
    }

    // Fixed counts: the test owns this object, and a release never deletes it.
    Steinberg::uint32 PLUGIN_API addRef() override    { return 1; }
    Steinberg::uint32 PLUGIN_API release() override   { return 1; }

private:
    // Static, since these are handed out as plain function pointers through void*, which a pointer
    // to a member function cannot be.
    static double playPositionOf (void* p)    { return static_cast<Project*> (p)->playPosition; }
    static double cursorPositionOf (void* p)  { return static_cast<Project*> (p)->cursorPosition; }
    static int playStateOf (void* p)          { return static_cast<Project*> (p)->playState; }

    struct Extension  : zantic::platform::ReaperHostApplication
    {
        explicit Extension (FakeReaperHost& h) : host (h) {}

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override   { *obj = nullptr; return Steinberg::kNoInterface; }
        // Counts in the outer object, where the test can read it; nothing is deleted at zero, as
        // the extension is a member of the host.
        Steinberg::uint32 PLUGIN_API addRef() override    { return (Steinberg::uint32) ++host.references; }
        Steinberg::uint32 PLUGIN_API release() override   { return (Steinberg::uint32) --host.references; }

        void* PLUGIN_API getReaperApi (Steinberg::FIDString name) override
        {
            const juce::String n (name);

            if (host.missingFunctions.contains (n))
                return nullptr;

            if (n == "GetPlayPositionEx")   return reinterpret_cast<void*> (&FakeReaperHost::playPositionOf);
            if (n == "GetCursorPositionEx") return reinterpret_cast<void*> (&FakeReaperHost::cursorPositionOf);
            if (n == "GetPlayStateEx")      return reinterpret_cast<void*> (&FakeReaperHost::playStateOf);
            return nullptr;
        }

        void* PLUGIN_API getReaperParent (Steinberg::uint32 which) override
        {
            return which == 3 && host.projectKnown ? &host.project : nullptr;
        }

        FakeReaperHost& host;
    };

    Extension extension { *this };
};
} // namespace zantic::test
