/*
 * Drives ZanticPluginProcessor the way a host does: it prepares instances, plays blocks under a
 * scripted play head, captures tracks, saves and restores state, and binds some instances to a
 * simulated ARA host. The tests lean on one order: a fresh instance has no document,
 * prepareToPlay() or ensureNonAraGlobalState() makes it, and only then can silence() reach its
 * analysis, before a capture or restore begins. Captures end in stopCapture() and are looked up in
 * the document under keys of the form "track|file name". State tests compare whole saves as bytes,
 * or read the editor width to learn whether a restored tree was taken. The test thread is the
 * message thread, so work passed on as messages shows only after dispatchMessagesUntil().
 */
#include "core/ZanticPluginProcessor.h"
#include "core/NonAraGlobalState.h"
#include "core/ProcessorTestHook.h"
#include "ara/ZanticDocumentController.h"
#include "core/ZanticEditor.h"
#include "support/ara/SimulatedAraHost.h"

#include "common/AsyncWait.h"
#include "common/FakeReaperHost.h"
#include "common/HostileXml.h"
#include "common/PluginStateFixtures.h"
#include "common/ScopedLogCapture.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using Position = juce::AudioPlayHead::PositionInfo;

/** An instance a simulated ARA host bound to its document, as a playback renderer only unless
    told otherwise; the host owns it. */
struct AraBoundProcessor
{
    // The roles decide how the instance behaves: as a playback renderer it refuses to capture, and
    // without the editor-view role its editor falls back to a document of its own. The host member
    // is declared before the pointer and is fully built when this body runs, so the instance can
    // be handed over at once.
    explicit AraBoundProcessor (ARA::ARAPlugInInstanceRoleFlags roles = ARA::kARAPlaybackRendererRole)
    {
        processor = static_cast<ZanticPluginProcessor*> (host.addInstance (std::make_unique<ZanticPluginProcessor>()));
        host.bind (processor, roles);
    }

    ZanticPluginProcessor* operator->() const noexcept   { return processor; }
    ZanticPluginProcessor& operator*() const noexcept    { return *processor; }

    zantic::ara::testing::SimulatedAraHost host { { true, true, true, true, createARAFactory() } };
    // Points into the host member, which owns the instance. It is valid as long as this struct
    // lives and must not be deleted; anything made from it, such as an editor, has to go first.
    ZanticPluginProcessor* processor = nullptr;
};

// A play head the test moves by hand. It stands still until set() or advance() is called, so a
// test that only calls processBlock() shows the processor the same position for each block.
struct TestPlayHead  : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override   { return info; }

    void set (double seconds, bool playing)
    {
        // Starting from an empty position keeps fields of an earlier call from leaking into this
        // one. The other fields follow from the seconds: at 120 BPM there are two quarter notes a
        // second, so 2.0 s becomes sample 88200 and PPQ position 4.0.
        info = {};
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples ((juce::int64) (seconds * 44100.0));
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (seconds * 2.0);
        info.setIsPlaying (playing);
    }

    void advance (int samples)
    {
        // A stopped host does not move, so the position changes only while playing. One block of
        // 512 samples adds 512 / 44100, about 0.0116 s. The rate is fixed at 44.1 kHz, whatever
        // rate the processor was prepared with.
        if (info.getIsPlaying())
            set (*info.getTimeInSeconds() + samples / 44100.0, true);
    }

    PositionInfo info;
};

// Records what a host would see of a parameter change: the gesture's begin and end and the values
// between them. The processor keeps a plain pointer to it, so it must be removed before it goes
// out of scope.
struct GestureCounter  : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float value) override   { values.push_back (value); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override   { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override     { ++ends; }

    std::vector<float> values;
    int begins = 0, ends = 0;
};

juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    // A new AudioBuffer holds undefined samples, so each channel is filled before a test compares
    // anything with it.
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
    return b;
}

juce::MemoryBlock saveState (ZanticPluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void silence (ZanticPluginProcessor& p)
{
    // Does nothing on an instance without a document, and gives no sign of it. Call it after
    // prepareToPlay() or ensureNonAraGlobalState(); called earlier it leaves the analysis of the
    // later document running.
    if (auto* state = p.getNonAraGlobalState())
        zantic::test::silenceAnalysis (*state);
}

/** Prepared at 44.1 kHz under the play head, analysis silenced, then capturing track "kit". */
bool startKitCapture (ZanticPluginProcessor& p, TestPlayHead& playHead)
{
    // The order matters: prepareToPlay() makes the document and the renderer, silence() needs that
    // document, and startCapture() comes last so that no analysis is live once the capture exists.
    // The result is reduced to a bool for use in ASSERT_TRUE.
    p.setPlayHead (&playHead);
    p.prepareToPlay (44100.0, 512);
    silence (p);
    return p.startCapture ("kit").wasOk();
}

/** Plays blocks of a quiet constant signal while the host's play head moves on. */
void playCapturedBlocks (ZanticPluginProcessor& p, TestPlayHead& playHead, int blocks)
{
    juce::MidiBuffer midi;

    for (int block = 0; block < blocks; ++block)
    {
        auto buffer = constantBuffer (2, 512, 0.1f);
        p.processBlock (buffer, midi);
        // The play head moves after the block, so the first block is seen at the position the test
        // set and block n at n * 512 samples past it. That is why a capture's start can be
        // compared with the position given to set().
        playHead.advance (512);
    }
}
} // namespace

//==============================================================================
TEST (ZanticPluginProcessor, AcceptsMatchingMonoOrStereoBusesOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case { const char* what; Set in, out; bool accepted; };
    // The rule under test has two parts: input and output must be the same set, and that set must
    // be mono or stereo. The 5.1 case has matching sides and is still refused, so equality alone
    // does not pass.
    const Case cases[] = {
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "mono in, mono out",     Set::mono(),   Set::mono(),   true },
        { "stereo in, mono out",   Set::stereo(), Set::mono(),   false },
        { "mono in, stereo out",   Set::mono(),   Set::stereo(), false },
        { "5.1 in and out",        Set::create5point1(), Set::create5point1(), false },
    };

    ZanticPluginProcessor p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted);
    }

    for (const auto isInput : { true, false })
    {
        const auto* bus = p.getBus (isInput, 0);
        ASSERT_NE (bus, nullptr);
        EXPECT_EQ (bus->getName(), isInput ? "Input" : "Output");
        EXPECT_TRUE (bus->isEnabled());
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
    }

    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getNumPrograms(), 0);
    // With no programs at all, index 5 lies out of range, and a name must come back all the same.
    EXPECT_EQ (p.getProgramName (5), "None");
    EXPECT_EQ (p.getState().getType().toString(), "pluginState");
    EXPECT_TRUE (p.getUiState().isValid());
}

