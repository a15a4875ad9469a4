/*
 * Checks what an editor renderer adds to host audio when notes are played on the controller's
 * keyboard for an audition track. The fixture binds two instances to one document and gives the
 * first a whole region sequence and the second a single playback region, which are the two ways a
 * renderer comes to serve a track. Blocks start as a constant 0.25, and the largest departure from
 * that value is what the renderer added, so 0 means untouched. The tests cover which renderer
 * sounds, which blocks are refused, and lists that change while blocks render.
 */
#include "ara/ZanticAraEditorRenderer.h"

#include "ara/AraDocumentFixture.h"
#include "common/AllocationTracker.h"
#include "support/ara/SimulatedRenderThread.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zantic::ara;
using zantic::test::AraDocument;
using zantic::ara::testing::SimulatedRenderThread;

namespace
{
/** Two instances bound as editor renderers, one for the "Drums" track, one for a region of "Perc". */
struct ZanticAraEditorRendererTest  : ::testing::Test
{
    // The members below are initialised in this order and build on each other: the document comes
    // before the tracks, perc before its region, and the instances before the references to their
    // renderers. bound() may run this early because d is all it uses.
    AraDocument d;
    juce::ARARegionSequence* drums = d.addTrack ("Drums");
    juce::ARARegionSequence* perc = d.addTrack ("Perc");
    juce::ARAPlaybackRegion* percRegion = d.addRegion (perc, 0.0);
    juce::AudioProcessor* drumsInstance = bound();
    juce::AudioProcessor* percInstance = bound();
    ZanticAraEditorRenderer& drumsRenderer = rendererOf (drumsInstance);
    ZanticAraEditorRenderer& percRenderer = rendererOf (percInstance);
    // Both renderers hear this one keyboard through the controller, so a single noteOn reaches
    // whichever of them serves the audition track.
    juce::MidiKeyboardState& keyboard = d.controller.keyboardState;

    ZanticAraEditorRendererTest()
    {
        d.host.assignToEditorRenderer (drumsInstance, drums);
        d.host.assignToEditorRenderer (percInstance, percRegion);

        for (auto* r : { &drumsRenderer, &percRenderer })
            r->prepareToPlay (44100.0, 512, 2, juce::AudioProcessor::singlePrecision, juce::ARARenderer::AlwaysNonRealtime::no);
    }

    ~ZanticAraEditorRendererTest() override
    {
        // The shutdown runs while all members still exist, and the breach check therefore covers
        // the whole test including its teardown.
        d.host.shutDown();
        EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
    }

    juce::AudioProcessor* bound()
    {
        // The host takes ownership of the instance; the pointer returned here is for use while the
        // host keeps it.
        auto* instance = d.host.addInstance (std::make_unique<zantic::test::TestInstance>());
        d.host.bind (instance, ARA::kARAEditorRendererRole);
        return instance;
    }

    ZanticAraEditorRenderer& rendererOf (juce::AudioProcessor* instance)
    {
        // The cast to a reference throws std::bad_cast for a renderer of another type, so a wrong
        // one stops the test during set-up. The instance must already be bound with the editor
        // renderer role.
        return dynamic_cast<ZanticAraEditorRenderer&> (*d.host.extensionOf (instance)->getEditorRenderer());
    }

    /** A block of host audio: a constant 0.25. */
    static juce::AudioBuffer<float> hostBlock (int numSamples, int numChannels)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, numSamples);

        return buffer;
    }

    // Gives the largest distance from 0.25 over all channels. One sample at 0.35 gives about 0.1.
    // Since 0.25 is exact in a float, an untouched block gives exactly 0, and so does an empty
    // one.
    static float addedTo (const juce::AudioBuffer<float>& buffer)
    {
        float most = 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                most = std::max (most, std::abs (buffer.getSample (c, i) - 0.25f));

        return most;
    }

    /** What the renderer added to a block of host audio. */
    static float added (ZanticAraEditorRenderer& renderer, int numSamples = 512, int numChannels = 2, bool* result = nullptr)
    {
        auto buffer = hostBlock (numSamples, numChannels);
        const auto ok = renderer.processBlock (buffer, juce::AudioProcessor::Realtime::yes, {});

        if (result != nullptr)
            *result = ok;

        return addedTo (buffer);
    }
};
} // namespace

