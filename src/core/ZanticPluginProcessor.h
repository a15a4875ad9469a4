#pragma once

#include "core/AraDisplayTransport.h"
#include "core/AraTransportDiagnostics.h"
#include "core/HostTransportProbe.h"
#include "editor/PlayHeadState.h"
#include "playback/ZanticNonAraPlaybackRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>

class NonAraGlobalState;
class ZanticEditor;

/** The audio processor the host instantiates: one "Input" and one "Output" bus, no MIDI.

    It keeps the editor's saved state (the "pluginState" tree with its "ui" child), the
    interface's view of the host transport, and, in a host without ARA, the document state of
    the captured clips with the renderer that captures and plays them. That document state is
    made on the first of prepareToPlay, setStateInformation or opening the editor.

    Host threads call it as JUCE's plug-in client does: the audio thread calls processBlock,
    the message thread everything else. Owned by the host (through JUCE's wrapper).
*/
class ZanticPluginProcessor  : public juce::AudioProcessor,
                               public juce::VST3ClientExtensions
{
public:
    ZanticPluginProcessor();
    ~ZanticPluginProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Zantic Drums"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "None"; }
    void changeProgramName (int, const juce::String&) override {}

    void updateTrackProperties (const TrackProperties& properties) override;

    //==============================================================================
    /** Without ARA: the tree's text, then the song state (captured clips, their results and the
        current track's settings). Writes nothing before the document state exists. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Never lets a damaged state reach the host: what cannot be read whole is not applied, the
        reason is logged and the processor keeps working. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    juce::VST3ClientExtensions* getVST3ClientExtensions()   { return this; }
    void setIHostApplication (Steinberg::FUnknown* host) override;

    //==============================================================================
    /** Takes the document state; also makes the renderer, once, when not bound to ARA. */
    void setNonAraGlobalState (std::unique_ptr<NonAraGlobalState> newState);
    NonAraGlobalState* getNonAraGlobalState() const noexcept            { return nonAraState.get(); }
    ZanticNonAraPlaybackRenderer* getNonAraRenderer() const noexcept    { return nonAraRenderer.get(); }
    /** Makes the document state unless there is one. Bound to ARA it comes without a renderer:
        only an editor that shows no ARA view asks for it then. */
    void ensureNonAraGlobalState();

    /** Makes the host treat its project as modified: flips the hidden parameter in a gesture. */
    void markStateDirty();

    //==============================================================================
    /** Arms a capture of the input into a new "Zantic_..." file in the capture folder, for the
        track (made when missing, and made the track the renderer plays). During a capture it
        changes nothing, and fails when asked for another track. */
    juce::Result startCapture (const juce::String& trackKey);
    /** Ends the capture; when the host played meanwhile, the file becomes a clip of the current
        track and the captured bar grid goes into the song model. */
    CaptureResult stopCapture();

    //==============================================================================
    juce::ValueTree getState() const                    { return state; }
    /** The "ui" child: editor size and view state. */
    juce::ValueTree getUiState() const                  { return state.getChildWithName (uiType); }
    PlayHeadState& getPlayHeadState() noexcept          { return playHeadState; }
    ZanticEditor* getEditor() const noexcept            { return editor; }
    /** Called by the editor's destructor. */
    void editorClosing (ZanticEditor* closingEditor);
    std::shared_ptr<zantic::AraTransportDiagnostics::State> getDiagnostics() const   { return diagnostics; }
    juce::AudioParameterBool* getDirtyParameter() const noexcept   { return dirtyParameter; }
    const std::optional<juce::String>& getHostTrackName() const noexcept   { return hostTrackName; }
    const std::optional<juce::Colour>& getHostTrackColour() const noexcept { return hostTrackColour; }

    static const juce::Identifier pluginStateType, uiType;
    /** On the "pluginState" tree: whether the current track's notes were edited by hand. Readers
        that do not know it ignore it. */
    static const juce::Identifier notesEditedProperty;

protected:
    /** ARA binding is not available in this build; the ARA paths sit behind this. */
    virtual bool isBoundToARA() const noexcept   { return false; }

    /** The host-time provider: where a REAPER host shows its transport, for ARA-bound instances. */
    std::optional<double> queryHostDisplaySeconds();

private:
    //==============================================================================
    PlayHeadState playHeadState;
    juce::ValueTree state { pluginStateType };
    ZanticEditor* editor = nullptr;   // not owned
    juce::AudioParameterBool* dirtyParameter = nullptr;   // owned by the parameter tree
    double sampleRate = 44100.0;
    int blockSize = 0;
    std::optional<juce::String> hostTrackName;
    std::optional<juce::Colour> hostTrackColour;
    std::unique_ptr<NonAraGlobalState> nonAraState;
    std::atomic<bool> nonAraReady { false };
    std::unique_ptr<ZanticNonAraPlaybackRenderer> nonAraRenderer;   // alignas (64): aligned new
    HostTransportProbe hostTransportProbe;
    std::shared_ptr<zantic::AraDisplayTransport> displayTransport;
    std::shared_ptr<void> displayReader;
    std::shared_ptr<zantic::AraDisplayTransport::Source> displaySource;
    const void* editingRegionSequence = nullptr;
    std::shared_ptr<zantic::AraTransportDiagnostics::State> diagnostics;

    void createDirtyParameter();
    void ensureUiChild();
    /** Takes a tree of our own type; anything else is logged and changes nothing. */
    bool restoreTree (const juce::ValueTree& tree);
    void restoreNonAraState (const void* data, int sizeInBytes);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticPluginProcessor)
};
