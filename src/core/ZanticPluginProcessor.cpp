#include "core/ZanticPluginProcessor.h"
#include "core/NonAraGlobalState.h"
#include "core/NonAraSongState.h"
#include "core/ProcessorTestHook.h"
#include "ara/ZanticDocumentController.h"
#include "core/ZanticEditor.h"
#include "model/SongModelNonAra.h"
#include "model/StoredText.h"
#include "model/StoredXml.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

const juce::Identifier ZanticPluginProcessor::pluginStateType { "pluginState" };
const juce::Identifier ZanticPluginProcessor::uiType { "ui" };
const juce::Identifier ZanticPluginProcessor::notesEditedProperty { "notesEdited" };
const juce::Identifier ZanticPluginProcessor::dirtyProperty { "dirtyParameter" };

namespace
{
constexpr int32_t compactXmlMagic = 0x21324356;   // "VC2!", the framework's binary XML form

/** The tree's text parsed, unless it could drive the parser's recursion past the host's stack. */
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text)
{
    juce::String refusal;
    auto xml = StoredXml::parse (text, refusal);

    if (refusal.isNotEmpty())
        juce::Logger::writeToLog ("Plug-in state: the editor state is not parsed: " + refusal);

    return xml;
}

/** The framework's getXmlFromBinary, but text that is not UTF-8 gives no XML: JUCE would build
    a string from it that its parser reads past. */
std::unique_ptr<juce::XmlElement> compactXmlFrom (const void* data, int sizeInBytes)
{
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto numBytes = juce::jmin (sizeInBytes - 8, length);

    if (! StoredText::isValidUtf8 (text, (size_t) numBytes))
    {
        juce::Logger::writeToLog ("Plug-in state: the editor state is not UTF-8 text");
        return {};
    }

    return parseStateXml (juce::String::fromUTF8 (text, numBytes));
}

bool isCompactXml (const void* data, int sizeInBytes)
{
    return data != nullptr && sizeInBytes > 8 && (int32_t) juce::ByteOrder::littleEndianInt (data) == compactXmlMagic;
}

/** The tree whose text starts at the stream's position; the stream is left just after that text. */
juce::ValueTree readTreeText (juce::InputStream& in)
{
    juce::String text;
    StoredText::read (in, text);   // text cut off by the end still parses; text that is not UTF-8 reads as none
    const auto xml = parseStateXml (text);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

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

/** Runs the function with the message thread held, waiting for it at most timeoutMs: hosts may
    call the state functions from a thread of their own while the plug-in's message thread runs
    the document's timers, and a host that blocks its message thread until that call returns
    would otherwise hang for ever. False when the function did not run. */
template <typename Function>
bool withMessageThread (int timeoutMs, Function&& function)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        function();
        return true;
    }

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;

    juce::MessageManager::Lock lock;
    std::mutex waiting;
    std::condition_variable wake;
    bool answered = false;

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> guard (waiting);

        if (! wake.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return answered; }))
            lock.abort();
    });

    const auto gained = lock.tryEnter();
    {
        const std::lock_guard<std::mutex> guard (waiting);
        answered = true;
    }
    wake.notify_one();
    watchdog.join();

    if (! gained)
        return false;

    const struct Release { juce::MessageManager::Lock& lock; ~Release() { lock.exit(); } } release { lock };
    function();
    return true;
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
    {
        prepareToPlayForARA (sampleRate, blockSize, getMainBusNumOutputChannels(), getProcessingPrecision());
        return;
    }

    // Made once the message thread is free: the renderer then prepares itself with these values.
    if (! withMessageThread (messageThreadWaitMs.load(), [this] { ensureNonAraGlobalState(); }))
        whenMessageThreadIsFree ("the document is made later", [] (ZanticPluginProcessor& p) { p.ensureNonAraGlobalState(); });

    if (nonAraReady.load())
        nonAraRenderer->prepareToPlay (sampleRate, blockSize, getTotalNumOutputChannels());
}

