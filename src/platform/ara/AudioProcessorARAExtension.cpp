/*
 * Ties a plug-in instance to a document controller and passes its audio calls on to the roles made
 * there. Binding registers the extension and creates the assigned roles; from then on the audio
 * calls return true, even when a role is absent and there is nothing to run. The roles go with the
 * extension or with the controller, whichever ends first.
 */
#include "platform/ara/AudioProcessorARAExtension.h"

#include "platform/ara/ARAPlaybackRegion.h"
#include "platform/ara/DocumentController.h"

namespace zantic::ara
{
PlugInExtension::~PlugInExtension()
{
    // The roles go while the controller pointer is still set; only then does the controller drop
    // the extension from its list.
    destroyRoles();

    if (documentController != nullptr)
        documentController->extensionDestroyed (this);
}

void PlugInExtension::bindToDocumentControllerWithRoles (DocumentController& controller, [[maybe_unused]] ARAPlugInInstanceRoleFlags knownRoles,
                                                         ARAPlugInInstanceRoleFlags assignedRoles)
{
    jassert (documentController == nullptr && (assignedRoles & ~knownRoles) == 0);

    // The assertion acts only in debug builds; in others a second call leaves the first binding
    // and its roles in place.
    if (documentController != nullptr)
        return;

    documentController = &controller;
    controller.extensionBound (this);

    if ((assignedRoles & kARAPlaybackRendererRole) != 0)
        playbackRenderer = controller.createPlaybackRenderer();

    if ((assignedRoles & kARAEditorRendererRole) != 0)
        editorRenderer = controller.createEditorRenderer();

    if ((assignedRoles & kARAEditorViewRole) != 0)
        editorView = controller.createEditorView();

    // Roles that were not assigned are still null here, so an override must check before using
    // one.
    didBindToARA();
}

void PlugInExtension::destroyRoles() noexcept
{
    playbackRenderer.reset();
    editorRenderer.reset();
    editorView.reset();
}

void PlugInExtension::documentControllerDestroyed() noexcept
{
    destroyRoles();
    documentController = nullptr;
}

//==============================================================================
bool AudioProcessorARAExtension::getTailLengthSecondsForARA (double& tailLength) const
{
    if (! isBoundToARA())
        return false;

    // Regions with tails of 0.5 and 2.0 seconds give 2.0. While unbound the method returns before
    // this, leaving the caller's value untouched.
    tailLength = 0.0;

    if (auto* renderer = getPlaybackRenderer())
        for (const auto* region : renderer->getPlaybackRegions())
            tailLength = juce::jmax (tailLength, region->getTailTime());

    return true;
}

bool AudioProcessorARAExtension::prepareToPlayForARA (double sampleRate, int samplesPerBlock, int numChannels,
                                                      juce::AudioProcessor::ProcessingPrecision precision)
{
    if (! isBoundToARA())
        return false;

    if (auto* renderer = getPlaybackRenderer())
        renderer->prepareToPlay (sampleRate, samplesPerBlock, numChannels, precision);

    if (auto* renderer = getEditorRenderer())
        renderer->prepareToPlay (sampleRate, samplesPerBlock, numChannels, precision);

    return true;
}

bool AudioProcessorARAExtension::releaseResourcesForARA()
{
    if (! isBoundToARA())
        return false;

    if (auto* renderer = getPlaybackRenderer())
        renderer->releaseResources();

    if (auto* renderer = getEditorRenderer())
        renderer->releaseResources();

    return true;
}

bool AudioProcessorARAExtension::processBlockForARA (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime realtime,
                                                     const juce::AudioPlayHead::PositionInfo& positionInfo)
{
    if (! isBoundToARA())
        return false;

    if (auto* renderer = getPlaybackRenderer())
        renderer->processBlock (buffer, realtime, positionInfo);

    if (auto* renderer = getEditorRenderer())
        renderer->processBlock (buffer, realtime, positionInfo);

    return true;
}

bool AudioProcessorARAExtension::processBlockForARA (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime realtime,
                                                     juce::AudioPlayHead* playHead)
{
    // A play head may also have no position to give, and that case gets the default too.
    return processBlockForARA (buffer, realtime,
                               playHead != nullptr ? playHead->getPosition().orFallback (juce::AudioPlayHead::PositionInfo {})
                                                   : juce::AudioPlayHead::PositionInfo {});
}

//==============================================================================
AudioProcessorEditorARAExtension::AudioProcessorEditorARAExtension (juce::AudioProcessor* audioProcessor)
    : araProcessorExtension (dynamic_cast<AudioProcessorARAExtension*> (audioProcessor))
{
    // The cast above yields null for a processor without the ARA extension, and getARAEditorView
    // then returns null as well.
    if (auto* view = getARAEditorView())
        view->setEditorOpen (true);
}

AudioProcessorEditorARAExtension::~AudioProcessorEditorARAExtension()
{
    // Asked for again rather than remembered, since the view is destroyed early if the controller
    // goes first.
    if (auto* view = getARAEditorView())
        view->setEditorOpen (false);
}

ARAEditorView* AudioProcessorEditorARAExtension::getARAEditorView() const noexcept
{
    return araProcessorExtension != nullptr ? araProcessorExtension->getEditorView() : nullptr;
}
} // namespace zantic::ara