// Each case starts from an instance that was never prepared and takes one first step, then checks
// that document and renderer appear together or not at all. An empty state makes a document, while
// a state in the editor-only form and a plain save do not.
TEST (ZanticPluginProcessor, MakesItsDocumentOnTheFirstOfPrepareRestoreOrEditor)
{
    juce::MemoryBlock nonAraState;
    {
        ZanticPluginProcessor source;
        // Preparing the source gives it a document, so its save carries song data behind the tree.
        // Without this call the block would hold no more than an undocumented instance can save.
        source.prepareToPlay (44100.0, 512);
        nonAraState = saveState (source);
    }

    juce::MemoryBlock araFormState;
    // JUCE's own binary wrapping of an XML element holds the tree alone, with no song data behind
    // it. Restoring it therefore gives the processor no reason to make a document.
    juce::AudioProcessor::copyXmlToBinary (*ZanticPluginProcessor().getState().createXml(), araFormState);

    struct Case { const char* what; std::function<void (ZanticPluginProcessor&)> first; bool makesDocument; };
    const Case cases[] = {
        { "prepareToPlay",                 [] (ZanticPluginProcessor& p) { p.prepareToPlay (48000.0, 256); }, true },
        { "a state of a host without ARA", [&] (ZanticPluginProcessor& p) { p.setStateInformation (nonAraState.getData(), (int) nonAraState.getSize()); }, true },
        { "opening the editor",            [] (ZanticPluginProcessor& p) { std::unique_ptr<juce::AudioProcessorEditor> e (p.createEditor()); }, true },
        { "an empty state",                [] (ZanticPluginProcessor& p) { p.setStateInformation (nullptr, 0); }, true },
        { "a state in the editor-only form", [&] (ZanticPluginProcessor& p) { p.setStateInformation (araFormState.getData(), (int) araFormState.getSize()); }, false },
        { "saving",                        [] (ZanticPluginProcessor& p)
          {
              const auto saved = saveState (p);
              EXPECT_TRUE (ZanticPluginProcessor::storedTree (saved.getData(), (int) saved.getSize()).hasProperty ("dirtyParameter"))
                  << "no document to save yet, but the host's parameter";
          }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZanticPluginProcessor p;
        ASSERT_EQ (p.getNonAraGlobalState(), nullptr);
        c.first (p);
        EXPECT_EQ (p.getNonAraGlobalState() != nullptr, c.makesDocument);
        EXPECT_EQ (p.getNonAraRenderer() != nullptr, c.makesDocument);
    }

    // An instance bound as a playback renderer gets the same calls that make a document in the
    // cases above, and here neither prepareToPlay() nor the restore makes one. A capture has
    // nowhere to go and is refused.
    AraBoundProcessor bound;
    bound->prepareToPlay (44100.0, 512);
    bound->setStateInformation (nonAraState.getData(), (int) nonAraState.getSize());
    EXPECT_FALSE (bound->startCapture ("kit").wasOk());
    EXPECT_EQ (bound->getNonAraGlobalState(), nullptr) << "an ARA instance makes none for its audio";

    std::unique_ptr<juce::AudioProcessorEditor> editor (bound->createEditor());
    EXPECT_NE (bound->getNonAraGlobalState(), nullptr) << "its editor shows no ARA view (no editor-view role), so it makes one";
    EXPECT_EQ (bound->getNonAraRenderer(), nullptr) << "but never a renderer";
    editor.reset();
}

// The parameter is a toggle, so what a host notices is the change and not the value: two calls end
// on the value it started from. Each call must bring one gesture begin, one value and one gesture
// end.
TEST (ZanticPluginProcessor, MarkStateDirtyFlipsTheHiddenParameterInAGestureOfItsOwn)
{
    ZanticPluginProcessor p;
    GestureCounter listener;
    p.addListener (&listener);
    auto* parameter = p.getDirtyParameter();
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->getParameterID(), "state_dirty");
    EXPECT_TRUE (parameter->isMetaParameter());
    const auto before = parameter->get();

    p.markStateDirty();
    EXPECT_NE (parameter->get(), before);
    p.markStateDirty();
    EXPECT_EQ (parameter->get(), before);

    EXPECT_EQ (listener.begins, 2);
    EXPECT_EQ (listener.ends, 2);
    EXPECT_EQ (listener.values.size(), 2u);
    // The listener was declared after the processor and is destroyed first, so it has to be taken
    // off here or the processor would keep a dangling pointer.
    p.removeListener (&listener);
}

// Saves the parameter once from an instance with a document and once from one without, and
// restores both into the same target. The value 0.686707 is neither end of the range, so a restore
// that only knew on and off would fail on it.
TEST (ZanticPluginProcessor, ARestoreGivesBackTheHiddenParameterExactlyAsTheHostLastSetIt)
{
    // A host may set any value of the range; it reads the same value back after a restore.
    for (const auto saved : { 0.0f, 0.686707f, 1.0f })
    {
        SCOPED_TRACE (saved);
        ZanticPluginProcessor source, unprepared;
        source.prepareToPlay (48000.0, 512);
        silence (source);
        // The base class's setValue() is the call a host makes to set a parameter. It stores the
        // value without the gesture and notification that markStateDirty() sends.
        static_cast<juce::AudioProcessorParameter*> (source.getDirtyParameter())->setValue (saved);
        static_cast<juce::AudioProcessorParameter*> (unprepared.getDirtyParameter())->setValue (saved);
        const auto stateWithoutDocument = saveState (unprepared);
        const auto state = saveState (source);
        ASSERT_GT (state.getSize(), 0u);

        ZanticPluginProcessor target;
        target.prepareToPlay (48000.0, 512);
        silence (target);
        auto* parameter = static_cast<juce::AudioProcessorParameter*> (target.getDirtyParameter());
        // The target is first moved well away from the saved value, to 0.9 for a saved 0.0 and to
        // 0.1 for 0.686707 or 1.0. The check can then pass only if the restore wrote the
        // parameter.
        parameter->setValue (saved < 0.5f ? 0.9f : 0.1f);
        target.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_FLOAT_EQ (parameter->getValue(), saved);

        parameter->setValue (saved < 0.5f ? 0.9f : 0.1f);
        target.setStateInformation (stateWithoutDocument.getData(), (int) stateWithoutDocument.getSize());
        EXPECT_FLOAT_EQ (parameter->getValue(), saved) << "saved before any document existed";
    }
}

// Sets three instances against each other on the same MIDI: an unprepared one without ARA silences
// its block, while a prepared one with a stopped host and one bound only as an editor view pass
// the audio on. A block of one sample covers the shortest block there can be.
TEST (ZanticPluginProcessor, ClearsTheBufferWithoutARendererAndNeverWritesMidi)
{
    for (const auto blockSize : { 1, 17, 512 })
    {
        SCOPED_TRACE (blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
        // A copy taken before any processing. Comparing the raw bytes afterwards also catches a
        // changed note or time stamp, which the event count of 1 would miss.
        const auto midiBefore = juce::MidiBuffer (midi);

        ZanticPluginProcessor unprepared;
        auto buffer = constantBuffer (2, blockSize, 0.5f);
        unprepared.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f) << "no renderer: silence";
        EXPECT_EQ (midi.getNumEvents(), 1);
        EXPECT_EQ (midi.data, midiBefore.data);

        // With the renderer and a stopped host the input passes through; MIDI stays untouched.
        ZanticPluginProcessor prepared;
        prepared.prepareToPlay (44100.0, blockSize);
        silence (prepared);
        TestPlayHead playHead;
        playHead.set (1.0, false);
        prepared.setPlayHead (&playHead);
        buffer = constantBuffer (2, blockSize, 0.5f);
        prepared.processBlock (buffer, midi);
        // The last sample of the second channel is read, so a renderer that handled only the first
        // channel or stopped short of the block's end would show.
        EXPECT_FLOAT_EQ (buffer.getSample (1, blockSize - 1), 0.5f);
        EXPECT_EQ (midi.data, midiBefore.data);

        // Bound as an editor view only: no renderer writes the block, and no MIDI either.
        AraBoundProcessor bound (ARA::kARAEditorViewRole);
        bound->prepareToPlay (44100.0, blockSize);
        buffer = constantBuffer (2, blockSize, 0.5f);
        bound->processBlock (buffer, midi);
        EXPECT_FLOAT_EQ (buffer.getSample (1, blockSize - 1), 0.5f);
        EXPECT_EQ (midi.data, midiBefore.data);
    }
}

