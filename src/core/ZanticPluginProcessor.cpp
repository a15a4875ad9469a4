#include "core/ZanticPluginProcessor.h"
#include "core/NonAraGlobalState.h"
#include "core/NonAraSongState.h"
#include "core/ProcessorTestHook.h"
#include "core/ZanticEditor.h"
#include "model/SongModelNonAra.h"

const juce::Identifier ZanticPluginProcessor::pluginStateType { "pluginState" };
const juce::Identifier ZanticPluginProcessor::uiType { "ui" };
const juce::Identifier ZanticPluginProcessor::notesEditedProperty { "notesEdited" };

namespace
{
constexpr int32_t compactXmlMagic = 0x21324356;   // "VC2!", the framework's binary XML form

std::optional<juce::AudioPlayHead::PositionInfo> toStd (const juce::Optional<juce::AudioPlayHead::PositionInfo>& p) noexcept
{
    return p.hasValue() ? std::optional<juce::AudioPlayHead::PositionInfo> (*p) : std::nullopt;
}

/** "Zantic_5_Mar_2025_9-07-03pm": local time, the hour on the 12-hour clock. */
juce::String captureFileStem (const juce::Time& t)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const auto hour = t.getHours() % 12 == 0 ? 12 : t.getHours() % 12;

    return "Zantic_" + juce::String (t.getDayOfMonth()) + "_" + months[juce::jlimit (0, 11, t.getMonth())] + "_"
         + juce::String (t.getYear()) + "_" + juce::String (hour) + "-" + juce::String (t.getMinutes()).paddedLeft ('0', 2)
         + "-" + juce::String (t.getSeconds()).paddedLeft ('0', 2) + (t.getHours() >= 12 ? "pm" : "am");
}

/** Runs the function with the message thread held: hosts may call the state functions from a
    thread of their own while the plug-in's message thread runs the document's timers. */
template <typename Function>
void withMessageThread (Function&& function)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return function();

    const juce::MessageManagerLock lock;

    if (lock.lockWasGained())
        function();
    else
        juce::Logger::writeToLog ("Processor: the message thread could not be held; the call did nothing");
}
} // namespace

//==============================================================================
ZanticPluginProcessor::ZanticPluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    diagnostics = zantic::AraTransportDiagnostics::create (this);

    playHeadState.SetHostTimeProvider ([this] { return queryHostDisplaySeconds(); });

    playHeadState.SetDocumentTransportProvider ([this]() -> std::optional<zantic::DisplayTransportSnapshot>
    {
        if (displayTransport == nullptr)
            return std::nullopt;

        return displayTransport->read (editingRegionSequence, juce::Time::getMillisecondCounterHiRes());
    });

    playHeadState.SetDisplayQueryObserver ([this] (double seconds, bool hostOverride, bool documentFallback)
    {
        if (diagnostics == nullptr)
            return;

        diagnostics->displaySeconds = seconds;
        diagnostics->displayHostOverride = hostOverride;
        diagnostics->displayDocumentFallback = documentFallback;
        ++diagnostics->displayQueries;
    });

    createDirtyParameter();
    ensureUiChild();
    ProcessorTestHook::processorCreated (this);
}

ZanticPluginProcessor::~ZanticPluginProcessor()
{
    ProcessorTestHook::processorDestroyed (this);

    playHeadState.DetachNotifications();
    playHeadState.SetHostTimeProvider ({});
    playHeadState.SetDocumentTransportProvider ({});
    playHeadState.SetDisplayQueryObserver ({});

    if (displaySource != nullptr)
        displaySource->close();

    if (diagnostics != nullptr)
        diagnostics->close();

    diagnostics.reset();
    displaySource.reset();
    displayReader.reset();
    displayTransport.reset();
    hostTransportProbe.reset();

    // The renderer listens to the document's note model, so it goes first.
    nonAraReady = false;
    nonAraRenderer.reset();
    nonAraState.reset();
}

void ZanticPluginProcessor::createDirtyParameter()
{
    auto parameter = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "state_dirty", 1 }, "_internal_dirty", false,
                                                                 juce::AudioParameterBoolAttributes()
                                                                     .withMeta (true)
                                                                     .withAutomatable (true)
                                                                     .withCategory (juce::AudioProcessorParameter::inputGain));
    dirtyParameter = parameter.get();
    addParameter (parameter.release());
}

void ZanticPluginProcessor::ensureUiChild()
{
    if (! state.getChildWithName (uiType).isValid())
        state.appendChild (juce::ValueTree (uiType), nullptr);
}

void ZanticPluginProcessor::markStateDirty()
{
    if (dirtyParameter == nullptr)
    {
        updateHostDisplay();
        return;
    }

    const auto current = static_cast<juce::AudioProcessorParameter*> (dirtyParameter)->getValue();
    dirtyParameter->beginChangeGesture();
    dirtyParameter->setValueNotifyingHost (current >= 0.5f ? 0.0f : 1.0f);
    dirtyParameter->endChangeGesture();
}

