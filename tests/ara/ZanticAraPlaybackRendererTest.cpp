/*
 * Drives one bound playback renderer with simulated render threads and checks its samples, waiting
 * times, allocations and track bookkeeping. The fixture builds the document, assigns five regions
 * and waits for their audio, and expectedHostAudio puts the same song together independently for
 * comparison. A SimulatedRenderThread has to exist while a test looks at a filled schedule or
 * calls processBlock directly, because the instance is prepared through it. Later tests disturb
 * the renderer with edits, failing reads, a held edit lock and changes to its tracks, and check
 * what it does then.
 */
#include "ara/ZanticAraPlaybackRenderer.h"
#include "core/ZanticPluginProcessor.h"
#include "model/Identifiers.h"
#include "support/ara/SimulatedRenderThread.h"

#include "ara/AraPlaybackFixture.h"
#include "common/AllocationTracker.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace zantic::ara;
using zantic::ara::testing::SimulatedRenderThread;
using zantic::test::AraPlaybackDocument;

namespace
{
constexpr double rate = 48000.0;

/** The playback document with one bound plug-in instance rendering all its regions, and a
    second track "split" holding two regions cut at 5.5 s from one stereo recording. */
struct ZanticAraPlaybackRendererTest  : ::testing::Test
{
    AraPlaybackDocument d;
    ZanticDocumentController& controller = *d.host.getSpecialisation<ZanticDocumentController>();
    juce::AudioProcessor* instance = nullptr;
    ZanticAraPlaybackRenderer* renderer = nullptr;
    juce::ARARegionSequence* splitTrack = nullptr;
    juce::ARAPlaybackRegion* before = nullptr;   // song 5.0 - 5.5 s, source 1.0 s
    juce::ARAPlaybackRegion* after = nullptr;    // song 5.5 - 6.25 s, source 1.5 s

    void SetUp() override
    {
        // The two regions meet in the song at 5.5 s and in the source at 1.0 + 0.5 = 1.5 s, so
        // together they play one unbroken stretch of the recording.
        d.host.edit ([this]
        {
            splitTrack = d.host.addRegionSequence ("split", d.context);
            auto* take = d.host.addAudioModification (d.stereo, "T");
            before = d.host.addPlaybackRegion (take, splitTrack, { 5.0, 0.5, 1.0 });
            after = d.host.addPlaybackRegion (take, splitTrack, { 5.5, 0.75, 1.5 });
        });

        instance = d.host.addInstance (std::make_unique<ZanticPluginProcessor>());
        d.host.bind (instance, ARA::kARAPlaybackRendererRole);
        renderer = dynamic_cast<ZanticAraPlaybackRenderer*> (d.host.extensionOf (instance)->getPlaybackRenderer());
        ASSERT_NE (renderer, nullptr);

        for (auto* region : { d.first, d.second, d.third, before, after })
            d.host.assignToPlaybackRenderer (instance, region);

        ASSERT_TRUE (d.waitForAll());
    }

    void TearDown() override
    {
        EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
    }

    int group (const juce::String& key)   { return controller.pitchModel.FindGroup (key); }

    /** What the host hears of its own audio over [0, length): each region's source at its song
        position; the mono region resampled as one continuous render from its start. */
    juce::AudioBuffer<float> expectedHostAudio (int length, bool withSplitTrack = true)
    {
        juce::AudioBuffer<float> expected (2, length);
        expected.clear();

        // offset is the source position minus the song position, in samples. The first region
        // plays source 0.5 s at song 0, which gives 24000; the split track plays source sample
        // 48000 at song sample 240000, which gives -192000. One copy covers both split regions
        // because their cut is continuous.
        const auto copyStereo = [&] (juce::int64 songStart, juce::int64 songEnd, juce::int64 offset)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (auto i = songStart; i < std::min<juce::int64> (songEnd, length); ++i)
                    expected.setSample (ch, (int) i, d.stereoSamples[(size_t) ch][(size_t) (i + offset)]);
        };

        copyStereo (0, 48000, 24000);
        copyStereo (144000, 192000, 96000);

        if (withSplitTrack)
            copyStereo (240000, 300000, -192000);

