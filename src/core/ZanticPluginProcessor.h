#pragma once

#include "ara/AraDisplayTransport.h"
#include "core/AraTransportDiagnostics.h"
#include "core/HostTransportProbe.h"
#include "editor/PlayHeadState.h"
#include "playback/ZanticNonAraPlaybackRenderer.h"
#include <juce_audio_processors/juce_audio_processors.h>


#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class NonAraGlobalState;
class ZanticEditor;

/** The audio processor the host instantiates: one "Input" and one "Output" bus, no MIDI.

    It keeps the editor's saved state (the "pluginState" tree with its "ui" child), the
    interface's view of the host transport, and, in a host without ARA, the document state of
    the captured clips with the renderer that captures and plays them. That document state is
    made on the first of prepareToPlay, setStateInformation or opening the editor.

    In an ARA host the instance shares the document controller of the document it is bound to
    and forwards its audio calls to the renderers the host bound it as; its own state is then
    only the "pluginState" tree.

    Host threads call it as JUCE's plug-in client does: the audio thread calls processBlock,
    the message thread everything else. Owned by the host (through JUCE's wrapper).
*/
class ZanticPluginProcessor  : public juce::AudioProcessor,
                               public juce::AudioProcessorARAExtension,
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
    /** Bound to ARA: the longest tail of the playback renderer's regions. */
    double getTailLengthSeconds() const override;

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "None"; }
    void changeProgramName (int, const juce::String&) override {}

    void updateTrackProperties (const TrackProperties& properties) override;

    //==============================================================================
    /** Without ARA: the tree's text, then the song state (every track with its captured clips,
        their results and settings). Writes nothing before the document state exists. Called
        off the message thread it waits for that thread at most getMessageThreadWaitMs; past
        that it hands over the state it saved last (or a restore still waiting), so that a host
        which blocks its message thread meanwhile never hangs. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Never lets a damaged state reach the host: what cannot be read whole is not applied, the
        reason is logged and the processor keeps working. Called off the message thread it waits
        at most getMessageThreadWaitMs, then restores once the message thread is free. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** How long a host thread waits for the message thread in the state calls and prepareToPlay. */
    int getMessageThreadWaitMs() const noexcept       { return messageThreadWaitMs; }
    void setMessageThreadWaitMs (int ms) noexcept     { messageThreadWaitMs = ms; }
    static constexpr int defaultMessageThreadWaitMs = 2000;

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
    /** Ends the capture; each take the host played over becomes a clip of the current track and
        the captured bar grid goes into the song model. A take that went wrong (its file written
        only in part, audio lost to gaps of silence) is reported to the document. */
    CaptureResult stopCapture();
    /** The capture file being written now (a later take's once the host changed the rate), or
        none. Message thread. */
    juce::File getCaptureFileBeingWritten() const;

    //==============================================================================
    juce::ValueTree getState() const                    { return state; }
    /** The "ui" child: editor size and view state. */
    juce::ValueTree getUiState() const                  { return state.getChildWithName (uiType); }
    PlayHeadState& getPlayHeadState() noexcept          { return playHeadState; }
    ZanticEditor* getEditor() const noexcept            { return editor; }
    /** The ARA region sequence this instance's editor edits (an opaque key), or null; written by
        the ARA editor view when its editing track changes. */
    const void* getEditingRegionSequence() const noexcept   { return editingRegionSequence; }
    void setEditingRegionSequence (const void* sequence);
    /** The display transport an editor-view-only instance reads, or null. */
    std::shared_ptr<zantic::AraDisplayTransport> getDisplayTransport() const   { return displayTransport; }
    /** The source an editor-renderer instance publishes the host position into, or null. */
    std::shared_ptr<zantic::AraDisplayTransport::Source> getDisplaySource() const   { return displaySource; }
    /** Called by the editor's destructor. */
    void editorClosing (ZanticEditor* closingEditor);
    std::shared_ptr<zantic::AraTransportDiagnostics::State> getDiagnostics() const   { return diagnostics; }
    /** The editor's tree a saved state holds, or an invalid tree where it is damaged. */
    static juce::ValueTree storedTree (const void* data, int sizeInBytes);
    juce::AudioParameterBool* getDirtyParameter() const noexcept   { return dirtyParameter; }
    const std::optional<juce::String>& getHostTrackName() const noexcept   { return hostTrackName; }
    const std::optional<juce::Colour>& getHostTrackColour() const noexcept { return hostTrackColour; }

    static const juce::Identifier pluginStateType, uiType;
    /** On the "pluginState" tree: whether the current track's notes were edited by hand. Readers
        that do not know it ignore it. */
    static const juce::Identifier notesEditedProperty, dirtyProperty;

protected:
    /** Takes the document's display transport as a source (editor renderer) or a reader
        (editor view only), and writes the "bound" trace event. */
    void didBindToARA() noexcept override;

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
    std::atomic<int> messageThreadWaitMs { defaultMessageThreadWaitMs };
    std::mutex lastStateLock;
    juce::MemoryBlock lastState;   // the last state written on the message thread, or a restore still waiting

    void createDirtyParameter();
    void ensureUiChild();
    /** Takes a tree of our own type; anything else changes nothing: false. */
    bool restoreTree (const juce::ValueTree& tree);
    void restoreNonAraState (const void* data, int sizeInBytes);
    void stampDirtyValue (juce::MemoryBlock& block) const;
    void restoreDirtyParameter (const juce::ValueTree& tree);
    juce::ValueTree savedTree() const;
    void writeState (juce::MemoryBlock& destData);
    void restoreState (const void* data, int sizeInBytes);
    /** Runs the work on the message thread as soon as it is free, unless this processor is gone by then. */
    void whenMessageThreadIsFree (const juce::String& what, std::function<void (ZanticPluginProcessor&)> work);
    void reportCaptureProblems (const juce::String& track, const CaptureTake& take);

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZanticPluginProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticPluginProcessor)
};
