/*
 * Runs plug-in processors inside a simulated ARA host and checks what binding to a document gives
 * them: audio calls that reach their renderers, a display position that passes from one instance
 * to another, state that survives saving and damage, and editors that the document's controller
 * keeps track of. The fixture gives the host a controller whose renderers append what they are
 * told to one shared list of strings, so a test can compare both content and order. Instances come
 * from addInstance, which puts a processor into the host and then binds it to its roles; after
 * that a test calls it the way a host would.
 */
#include "ara/ZanticDocumentController.h"
#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"
#include "model/DocumentViewInterface.h"

#include "ara/AraDocumentFixture.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <random>

using namespace zantic::ara;

namespace
{
using Calls = std::vector<std::string>;

/** A renderer that writes down what the processor forwards to it, into a log the test shares. */
template <typename Base>
struct RecordingRenderer  : Base
{
    RecordingRenderer (ARA::PlugIn::DocumentController* dc, std::string n, Calls& c)  : Base (dc), name (std::move (n)), calls (c) {}

    void prepareToPlay (double rate, int block, int channels, juce::AudioProcessor::ProcessingPrecision precision,
                        juce::ARARenderer::AlwaysNonRealtime alwaysNonRealtime) override
    {
        // The rate is cut to a whole number, so 44100.0 with two channels reads "playback prepare
        // 44100 256 2 single". The last suffix appears for any value other than no, so an
        // unexpected flag makes the comparison fail.
        calls.push_back (name + " prepare " + std::to_string ((int) rate) + " " + std::to_string (block) + " " + std::to_string (channels)
                         + (precision == juce::AudioProcessor::singlePrecision ? " single" : " double")
                         + (alwaysNonRealtime == juce::ARARenderer::AlwaysNonRealtime::no ? "" : " offline-only"));
    }

    void releaseResources() override   { calls.push_back (name + " release"); }

    bool processBlock (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime realtime,
                       const juce::AudioPlayHead::PositionInfo& position) noexcept override
    {
        // A position that carries no sample time is logged as "@-1", which can't be confused with
        // the 4410 the test's play head reports.
        calls.push_back (name + " process " + std::to_string (buffer.getNumSamples()) + (realtime == juce::AudioProcessor::Realtime::yes ? " realtime" : " offline")
                         + " @" + std::to_string ((int) position.getTimeInSamples().orFallback (-1)));
        return true;
    }

    std::string name;
    // Refers to the controller's list instead of holding its own, so playback and editor entries
    // land in one sequence and their relative order can be checked. The controller therefore has
    // to be alive whenever a renderer is called.
    Calls& calls;
};

/** The plug-in's controller with renderers that record into its calls, and a tail per region. */
struct RecordingController  : ZanticDocumentController
{
    using ZanticDocumentController::ZanticDocumentController;

    Calls calls;

    juce::ARAPlaybackRenderer* doCreatePlaybackRenderer () override
    {
        return new RecordingRenderer<juce::ARAPlaybackRenderer> (getDocumentController(), "playback", calls);
    }

    juce::ARAEditorRenderer* doCreateEditorRenderer () override
    {
        return new RecordingRenderer<juce::ARAEditorRenderer> (getDocumentController(), "editor", calls);
    }

    // The tail depends on the region's start: the region at 0.5 s gets 0.5 s, the one at 2.0 s
    // gets 1.25 s. With unequal tails the test can tell the longest (1.25) from a sum (1.75).
    void doGetPlaybackRegionHeadAndTailTime (const ARA::PlugIn::PlaybackRegion* region, ARA::ARATimeDuration* head, ARA::ARATimeDuration* tail) override
    {
        *head = 0.0;
        *tail = region->getStartInPlaybackTime() < 1.0 ? 0.5 : 1.25;
    }
};

// Reports the same playing position at every call. The two times agree at the rate the forwarding
// test prepares with: 4410 samples at 44100 Hz are 0.1 s.
struct TestPlayHead  : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (4410);
        info.setTimeInSeconds (0.1);
        info.setIsPlaying (true);
        return info;
    }
};