void ZanticPluginProcessor::releaseResources()
{
    if (diagnostics != nullptr)
        ++diagnostics->releases;

    if (displaySource != nullptr)
        displaySource->publish (std::nullopt, false);

    playHeadState.update ({}, false);

    if (isBoundToARA())
    {
        releaseResourcesForARA();
        return;
    }

    if (nonAraRenderer == nullptr)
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

void ZanticPluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    auto* playHead = getPlayHead();
    const auto position = playHead != nullptr ? playHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    const auto nonRealtime = isNonRealtime();
    const auto bound = isBoundToARA();

    if (diagnostics != nullptr)
        diagnostics->countBlock (playHead != nullptr, toStd (position), nonRealtime, buffer.getNumSamples());

    playHeadState.update (position, bound);
    ProcessorTestHook::observeBlock (*this, buffer, position);

    if (displaySource != nullptr && displaySource->getReaderCount() > 0)
        displaySource->publish (toStd (position), nonRealtime);

    if (bound)
    {
        const auto realtime = nonRealtime ? juce::AudioProcessor::Realtime::no : juce::AudioProcessor::Realtime::yes;

        if (! processBlockForARA (buffer, realtime, getPlayHead()))
            processBlockBypassed (buffer, midi);
    }
    else if (nonAraReady.load())
    {
        nonAraRenderer->processBlock (buffer, position, playHeadState);
    }
    else
    {
        buffer.clear();   // no renderer: silence, never the input a second time
    }
}

double ZanticPluginProcessor::getTailLengthSeconds() const
{
    double tail = 0.0;
    return getTailLengthSecondsForARA (tail) ? tail : 0.0;
}

//==============================================================================
void ZanticPluginProcessor::didBindToARA() noexcept
{
    juce::AudioProcessorARAExtension::didBindToARA();

    auto* playbackRenderer = getPlaybackRenderer();
    auto* editorRenderer = getEditorRenderer();
    auto* editorView = getEditorView();

    auto* araController = editorView != nullptr       ? editorView->getDocumentController()
                        : editorRenderer != nullptr   ? editorRenderer->getDocumentController()
                        : playbackRenderer != nullptr ? playbackRenderer->getDocumentController()
                                                      : nullptr;
    // JUCE's look-up does not take null.
    auto* controller = araController != nullptr ? juce::ARADocumentControllerSpecialisation::getSpecialisedDocumentController<ZanticDocumentController> (araController)
                                                : nullptr;

    try
    {
        if (controller != nullptr)
        {
            auto transport = controller->getDisplayTransport();

            if (editorRenderer != nullptr)
            {
                if (displaySource != nullptr)
                    displaySource->close();

                // Which region sequences this instance plays: those assigned to its editor renderer.
                displaySource = transport->addSource ([editorRenderer] (zantic::AraDisplayTransport::Key key) -> std::optional<bool>
                {
                    const auto& sequences = editorRenderer->getRegionSequences();
                    const auto& regions = editorRenderer->getPlaybackRegions();

                    if (sequences.empty() && regions.empty())
                        return std::nullopt;

                    for (const auto* sequence : sequences)
                        if (sequence == key)
                            return true;

                    for (const auto* region : regions)
                        if (region->getRegionSequence() == key)
                            return true;

                    return false;
                });
            }

            if (editorView != nullptr && playbackRenderer == nullptr && editorRenderer == nullptr)
            {
                displayTransport = transport;

                if (editor != nullptr)
                    displayReader = displayTransport->addReader();
            }
        }

        if (diagnostics != nullptr)
        {
            {
                const std::lock_guard<std::recursive_mutex> lock (diagnostics->getLock());
                diagnostics->document = "0x" + juce::String::toHexString ((juce::pointer_sized_int) controller);
                diagnostics->playbackRenderer = playbackRenderer != nullptr;
                diagnostics->editorRenderer = editorRenderer != nullptr;
                diagnostics->editorView = editorView != nullptr;
                diagnostics->wrapper = juce::AudioProcessor::getWrapperTypeDescription (wrapperType);
                diagnostics->araBound = true;
            }

            diagnostics->writeEvent ("bound");
        }
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog ("Processor: binding to the ARA document stopped: " + juce::String (e.what()));
    }
}

void ZanticPluginProcessor::setEditingRegionSequence (const void* sequence)
{
    // The display time is computed again on the next turn of the message loop.
    editingRegionSequence = sequence;
}

void ZanticPluginProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // Some hosts report an unnamed track as an empty name.
    hostTrackName = properties.name.has_value() && properties.name->isNotEmpty() ? properties.name : std::nullopt;
    hostTrackColour = properties.colour;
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

juce::File ZanticPluginProcessor::getCaptureFileBeingWritten() const
{
    const auto* capture = nonAraRenderer != nullptr ? std::as_const (*nonAraRenderer).getCaptureProcessor() : nullptr;
    return capture != nullptr ? capture->getOutputFile() : juce::File();
}