TEST_F (ZanticAraEditorRendererTest, OnlyTheRendererOfTheAuditionedTrackAddsTheAudition)
{
    keyboard.noteOn (10, 38, 1.0f);
    EXPECT_EQ (added (drumsRenderer), 0.0f) << "no audition track";

    d.controller.setAuditionRegionSequence ("Drums");
    // The note is played again because choosing another audition track silences the keyboard.
    keyboard.noteOn (10, 38, 1.0f);
    EXPECT_GT (added (drumsRenderer), 1.0e-3f);
    EXPECT_TRUE (drumsRenderer.isAuditioning());
    EXPECT_EQ (added (percRenderer), 0.0f) << "another renderer's track";
    EXPECT_FALSE (percRenderer.isAuditioning());

    // While the host edits, nothing is touched and the block counts as rendered. The block
    // comes from an audio thread: the message thread holding the write lock may always read.
    d.host.beginEditing();
    // Both start at values the expectations reject, so they pass only if the thread has written
    // them.
    bool ok = false;
    float difference = -1.0f;
    std::thread audio ([&] { difference = added (drumsRenderer, 512, 2, &ok); });
    // Joining before endEditing keeps the block inside the edit, and makes both results ready to
    // read.
    audio.join();
    EXPECT_EQ (difference, 0.0f);
    EXPECT_TRUE (ok);
    d.host.endEditing();

    // A region's track counts as the renderer's too. The change of track silences the keyboard,
    // and the renderer that played stops its sounding notes once.
    d.controller.setAuditionRegionSequence ("Perc");
    keyboard.noteOn (10, 38, 1.0f);
    EXPECT_GT (added (percRenderer), 1.0e-3f);
    EXPECT_EQ (added (drumsRenderer), 0.0f);
    EXPECT_FALSE (drumsRenderer.isAuditioning());

    // The snare rings for longer than these blocks unless it is cut.
    d.controller.setAuditionRegionSequence ("Drums");
    // The renderer needs this block to notice that its track no longer matches and to cut the
    // note. No new note is played before the track is switched back, so any sound after that would
    // be the old one still ringing.
    EXPECT_EQ (added (percRenderer), 0.0f);
    EXPECT_FALSE (percRenderer.isAuditioning());
    d.controller.setAuditionRegionSequence ("Perc");
    EXPECT_EQ (added (percRenderer), 0.0f) << "its ringing note was cut when the track stopped matching";
}