        // The mono region fills song samples 48000 to 144000, starting 2 s into its 44.1 kHz
        // source. That is source sample 44100 / 48000 * 96000 = 88200, and the offset of 48000
        // takes song sample 48000 to 96000, the same 2 s at the song's rate.
        ResidentRegionPlayer reference (d.mono->getPlaybackCache(), 44100.0, 1, d.mono->getSampleCount(), rate, 96000);
        juce::AudioBuffer<float> resampled (2, 96000);
        reference.getReader().strict = true;
        reference.seekTo (std::llround (44100.0 / rate * 96000.0), 48000, 48000);
        EXPECT_TRUE (reference.render (juce::AudioSourceChannelInfo (resampled)));

        for (int ch = 0; ch < 2; ++ch)
            expected.copyFrom (ch, 48000, resampled, ch, 0, std::min (96000, length - 48000));

        return expected;
    }

    juce::AudioBuffer<float> render (SimulatedRenderThread::Mode mode, juce::int64 start, juce::int64 length, int minBlock = 1,
                                     int maxBlock = 512, juce::uint32 seed = 7)
    {
        // The thread object lives for this call only, so each render prepares the instance anew.
        // If there is no output, the buffer is empty and firstDifference returns 0 for it.
        SimulatedRenderThread thread (*instance, mode, rate, 512, seed);
        EXPECT_TRUE (thread.renderAndWait ({ start, length, true, minBlock, maxBlock }));
        auto outputs = thread.takeOutputs();
        return outputs.empty() ? juce::AudioBuffer<float>() : std::move (outputs.front());
    }
};