namespace
{
// What the observer saw of one block, copied out during the call, since the processor goes on to
// change the buffer. The position is empty if there was no play head or it gave no time in
// samples.
struct ObservedBlock
{
    const ZanticPluginProcessor* processor;
    std::optional<juce::int64> samplePosition;
    int numSamples;
    bool playing;
    float firstSample, lastSample;
};

// Kept at file level because recordBlock() is a free function with no context of its own. A test
// clears it before installing the observer, or blocks of an earlier case would be counted too.
std::vector<ObservedBlock> observedBlocks;

void recordBlock (const ZanticPluginProcessor& p, const juce::AudioBuffer<float>& buffer,
                  const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    std::optional<juce::int64> samples;

    if (position.hasValue() && position->getTimeInSamples().hasValue())
        samples = (juce::int64) *position->getTimeInSamples();

    const auto n = buffer.getNumSamples();
    // The first sample of the first channel and the last sample of the last channel are the two
    // far corners of the block, so a write that had already run over the whole buffer changes at
    // least one of them. The block must have at least one channel and one sample.
    observedBlocks.push_back ({ &p, samples, n,
                                position.hasValue() && position->getIsPlaying(), buffer.getSample (0, 0),
                                buffer.getSample (buffer.getNumChannels() - 1, n - 1) });
}
} // namespace