struct ZanticPluginProcessorBindingTest  : ::testing::Test
{
    std::unique_ptr<zantic::ara::testing::SimulatedAraHost> host = std::make_unique<zantic::ara::testing::SimulatedAraHost> (zantic::ara::testing::SimulatedAraHost::Options {
        true, true, true, true, juce::ARADocumentControllerSpecialisation::createARAFactory<RecordingController>() });
    // Must stay declared after host: members are initialised in order of declaration, and this one
    // binds to a list inside the controller that host creates.
    Calls& calls = host->getSpecialisation<RecordingController>()->calls;

    // The host takes the processor over, so the returned pointer is for use only and ends with
    // destroyInstance or with the host itself.
    ZanticPluginProcessor* addInstance (ARA::ARAPlugInInstanceRoleFlags roles)
    {
        auto* p = static_cast<ZanticPluginProcessor*> (host->addInstance (std::make_unique<ZanticPluginProcessor>()));
        host->bind (p, roles);
        return p;
    }
};
} // namespace

TEST_F (ZanticPluginProcessorBindingTest, ABoundInstanceForwardsItsAudioCallsToItsRenderers)
{
    auto* context = host->addMusicalContext ("song", {});
    auto* modification = host->addAudioModification (host->addAudioSource ("take", 1000.0, zantic::test::rampSamples (1, 5000)), "M");
    auto* track = host->addRegionSequence ("Drums", context);
    auto* early = host->addPlaybackRegion (modification, track, { 0.5, 1.0 });
    auto* late = host->addPlaybackRegion (modification, track, { 2.0, 1.0 });

    auto* both = addInstance ((ARA::ARAPlugInInstanceRoleFlags) (ARA::kARAPlaybackRendererRole | ARA::kARAEditorRendererRole));
    auto* viewOnly = addInstance (ARA::kARAEditorViewRole);
    host->assignToPlaybackRenderer (both, early);
    // The tail is asked for after each assignment, so it has to follow the renderer's current
    // regions and can't be a value fixed at binding.
    EXPECT_DOUBLE_EQ (both->getTailLengthSeconds(), 0.5);
    host->assignToPlaybackRenderer (both, late);
    EXPECT_DOUBLE_EQ (both->getTailLengthSeconds(), 1.25) << "the longest tail of its regions";
    EXPECT_DOUBLE_EQ (viewOnly->getTailLengthSeconds(), 0.0) << "no playback renderer, no tail";

    TestPlayHead playHead;
    both->setPlayHead (&playHead);
    both->prepareToPlay (44100.0, 256);
    // The block is shorter than the 256 samples prepared for, so the log shows whether renderers
    // get the actual length, 100, or the prepared maximum.
    juce::AudioBuffer<float> buffer (2, 100);
    juce::MidiBuffer midi;
    both->processBlock (buffer, midi);
    // Switched between two blocks without preparing again; only the word "realtime" may change to
    // "offline" in the entries that follow.
    both->setNonRealtime (true);
    both->processBlock (buffer, midi);
    both->releaseResources();

    // This instance has neither renderer role, so its calls must leave no entry: the expected list
    // ends with the releases made before them.
    viewOnly->prepareToPlay (44100.0, 256);
    viewOnly->processBlock (buffer, midi);

    // Comparing the whole list also catches extra or repeated calls, and fixes that playback comes
    // before editor in each step.
    EXPECT_EQ (calls, (Calls {
        "playback prepare 44100 256 2 single", "editor prepare 44100 256 2 single",
        "playback process 100 realtime @4410", "editor process 100 realtime @4410",
        "playback process 100 offline @4410", "editor process 100 offline @4410",
        "playback release", "editor release" }));
}