CaptureResult ZanticPluginProcessor::stopCapture()
{
    if (nonAraRenderer == nullptr || nonAraState == nullptr)
        return {};

    auto result = nonAraRenderer->stopCapture();
    const auto track = nonAraRenderer->getCurrentTrack();
    bool anyClip = false;

    auto takes = result.earlierTakes;
    takes.push_back (result);

    for (const auto& take : takes)
    {
        reportCaptureProblems (track, take);

        // Armed, but the host never played: there is no clip.
        if (take.file != juce::File() && take.hostPlayed)
            anyClip = nonAraState->addCapturedClip (track, take.file.getFileName(), take.start, take.length) || anyClip;
    }

    if (! anyClip)
        return result;

    if (auto* song = dynamic_cast<SongModelNonAra*> (nonAraState->songModel.get()))
        song->AddPlayHeadSnapshots (nonAraRenderer->getCapturedSnapshots());

    markStateDirty();
    return result;
}

void ZanticPluginProcessor::reportCaptureProblems (const juce::String& track, const CaptureTake& take)
{
    juce::StringArray problems;

    if (take.error.isNotEmpty())
        problems.add (take.error);

    if (take.droppedSeconds > 0.0)
        problems.add ("The computer could not write the capture in time: " + juce::String (take.droppedSeconds, 3)
                      + " s of audio were lost and the file holds silence in their place, so it still keeps time with the song.");

    if (! problems.isEmpty())
        nonAraState->reportCaptureProblem ({ track, take.file.getFileName(), problems.joinIntoString ("\n") });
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
    const auto taken = withMessageThread (messageThreadWaitMs.load(), [&]
    {
        writeState (destData);
        const std::lock_guard<std::mutex> guard (lastStateLock);
        // Not operator=: copying an empty block hands memcpy a null pointer.
        lastState.replaceAll (destData.getData(), destData.getSize());
    });

    // Better the state saved last (or a restore still waiting) than none at all: an empty
    // state would lose every take when the host saves its project.
    if (! taken)
    {
        juce::Logger::writeToLog ("Processor: the message thread could not be held; the state saved last is handed over");
        const std::lock_guard<std::mutex> guard (lastStateLock);

        if (lastState.getSize() > 0)
        {
            destData = lastState;
            stampDirtyValue (destData);
        }
    }
}

juce::ValueTree ZanticPluginProcessor::savedTree() const
{
    // The host sees the dirty parameter, so a restore must give back the exact value it set here.
    // It lives in the saved copy only: the editor's tree stays the editor's.
    auto saved = state.createCopy();

    if (dirtyParameter != nullptr)
        saved.setProperty (dirtyProperty, static_cast<juce::AudioProcessorParameter*> (dirtyParameter)->getValue(), nullptr);

    return saved;
}

void ZanticPluginProcessor::writeState (juce::MemoryBlock& destData)
{
    if (editor != nullptr)
        editor->saveEditorSize();

    // Bound, or before any document exists, the state is the editor's tree alone: the host's
    // parameters still come back with it.
    if (isBoundToARA() || nonAraState == nullptr)
    {
        if (auto xml = savedTree().createXml())
            copyXmlToBinary (*xml, destData);

        return;
    }

    const auto current = nonAraRenderer != nullptr ? nonAraRenderer->getCurrentTrack() : juce::String();
    const auto group = current.isNotEmpty() ? nonAraState->pitchModel.FindGroup (current) : -1;

    if (group >= 0)
        state.setProperty (notesEditedProperty, nonAraState->pitchModel.GetNotesEdited (group), nullptr);
    else
        state.removeProperty (notesEditedProperty, nullptr);

    juce::MemoryOutputStream out (destData, false);
    out.writeString (savedTree().toXmlString());
    NonAraSongState::writeNonAraSongState (*nonAraState, out, current);
}

void ZanticPluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (withMessageThread (messageThreadWaitMs.load(), [&] { restoreState (data, sizeInBytes); }))
        return;

    // Restored once the message thread is free; a save meanwhile hands these bytes back.
    const juce::MemoryBlock bytes (data, data != nullptr && sizeInBytes > 0 ? (size_t) sizeInBytes : 0);
    {
        const std::lock_guard<std::mutex> guard (lastStateLock);
        lastState.replaceAll (bytes.getData(), bytes.getSize());
    }

    whenMessageThreadIsFree ("the state is restored later", [bytes] (ZanticPluginProcessor& p)
    {
        p.restoreState (bytes.getData(), (int) bytes.getSize());
    });

    // The host reads its parameters back as soon as this returns, not once the document is restored.
    restoreDirtyParameter (storedTree (data, sizeInBytes));
}