// Runs two blocks for each case, one with the observer installed and one after it was removed, and
// expects exactly one record. The unprepared case is the sharpest: its block ends up silent, so a
// recorded 0.25 proves the observer ran before the processor cleared it.
TEST (ZanticPluginProcessor, ABlockObserverSeesEachBlockAsTheHostGaveItBeforeTheProcessorTouchesIt)
{
    // The Ardour timing check sets the host's own positions against the capture: a trace made
    // after the processor had read or changed the block would prove nothing about the host.
    struct Case { const char* what; bool prepared; bool withPlayHead; double seconds; bool playing; int blockSize; };
    const Case cases[] = {
        { "unprepared, which silences the block", false, true,  1.0, true,  512 },
        { "playing through the renderer",         true,  true,  2.0, true,  17  },
        { "stopped through the renderer",         true,  true,  3.0, false, 1   },
        { "no play head",                         true,  false, 0.0, false, 512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestPlayHead playHead;
        playHead.set (c.seconds, c.playing);
        ZanticPluginProcessor p;

        if (c.prepared)
        {
            p.prepareToPlay (44100.0, c.blockSize);
            silence (p);
        }

        p.setPlayHead (c.withPlayHead ? &playHead : nullptr);
        observedBlocks.clear();
        ProcessorTestHook::setBlockObserver (recordBlock);
        juce::MidiBuffer midi;
        auto buffer = constantBuffer (2, c.blockSize, 0.25f);
        p.processBlock (buffer, midi);
        // The observer is set through a static call and belongs to no single instance. It is
        // removed before the first ASSERT, because a failing ASSERT leaves the test at once and
        // would leave the observer in place for later tests.
        ProcessorTestHook::setBlockObserver (nullptr);
        buffer = constantBuffer (2, c.blockSize, 0.25f);
        p.processBlock (buffer, midi);

        ASSERT_EQ (observedBlocks.size(), 1u) << "once per block, and no more once removed";
        const auto& seen = observedBlocks.front();
        EXPECT_EQ (seen.processor, &p);
        // The expected position is the seconds times 44100, so 2.0 s gives sample 88200. Without a
        // play head it is no value at all, which is not the same as sample 0.
        EXPECT_EQ (seen.samplePosition, c.withPlayHead ? std::optional<juce::int64> ((juce::int64) (c.seconds * 44100.0)) : std::nullopt);
        EXPECT_EQ (seen.numSamples, c.blockSize);
        EXPECT_EQ (seen.playing, c.playing);
        EXPECT_EQ (seen.firstSample, 0.25f);
        EXPECT_EQ (seen.lastSample, 0.25f);
    }
}

// Four setups show which source wins. An ARA-bound instance in a REAPER host shows the host's play
// position or cursor; an ARA-bound one without that host, and an instance without ARA even inside
// it, show the position the audio callback last saw.
TEST (ZanticPluginProcessor, TheDisplayPlayheadFollowsAReaperHostAndOtherwiseItsOwnPosition)
{
    TestPlayHead playHead;
    playHead.set (2.0, true);
    juce::MidiBuffer midi;

    auto displayTimeBecomes = [] (ZanticPluginProcessor& p, double expected)
    {
        // Runs the message loop until the time matches or 2000 ms have passed, since the display
        // time need not be up to date when processBlock() returns. Exact comparison is fine here:
        // 2.0, 9.5 and the other expected times have no rounding in binary.
        return zantic::test::dispatchMessagesUntil ([&] { return p.getPlayHeadState().GetDisplayPlayheadTime() == expected; }, 2000);
    };

    {
        SCOPED_TRACE ("ARA-bound instance without the host extension: its own position");
        AraBoundProcessor p;
        p->setPlayHead (&playHead);
        auto buffer = constantBuffer (2, 64, 0.0f);
        p->processBlock (buffer, midi);
        EXPECT_TRUE (displayTimeBecomes (*p, 2.0));
    }

    {
        SCOPED_TRACE ("ARA-bound instance in a REAPER host: the host's play position, then its cursor");
        zantic::test::FakeReaperHost host;
        // The values are the play position, the edit cursor and the play state. With state 1 the
        // display shows 9.5, with state 0 it shows the cursor at 4.0, and with state 2 the play
        // position again. The play head's own 2.0 must not appear.
        host.project = { 9.5, 4.0, 1 };
        AraBoundProcessor p;
        p->setIHostApplication (&host);
        p->setPlayHead (&playHead);
        auto buffer = constantBuffer (2, 64, 0.0f);
        p->processBlock (buffer, midi);
        EXPECT_TRUE (displayTimeBecomes (*p, 9.5));

        host.project.playState = 0;
        EXPECT_TRUE (displayTimeBecomes (*p, 4.0));
        host.project.playState = 2;
        host.project.playPosition = 11.0;
        EXPECT_TRUE (displayTimeBecomes (*p, 11.0)) << "paused shows the play position";
    }

    {
        SCOPED_TRACE ("a project found only at prepareToPlay");
        zantic::test::FakeReaperHost host;
        // The host knows no project when it is handed to the processor, so the first lookup finds
        // nothing and prepareToPlay() has to try again. No block is processed here, so the 6.0 can
        // only come from the host.
        host.projectKnown = false;
        host.project = { 6.0, 1.0, 1 };
        AraBoundProcessor p;
        p->setIHostApplication (&host);
        host.projectKnown = true;
        p->prepareToPlay (44100.0, 64);
        EXPECT_EQ (host.references, 0) << "the extension is released once the project is known";
        EXPECT_TRUE (displayTimeBecomes (*p, 6.0));
    }

    {
        SCOPED_TRACE ("instance without ARA in a REAPER host: the audio callback's position");
        zantic::test::FakeReaperHost host;
        host.project = { 9.5, 4.0, 1 };
        ZanticPluginProcessor p;
        p.setIHostApplication (&host);
        p.setPlayHead (&playHead);
        auto buffer = constantBuffer (2, 64, 0.0f);
        p.processBlock (buffer, midi);
        EXPECT_TRUE (displayTimeBecomes (p, 2.0));
    }
}

// Stopping the audio must not end a capture the user started, but it must close a recording that
// no capture owns any more. The two halves tell these apart by the renderer's isCapturing().
TEST (ZanticPluginProcessor, ReleaseResourcesLeavesARunningCaptureRunning)
{
    ZanticPluginProcessor p;
    p.prepareToPlay (44100.0, 512);
    silence (p);
    ASSERT_TRUE (p.startCapture ("kit").wasOk());

    p.releaseResources();
    EXPECT_TRUE (p.getNonAraRenderer()->isCapturing());
    EXPECT_TRUE (p.getNonAraRenderer()->getCaptureProcessor()->isRecording());

    const auto result = p.stopCapture();
    // A negative start does not by itself mean that nothing was captured: a count-in starts at
    // -3.0 and does become a clip. Here no play head was ever set, so there is no song position to
    // place a clip at.
    EXPECT_LT (result.start, 0.0) << "the host never played: no clip";
    EXPECT_TRUE (p.getNonAraGlobalState()->getClipKeys ("kit").empty());
    result.file.deleteFile();

    // A recording that outlived its capture is not left open by a host that stops the audio.
    auto* capture = p.getNonAraRenderer()->getCaptureProcessor();
    const zantic::test::ScopedTempFolder temp;
    // Starts the recording on the capture processor directly, past startCapture(), so the file is
    // open while the renderer reports no capture. The file lies in the temporary folder, which is
    // cleaned up before the processor goes.
    ASSERT_TRUE (capture->startRecording (temp.folder.getChildFile ("left-open.wav")).wasOk());
    ASSERT_FALSE (p.getNonAraRenderer()->isCapturing());

    p.releaseResources();
    EXPECT_FALSE (capture->isRecording());
}

// The name is empty before the start and after the stop, and in between it is the very file that
// stopCapture() hands back. The test deletes that file itself.
TEST (ZanticPluginProcessor, NamesTheCaptureFileItIsWritingAndNoneOnceStopped)
{
    TestPlayHead playHead;
    playHead.set (1.0, true);

    ZanticPluginProcessor p;
    EXPECT_EQ (p.getCaptureFileBeingWritten(), juce::File());
    ASSERT_TRUE (startKitCapture (p, playHead));
    playCapturedBlocks (p, playHead, 4);

    const auto writing = p.getCaptureFileBeingWritten();
    EXPECT_TRUE (writing.existsAsFile());
    EXPECT_TRUE (writing.getFileName().startsWith ("Zantic_"));
    EXPECT_EQ (writing.getParentDirectory(), p.getNonAraGlobalState()->settings.GetCaptureFolder());

    const auto result = p.stopCapture();
    EXPECT_EQ (result.file, writing);
    EXPECT_EQ (p.getCaptureFileBeingWritten(), juce::File());
    result.file.deleteFile();
}

TEST (ZanticPluginProcessor, ACaptureMadeBeforeSongTimeZeroStillBecomesAClip)
{
    // A count-in plays at negative song times; such a capture was thrown away as never played.
    TestPlayHead playHead;
    playHead.set (-3.0, true);

    ZanticPluginProcessor p;
    ASSERT_TRUE (startKitCapture (p, playHead));

    // 20 blocks last 20 * 512 / 44100, about 0.232 s, so the capture runs from -3.0 to about -2.77
    // s and never reaches zero. Its start must come back as -3.0 and not be taken for a mark of
    // failure.
    playCapturedBlocks (p, playHead, 20);

    const auto result = p.stopCapture();
    EXPECT_NEAR (result.start, -3.0, 1.0e-9);
    EXPECT_EQ (p.getNonAraGlobalState()->getClipKeys ("kit"), std::vector<juce::String> { "kit|" + result.file.getFileName() });
    result.file.deleteFile();
}

// During a capture, starting the same track again succeeds and changes nothing, while starting
// another track fails and leaves the current track alone. The clip must land under "kit", the
// track it was begun for.
TEST (ZanticPluginProcessor, AStartDuringACaptureKeepsTheClipOnTheTrackItWasRecordedFor)
{
    TestPlayHead playHead;
    playHead.set (1.0, true);

    ZanticPluginProcessor p;
    ASSERT_TRUE (startKitCapture (p, playHead));

    playCapturedBlocks (p, playHead, 10);

    EXPECT_TRUE (p.startCapture ("kit").wasOk());
    EXPECT_TRUE (p.startCapture ("snare").failed());
    EXPECT_EQ (p.getNonAraRenderer()->getCurrentTrack(), "kit");

    const auto result = p.stopCapture();
    ASSERT_TRUE (result.hostPlayed);
    EXPECT_EQ (p.getNonAraGlobalState()->getClipKeys ("kit"), std::vector<juce::String> { "kit|" + result.file.getFileName() });
    EXPECT_TRUE (p.getNonAraGlobalState()->getClipKeys ("snare").empty());
    result.file.deleteFile();
}

// A capture that went wrong became a clip without a word; a failed write logged nothing.
TEST (ZanticPluginProcessor, ACaptureThatWentWrongIsLoggedToTheDocumentAndKeptForTheEditor)
{
    /** Writes to the file until it holds `limit` bytes, then fails: a full disk. */
    struct LimitedStream  : juce::FileOutputStream
    {
        // A FileOutputStream opens an existing file at its end, so the constructor goes back to
        // the start and cuts the file to nothing. The limit then counts from byte 0.
        LimitedStream (const juce::File& f, int64_t l)   : juce::FileOutputStream (f), limit (l)
        {
            setPosition (0);
            truncate();
        }

        bool write (const void* data, size_t n) override
        {
            // The check comes first, so a write that would pass the limit puts out nothing at all:
            // with a limit of 4000, 200 bytes at position 3900 are refused whole. The largest
            // int64_t as limit means no write is refused.
            return getPosition() + (int64_t) n <= limit && juce::FileOutputStream::write (data, n);
        }

        int64_t limit;
    };

    struct Case { const char* what; double rate; int blockSize; int64_t fileLimit; const char* told; };
    // Both failures come from numbers alone. In the first case 20 blocks of 512 stereo frames are
    // 20480 samples, more than 4000 bytes could hold even at one byte each. In the second, 20
    // blocks of 2048 frames stand for 409.6 s at 100 Hz and arrive as fast as the loop can push
    // them.
    const Case cases[] = {
        { "the disk filled up",      44100.0, 512,  4000,                                 "Writing the capture file failed" },
        { "the writer fell behind",  100.0,   2048, std::numeric_limits<int64_t>::max(), "the file holds silence in their place" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestPlayHead playHead;
        playHead.set (1.0, true);
        ZanticPluginProcessor p;
        p.setPlayHead (&playHead);
        p.prepareToPlay (c.rate, c.blockSize);
        silence (p);
        const auto limit = c.fileLimit;
        // Installed after prepareToPlay(), which makes the renderer, and before startCapture(), so
        // that the capture's file is opened through it. The limit is captured by value and stays
        // valid for as long as the renderer keeps the function.
        p.getNonAraRenderer()->setCaptureStreamFactory ([limit] (const juce::File& f) -> std::unique_ptr<juce::OutputStream>
                                                        { return std::make_unique<LimitedStream> (f, limit); });
        ASSERT_TRUE (p.startCapture ("kit").wasOk());

        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
        {
            auto buffer = constantBuffer (2, c.blockSize, 0.1f);
            p.processBlock (buffer, midi);
        }

        const auto result = p.stopCapture();
        auto* state = p.getNonAraGlobalState();
        const auto& reports = state->getCaptureReports();
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports[0].trackKey, "kit");
        EXPECT_EQ (reports[0].clipName, result.file.getFileName());
        EXPECT_TRUE (reports[0].message.contains (c.told)) << reports[0].message;
        // A report's message may run over several lines, so only its first line is looked for in
        // the log. With no line break in it, the whole message is used.
        EXPECT_TRUE (state->getLogFile().loadFileAsString().contains ("Capture of track 'kit' into " + result.file.getFileName() + ": "
                                                                      + reports[0].message.upToFirstOccurrenceOf ("\n", false, false)));
        EXPECT_EQ (state->getClipKeys ("kit"), std::vector<juce::String> { "kit|" + result.file.getFileName() })
            << "what the file holds is still the user's take";
        result.file.deleteFile();
    }
}

// Follows one capture through its whole life: recorded, turned into a clip, given results and an
// edit mark, saved, restored into a fresh instance, saved again and played. The second save must
// equal the first byte for byte, so anything lost or reordered on the way shows.
TEST (ZanticPluginProcessor, ACaptureBecomesAClipThatAFreshInstanceRestoresEqually)
{
    TestPlayHead playHead;
    playHead.set (2.0, true);

    juce::MemoryBlock saved;
    juce::String clipName;
    {
        ZanticPluginProcessor p;
        ASSERT_TRUE (startKitCapture (p, playHead));

        juce::MidiBuffer midi;
        // The fixed seed makes the noise the same on each run. The samples lie between -0.1 and
        // 0.1, quiet but not constant.
        juce::Random random (3);
        for (int block = 0; block < 100; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);
            p.processBlock (buffer, midi);
            playHead.advance (512);
        }

        EXPECT_TRUE (midi.isEmpty());
        const auto result = p.stopCapture();
        ASSERT_TRUE (result.error.isEmpty());
        EXPECT_NEAR (result.start, 2.0, 1.0e-9);
        // 100 blocks of 512 samples at 44.1 kHz are 51200 samples, about 1.161 s. The length must
        // match what was played to within a nanosecond.
        EXPECT_NEAR (result.length, 100 * 512 / 44100.0, 1.0e-9);
        clipName = result.file.getFileName();
        EXPECT_TRUE (clipName.startsWith ("Zantic_"));
        ASSERT_EQ (p.getNonAraGlobalState()->getClipKeys ("kit"), std::vector<juce::String> { "kit|" + clipName });

        // Hand edits of the current track survive the reload.
        auto& model = p.getNonAraGlobalState()->pitchModel;
        // Puts ready-made notes on the clip in place of a real analysis, which was silenced. They
        // span the captured time, and a restore must bring all four of them back.
        p.getNonAraGlobalState()->applyRestoredResults (clipName, "kit", zantic::test::makeDrumResults (result.start, result.length, 1), 1);
        model.SetNotesEdited (model.FindGroup ("kit"), true);

        auto* editor = p.createEditor();
        editor->setSize (777, 555);
        // Saved while the editor is still open, so its size of 777 by 555 must reach the state
        // without waiting for the editor to close. createEditor() hands over ownership, and the
        // editor has to be deleted before its processor goes.
        saved = saveState (p);
        delete editor;
    }

    ZanticPluginProcessor fresh;
    // Makes the document ahead of the restore so that it can be silenced first. Left to
    // setStateInformation(), the document would appear during the restore, too late to silence its
    // analysis.
    fresh.ensureNonAraGlobalState();
    silence (fresh);
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());

    auto* state = fresh.getNonAraGlobalState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (fresh.getNonAraRenderer()->getCurrentTrack(), "kit");
    ASSERT_EQ (state->getClipKeys ("kit"), std::vector<juce::String> { "kit|" + clipName });
    const auto clip = state->findCapturedClip ("kit", clipName);
    EXPECT_NEAR (clip->start, 2.0, 1.0e-9);
    const auto results = state->pitchModel.GetResults ("kit|" + clipName);
    ASSERT_NE (results, nullptr);
    EXPECT_EQ (results->notes->notes.size(), 4u);
    EXPECT_TRUE (state->pitchModel.GetNotesEdited (state->pitchModel.FindGroup ("kit")));
    EXPECT_EQ ((int) fresh.getUiState()[ZanticEditor::editorWidth], 777);
    EXPECT_EQ ((int) fresh.getUiState()[ZanticEditor::editorHeight], 555);

    const auto again = saveState (fresh);
    // Must come before SetPlayMidi() below, which changes the model and with it possibly the next
    // save.
    EXPECT_EQ (again, saved) << "what a fresh instance restored, it saves byte for byte";

    // Playing the restored notes goes to the audio only.
    auto& model = state->pitchModel;
    model.SetPlayMidi (model.FindGroup ("kit"), true);
    fresh.setPlayHead (&playHead);
    fresh.prepareToPlay (44100.0, 512);
    // The capture moved the play head on to about 3.16 s, so it goes back to 2.0 s, where the
    // restored clip begins. The 100 blocks then cover the clip's length again.
    playHead.set (2.0, true);
    juce::MidiBuffer midi;
    float loudest = 0.0f;

    for (int block = 0; block < 100; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        // The input is silent, so any level found after processBlock() comes from the notes and
        // not from audio passed through.
        buffer.clear();
        fresh.processBlock (buffer, midi);
        loudest = std::max (loudest, buffer.getMagnitude (0, 512));
        playHead.advance (512);
    }

    EXPECT_GT (loudest, 0.0f) << "the sampler played the notes";
    EXPECT_TRUE (midi.isEmpty());
}