TEST_F (ZanticPluginProcessorBindingTest, EachRoleGetsItsDisplaySourceOrReaderAndTheTraceSaysBound)
{
    // Needed only while the instances are created and bound. The trace checked further down must
    // exist although the variable is gone by then.
    setenv ("ZANTIC_TRACE_ARA_TRANSPORT", "1", 1);
    auto* playbackOnly = addInstance (ARA::kARAPlaybackRendererRole);
    auto* editorRenderer = addInstance (ARA::kARAEditorRendererRole);
    auto* viewOnly = addInstance (ARA::kARAEditorViewRole);
    unsetenv ("ZANTIC_TRACE_ARA_TRANSPORT");

    // A playback renderer has no part in the display, an editor renderer supplies a position
    // through its source, and an editor view reads through the transport. The view's pointer is
    // compared with the controller's, since reading another transport would never show what the
    // renderer published.
    EXPECT_EQ (playbackOnly->getDisplaySource(), nullptr);
    EXPECT_EQ (playbackOnly->getDisplayTransport(), nullptr);
    EXPECT_NE (editorRenderer->getDisplaySource(), nullptr);
    EXPECT_EQ (editorRenderer->getDisplayTransport(), nullptr);
    EXPECT_EQ (viewOnly->getDisplaySource(), nullptr);
    EXPECT_EQ (viewOnly->getDisplayTransport(), host->getSpecialisation<ZanticDocumentController>()->getDisplayTransport());

    // The editor renderer's position reaches the view-only instance for the track it plays.
    auto* context = host->addMusicalContext ("song", {});
    auto* track = host->addRegionSequence ("Drums", context);
    auto* other = host->addRegionSequence ("Perc", context);
    host->assignToEditorRenderer (editorRenderer, track);
    std::unique_ptr<juce::AudioProcessorEditor> editor (viewOnly->createEditor());
    EXPECT_EQ (editorRenderer->getDisplaySource()->getReaderCount(), 1) << "an open editor reads";

    TestPlayHead playHead;
    editorRenderer->setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    editorRenderer->processBlock (buffer, midi);

    const auto snapshot = viewOnly->getDisplayTransport()->read (track, juce::Time::getMillisecondCounterHiRes());
    ASSERT_TRUE (snapshot.has_value());
    EXPECT_TRUE (snapshot->isPlaying);
    EXPECT_FALSE (viewOnly->getDisplayTransport()->read (other, juce::Time::getMillisecondCounterHiRes()).has_value())
        << "nobody plays that track";
    // Closed while its processor still exists, because a JUCE editor refers to its processor and
    // destroyInstance comes below.
    editor.reset();

    const auto trace = viewOnly->getDiagnostics();
    ASSERT_NE (trace, nullptr);
    {
        // The trace's fields are read under its lock, and the enclosing block gives the lock back
        // before the file is loaded.
        const std::lock_guard<std::recursive_mutex> lock (trace->getLock());
        EXPECT_TRUE (trace->araBound);
        EXPECT_TRUE (trace->editorView);
        EXPECT_FALSE (trace->playbackRenderer);
        EXPECT_TRUE (trace->document.startsWith ("0x"));
        EXPECT_NE (trace->document, "0x0");
    }

    // Held by value, so the file can be deleted last, after the instances that were traced are
    // gone.
    const auto file = trace->getTraceFile();
    EXPECT_TRUE (file.loadFileAsString().contains ("\"bound\""));
    host->destroyInstance (playbackOnly);
    host->destroyInstance (editorRenderer);
    host->destroyInstance (viewOnly);
    file.deleteFile();
}