/** The first sample where the two differ by more than the tolerance, or -1. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance, int* channel = nullptr)
{
    // channel is written only when a sample differs, so callers set it to 0 beforehand to have a
    // valid index when just the lengths disagree. Equal samples with lengths 100 and 80 return 80.
    for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
            if (std::abs (a.getSample (ch, i) - b.getSample (ch, i)) > tolerance)
            {
                if (channel != nullptr)
                    *channel = ch;

                return i;
            }

    return a.getNumSamples() == b.getNumSamples() ? -1 : std::min (a.getNumSamples(), b.getNumSamples());
}
} // namespace

//==============================================================================
TEST_F (ZanticAraPlaybackRendererTest, EachRegionPlaysItsHostAudioAtItsSongPositionInRealtimeAndOffline)
{
    EXPECT_TRUE (renderer->getSchedule().empty()) << "no resident audio before the host prepares";
    {
        // Creating the thread object prepares the instance, which fills the schedule. The inner
        // block ends it before render creates the next one on the same instance.
        SimulatedRenderThread prepared (*instance, SimulatedRenderThread::Mode::realtime, rate, 512);
        const auto& schedule = renderer->getSchedule();
        ASSERT_EQ (schedule.size(), 5u);
        const auto afterEntry = std::find_if (schedule.begin(), schedule.end(), [this] (const auto& e) { return e.region == after; });
        ASSERT_NE (afterEntry, schedule.end());
        EXPECT_EQ (afterEntry->predecessor, renderer->getResidentPlayer (before)) << "the cut continues the region before it";
    }

    const int length = 312000;   // 6.5 s: the ends of every region and silence after them
    const auto expected = expectedHostAudio (length);

    for (const auto mode : { SimulatedRenderThread::Mode::realtime, SimulatedRenderThread::Mode::offline })
    {
        SCOPED_TRACE (mode == SimulatedRenderThread::Mode::realtime ? "realtime" : "offline");
        const auto output = render (mode, 0, length);
        int channel = 0;
        const auto at = firstDifference (output, expected, 1.0e-6f, &channel);
        EXPECT_EQ (at, -1) << "channel " << channel << ": " << output.getSample (channel, std::max (at, 0))
                           << " instead of " << expected.getSample (channel, std::max (at, 0));
    }
}

TEST_F (ZanticAraPlaybackRendererTest, PlayAudioOffSilencesOnlyThatTracksHostAudio)
{
    controller.pitchModel.SetPlayAudio (group ("split"), false);

    const int length = 312000;
    // Leaves song samples 240000 to 300000 silent and keeps the other tracks in, so muting the
    // wrong track would show as well.
    auto expected = expectedHostAudio (length, false);
    const auto output = render (SimulatedRenderThread::Mode::offline, 0, length, 64, 512);
    EXPECT_EQ (firstDifference (output, expected, 1.0e-6f), -1);
}

TEST_F (ZanticAraPlaybackRendererTest, NotesOfEveryTrackEqualALoneMidiRendererAlsoAfterTheHostRenamedTheTrack)
{
    // Notes in source seconds of the first region (source 0.5 - 1.5 s, song 0 - 1 s).
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    // The results are filled in by hand, which spares this test an analysis. Source 0.5 to 1.5 s
    // maps to song 0 to 1 s, so the note at source 0.6 s belongs at song 0.1 s.
    results->isDrums = true;
    results->notes = std::make_shared<NoteEventList>();
    results->hiddenNotes = std::make_shared<NoteEventList>();
    results->thresholds = PitchModel::getDefaultDrumThresholds();
    results->thresholdsSet = true;
    results->songStart = 0.0;
    results->songEnd = 1.0;
    results->sourceStart = 0.5;
    results->sourceEnd = 1.5;

    for (const auto& [start, note] : { std::pair { 0.6f, 36 }, { 0.9f, 38 }, { 1.2f, 42 } })
    {
        auto event = std::make_unique<NoteEvent>();
        event->startTime = start;
        event->endTime = start + 0.1f;
        event->note = note;
        event->velocity = 0.9f;
        results->notes->Insert (std::move (event));
    }

    // The results are tied to the region's identity, which stays the same in the rename below
    // while the track label changes.
    const auto identity = controller.getIdentityMap().identityOf (d.first);
    controller.applyRegionResults (identity, "drums", results, PitchModel::freshResults, {});

    const int length = 94 * 512;

    const auto loneNotes = [&] (const juce::String& track)
    {
        ZanticMidiRenderer lone (&controller.pitchModel, &controller.synthFactory, [track] (const juce::String& t) { return t == track; });
        lone.getPlayer().prepareToPlay (512, rate);
        // The key is the track label, a bar and the region's identity, the same form as in the
        // renderer under test. After the rename the notes must be found under "kit" and the
        // unchanged identity.
        lone.addRegionTrack (track + "|" + juce::String (identity));
        lone.syncTrackSettings (track);
        juce::AudioBuffer<float> out (2, length), block (2, 512);

        for (int done = 0; done < length; done += 512)
        {
            block.clear();
            lone.renderNotes (block, done / rate);

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, done, block, ch, 0, 512);
        }

        return out;
    };

    // The order matters: the second pass renames the track that the first pass has tested, and
    // from then on its group is looked up under the new name.
    for (const juce::String track : { "drums", "kit" })
    {
        SCOPED_TRACE (track);

        if (track == "kit")
            d.host.renameRegionSequence (d.track, "kit");

        // The two renders differ only in the notes, so their difference is the note layer. Their
        // fixed blocks of 512 match those of the lone renderer, because the start of a note can
        // depend on block boundaries.
        controller.pitchModel.SetPlayMidi (group (track), false);
        const auto audioOnly = render (SimulatedRenderThread::Mode::offline, 0, length, 512, 512);
        controller.pitchModel.SetPlayMidi (group (track), true);
        const auto withNotes = render (SimulatedRenderThread::Mode::offline, 0, length, 512, 512);
        const auto lone = loneNotes (track);

        ASSERT_GT (lone.getMagnitude (0, length), 0.01f) << "the lone renderer plays the notes";
        juce::AudioBuffer<float> noteLayer (withNotes);

        for (int ch = 0; ch < 2; ++ch)
            noteLayer.addFrom (ch, 0, audioOnly, ch, 0, length, -1.0f);

        // Adding the notes to the host audio and taking the audio away again rounds twice, so the
        // tolerance is wider than for host audio alone.
        EXPECT_EQ (firstDifference (noteLayer, lone, 1.0e-4f), -1);
    }
}

//==============================================================================
TEST_F (ZanticAraPlaybackRendererTest, AnEditDuringPlaybackFadesToSilenceAndCrossfadesBack)
{
    const auto expected = expectedHostAudio (20000);
    SimulatedRenderThread thread (*instance, SimulatedRenderThread::Mode::realtime, rate, 512);
    const auto fade = renderer->getFadeLength();
    ASSERT_EQ (fade, 144) << "3 ms at 48 kHz";
    // The song position runs on from call to call, and outputs are collected in this order:
    // playing, editing, recovered, editing again, stopped, playing again. The indices below rely
    // on it.
    ASSERT_TRUE (thread.renderAndWait ({ 0, 10000, true, 1, 512 }));

    // With the edit open the realtime blocks do not play their regions, so the 3000 samples
    // rendered here are the dropout that is checked below.
    d.host.beginEditing();
    ASSERT_TRUE (thread.renderAndWait ({ 10000, 3000, true, 1, 512 }));
    d.host.endEditing();
    ASSERT_TRUE (thread.renderAndWait ({ 13000, 3000, true, 1, 512 }));

    // A stop while the host edits, then playing again: no crossfade.
    d.host.beginEditing();
    // 300 samples outlast the fade of 144, so the output has reached silence before the transport
    // stops.
    ASSERT_TRUE (thread.renderAndWait ({ 16000, 300, true, 1, 512 }));
    ASSERT_TRUE (thread.renderAndWait ({ 16300, 200, false, 1, 512 }));
    d.host.endEditing();
    ASSERT_TRUE (thread.renderAndWait ({ 16500, 3000, true, 1, 512 }));

    const auto outputs = thread.takeOutputs();
    ASSERT_EQ (outputs.size(), 6u);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        EXPECT_EQ (outputs[0].getSample (ch, 9999), expected.getSample (ch, 9999));

        const auto last = expected.getSample (ch, 9999);

        for (int i = 0; i < 3000; ++i)
        {
            // The dropout holds the last sample played and scales it down in a straight line. With
            // a fade of 144, sample 0 has a gain of 143/144 and sample 143 a gain of 0, and what
            // follows stays silent.
            const auto gain = 1.0f - (float) std::min (i + 1, fade) / (float) fade;
            ASSERT_NEAR (outputs[1].getSample (ch, i), gain * last, 1.0e-6f) << "dropout sample " << i;
        }

        for (int i = 0; i < 3000; ++i)
        {
            // The recovery rises from silence, with a weight of 0 at the first sample and 1 from
            // sample 144 on. The song has moved on meanwhile, so playback resumes at 13000 and not
            // where it dropped out.
            const auto w = i < fade ? (float) i / (float) fade : 1.0f;
            ASSERT_NEAR (outputs[2].getSample (ch, i), expected.getSample (ch, 13000 + i) * w, 1.0e-6f) << "recovery sample " << i;
        }

        EXPECT_EQ (outputs[4].getMagnitude (ch, 0, 200), 0.0f) << "stopped";

        // The comparison is exact from the first sample on, since playback that starts after a
        // stop comes in at full level.
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (outputs[5].getSample (ch, i), expected.getSample (ch, 16500 + i)) << "no crossfade after a stop, sample " << i;
    }
}

// ARA lets a host assign regions outside edit cycles only while the instance does not render;
// one that does it while rendering must cost a dropout, never a block over a freed schedule.
TEST_F (ZanticAraPlaybackRendererTest, AHostAssigningRegionsOutsideEditCyclesWhileRenderingLeavesTheBlocksAlone)
{
    using Cycle = zantic::ara::testing::SimulatedAraHost::Cycle;
    constexpr int count = 200;
    std::vector<juce::ARAPlaybackRegion*> extra;

    d.host.edit ([&]
    {
        auto* take = d.host.addAudioModification (d.stereo, "X");
        auto* extraTrack = d.host.addRegionSequence ("extra", d.context);

        for (int i = 0; i < count; ++i)
            extra.push_back (d.host.addPlaybackRegion (take, extraTrack, { 0.005 * i, 0.25, 0.01 * i }));
    });

    {
        SimulatedRenderThread thread (*instance, SimulatedRenderThread::Mode::realtime, rate, 512, 11);

        for (int round = 0; round < 3; ++round)
        {
            // render does not wait for the blocks as renderAndWait does, so the assignments and
            // removals below run while blocks are being rendered. Blocks of at most 128 samples
            // give many moments at which the two can meet.
            thread.render ({ 0, 48000, true, 1, 128 });

            for (auto* region : extra)
                d.host.assignToPlaybackRenderer (instance, region, Cycle::outsideEditCycles);

            for (auto* region : extra)
                d.host.removeFromPlaybackRenderer (instance, region, Cycle::outsideEditCycles);
        }

        EXPECT_TRUE (thread.waitUntilIdle());
        EXPECT_GT (thread.getBlocksRendered(), 0);

        // Which blocks drop out depends on timing, so the samples cannot be predicted and are only
        // checked to be finite.
        for (const auto& output : thread.takeOutputs())
            for (int ch = 0; ch < output.getNumChannels(); ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << "channel " << ch << ", sample " << i;
    }

    // What the host left assigned plays as before.
    const int length = 312000;
    // Each round removed the regions it had assigned, so the fixture's five are what remains to be
    // heard.
    const auto output = render (SimulatedRenderThread::Mode::realtime, 0, length);
    int channel = 0;
    const auto at = firstDifference (output, expectedHostAudio (length), 1.0e-6f, &channel);
    EXPECT_EQ (at, -1) << "channel " << channel;
    EXPECT_EQ (renderer->getPlaybackRegions().size(), 5u);
}

//==============================================================================
TEST_F (ZanticAraPlaybackRendererTest, AnOfflineRenderRightAfterSampleAccessReturnedWaitsAndRendersExactly)
{
    d.host.enableSampleAccess (d.stereo, false);
    // There is no waitForAll after access returns, because the offline render itself has to wait
    // until the stereo audio is prepared again.
    d.host.enableSampleAccess (d.stereo, true);

    const int length = 312000;
    const auto output = render (SimulatedRenderThread::Mode::offline, 0, length, 100, 512);
    EXPECT_EQ (firstDifference (output, expectedHostAudio (length), 1.0e-6f), -1);
}

TEST_F (ZanticAraPlaybackRendererTest, FailingHostReadsGiveSilentOfflineBlocksAndOneLogLine)
{
    // The failure has to be in place before the samples are replaced, because the replacement
    // makes the source be read again. The new samples equal the old ones, so silence can only come
    // from the failed reads.
    d.host.getAudioAccess().setReadFailure (d.stereo->getHostRef(), [] (ARA::ARASamplePosition, ARA::ARASampleCount) { return true; });
    d.host.replaceAudioSourceSamples (d.stereo, 48000.0, d.stereoSamples);
    ASSERT_TRUE (d.waitForAll());

    const zantic::test::ScopedLogCapture log;
    renderer->setOfflineWaitLimitMs (200);
    const auto output = render (SimulatedRenderThread::Mode::offline, 0, 96000, 512, 512);

    EXPECT_EQ (output.getMagnitude (0, 48000), 0.0f) << "the stereo region's blocks";
    EXPECT_GT (output.getMagnitude (48000, 48000), 0.1f) << "the mono region still plays";
    const auto lines = log.getLines();
    int failures = 0;

    // 94 blocks of 512 touch the stereo region's 48000 samples, yet the message must appear in the
    // log just once.
    for (const auto& line : lines)
        failures += line == ZanticAraPlaybackRenderer::offlineFailureMessage ? 1 : 0;

    EXPECT_EQ (failures, 1) << lines.joinIntoString ("\n");
}

TEST_F (ZanticAraPlaybackRendererTest, AnOfflineBlockWhileTheHostHoldsTheEditLockFailsAfterTheBoundInsteadOfHanging)
{
    renderer->setOfflineWaitLimitMs (200);
    const zantic::test::ScopedLogCapture log;
    // Created before the edit begins, so that the held lock is met by the block and not by the
    // preparation.
    SimulatedRenderThread thread (*instance, SimulatedRenderThread::Mode::offline, rate, 512);

    d.host.beginEditing();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The outer limit of 20 s turns a hang into a failed test. The edit is ended before the
    // assertion, so that a failure does not leave the host in an open cycle.
    const auto ended = thread.renderAndWait ({ 0, 512, true, 512, 512 }, 20000);
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
    d.host.endEditing();

    ASSERT_TRUE (ended) << "the bounce hung";
    EXPECT_GE (waited, 190.0);
    EXPECT_EQ (thread.takeOutputs().front().getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (log.getLines().contains (ZanticAraPlaybackRenderer::offlineFailureMessage));

    ASSERT_TRUE (thread.renderAndWait ({ 0, 512, true, 512, 512 }));
    EXPECT_GT (thread.takeOutputs().front().getMagnitude (0, 512), 0.1f) << "the next block renders again";
}

TEST_F (ZanticAraPlaybackRendererTest, OversizedOrNarrowBlocksAreSilentAndFalse)
{
    // Prepares the instance for blocks of up to 512 samples and renders nothing itself; the blocks
    // below go straight to processBlock on the test's own thread.
    SimulatedRenderThread thread (*instance, SimulatedRenderThread::Mode::offline, rate, 512);
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    position.setTimeInSamples (1000);

    struct Case { const char* what; int channels, samples; bool expected; };
    const Case cases[] = {
        { "as prepared",         2, 512, true },
        { "one sample longer",   2, 513, false },
        { "fewer channels",      1, 256, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioBuffer<float> buffer (c.channels, c.samples);
        buffer.clear();
        // A sample left in the buffer shows whether a refused block is cleared, since an empty
        // buffer would be silent anyway.
        buffer.setSample (0, 0, 0.5f);
        EXPECT_EQ (renderer->processBlock (buffer, juce::AudioProcessor::Realtime::no, position), c.expected);

        if (! c.expected)
            EXPECT_EQ (buffer.getMagnitude (0, c.samples), 0.0f);
        else
            EXPECT_GT (buffer.getMagnitude (0, c.samples), 0.1f);
    }
}

TEST_F (ZanticAraPlaybackRendererTest, ProcessBlockAllocatesNothing)
{
    SimulatedRenderThread thread (*instance, SimulatedRenderThread::Mode::realtime, rate, 512);
    controller.pitchModel.SetPlayMidi (group ("drums"), true);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);

    // Over the split, the resampled region, and the edges of each; realtime and offline.
    for (const auto realtime : { juce::AudioProcessor::Realtime::yes, juce::AudioProcessor::Realtime::no })
        for (const juce::int64 start : { 47800, 60000, 143900, 263800 })
        {
            // The starts 47800, 143900 and 263800 let a block run across 48000, 144000 and 264000,
            // where regions meet, while 60000 lies inside the resampled region.
            position.setTimeInSamples (start);
            renderer->processBlock (buffer, realtime, position);   // warms the voices and resampler up

            // Counting starts after the warm-up. The first counted block goes back to start, so a
            // jump in the song position is among the things that must not allocate.
            const zantic::test::ScopedAllocationTracker tracker;

            for (int i = 0; i < 4; ++i)
            {
                position.setTimeInSamples (start + 512 * i);
                renderer->processBlock (buffer, realtime, position);
            }

            EXPECT_EQ (tracker.count(), 0u) << "at " << start;
        }
}

//==============================================================================
namespace
{
std::vector<juce::String> trackKeysOf (const ZanticAraPlaybackRenderer& r, juce::ARARegionSequence* sequence)
{
    std::vector<juce::String> keys;
    const auto found = r.getMidiRenderers().find (sequence);

    if (found != r.getMidiRenderers().end())
        for (const auto& [key, track] : found->second->getPlayer().getTracks())
            keys.push_back (key);

    return keys;
}

// The order of the identities is not known beforehand, so the expected keys are sorted to match
// the ascending order in which trackKeysOf returns them.
std::vector<juce::String> sorted (std::vector<juce::String> keys)
{
    std::sort (keys.begin(), keys.end());
    return keys;
}
} // namespace

TEST_F (ZanticAraPlaybackRendererTest, TrackSyncFollowsTheHostAndTheNoteModel)
{
    // Stays alive through all cases, so the renderer remains prepared, and a MIDI renderer created
    // on the way has to be ready to play too.
    SimulatedRenderThread prepared (*instance, SimulatedRenderThread::Mode::realtime, rate, 512);
    auto& identities = controller.getIdentityMap();
    const auto id = [&] (juce::ARAPlaybackRegion* region) { return juce::String (identities.identityOf (region)); };
    PitchModel::Listener& asModelListener = *renderer;

    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::function<void()> check;
    };

    // The cases run in order on one document and build on each other: the second gives after a new
    // identity, the third replaces it, and later ones remove the region, assign it again and move
    // it. They cannot be reordered or run singly.
    const Case cases[] = {
        { "a host rename reloads every region track under the new label with the track's mix",
          [&]
          {
              // The volume is set under the old name, so finding 0.25 after the rename shows that
              // the mix moved along with the label.
              controller.pitchModel.SetGroupFloat (group ("drums"), IDs::AudioPlayVol, 0.25f);
              d.host.renameRegionSequence (d.track, "kit");
          },
          [&]
          {
              EXPECT_EQ (trackKeysOf (*renderer, d.track),
                         sorted ({ "kit|" + id (d.first), "kit|" + id (d.second), "kit|" + id (d.third) }));
              EXPECT_EQ (renderer->getListenedSequences().at (d.track), "kit");
              EXPECT_FLOAT_EQ (renderer->getMidiRenderers().at (d.track)->getAudioVolume(), 0.25f);
          } },
        { "an identity split keeps the old key's track and adds one",
          [&]
          {
              // after first takes on the identity of before, so that two regions share one key,
              // and then gets a copy of its own. The shared key must survive for before while the
              // copy is added, and the key that after had at the start is gone.
              const auto old = id (after);
              identities.record (after, id (before).toStdString(), id (before).toStdString());
              controller.pitchModel.NotifyRegionKeyRenamed ("split", old.toStdString(), id (before).toStdString());
              identities.record (after, "split-copy", "split-copy");
              controller.pitchModel.CloneRegion ("split", id (before), "split-copy");
          },
          [&]
          {
              EXPECT_EQ (trackKeysOf (*renderer, splitTrack), sorted ({ "split|" + id (before), "split|split-copy" }));
          } },
        { "a new identity nobody else keeps moves the region's track",
          [&]
          {
              // This time after alone holds its identity, so its track is replaced and the number
              // of keys stays at two.
              const auto old = id (after);
              identities.record (after, "moved-on", "moved-on");
              controller.pitchModel.NotifyRegionKeyRenamed ("split", old.toStdString(), "moved-on");
          },
          [&]
          {
              EXPECT_EQ (trackKeysOf (*renderer, splitTrack), sorted ({ "split|" + id (before), "split|moved-on" }));
          } },
        { "a group added in exact letter case brings the group's settings",
          [&]
          {
              controller.pitchModel.SetGroupBool (group ("split"), IDs::PlayMidi, true);
              // Changing the group's setting has not yet reached the MIDI renderer, as the check
              // after this call shows. A name in other letter case must not bring it over; the
              // exact name below does.
              asModelListener.groupAdded ("SPLIT", {}, {}, false, false, false, {}, {}, true, true, 1.0f, 0.0f, 1.0f, 0.0f);
              EXPECT_FALSE (renderer->getMidiRenderers().at (splitTrack)->isPlayingMidi()) << "looked up by the exact name";
              asModelListener.groupAdded ("split", {}, {}, false, false, false, {}, {}, true, true, 1.0f, 0.0f, 1.0f, 0.0f);
          },
          [&]
          {
              EXPECT_TRUE (renderer->getMidiRenderers().at (splitTrack)->isPlayingMidi());
          } },
        { "removing a sequence's last region destroys its MIDI renderer",
          [&]
          {
              d.host.removeFromPlaybackRenderer (instance, before);
              d.host.removeFromPlaybackRenderer (instance, after);
          },
          [&]
          {
              EXPECT_EQ (renderer->getMidiRenderers().count (splitTrack), 0u);
              EXPECT_EQ (renderer->getListenedSequences().count (splitTrack), 0u);
              EXPECT_EQ (renderer->getSchedule().size(), 3u);
          } },
        { "a new region on it makes a fresh, prepared one",
          [&] { d.host.assignToPlaybackRenderer (instance, after); },
          [&]
          {
              ASSERT_EQ (renderer->getMidiRenderers().count (splitTrack), 1u);
              // The instance was prepared before this MIDI renderer existed, so the rate and block
              // size have to be passed on when it is created.
              auto& player = renderer->getMidiRenderers().at (splitTrack)->getPlayer();
              EXPECT_EQ (player.getSampleRate(), rate);
              EXPECT_EQ (player.getBlockSize(), 512);
              EXPECT_EQ (trackKeysOf (*renderer, splitTrack), sorted ({ "split|" + id (after) }));
          } },
        { "a sequence destroyed after its regions while the renderer listens leaves nothing pointing at it",
          [&]
          {
              d.host.edit ([&]
              {
                  d.host.movePlaybackRegionToSequence (after, d.track);
                  d.host.removeRegionSequence (splitTrack);
              });
          },
          [&]
          {
              EXPECT_EQ (renderer->getMidiRenderers().count (splitTrack), 0u);
              EXPECT_EQ (renderer->getListenedSequences().count (splitTrack), 0u);

              // splitTrack now points at a destroyed sequence. It is used only as an address to
              // compare with, and is set to null once the checks are done.
              for (const auto& entry : renderer->getSchedule())
                  EXPECT_NE (entry.regionSequence, splitTrack);

              EXPECT_EQ (renderer->getSchedule().size(), 4u);
              splitTrack = nullptr;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.act();
        c.check();
    }

    // Whatever happened to the tracks, blocks still render.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    position.setTimeInSamples (1000);
    EXPECT_TRUE (renderer->processBlock (buffer, juce::AudioProcessor::Realtime::no, position));
}