TEST_F (ZanticAraEditorRendererTest, BlocksItWasNotPreparedForAreRefusedAndNoBlockAllocates)
{
    d.controller.setAuditionRegionSequence ("Drums");
    keyboard.noteOn (10, 38, 1.0f);

    struct Case { const char* what; int samples, channels; bool ok; };
    // The limits are the 512 samples and 2 channels the fixture prepared. 17 by 1 stays within
    // both, 513 by 2 exceeds the first and 512 by 3 the second.
    const Case cases[] = {
        { "as prepared",         512, 2, true },
        { "smaller",              17, 1, true },
        { "empty",                 0, 2, true },
        { "longer than prepared", 513, 2, false },
        { "more channels",       512, 3, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto buffer = hostBlock (c.samples, c.channels);
        // Starts as the opposite of the expected result, so the value has to come from
        // processBlock.
        bool ok = ! c.ok;
        {
            // The buffer was filled before tracking starts, so its own memory is not counted
            // against the renderer.
            const zantic::test::ScopedAllocationTracker tracker;
            ok = drumsRenderer.processBlock (buffer, juce::AudioProcessor::Realtime::yes, {});
            EXPECT_EQ (tracker.count(), (size_t) 0);
        }

        EXPECT_EQ (ok, c.ok);

        if (! c.ok)
        {
            // A refused block must still hold the host's audio unchanged.
            EXPECT_EQ (addedTo (buffer), 0.0f);
        }
    }

    drumsRenderer.releaseResources();
    // 64 samples would fit the earlier preparation, so it is the release that makes the renderer
    // refuse.
    bool ok = true;
    EXPECT_EQ (added (drumsRenderer, 64, 2, &ok), 0.0f);
    EXPECT_FALSE (ok) << "released";
}

// The host may change an editor renderer's sequences and regions while it renders, outside edit
// cycles; the ARA library grows and shrinks the very lists a block walks.
TEST_F (ZanticAraEditorRendererTest, TheHostChangingItsSequencesAndRegionsWhileBlocksRenderLeavesTheBlocksAlone)
{
    constexpr int count = 300;
    std::vector<juce::ARARegionSequence*> tracks;
    std::vector<juce::ARAPlaybackRegion*> regions;

    // The tracks and regions exist before rendering starts; during rendering the host changes just
    // which of them are assigned.
    d.host.edit ([&]
    {
        for (int i = 0; i < count; ++i)
        {
            tracks.push_back (d.addTrack ("T" + std::to_string (i)));
            regions.push_back (d.addRegion (tracks.back(), 0.01 * i));
        }
    });

    // The keyboard plays for a track neither renderer has: every block walks both lists whole.
    auto* elsewhere = d.addTrack ("Elsewhere");
    d.controller.setAuditionRegionSequence (elsewhere);
    keyboard.noteOn (10, 38, 1.0f);

    {
        // The inner block destroys both render threads before the renderers are prepared again and
        // called from the test's own thread.
        SimulatedRenderThread drumsAudio (*drumsInstance, SimulatedRenderThread::Mode::realtime, 44100.0, 64, 3);
        SimulatedRenderThread percAudio (*percInstance, SimulatedRenderThread::Mode::realtime, 44100.0, 64, 4);

        for (int round = 0; round < 4; ++round)
        {
            // Rendering is started first, so that the assignments and removals below fall among
            // running blocks.
            for (auto* audio : { &drumsAudio, &percAudio })
                audio->render ({ 0, 20000, true, 1, 64 });

            for (int i = 0; i < count; ++i)
            {
                d.host.assignToEditorRenderer (drumsInstance, tracks[(size_t) i]);
                d.host.assignToEditorRenderer (percInstance, regions[(size_t) i]);
            }

            for (int i = count; --i >= 0;)
            {
                // The order of removal alternates so that entries leave from either end of the
                // lists. With i = 299, round 0 removes sequence 299 and region 0, while round 1
                // removes sequence 0 and region 299.
                d.host.removeFromEditorRenderer (drumsInstance, tracks[(size_t) (round % 2 == 0 ? i : count - 1 - i)]);
                d.host.removeFromEditorRenderer (percInstance, regions[(size_t) (round % 2 == 0 ? count - 1 - i : i)]);
            }
        }

        // The outputs and block counts are read after both threads have finished their work.
        EXPECT_TRUE (drumsAudio.waitUntilIdle());
        EXPECT_TRUE (percAudio.waitUntilIdle());
        EXPECT_GT (drumsAudio.getBlocksRendered(), 0);
        EXPECT_GT (percAudio.getBlocksRendered(), 0);

        for (auto& audio : { &drumsAudio, &percAudio })
            for (const auto& output : audio->takeOutputs())
                EXPECT_EQ (addedTo (output), 0.0f) << "the auditioned track is on neither renderer";
    }

    // Each renderer is left with what the host assigned first, and serves it.
    EXPECT_EQ (drumsRenderer.getRegionSequences(), std::vector<juce::ARARegionSequence*> { drums });
    EXPECT_EQ (percRenderer.getPlaybackRegions(), std::vector<juce::ARAPlaybackRegion*> { percRegion });

    // The threads drove the same instances with blocks of 64; the blocks that follow have 512
    // samples again.
    for (auto* r : { &drumsRenderer, &percRenderer })
        r->prepareToPlay (44100.0, 512, 2, juce::AudioProcessor::singlePrecision, juce::ARARenderer::AlwaysNonRealtime::no);

    d.controller.setAuditionRegionSequence ("Perc");
    keyboard.noteOn (10, 38, 1.0f);
    EXPECT_GT (added (percRenderer), 1.0e-3f);
    EXPECT_EQ (added (drumsRenderer), 0.0f);
}