// Only the current track was saved: reopening the project lost every other track's clips and notes.
TEST (ZanticPluginProcessor, EveryTrackSurvivesASaveWithItsClipsResultsAndEditedNotes)
{
    struct Track { const char* key; double start; bool edited; float midiVolume; };
    // The starts and volumes are all exact in binary, which lets the test compare them with
    // EXPECT_EQ after the restore. The three tracks also differ in each value, so settings swapped
    // between tracks would show.
    const Track tracks[] = { { "kit", 1.0, true, 0.5f }, { "snare", 3.0, false, 0.75f }, { "room", 6.5, true, 0.25f } };

    juce::MemoryBlock saved;
    std::map<juce::String, std::vector<std::tuple<float, float, int, float>>> notesOf;
    {
        ZanticPluginProcessor p;
        p.prepareToPlay (44100.0, 512);
        silence (p);
        auto* state = p.getNonAraGlobalState();
        auto& model = state->pitchModel;
        int seed = 1;

        for (const auto& t : tracks)
        {
            const auto clip = juce::String (t.key) + "_1.wav";
            state->ensureTrack (t.key);
            state->addCapturedClip (t.key, clip, t.start, 2.0);
            // The seed grows with each track, so each is given its own set of notes.
            state->applyRestoredResults (clip, t.key, zantic::test::makeDrumResults (t.start, 2.0, seed++), 1);
            const auto group = model.FindGroup (t.key);
            model.SetMidiVol (group, t.midiVolume);

            // The user's hand edit: one note goes, one is added.
            auto notes = model.GetResults (juce::String (t.key) + "|" + clip)->notes;
            if (t.edited)
            {
                notes->RemoveAt (0);
                auto added = std::make_unique<NoteEvent>();
                added->startTime = 1.75f;
                added->endTime = 1.8f;
                added->note = 49;
                added->velocity = 0.9f;
                notes->Insert (std::move (added));
            }
            model.SetNotesEdited (group, t.edited);

            for (const auto& n : notes->notes)
                notesOf[t.key].emplace_back (n->startTime, n->endTime, n->note, n->velocity);
        }

        // The current track is neither the first nor the last in the table, so a save that kept
        // only the current, the first or the last track would fail.
        p.getNonAraRenderer()->setCurrentTrack ("snare");
        saved = saveState (p);
    }

    ZanticPluginProcessor fresh;
    fresh.ensureNonAraGlobalState();
    silence (fresh);
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    auto* state = fresh.getNonAraGlobalState();
    auto& model = state->pitchModel;
    EXPECT_EQ (fresh.getNonAraRenderer()->getCurrentTrack(), "snare");

    for (const auto& t : tracks)
    {
        SCOPED_TRACE (t.key);
        const auto clip = juce::String (t.key) + "_1.wav";
        ASSERT_EQ (state->getClipKeys (t.key), std::vector<juce::String> { juce::String (t.key) + "|" + clip });
        EXPECT_EQ (state->findCapturedClip (t.key, clip)->start, t.start);

        const auto results = model.GetResults (juce::String (t.key) + "|" + clip);
        ASSERT_NE (results, nullptr);
        std::vector<std::tuple<float, float, int, float>> notes;
        for (const auto& n : results->notes->notes)
            notes.emplace_back (n->startTime, n->endTime, n->note, n->velocity);
        EXPECT_EQ (notes, notesOf[t.key]);

        const auto group = model.FindGroup (t.key);
        ASSERT_GE (group, 0);
        EXPECT_EQ (model.GetNotesEdited (group), t.edited);
        EXPECT_EQ (model.GetGroupFloat (group, IDs::MidiVol), t.midiVolume);
    }

    EXPECT_EQ (saveState (fresh), saved) << "what a fresh instance restored, it saves byte for byte";
}

