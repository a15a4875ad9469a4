/*
 * Drives one VST3 component the way an ARA host does: it binds the component to a document
 * controller and renders audio from it block by block. The audio processor interface is queried
 * once and kept, while the ARA entry points are queried and released within each call.
 * startRendering() fixes the mode, rate and channel count that render() reuses for each block, and
 * `active` ties these calls to stopRendering().
 */
#include "arahost/Vst3AraInstance.h"

#include "arahost/Vst3Interfaces.h"

#include <vector>

namespace zantic::arahost
{
using namespace Steinberg;

// Takes over the caller's reference to the component, which the destructor terminates and
// releases. The processor may be null; startRendering() then refuses.
Vst3AraInstance::Vst3AraInstance (Vst::IComponent* initialisedComponent)
    : component (initialisedComponent),
      processor (queryVst3Interface<Vst::IAudioProcessor> (initialisedComponent, INLINE_UID_OF (Vst::IAudioProcessor)))
{
}

Vst3AraInstance::~Vst3AraInstance()
{
    // Processing has to end before the component is terminated, and the processor's reference is
    // given back before that too.
    stopRendering();

    if (processor != nullptr)
        processor->release();

    component->terminate();
    component->release();
}

const ARA::ARAFactory* Vst3AraInstance::getEntryFactory() const
{
    auto* entry = queryVst3Interface<ARA::IPlugInEntryPoint> (component, INLINE_UID_OF (ARA::IPlugInEntryPoint));

    if (entry == nullptr)
        return nullptr;

    const auto* factory = entry->getFactory();
    entry->release();
    return factory;
}

const ARA::ARAPlugInExtensionInstance* Vst3AraInstance::bind (ARA::ARADocumentControllerRef controller,
                                                               ARA::ARAPlugInInstanceRoleFlags assignedRoles)
{
    auto* entry = queryVst3Interface<ARA::IPlugInEntryPoint2> (component, INLINE_UID_OF (ARA::IPlugInEntryPoint2));

    if (entry == nullptr)
        return nullptr;

    // Lists the roles this host knows of, so the plug-in can tell a role that was deliberately not
    // assigned from one the host has never heard of.
    constexpr ARA::ARAPlugInInstanceRoleFlags knownRoles = ARA::kARAPlaybackRendererRole
                                                         | ARA::kARAEditorRendererRole
                                                         | ARA::kARAEditorViewRole;
    const auto* extension = entry->bindToDocumentControllerWithRoles (controller, knownRoles, assignedRoles);
    entry->release();
    return extension;
}

bool Vst3AraInstance::startRendering (double sampleRate, int maxBlockSize, int numChannels, bool offline)
{
    if (processor == nullptr || active || numChannels < 1 || numChannels > 2)
        return false;

    processMode = offline ? Vst::kOffline : Vst::kRealtime;
    Vst::ProcessSetup setup { processMode, Vst::kSample32, maxBlockSize, sampleRate };

    if (processor->setupProcessing (setup) != kResultOk)
        return false;

    auto arrangement = numChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    auto outputArrangement = arrangement;

    // The checks run in order and stop at the first refusal. Activation comes last, because VST3
    // allows arrangements to change only while the component is inactive.
    if (processor->setBusArrangements (&arrangement, 1, &outputArrangement, 1) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk
        || component->setActive (true) != kResultOk)
        return false;

    active = true;
    renderSampleRate = sampleRate;
    renderChannels = numChannels;
    processor->setProcessing (true);
    return true;
}

bool Vst3AraInstance::render (float* const* channels, int numSamples, std::int64_t projectTimeSamples, bool playing)
{
    if (! active)
        return false;

    // The host's input is silence: an ARA renderer takes its audio from the document.
    std::vector<std::vector<float>> silence ((size_t) renderChannels, std::vector<float> ((size_t) numSamples, 0.0f));
    std::vector<float*> inputPointers;

    for (auto& channel : silence)
        inputPointers.push_back (channel.data());

    Vst::AudioBusBuffers inputs;
    inputs.numChannels = renderChannels;
    // All bits set marks every input channel as silent, which matches the zeroed buffers.
    inputs.silenceFlags = (uint64) -1;
    inputs.channelBuffers32 = inputPointers.data();

    Vst::AudioBusBuffers outputs;
    outputs.numChannels = renderChannels;
    outputs.silenceFlags = 0;
    outputs.channelBuffers32 = const_cast<float**> (channels);

    Vst::ProcessContext context {};
    // No other flags are set, so tempo and the like are not claimed to be valid. The renderer
    // finds its place by the sample position: 88200 at 44100 Hz is 2 s.
    context.state = playing ? Vst::ProcessContext::kPlaying : 0;
    context.sampleRate = renderSampleRate;
    context.projectTimeSamples = projectTimeSamples;

    Vst::ProcessData data;
    data.processMode = processMode;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputs;
    data.outputs = &outputs;
    data.processContext = &context;

    return processor->process (data) == kResultOk;
}

void Vst3AraInstance::stopRendering()
{
    // Lets the destructor call this again after an explicit stop, and keeps a null processor from
    // being used.
    if (! active)
        return;

    processor->setProcessing (false);
    component->setActive (false);
    active = false;
}
} // namespace zantic::arahost