//==============================================================================
void ZanticPluginProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    if (diagnostics != nullptr)
    {
        diagnostics->sampleRate = newSampleRate;
        diagnostics->blockSize = maximumExpectedSamplesPerBlock;
        ++diagnostics->prepares;
    }

    if (displaySource != nullptr)
        displaySource->publish (std::nullopt, false);

    sampleRate = newSampleRate;
    blockSize = maximumExpectedSamplesPerBlock;
    playHeadState.update ({}, false);   // no position: neither playing nor looping
    hostTransportProbe.tryToFindProject();

    if (isBoundToARA())
        return;

    withMessageThread ([this] { ensureNonAraGlobalState(); });

    if (nonAraRenderer != nullptr)
        nonAraRenderer->prepareToPlay (sampleRate, blockSize, getTotalNumOutputChannels());
}

void ZanticPluginProcessor::releaseResources()
{
    if (diagnostics != nullptr)
        ++diagnostics->releases;

    if (displaySource != nullptr)
        displaySource->publish (std::nullopt, false);

    playHeadState.update ({}, false);

    if (isBoundToARA() || nonAraRenderer == nullptr)
        return;

    // A recording still open after its capture ended is closed; a capture the user started runs on.
    if (auto* capture = nonAraRenderer->getCaptureProcessor(); capture != nullptr && ! nonAraRenderer->isCapturing())
        capture->stopRecording();

    nonAraRenderer->releaseResources();
}

bool ZanticPluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void ZanticPluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    auto* playHead = getPlayHead();
    const auto position = playHead != nullptr ? playHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    const auto nonRealtime = isNonRealtime();
    const auto bound = isBoundToARA();

    if (diagnostics != nullptr)
        diagnostics->countBlock (playHead != nullptr, toStd (position), nonRealtime, buffer.getNumSamples());

    playHeadState.update (position, bound);

    if (displaySource != nullptr && displaySource->getReaderCount() > 0)
        displaySource->publish (toStd (position), nonRealtime);

    if (! bound && nonAraReady.load())
        nonAraRenderer->processBlock (buffer, position, playHeadState);
    else
        buffer.clear();   // no renderer: silence, never the input a second time
}

void ZanticPluginProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // This framework reports an unnamed track as an empty name and no colour as transparent black.
    hostTrackName = properties.name.isNotEmpty() ? std::optional<juce::String> (properties.name) : std::nullopt;
    hostTrackColour = properties.colour != juce::Colour() ? std::optional<juce::Colour> (properties.colour) : std::nullopt;
}

//==============================================================================
void ZanticPluginProcessor::setNonAraGlobalState (std::unique_ptr<NonAraGlobalState> newState)
{
    // The renderer holds the first state's note model for its whole life, so that state stays.
    if (nonAraState != nullptr)
    {
        juce::Logger::writeToLog ("Processor: a second document state was refused; the first one stays");
        return;
    }

    nonAraState = std::move (newState);

    if (isBoundToARA() || nonAraRenderer != nullptr || nonAraState == nullptr)
        return;

    auto renderer = std::make_unique<ZanticNonAraPlaybackRenderer> (&nonAraState->synthFactory, nonAraState->pitchModel,
                                                                    nonAraState->keyboardState);

    if (blockSize > 0 && sampleRate > 0.0)
        renderer->prepareToPlay (sampleRate, blockSize, getTotalNumOutputChannels());

    nonAraRenderer = std::move (renderer);
    nonAraReady.store (true, std::memory_order_seq_cst);
}

void ZanticPluginProcessor::ensureNonAraGlobalState()
{
    if (nonAraState == nullptr)
        setNonAraGlobalState (makeNonAraGlobalState());
}

//==============================================================================
juce::Result ZanticPluginProcessor::startCapture (const juce::String& trackKey)
{
    if (isBoundToARA())
        return juce::Result::fail ("Capture needs a host without ARA");

    ensureNonAraGlobalState();

    if (nonAraRenderer == nullptr || nonAraState == nullptr)
        return juce::Result::fail ("Capture needs a host without ARA");

    // The running capture goes on unchanged; its clip belongs to the track it was started for.
    if (nonAraRenderer->isCapturing())
        return trackKey == nonAraRenderer->getCurrentTrack()
                   ? juce::Result::ok()
                   : juce::Result::fail ("A capture is already running for another track");

    if (trackKey != nonAraRenderer->getCurrentTrack())
        nonAraRenderer->setCurrentTrack (trackKey);

    nonAraState->ensureTrack (trackKey);

    auto folder = nonAraState->settings.GetCaptureFolder();
    folder.createDirectory();
    return nonAraRenderer->startCapture (folder.getNonexistentChildFile (captureFileStem (juce::Time::getCurrentTime()), ".wav", true));
}