// A host that blocks its message thread while a thread of its own saves or restores hung for
// ever: the state calls and prepareToPlay waited for the message thread without limit.
TEST (ZanticPluginProcessor, OffTheMessageThreadTheStateCallsWaitForABlockedMessageThreadOnlySoLong)
{
    ZanticPluginProcessor saving;
    // Limits each wait for the message thread to 100 ms. The host's thread makes five state or
    // prepare calls, so even if each waits in full it is done in about half a second, far inside
    // the 10 s allowed below.
    saving.setMessageThreadWaitMs (100);
    saving.prepareToPlay (44100.0, 512);
    silence (saving);
    zantic::test::populate (*saving.getNonAraGlobalState(), "kit");
    saving.getNonAraRenderer()->setCurrentTrack ("kit");
    static_cast<juce::AudioProcessorParameter*> (saving.getDirtyParameter())->setValue (0.25f);
    const auto saved = saveState (saving);
    // This clip is missing from the saved block. If the blocked save below equals that block, it
    // handed over the last finished state and did not read the model from the wrong thread.
    saving.getNonAraGlobalState()->addCapturedClip ("kit", "later.wav", 9.0, 1.0);   // after the last save

    ZanticPluginProcessor restoring, preparing;
    restoring.setMessageThreadWaitMs (100);
    preparing.setMessageThreadWaitMs (100);
    restoring.ensureNonAraGlobalState();
    silence (restoring);

    // The host's own thread works while this test's thread, the message thread, waits for it.
    juce::MemoryBlock savedWhileBlocked, pendingRestore;
    juce::MemoryBlock savedAfterAHostChange;
    // The calls run in the order a host might make them: save, save after a parameter change,
    // restore, save with that restore still waiting, prepare. The parameter returns to 0.25 in
    // between, so only the second save carries 0.75.
    auto hostThread = std::async (std::launch::async, [&]
    {
        saving.getStateInformation (savedWhileBlocked);
        static_cast<juce::AudioProcessorParameter*> (saving.getDirtyParameter())->setValue (0.75f);
        saving.getStateInformation (savedAfterAHostChange);
        static_cast<juce::AudioProcessorParameter*> (saving.getDirtyParameter())->setValue (0.25f);
        restoring.setStateInformation (saved.getData(), (int) saved.getSize());
        restoring.getStateInformation (pendingRestore);
        preparing.prepareToPlay (48000.0, 256);
    });

    const auto done = [&] { return hostThread.wait_for (std::chrono::seconds (0)) == std::future_status::ready; };
    const auto finished = hostThread.wait_for (std::chrono::seconds (10)) == std::future_status::ready;

    if (! finished)
        zantic::test::dispatchMessagesUntil (done);   // let the host's thread go before failing

    ASSERT_TRUE (finished);
    EXPECT_EQ (savedWhileBlocked, saved) << "the state saved last is handed over";
    // Both 0.25 and 0.75 take four characters as text, so the block keeps its size while its bytes
    // differ. The stored tree is then read to confirm that the difference is the new value.
    EXPECT_EQ (savedAfterAHostChange.getSize(), saved.getSize()) << "with the parameter the host set since";
    EXPECT_NE (savedAfterAHostChange, saved);
    EXPECT_FLOAT_EQ ((float) (double) ZanticPluginProcessor::storedTree (savedAfterAHostChange.getData(), (int) savedAfterAHostChange.getSize()).getProperty ("dirtyParameter"), 0.75f);
    EXPECT_EQ (pendingRestore, saved) << "a restore still waiting is what a save hands over";
    // No messages have been dispatched since the host's thread finished, so the restore is still
    // waiting and the document must be untouched. Dispatching anything before this line would let
    // the restore run and break the check.
    EXPECT_TRUE (restoring.getNonAraGlobalState()->getClipKeys ("kit").empty()) << "no model was touched off the message thread";
    EXPECT_EQ (preparing.getNonAraGlobalState(), nullptr);
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (restoring.getDirtyParameter())->getValue(), 0.25f)
        << "the host reads its parameters back at once";

    // Once the message thread runs again, the restore and the document follow.
    EXPECT_TRUE (zantic::test::dispatchMessagesUntil ([&]
    {
        // Two clips are what populate() put on the track before the save. The renderer of the
        // other instance shows that its delayed prepareToPlay() ran too, and the sample rate
        // checked below that it kept its 48000 Hz.
        return restoring.getNonAraGlobalState()->getClipKeys ("kit").size() == 2 && preparing.getNonAraRenderer() != nullptr;
    }));
    EXPECT_EQ (saveState (restoring), saved);
    EXPECT_EQ (preparing.getNonAraRenderer()->getCaptureProcessor()->getSampleRate(), 48000.0);
}

// Cuts the state at each length from 0 up to one byte short of whole. A restored track must come
// complete or not at all: "kit" with both of its clips and the results checked here, "toms" with
// the results of its one clip.
TEST (ZanticPluginProcessor, EveryTruncationOfASavedStateRestoresCleanly)
{
    juce::MemoryBlock saved;
    {
        ZanticPluginProcessor p;
        p.prepareToPlay (44100.0, 512);
        silence (p);
        auto* state = p.getNonAraGlobalState();
        zantic::test::populate (*state, "kit");
        state->ensureTrack ("toms");
        state->addCapturedClip ("toms", "Zantic_3.wav", 6.0, 1.0);
        state->applyRestoredResults ("Zantic_3.wav", "toms", zantic::test::makeDrumResults (6.0, 1.0, 5), 1);
        p.getNonAraRenderer()->setCurrentTrack ("kit");
        saved = saveState (p);
    }

    // First proves that the uncut state restores both tracks. Without this the loop could pass
    // simply because nothing was ever restored.
    ZanticPluginProcessor whole;
    whole.ensureNonAraGlobalState();
    silence (whole);
    whole.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_EQ (whole.getNonAraGlobalState()->getClipKeys ("kit").size(), 2u);
    ASSERT_EQ (whole.getNonAraGlobalState()->getClipKeys ("toms").size(), 1u);

    // Every cut into one instance that must keep working; every 16th cut also into a fresh
    // instance, where a clip restored without its results, or one of two clips, would show.
    ZanticPluginProcessor reused;
    reused.prepareToPlay (44100.0, 64);
    silence (reused);

    for (size_t length = 0; length < saved.getSize(); ++length)
    {
        reused.setStateInformation (saved.getData(), (int) length);

        if (length % 16 == 0)
        {
            // An instance used before may still hold clips from an earlier cut, which would hide a
            // partial restore. Only a fresh one shows exactly what this cut brought, and doing it
            // at each 16th length keeps the run short.
            ZanticPluginProcessor p;
            p.ensureNonAraGlobalState();
            silence (p);
            p.setStateInformation (saved.getData(), (int) length);

            const auto keys = p.getNonAraGlobalState()->getClipKeys ("kit");
            if (! keys.empty())
            {
                ASSERT_EQ (keys.size(), 2u) << "cut at " << length;
                ASSERT_NE (p.getNonAraGlobalState()->pitchModel.GetResults ("kit|Zantic_1.wav"), nullptr) << "cut at " << length;
            }

            if (! p.getNonAraGlobalState()->getClipKeys ("toms").empty())
            {
                ASSERT_NE (p.getNonAraGlobalState()->pitchModel.GetResults ("toms|Zantic_3.wav"), nullptr) << "cut at " << length;
            }
        }
    }

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    reused.processBlock (buffer, midi);
    EXPECT_GT (saveState (reused).getSize(), 0u);
    // The same instance went through all the cuts, so anything a failed restore left behind would
    // make this last save differ from the original.
    reused.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (saveState (reused), saved) << "after all the cuts the whole state still restores";
}

