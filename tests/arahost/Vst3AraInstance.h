#pragma once

#include <ARA_API/ARAInterface.h>

#include <cstdint>

#include <pluginterfaces/base/ftypes.h>

namespace Steinberg
{
class IPluginFactory;
namespace Vst
{
    class IComponent;
    class IAudioProcessor;
} // namespace Vst
} // namespace Steinberg

namespace zantic::arahost
{
/** One VST3 plug-in instance (its component, which is also its audio processor) as an ARA host
    drives it: bound once to a document controller, then rendered block by block.

    Made by Vst3AraBundle, which must outlive it. Rendering calls come from one thread at a time.
*/
class Vst3AraInstance
{
public:
    /** Takes one reference to an initialised component. */
    explicit Vst3AraInstance (Steinberg::Vst::IComponent* initialisedComponent);
    ~Vst3AraInstance();

    /** The factory the instance's own entry point reports; nullptr when it has no ARA entry. */
    const ARA::ARAFactory* getEntryFactory() const;

    /** Binds to a document controller asking for all three roles and assigning those given.
        Returns nullptr when the instance offers no ARA 2 entry or refuses the binding. */
    const ARA::ARAPlugInExtensionInstance* bind (ARA::ARADocumentControllerRef, ARA::ARAPlugInInstanceRoleFlags assignedRoles);

    //==============================================================================
    /** Sets up, activates and starts processing with the same channel count in and out; offline
        as a host bounces, when the plug-in may take its time over each block. */
    bool startRendering (double sampleRate, int maxBlockSize, int numChannels, bool offline);

    /** Renders one block in place; the transport plays from projectTimeSamples when playing. */
    bool render (float* const* channels, int numSamples, std::int64_t projectTimeSamples, bool playing);

    void stopRendering();

private:
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;   // null when the component has none
    double renderSampleRate = 0.0;
    int renderChannels = 0;
    Steinberg::int32 processMode = 0;
    bool active = false;

    Vst3AraInstance (const Vst3AraInstance&) = delete;
    Vst3AraInstance& operator= (const Vst3AraInstance&) = delete;
};
} // namespace zantic::arahost