CaptureResult ZanticPluginProcessor::stopCapture()
{
    if (nonAraRenderer == nullptr || nonAraState == nullptr)
        return {};

    auto result = nonAraRenderer->stopCapture();

    // Armed, but the host never played: there is no clip.
    if (result.file == juce::File() || ! result.hostPlayed)
        return result;

    nonAraState->addCapturedClip (nonAraRenderer->getCurrentTrack(), result.file.getFileName(), result.start, result.length);

    if (auto* song = dynamic_cast<SongModelNonAra*> (nonAraState->songModel.get()))
        song->AddPlayHeadSnapshots (nonAraRenderer->getCapturedSnapshots());

    markStateDirty();
    return result;
}

//==============================================================================
juce::AudioProcessorEditor* ZanticPluginProcessor::createEditor()
{
    auto* newEditor = new ZanticEditor (*this);
    editor = newEditor;

    if (diagnostics != nullptr)
    {
        diagnostics->editorOpen = true;
        ++diagnostics->editorOpens;
    }

    if (displayTransport != nullptr)
        displayReader = displayTransport->addReader();

    return newEditor;
}

void ZanticPluginProcessor::editorClosing (ZanticEditor* closingEditor)
{
    if (editor != closingEditor)
        return;

    if (diagnostics != nullptr)
    {
        diagnostics->editorOpen = false;
        ++diagnostics->editorCloses;
    }

    editingRegionSequence = nullptr;
    displayReader.reset();
    editor = nullptr;
}

//==============================================================================
void ZanticPluginProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    hostTransportProbe.attach (host);
}

std::optional<double> ZanticPluginProcessor::queryHostDisplaySeconds()
{
    // Without ARA the audio callback's own position is the one to show.
    if (! isBoundToARA())
        return std::nullopt;

    return hostTransportProbe.getDisplaySeconds();
}

//==============================================================================
void ZanticPluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    withMessageThread ([&]
    {
        if (editor != nullptr)
            editor->saveEditorSize();

        if (isBoundToARA())
        {
            if (auto xml = state.createXml())
                copyXmlToBinary (*xml, destData);

            return;
        }

        if (nonAraState == nullptr)
            return;

        const auto current = nonAraRenderer != nullptr ? nonAraRenderer->getCurrentTrack() : juce::String();
        const auto group = current.isNotEmpty() ? nonAraState->pitchModel.FindGroup (current) : -1;

        if (group >= 0)
            state.setProperty (notesEditedProperty, nonAraState->pitchModel.GetNotesEdited (group), nullptr);
        else
            state.removeProperty (notesEditedProperty, nullptr);

        juce::MemoryOutputStream out (destData, false);
        out.writeString (state.toXmlString());
        NonAraSongState::writeNonAraSongState (*nonAraState, out, current);
    });
}

void ZanticPluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    withMessageThread ([&]
    {
        try
        {
            if (data != nullptr && sizeInBytes > 8 && (int32_t) juce::ByteOrder::littleEndianInt (data) == compactXmlMagic)
            {
                const auto xml = getXmlFromBinary (data, sizeInBytes);
                restoreTree (xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree());
                return;
            }

            if (isBoundToARA())
                return;

            // A host that restores an empty state still gets the document its saves rely on.
            ensureNonAraGlobalState();

            if (data == nullptr || sizeInBytes <= 0)
            {
                juce::Logger::writeToLog ("Plug-in state: empty, nothing restored");
                return;
            }

            restoreNonAraState (data, sizeInBytes);
        }
        catch (const std::exception& e)
        {
            juce::Logger::writeToLog ("Plug-in state: restore stopped: " + juce::String (e.what()));
        }
        catch (...)
        {
            juce::Logger::writeToLog ("Plug-in state: restore stopped by an unknown error");
        }
    });
}

bool ZanticPluginProcessor::restoreTree (const juce::ValueTree& tree)
{
    // A damaged tree replaces nothing: the editor keeps working on the tree it has.
    if (! tree.hasType (pluginStateType))
    {
        juce::Logger::writeToLog ("Plug-in state: the editor state does not parse, it keeps its values");
        return false;
    }

    state = tree;
    ensureUiChild();
    return true;
}

void ZanticPluginProcessor::restoreNonAraState (const void* data, int sizeInBytes)
{
    ensureNonAraGlobalState();

    if (nonAraState == nullptr)
        return;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    const auto xml = juce::parseXML (in.readString());
    restoreTree (xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree());

    const auto songStateRead = NonAraSongState::readNonAraSongState (*nonAraState, in, nonAraRenderer.get());

    if (! songStateRead)
        juce::Logger::writeToLog ("Plug-in state: restored up to the first part that is not whole");

    if (nonAraRenderer == nullptr)
        return;

    const auto current = nonAraRenderer->getCurrentTrack();
    nonAraRenderer->setCurrentTrack (current);   // settings restored after the track was chosen

    auto& model = nonAraState->pitchModel;
    const auto group = current.isNotEmpty() ? model.FindGroup (current) : -1;

    // The mark belongs to the stored notes: where they were not restored, the notes kept keep theirs.
    if (songStateRead && group >= 0 && state.hasProperty (notesEditedProperty))
        model.SetNotesEdited (group, (bool) state.getProperty (notesEditedProperty));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZanticPluginProcessor();
}