// The editor width is the witness. It is set to 900 before the restore and the trees carry 640, so
// 640 afterwards means the tree was taken and 900 that it was refused. The tree and the song data
// are judged apart: a good tree is kept even when the song data behind it does not read.
TEST (ZanticPluginProcessor, ADamagedStateRestoresNothingAndLeavesTheProcessorWorking)
{
    auto bytes = [] (std::function<void (juce::MemoryOutputStream&)> write)
    {
        juce::MemoryOutputStream out;
        write (out);
        return juce::MemoryBlock (out.getData(), out.getDataSize());
    };

    const auto validTree = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<pluginState><ui editorWidth=\"640\"/></pluginState>\r\n");

    // A tree of ours with an element nested inside it so many levels deep.
    const auto nested = [] (int levels)
    {
        std::string text = "<pluginState><ui editorWidth=\"640\"/>";
        // The root counts as a level too: nested (2) puts two elements inside pluginState and is
        // three levels deep. So nested (63) reaches exactly the 64 levels still allowed and must
        // restore without a log line.
        for (int i = 0; i < levels; ++i) text += "<a>";
        for (int i = 0; i < levels; ++i) text += "</a>";
        return text + "</pluginState>";
    };
    const auto compact = [] (const std::string& text)
    {
        juce::MemoryOutputStream o;
        // The editor-only form starts with a fixed number and the text's length in bytes, and the
        // text follows without a terminating zero. The plain form below has no header and ends
        // with the zero, as writeString() would write it.
        o.writeInt (0x21324356);
        o.writeInt ((int) text.size());
        o.write (text.data(), text.size());
        return juce::MemoryBlock (o.getData(), o.getDataSize());
    };
    const auto plain = [] (const std::string& text) { return juce::MemoryBlock (text.c_str(), text.size() + 1); };

    // The parser expands an entity inside an entity by calling itself: this one never ends.
    const std::string selfEntity = "<!DOCTYPE pluginState [<!ENTITY x \"&&x;\">]><pluginState><ui editorWidth=\"640\" n=\"&x;\"/></pluginState>";

    // The defaults describe the usual case, a refusal that is logged. A false for logged marks
    // states that restore without complaint, and a reason is given only where the log must name
    // it.
    struct Case { const char* what; juce::MemoryBlock data; int expectedWidth; bool logged = true; const char* reason = nullptr; };
    const Case cases[] = {
        { "no bytes",                  {}, 900 },
        { "one zero byte",             bytes ([] (auto& o) { o.writeByte (0); }), 900 },
        { "text that is not XML",      bytes ([] (auto& o) { o.writeString ("pluginState? no"); o.writeInt (7); }), 900 },
        { "XML of another kind",       bytes ([] (auto& o) { o.writeString ("<other><ui editorWidth=\"640\"/></other>"); }), 900 },
        { "random bytes",              [] { juce::MemoryBlock b (4096); juce::Random r (9); r.fillBitsRandomly (b.getData(), b.getSize()); return b; }(), 900 },
        { "editor form claiming more text than it has",
          bytes ([] (auto& o) { o.writeInt (0x21324356); o.writeInt (1 << 30); o.writeString ("<pluginState><ui editorWidth=\"640\"/></pluginState>"); }), 640, false },
        { "editor form with a negative length",
          bytes ([] (auto& o) { o.writeInt (0x21324356); o.writeInt (-5); o.writeString ("<pluginState/>"); }), 900 },
        { "a tree and a song state of version 0", bytes ([&] (auto& o) { o.writeString (validTree); o.writeInt (0); }), 640 },
        { "a tree and a song model block that lies about its size",
          bytes ([&] (auto& o) { o.writeString (validTree); o.writeInt (7); o.writeString ("SongModel"); o.writeInt (2); o.writeInt (0x7fffffff); }), 640 },
        { "a tree and a clip count beyond the stream",
          bytes ([&] (auto& o) { o.writeString (validTree); o.writeInt (7); o.writeString ("SongModel"); SongModelNonAra().WriteToStream (o); o.writeString ("kit"); o.writeInt (0x7fffffff); }), 640 },
        // Regression: text that is not UTF-8 made JUCE's XML parser read past the state.
        { "tree text that is not UTF-8", bytes ([] (auto& o) { o.writeByte ((char) 0xff); o.writeByte (0); }), 900 },
        // Regression: the parser recurses once per level, and these overflowed the host's stack.
        { "a tree nested 10,000 levels deep",              plain (nested (10000)), 900, true, "nest deeper than 64 levels" },
        { "a tree nested 200,000 levels deep",             plain (nested (200000)), 900, true, "nest deeper than 64 levels" },
        { "editor form nested 10,000 levels deep",         compact (nested (10000)), 900, true, "nest deeper than 64 levels" },
        { "editor form nested 200,000 levels deep",        compact (nested (200000)), 900, true, "nest deeper than 64 levels" },
        { "editor form nested 64 levels deep, as deep as may be", compact (nested (63)), 640, false },
        { "a tree declaring an entity made of itself",     plain (selfEntity), 900, true, "declares a document type" },
        { "editor form declaring an entity made of itself", compact (selfEntity), 900, true, "declares a document type" },
        { "editor form whose text ends inside a character",
          bytes ([] (auto& o) { const char text[] = "<pluginState><ui editorWidth=\"640\"/></pluginState>\xE2";
                                // Taking one from sizeof leaves out the terminating zero, so the
                                // text ends on 0xE2. In UTF-8 that byte opens a character of three
                                // bytes, and the other two are not there.
                                o.writeInt (0x21324356); o.writeInt ((int) sizeof (text) - 1); o.write (text, sizeof (text) - 1); }), 900 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZanticPluginProcessor p;
        p.prepareToPlay (44100.0, 64);
        silence (p);
        // Set after prepareToPlay() and before the log capture starts, so the lines checked below
        // come from the restore and not from setting up.
        p.getUiState().setProperty (ZanticEditor::editorWidth, 900, nullptr);

        zantic::test::ScopedLogCapture log;
        p.setStateInformation (c.data.getData(), (int) c.data.getSize());

        EXPECT_EQ ((int) p.getUiState()[ZanticEditor::editorWidth], c.expectedWidth);
        EXPECT_TRUE (p.getNonAraGlobalState()->getClipKeys ("kit").empty());
        EXPECT_EQ (! log.getLines().isEmpty(), c.logged) << "the reason is logged";

        if (c.reason != nullptr)
        {
            EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains (c.reason)) << log.getLines().joinIntoString ("\n");
        }

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        // The restore must leave an instance that still does its work: it processes a block,
        // begins and ends a capture on a new track, and saves.
        EXPECT_TRUE (p.startCapture ("after").wasOk());
        p.stopCapture();
        EXPECT_GT (saveState (p).getSize(), 0u);
    }
}

// Regression: a check that ended tags and processing instructions where JUCE's parser does not
// let deep text through to it (a stack overflow at every restore); text after a processing
// instruction inside an element hung the parser; one element of many attributes made every later
// save quadratic, and a value of many entities made the restore copy it once per entity.
TEST (ZanticPluginProcessor, TreeTextTheParserCannotReadSafelyOrQuicklyIsRefusedInBothForms)
{
    using zantic::test::repeated;
    const auto deep = "nest deeper than 64 levels";

    struct Case { std::string what, content; const char* reason; };
    std::vector<Case> cases = {
        { "20,000 attributes on one element", "<a" + [] { std::string t; for (int i = 0; i < 20000; ++i) t += " a" + std::to_string (i) + "=\"1\""; return t; }() + "/>",
          "more than 256 attributes" },
        { "300,000 entities in one value", "<a v=\"" + repeated ("&amp;", 300000) + "\"/>", "more than 1024 entities" },
        { "text after a processing instruction inside an element", "<a><?p?>x</a>", "never finish" },
    };

    // Adds each deep text the shared helper provides, in the helper's own words, and expects the
    // same refusal for nesting from all of them.
    for (const auto& h : zantic::test::deepElementsPastACount (200000))
        cases.push_back ({ h.what, h.text, deep });

    for (const auto& c : cases)
    {
        for (const auto compactForm : { false, true })
        {
            SCOPED_TRACE (c.what + (compactForm ? ", editor form" : ""));
            const auto text = "<pluginState><ui editorWidth=\"640\"/>" + c.content + "</pluginState>";
            juce::MemoryOutputStream data;

            if (compactForm)
            {
                data.writeInt (0x21324356);
                data.writeInt ((int) text.size());
            }

            // The zero after the text is written in both forms. The plain form needs it to end the
            // text, while in the editor form the length written before it does not count it.
            data.write (text.c_str(), text.size() + 1);

            ZanticPluginProcessor p;
            p.prepareToPlay (44100.0, 64);
            silence (p);
            p.getUiState().setProperty (ZanticEditor::editorWidth, 900, nullptr);

            zantic::test::ScopedLogCapture log;
            p.setStateInformation (data.getData(), (int) data.getDataSize());

            EXPECT_EQ ((int) p.getUiState()[ZanticEditor::editorWidth], 900) << "nothing else in the state: nothing changes";
            EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains (c.reason)) << log.getLines().joinIntoString ("\n");
            // The first case names its attributes a0 to a19999, so finding "a0=" in a save would
            // mean that refused content had reached the processor's tree.
            EXPECT_FALSE (saveState (p).toString().contains ("a0=")) << "a save writes none of it";
        }
    }
}