juce::ValueTree ZanticPluginProcessor::storedTree (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    if (isCompactXml (data, sizeInBytes))
    {
        const auto xml = compactXmlFrom (data, sizeInBytes);
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    return readTreeText (in);
}

void ZanticPluginProcessor::stampDirtyValue (juce::MemoryBlock& block) const
{
    // An older state handed over still gives the host the parameter value it has now.
    if (dirtyParameter == nullptr || block.getSize() == 0)
        return;

    const auto* data = block.getData();
    const auto size = (int) block.getSize();
    const auto compact = isCompactXml (data, size);
    juce::MemoryInputStream in (data, (size_t) size, false);
    auto tree = compact ? storedTree (data, size) : readTreeText (in);

    if (! tree.hasType (pluginStateType))
        return;

    tree.setProperty (dirtyProperty, static_cast<juce::AudioProcessorParameter*> (dirtyParameter)->getValue(), nullptr);
    juce::MemoryBlock stamped;

    if (compact)
    {
        const auto xml = tree.createXml();

        if (xml == nullptr)
            return;

        copyXmlToBinary (*xml, stamped);
    }
    else
    {
        // The document after the tree's text stays as it was.
        juce::MemoryOutputStream out (stamped, false);
        out.writeString (tree.toXmlString());
        const auto rest = (size_t) in.getPosition();
        out.write (juce::addBytesToPointer (data, rest), (size_t) size - rest);
    }

    block = std::move (stamped);
}

void ZanticPluginProcessor::restoreDirtyParameter (const juce::ValueTree& tree)
{
    // Not a change of the user's: the host reads the restored value back, nobody is notified.
    // A state saved before the value was kept, or a damaged one, reads as clean.
    if (dirtyParameter == nullptr || ! tree.hasType (pluginStateType))
        return;

    const auto dirty = (float) (double) tree.getProperty (dirtyProperty, 0.0);
    static_cast<juce::AudioProcessorParameter*> (dirtyParameter)->setValue (std::isfinite (dirty) ? juce::jlimit (0.0f, 1.0f, dirty) : 0.0f);
}

void ZanticPluginProcessor::whenMessageThreadIsFree (const juce::String& what, std::function<void (ZanticPluginProcessor&)> work)
{
    juce::Logger::writeToLog ("Processor: the message thread could not be held within " + juce::String (messageThreadWaitMs.load())
                              + " ms; " + what);
    juce::MessageManager::callAsync ([self = juce::WeakReference<ZanticPluginProcessor> (this), work = std::move (work)]
    {
        if (auto* p = self.get())
            work (*p);
    });
}

void ZanticPluginProcessor::restoreState (const void* data, int sizeInBytes)
{
    try
    {
        if (isCompactXml (data, sizeInBytes))
        {
            // A damaged tree replaces nothing: the editor keeps working on the tree it has.
            if (! restoreTree (storedTree (data, sizeInBytes)))
                juce::Logger::writeToLog ("Plug-in state: the editor state does not parse, it keeps its values");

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
}

bool ZanticPluginProcessor::restoreTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (pluginStateType))
        return false;

    restoreDirtyParameter (tree);
    state = tree;
    state.removeProperty (dirtyProperty, nullptr);
    ensureUiChild();

    return true;
}

void ZanticPluginProcessor::restoreNonAraState (const void* data, int sizeInBytes)
{
    ensureNonAraGlobalState();

    if (nonAraState == nullptr)
        return;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);

    if (! restoreTree (readTreeText (in)))
    {
        // A state that brings a document of its own brings its editor tree, or the defaults:
        // never the tree of the document it replaces.
        if (NonAraSongState::replacesDocument (in))
        {
            juce::Logger::writeToLog ("Plug-in state: the editor state does not parse, it comes back as its defaults");
            restoreTree (juce::ValueTree (pluginStateType));
        }
        else
        {
            juce::Logger::writeToLog ("Plug-in state: the editor state does not parse, it keeps its values");
        }
    }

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
