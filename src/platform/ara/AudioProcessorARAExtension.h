#pragma once

#include "platform/ara/ARAPlugInInstanceRoles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace zantic::ara
{
class DocumentController;

/** The ARA side of one plug-in instance: the roles the host bound it to.

    The host binds an instance at most once, before it prepares it, to a document controller
    with any subset of the three roles; the roles live as long as the instance. Binding happens
    on the message thread; the audio thread then only reads the bound roles.
*/
class PlugInExtension
{
public:
    PlugInExtension() = default;
    virtual ~PlugInExtension();

    bool isBoundToARA() const noexcept                               { return documentController != nullptr; }
    /** Null while unbound. */
    DocumentController* getDocumentController() const noexcept       { return documentController; }
    ARAPlaybackRenderer* getPlaybackRenderer() const noexcept        { return playbackRenderer.get(); }
    ARAEditorRenderer* getEditorRenderer() const noexcept            { return editorRenderer.get(); }
    ARAEditorView* getEditorView() const noexcept                    { return editorView.get(); }

    /** Host call: makes the assigned roles, then didBindToARA. A second call does nothing. */
    void bindToDocumentControllerWithRoles (DocumentController& controller, ARAPlugInInstanceRoleFlags knownRoles,
                                            ARAPlugInInstanceRoleFlags assignedRoles);

protected:
    /** Called once the roles exist. */
    virtual void didBindToARA() noexcept {}

private:
    friend class DocumentController;
    DocumentController* documentController = nullptr;   // not owned
    std::unique_ptr<ARAPlaybackRenderer> playbackRenderer;
    std::unique_ptr<ARAEditorRenderer> editorRenderer;
    std::unique_ptr<ARAEditorView> editorView;

    /** The controller went first (a host that broke the ARA order): the roles go with it. */
    void documentControllerDestroyed() noexcept;
    void destroyRoles() noexcept;

    JUCE_DECLARE_NON_COPYABLE (PlugInExtension)
};

//==============================================================================
/** The ARA extension of an audio processor: forwards the processor's audio calls to the roles
    it is bound to. Each ...ForARA call returns false and does nothing while unbound. */
class AudioProcessorARAExtension  : public PlugInExtension
{
public:
    AudioProcessorARAExtension() = default;

    bool isPlaybackRenderer() const noexcept   { return getPlaybackRenderer() != nullptr; }
    bool isEditorRenderer() const noexcept     { return getEditorRenderer() != nullptr; }
    bool isEditorView() const noexcept         { return getEditorView() != nullptr; }

protected:
    /** The largest tail time of the playback renderer's regions; 0 without a playback renderer. */
    bool getTailLengthSecondsForARA (double& tailLength) const;
    /** Playback renderer first, then editor renderer. */
    bool prepareToPlayForARA (double sampleRate, int samplesPerBlock, int numChannels,
                              juce::AudioProcessor::ProcessingPrecision precision);
    bool releaseResourcesForARA();
    /** Audio thread: the playback renderer renders the block, then the editor renderer adds to it. */
    bool processBlockForARA (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime realtime,
                             const juce::AudioPlayHead::PositionInfo& positionInfo);
    /** The same with the play head's position, or a default one without it. */
    bool processBlockForARA (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime realtime,
                             juce::AudioPlayHead* playHead);

    JUCE_DECLARE_NON_COPYABLE (AudioProcessorARAExtension)
};

//==============================================================================
/** The ARA side of an instance's editor: while it lives, a bound editor view knows that the
    editor is open. */
class AudioProcessorEditorARAExtension
{
public:
    explicit AudioProcessorEditorARAExtension (juce::AudioProcessor* audioProcessor);

    /** Null unless the instance is bound as an editor view. */
    ARAEditorView* getARAEditorView() const noexcept;
    bool isARAEditorView() const noexcept   { return getARAEditorView() != nullptr; }

protected:
    ~AudioProcessorEditorARAExtension();

private:
    AudioProcessorARAExtension* araProcessorExtension;   // not owned

    JUCE_DECLARE_NON_COPYABLE (AudioProcessorEditorARAExtension)
};
} // namespace zantic::ara