TEST_F (ZanticPluginProcessorBindingTest, TheBoundStateIsTheTreeAloneAndADamagedOneRestoresATreeOrNothing)
{
    auto* p = addInstance (ARA::kARAEditorViewRole);
    auto ui = p->getUiState();
    ui.setProperty ("editorWidth", 812, nullptr);
    ui.setProperty ("editingTrack", "Drums [ARA 0123]", nullptr);

    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    // JUCE's binary form of XML starts with eight bytes, a marker and a length, so anything longer
    // has text as well.
    ASSERT_GT (saved.getSize(), 8u);
    EXPECT_EQ ((int32_t) juce::ByteOrder::littleEndianInt (saved.getData()), 0x21324356) << "compact XML";
    // A deep copy; a plain ValueTree would share its data with the processor and follow later
    // changes.
    const auto original = p->getState().createCopy();

    auto* fresh = addInstance (ARA::kARAEditorViewRole);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (fresh->getState().isEquivalentTo (original));

    const zantic::test::ScopedLogCapture quiet;
    // Random damage can still give readable XML with another value, say a width of 912 for 812, so
    // the rounds below can only demand the shape of the tree, not its equality with the original.
    const auto isPluginState = [] (const juce::ValueTree& t) { return t.hasType ("pluginState") && t.getChildWithName ("ui").isValid(); };

    // Tries each shorter length, from empty to one byte missing, on a new instance, so that an
    // earlier restore can't hide a failed one. The state must be either untouched or complete,
    // never a part; a cut that loses nothing the parser needs may still restore it all.
    for (size_t cut = 0; cut < saved.getSize(); ++cut)
    {
        auto* target = addInstance (ARA::kARAEditorViewRole);
        const auto before = target->getState().createCopy();
        target->setStateInformation (saved.getData(), (int) cut);
        EXPECT_TRUE (target->getState().isEquivalentTo (before) || target->getState().isEquivalentTo (original)) << "cut at " << cut;
        host->destroyInstance (target);
    }

    // The fixed seed repeats the same damage in each run, so the round number in a failure is
    // enough to reproduce it. One instance takes all rounds and so has to survive them in
    // succession.
    std::mt19937 random (61);
    auto* target = addInstance (ARA::kARAEditorViewRole);

    for (int round = 0; round < 10000; ++round)
    {
        auto damaged = saved;
        auto* bytes = static_cast<uint8_t*> (damaged.getData());

        // Runs one to four times: a start value of 1 is lowered to 0 and passes once, then stops
        // at -1. A write may hit the same place twice or put back the old byte.
        for (int flips = 1 + (int) (random() % 4); --flips >= 0;)
            bytes[random() % damaged.getSize()] = (uint8_t) random();

        target->setStateInformation (damaged.getData(), (int) damaged.getSize());
        ASSERT_TRUE (isPluginState (target->getState())) << "round " << round;
    }

    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    target->processBlock (buffer, midi);   // still working
}

TEST_F (ZanticPluginProcessorBindingTest, AnEditorViewInstancesEditorBelongsToTheDocument)
{
    auto* controller = host->getSpecialisation<ZanticDocumentController>();
    auto* context = host->addMusicalContext ("song", {});
    host->addRegionSequence ("Drums", context);
    host->addRegionSequence ("Perc", context);

    auto* a = addInstance (ARA::kARAEditorViewRole);
    auto* b = addInstance (ARA::kARAEditorViewRole);
    auto* rendererOnly = addInstance (ARA::kARAPlaybackRendererRole);

    std::unique_ptr<juce::AudioProcessorEditor> editorA (a->createEditor());
    auto* zanticA = dynamic_cast<ZanticEditor*> (editorA.get());
    ASSERT_NE (zanticA, nullptr);
    EXPECT_EQ (controller->editors, std::vector<ZanticEditor*> { zanticA });
    ASSERT_NE (zanticA->getDocumentView(), nullptr);
    EXPECT_EQ (zanticA->getDocumentView()->getRegionSequences().size(), 2u);
    EXPECT_EQ (a->getNonAraGlobalState(), nullptr) << "the document is the controller's";

    EXPECT_EQ (zanticA->getEditingTrackKey(), "Drums") << "its view took the first track";
    // With Drums taken by the first editor, Perc is the free one; once the second editor takes
    // Perc below, none is left and the key is empty.
    EXPECT_EQ (controller->chooseDefaultEditingTrack(), "Perc") << "a track no other editor edits";
    EXPECT_EQ (controller->findEditorForTrack ("Drums"), zanticA);
    // Track keys are matched with their case.
    EXPECT_EQ (controller->findEditorForTrack ("drums"), nullptr);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editorB (b->createEditor());
        static_cast<ZanticEditor*> (editorB.get())->setEditingTrackKey ("Perc");
        EXPECT_EQ (controller->chooseDefaultEditingTrack(), "");
    }

    std::unique_ptr<juce::AudioProcessorEditor> plain (rendererOnly->createEditor());
    EXPECT_EQ (static_cast<ZanticEditor*> (plain.get())->getDocumentView(), nullptr);
    EXPECT_NE (rendererOnly->getNonAraGlobalState(), nullptr) << "without the editor-view role the editor works without ARA";
    plain.reset();

    // Closing the last editor must take it off the controller's list, where a pointer left behind
    // would dangle.
    editorA.reset();
    EXPECT_TRUE (controller->editors.empty());
}