// Regression: a state whose editor tree was refused restored its songs beside the editor tree of
// the document the instance held before.
TEST (ZanticPluginProcessor, AStateWhoseEditorTreeIsRefusedBringsItsSongsWithTheEditorsDefaults)
{
    juce::MemoryBlock saved;
    {
        ZanticPluginProcessor source;
        source.prepareToPlay (44100.0, 64);
        silence (source);
        zantic::test::populate (*source.getNonAraGlobalState(), "new");
        source.getNonAraRenderer()->setCurrentTrack ("new");
        source.getUiState().setProperty (ZanticEditor::editorWidth, 640, nullptr);
        saved = saveState (source);
    }

    const auto* bytes = static_cast<const char*> (saved.getData());
    // A saved state begins with the tree as zero-terminated text, so strlen() plus one is the
    // offset at which the song data starts. The ASSERT makes sure that there is song data behind
    // it.
    const auto treeEnd = std::strlen (bytes) + 1;
    ASSERT_LT (treeEnd, saved.getSize());

    struct Case { const char* what; std::string tree; const char* reason; };
    const Case cases[] = {
        { "a tree nested too deep", "<pluginState><ui editorWidth=\"640\"/>" + zantic::test::repeated ("<a>", 200000) + "</pluginState>", "nest deeper than 64 levels" },
        { "a tree that is not XML", "pluginState? no", "does not parse" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryOutputStream state;
        // Joins a tree that must be refused, with its own terminating zero, to the untouched song
        // data of a real save. The two parts need not match in length, since the zero is what
        // separates them.
        state.write (c.tree.c_str(), c.tree.size() + 1);
        state.write (bytes + treeEnd, saved.getSize() - treeEnd);

        ZanticPluginProcessor p;
        p.prepareToPlay (44100.0, 64);
        silence (p);
        zantic::test::populate (*p.getNonAraGlobalState(), "old");
        p.getUiState().setProperty (ZanticEditor::editorWidth, 900, nullptr);
        // A second property beside the width. Taking the old document's songs away but leaving its
        // view would keep one of them, so the test below expects no properties at all.
        p.getUiState().setProperty ("visTime", "1|2", nullptr);

        zantic::test::ScopedLogCapture log;
        p.setStateInformation (state.getData(), (int) state.getDataSize());

        EXPECT_TRUE (p.getNonAraGlobalState()->getClipKeys ("old").empty());
        // The new songs are accepted, and therefore the old editor tree must go as well. When a
        // refused tree is all that a state contains, nothing is replaced and the old width stays.
        EXPECT_EQ (p.getNonAraGlobalState()->getClipKeys ("new").size(), 2u);
        EXPECT_EQ (p.getUiState().getNumProperties(), 0) << "the editor tree comes back as its defaults";
        const auto logged = log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (logged.contains (c.reason) && logged.contains ("defaults")) << logged;
    }
}

TEST (ZanticPluginProcessor, ASongStateThatDoesNotReadLeavesTheEditedMarkOfTheNotesItKept)
{
    // The tree came whole but the song state did not, so the notes stay: the mark that protects
    // hand edits from being decoded over used to be taken from the tree all the same.
    for (const auto edited : { true, false })
    {
        SCOPED_TRACE (edited ? "edited notes" : "notes as analysed");
        ZanticPluginProcessor p;
        p.prepareToPlay (44100.0, 64);
        silence (p);
        auto* state = p.getNonAraGlobalState();
        state->ensureTrack ("kit");
        state->addCapturedClip ("kit", "Zantic_1.wav", 1.0, 2.0);
        state->applyRestoredResults ("Zantic_1.wav", "kit", zantic::test::makeDrumResults (1.0, 2.0, 3), 1);
        p.getNonAraRenderer()->setCurrentTrack ("kit");
        auto& model = state->pitchModel;
        model.SetNotesEdited (model.FindGroup ("kit"), edited);

        juce::MemoryOutputStream out;
        // The tree states the opposite of the model's mark: 0 when the notes are edited and 1 when
        // they are not. Taking the mark from the tree would therefore fail in both runs.
        out.writeString ("<pluginState notesEdited=\"" + juce::String (edited ? 0 : 1) + "\"><ui/></pluginState>");
        out.writeInt (7);
        out.writeString ("SongModel");
        out.writeInt (2);
        // The size given for the song model block is far beyond the end of the stream, so the song
        // state fails to read and the clip, its notes and their mark must all stay as they were.
        out.writeInt (0x7fffffff);

        p.setStateInformation (out.getData(), (int) out.getDataSize());

        EXPECT_EQ (model.GetNotesEdited (model.FindGroup ("kit")), edited);
        EXPECT_EQ (state->getClipKeys ("kit"), std::vector<juce::String> { "kit|Zantic_1.wav" });
    }
}

// Compares the trace's counters with an exact list of calls: one prepare, one block, one editor
// opened and closed, one release. A call counted twice or missed would show as a wrong number.
TEST (ZanticPluginProcessor, WithTracingOnTheTraceCountsWhatTheHostDid)
{
    // The variable is needed only while the processor is being constructed. It is removed straight
    // afterwards, so the next instance, and any test that follows, runs without a trace.
    setenv ("ZANTIC_TRACE_ARA_TRANSPORT", "1", 1);
    auto processor = std::make_unique<ZanticPluginProcessor>();
    unsetenv ("ZANTIC_TRACE_ARA_TRANSPORT");

    const auto trace = processor->getDiagnostics();
    ASSERT_NE (trace, nullptr);
    EXPECT_EQ (ZanticPluginProcessor().getDiagnostics(), nullptr) << "off unless asked for";

    processor->prepareToPlay (48000.0, 128);
    silence (*processor);
    EXPECT_EQ (trace->prepares.load(), 1);
    EXPECT_EQ (trace->sampleRate.load(), 48000.0);
    EXPECT_EQ (trace->blockSize.load(), 128);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 128);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (trace->blocks.load(), 1);
    EXPECT_EQ (trace->missingPlayheadBlocks.load(), 1) << "a block without play head still counts";

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        EXPECT_TRUE (trace->editorOpen.load());
        // Called for its effect on the counter, so the result is dropped. No messages are
        // dispatched while the editor is open, which leaves this as the one query to count.
        processor->getPlayHeadState().GetDisplayPlayheadTime();
        EXPECT_EQ (trace->displayQueries.load(), 1);
    }

    EXPECT_FALSE (trace->editorOpen.load());
    EXPECT_EQ (trace->editorOpens.load(), 1);
    EXPECT_EQ (trace->editorCloses.load(), 1);

    processor->releaseResources();
    EXPECT_EQ (trace->releases.load(), 1);

    // The file is taken before the processor is destroyed and read after it, because the line
    // looked for is written only on destruction.
    const auto file = trace->getTraceFile();
    processor.reset();
    EXPECT_TRUE (file.loadFileAsString().contains ("\"destroyed\"")) << "the last line is written on destruction";
    file.deleteFile();
}
