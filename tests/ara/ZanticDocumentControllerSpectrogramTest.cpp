/*
 * Exercises how the document controller queues, starts, cancels and collects spectrogram tasks,
 * driving it through a simulated ARA host. Requests enter a queue, move to a running list, and
 * stay there after finishing until pollAnalysis hands their layers to the pitch model. The
 * recorder listens to that model and keeps the announcements in order, while the running and
 * queued lists are compared as short texts. Holding the host's sample reads freezes a task
 * halfway, which makes the timing of cancellation testable. A test that holds reads must release
 * them from a second thread whenever the call under test waits for the task.
 */
#include "ara/ZanticDocumentController.h"
#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"
#include "analysis/SpectrogramGaborator.h"
#include "ara/AraTrackTable.h"
#include "ara/ZanticAraAudioSource.h"
#include "ara/AraTestSupport.h"
#include "support/ara/SimulatedAraHost.h"

#include "common/AsyncWait.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <thread>

using namespace zantic::ara;
using zantic::ara::testing::SimulatedAraHost;
using zantic::ara::testing::SimulatedAudioAccess;

namespace
{
// One channel of a quiet 440 Hz tone, its length rounded to whole samples: 0.5 seconds at 48000 Hz
// gives 24000 of them.
SimulatedAudioAccess::Samples sine (double sampleRate, double seconds)
{
    std::vector<float> channel ((size_t) std::llround (seconds * sampleRate));

    for (size_t i = 0; i < channel.size(); ++i)
        channel[i] = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) i / sampleRate);

    return { channel };
}

/** The note model's spectrogram and job announcements, as text. */
struct Recorder  : PitchModel::Listener
{
    std::vector<std::string> events;
    // Holds the last layer announced under a key; a repeated key replaces the earlier layer but
    // still adds another event.
    std::map<std::string, std::shared_ptr<SpectrogramBase>> layers;

    void analysisJobStarted (const juce::String& job, const juce::String& track) override    { events.push_back ("started " + job.toStdString() + " " + track.toStdString()); }
    void analysisJobFinished (const juce::String& job, const juce::String& track) override   { events.push_back ("finished " + job.toStdString() + " " + track.toStdString()); }
    void spectrogramChanged (juce::String key, std::shared_ptr<SpectrogramBase> layer, bool) override
    {
        events.push_back ("layer " + key.toStdString());
        layers[key.toStdString()] = std::move (layer);
    }
};

/** A host document with the plug-in's controller and a musical context; an editor on demand. */
struct ZanticDocumentControllerSpectrogramTest  : ::testing::Test
{
    // Declared first so that it is destroyed last: the controller reference, the context pointer
    // and the editor's processor all depend on the host.
    SimulatedAraHost host { { true, true, true, true, createARAFactory() } };
    ZanticDocumentController& controller = *host.getSpecialisation<ZanticDocumentController>();
    juce::ARAMusicalContext* context = host.addMusicalContext ("song", { { 0.0, 0.0 }, { 2.0, 4.0 } });
    Recorder recorder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Lets a test close the document itself; the destructor's call then finds the flag set and
    // returns.
    bool isShutDown = false;

    ZanticDocumentControllerSpectrogramTest()   { controller.pitchModel.addListener (&recorder); }
    ~ZanticDocumentControllerSpectrogramTest() override   { shutDown(); }

    // Takes the document down in dependency order and then checks that the host counted no breach
    // of its rules. The destructor calls it too, so every test in this fixture gets that check.
    void shutDown()
    {
        if (std::exchange (isShutDown, true))
            return;

        // The recorder is a member declared after the host and dies before it, so it has to leave
        // the listener list first.
        controller.pitchModel.removeListener (&recorder);
        if (editor != nullptr)
            controller.unregisterEditor (static_cast<ZanticEditor*> (editor.get()));

        // A JUCE editor must be deleted before its processor, and the host was given that
        // processor, so this comes before the host closes.
        editor.reset();
        // A task blocked in a held read could not end, and closing the document waits for running
        // tasks.
        host.getAudioAccess().holdReads (false);
        host.shutDown();
        EXPECT_EQ (host.getBreaches().total(), 0) << host.getBreaches().describe();
    }

    void openEditor()
    {
        // A window registered with the document but showing no view of it: an ARA view would
        // ask for its own track's analyses, and the requests here are the test's.
        auto* instance = host.addInstance (std::make_unique<ZanticPluginProcessor>());
        // The caller owns what createEditor returns; the cast below relies on this processor
        // making a ZanticEditor.
        editor.reset (instance->createEditor());
        controller.registerEditor (static_cast<ZanticEditor*> (editor.get()));
        // A failed ASSERT here leaves only this helper, and the calling test carries on.
        ASSERT_FALSE (controller.editors.empty());
    }

    std::string identity (const juce::ARAPlaybackRegion* region)   { return controller.getIdentityMap().identityOf (region); }

    // Joins the tasks in list order, so comparing the text also checks their order. A task bound
    // to a playback region reads "T0 region", one without reads "T1 whole".
    static std::string describe (const ZanticDocumentController::SpectrogramTaskList& tasks)
    {
        std::string text;

        for (const auto& t : tasks)
            text += (text.empty() ? "" : ", ") + getAraTrackLabel (t->getRegionSequence()).toStdString()
                  + (t->getPlaybackRegion() != nullptr ? " region" : " whole");

        return text;
    }

    std::string running() const   { return describe (controller.getRunningSpectrogramTasks()); }
    std::string queued() const    { return describe (controller.getQueuedSpectrogramTasks()); }

    // Waits up to a minute for the running tasks to end, without collecting them: they remain in
    // the running list until pollAnalysis. An empty list counts as finished at once.
    bool runningFinish()
    {
        return zantic::test::waitUntil ([this]
        {
            for (const auto& t : controller.getRunningSpectrogramTasks())
                if (! t->isFinished())
                    return false;

            return true;
        }, 60000);
    }
};
} // namespace

//==============================================================================
TEST_F (ZanticDocumentControllerSpectrogramTest, ShowingTheSpectrogramGivesEveryRegionOfASourceItsOwnLayerWhereItPlays)
{
    juce::ARAPlaybackRegion *whole = nullptr, *moved = nullptr;

    host.edit ([&]
    {
        auto* loop = host.addAudioSource ("loop", 48000.0, sine (48000.0, 2.0));
        auto* drums = host.addRegionSequence ("Drums", context, ARA::ARAColor { 0.2f, 0.4f, 1.0f });
        whole = host.addPlaybackRegion (host.addAudioModification (loop, "A"), drums, { 0.0, 2.0 });
        // Source seconds 1 to 2, heard from song second 5.
        moved = host.addPlaybackRegion (host.addAudioModification (loop, "B"), drums, { 5.0, 1.0, 1.0 });
    });

    openEditor();
    const auto group = controller.pitchModel.FindGroup ("Drums");
    // Showing the layer is what makes the requests here; the test never calls an analyse method
    // itself.
    controller.pitchModel.SetShowLayer (group, 0, true);

    EXPECT_EQ (running(), "Drums region") << "the second region's request is covered by the first's task";
    EXPECT_EQ (queued(), "");
    EXPECT_TRUE (controller.isPollingAnalysis());
    EXPECT_FALSE (controller.isAnalysing ("Drums")) << "spectrograms do not count as analysing notes";
    ASSERT_TRUE (runningFinish());
    controller.pollAnalysis();

    const auto wholeKey = "Drums|" + identity (whole), movedKey = "Drums|" + identity (moved);
    // One task serves both regions, so a single started and finished pair encloses two layer
    // announcements.
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "started Spectrogram Drums", "layer " + wholeKey, "layer " + movedKey,
                                                            "finished Spectrogram Drums" }));
    EXPECT_EQ (running(), "");
    // Polling is checked after a further round, one that finds no task to collect.
    controller.pollAnalysis();
    EXPECT_FALSE (controller.isPollingAnalysis()) << "nothing left to poll";

    const auto wholeLayer = controller.pitchModel.GetSpectrogram ("Drums", juce::String (identity (whole)));
    const auto movedLayer = controller.pitchModel.GetSpectrogram ("Drums", juce::String (identity (moved)));
    ASSERT_NE (wholeLayer, nullptr);
    ASSERT_NE (movedLayer, nullptr);
    EXPECT_EQ (wholeLayer, recorder.layers[wholeKey]);
    EXPECT_NE (wholeLayer, movedLayer) << "each region its own layer";
    EXPECT_EQ (wholeLayer->getImage(), movedLayer->getImage()) << "over one picture";
    EXPECT_EQ (movedLayer->getName().toStdString(), movedKey + ":spec");
    // The region starts at song second 5, lasts 1 second and begins 1 second into its source,
    // hence 5 to 6 in the song and 1 to 2 in the source.
    EXPECT_EQ (movedLayer->getSongRange(), juce::Range<double> (5.0, 6.0));
    EXPECT_EQ (movedLayer->getSourceRange(), juce::Range<double> (1.0, 2.0));
    EXPECT_EQ (wholeLayer->getSongRange(), juce::Range<double> (0.0, 2.0));
    // The track colour scaled to bytes: 0.2 * 255 = 51 (0x33), 0.4 * 255 = 102 (0x66), 1.0 gives
    // 0xff, all behind an opaque alpha.
    EXPECT_EQ (wholeLayer->getColour(), 0xff3366ffu) << "the track's colour";
}

TEST_F (ZanticDocumentControllerSpectrogramTest, RequestsAreCoveredStartOutsideEditCyclesAndAtMostFiveRun)
{
    std::vector<juce::ARAAudioSource*> sources;
    std::vector<juce::ARAPlaybackRegion*> regions;
    std::vector<std::string> tracks;

    // Six tracks of one region each, and a second region on the first track's source.
    // No sample access yet: nothing can start, so the queue shows what was asked.
    host.edit ([&]
    {
        for (int i = 0; i < 6; ++i)
        {
            tracks.push_back ("T" + std::to_string (i));
            sources.push_back (host.addAudioSource ("s" + std::to_string (i), 48000.0, sine (48000.0, 0.5), false));
            auto* sequence = host.addRegionSequence (tracks.back(), context);
            regions.push_back (host.addPlaybackRegion (host.addAudioModification (sources.back(), "m" + std::to_string (i)), sequence, { 0.0, 0.5 }));
        }

        // Has its own modification but shares source 0 with the first region, which is what lets
        // one task cover both. It gets index 6.
        regions.push_back (host.addPlaybackRegion (host.addAudioModification (sources[0], "again"), regions[0]->getRegionSequence(), { 1.0, 0.5 }));
    });

    const auto regionKey = [&] (size_t i) { return juce::String (identity (regions[i])); };

    struct Step { const char* what; std::function<void()> request; std::string queue; };
    // The steps build on each other: each expected queue includes what earlier steps left, so
    // their order matters.
    const Step steps[] = {
        { "no editor: no region request",             [&] { controller.analyseRegionSpectrogram ("T0", regionKey (0)); }, "" },
        { "a track request needs no editor",          [&] { controller.analyseTrackSpectrogram ("T1"); },                 "T1 whole" },
        { "a whole track again is queued again",      [&] { controller.analyseTrackSpectrogram ("T1"); },                 "T1 whole, T1 whole" },
        { "with an editor a region",                  [&] { openEditor(); controller.analyseRegionSpectrogram ("T0", regionKey (0)); }, "T1 whole, T1 whole, T0 region" },
        { "a region on a queued task's source",       [&] { controller.analyseRegionSpectrogram ("T0", regionKey (6)); }, "T1 whole, T1 whole, T0 region" },
        { "an unknown track",                         [&] { controller.analyseTrackSpectrogram ("Kit"); },                "T1 whole, T1 whole, T0 region" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.request();
        EXPECT_EQ (queued(), step.queue);
        EXPECT_EQ (running(), "");
    }

    // The track had two identical entries in the queue; one goes and one stays.
    controller.cancelSpectrogramForTrack (regions[1]->getRegionSequence());
    EXPECT_EQ (queued(), "T1 whole, T0 region") << "a queued task goes without a word";
    EXPECT_TRUE (recorder.events.empty());

    // Reads are held, so that what starts keeps running.
    auto& audio = host.getAudioAccess();
    // Set before access is granted, because the first task starts as soon as the edit cycle ends
    // and would otherwise be free to finish.
    audio.holdReads (true);

    host.edit ([&]
    {
        for (auto* source : sources)
            host.enableSampleAccess (source, true);

        EXPECT_EQ (running(), "") << "nothing starts inside an edit cycle";
    });

    // One start per chance: the end of the cycle starts the first, each new request another.
    EXPECT_EQ (running(), "T1 whole");
    controller.analyseTrackSpectrogram ("T1");
    EXPECT_EQ (running(), "T1 whole") << "the running whole track covers the request";
    EXPECT_EQ (queued(), "T0 region");

    // With T1 running and T0 queued, each request joins the back of the queue and the front one
    // starts: T2 starts T0, T3 starts T2, T4 starts T3 and T5 starts T4, which leaves T5 waiting.
    for (const auto* track : { "T2", "T3", "T4", "T5" })
        controller.analyseTrackSpectrogram (track);

    EXPECT_EQ (running(), "T1 whole, T0 region, T2 whole, T3 whole, T4 whole");
    EXPECT_EQ (queued(), "T5 whole") << "five run at most";

    audio.holdReads (false);
    ASSERT_TRUE (runningFinish());
    EXPECT_EQ (queued(), "T5 whole") << "until their results are collected";
    controller.pollAnalysis();
    EXPECT_EQ (running(), "T5 whole");
    ASSERT_TRUE (runningFinish());
    controller.pollAnalysis();

    // Whole-track tasks also deliver their layers under region keys, and region 6 gets one
    // although its request was covered by the task for region 0.
    for (size_t i = 0; i < regions.size(); ++i)
        EXPECT_NE (controller.pitchModel.GetSpectrogram (juce::String (getAraTrackLabel (regions[i]->getRegionSequence())), regionKey (i)), nullptr) << i;
}

TEST_F (ZanticDocumentControllerSpectrogramTest, WithdrawnSampleAccessCancelsTheSpectrogramAndItsReturnQueuesItAgain)
{
    juce::ARAAudioSource *loop = nullptr, *other = nullptr;
    juce::ARAPlaybackRegion *region = nullptr, *otherRegion = nullptr;

    host.edit ([&]
    {
        loop = host.addAudioSource ("loop", 48000.0, sine (48000.0, 1.0));
        other = host.addAudioSource ("other", 48000.0, sine (48000.0, 1.0));
        auto* drums = host.addRegionSequence ("Drums", context);
        region = host.addPlaybackRegion (host.addAudioModification (loop, "A"), drums, { 0.0, 1.0 });
        otherRegion = host.addPlaybackRegion (host.addAudioModification (other, "B"), drums, { 2.0, 1.0 });
    });

    // Preparation for playback is over before reads are held, so it cannot be the read that gets
    // caught below.
    ASSERT_TRUE (zantic::test::waitForPlaybackPrepared (loop) && zantic::test::waitForPlaybackPrepared (other));
    auto& audio = host.getAudioAccess();
    audio.holdReads (true);
    controller.analyseTrackSpectrogram ("Drums");
    ASSERT_EQ (running(), "Drums whole");
    // Proves that the task is in the middle of a read, so the withdrawal really has something to
    // wait for.
    ASSERT_TRUE (audio.waitForHeldRead (60000));
    recorder.events.clear();

    std::atomic<bool> released { false };
    // Withdrawing access blocks this thread until the caught read returns, so the release has to
    // come from another one. The flag is set before the release; a withdrawal that did not wait
    // would return within the 200 ms and find it still false.
    std::thread releaser ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        released = true;
        audio.holdReads (false);
    });

    // The host counts a breach for a reader still open when access ends.
    host.enableSampleAccess (loop, false);
    EXPECT_TRUE (released.load()) << "the withdrawal waited for the read it caught";
    releaser.join();

    // No layer event appears between the two: the cancelled task delivers nothing, not even for
    // the source that kept its access.
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "finished Spectrogram Drums", "started Spectrogram Drums" }));
    EXPECT_EQ (running(), "Drums region") << "the other source's region is analysed again at once";
    EXPECT_EQ (controller.getSamplesAccessPendingSources(), (std::set<juce::ARAAudioSource*> { loop }));

    host.enableSampleAccess (loop, true);
    EXPECT_TRUE (controller.getSamplesAccessPendingSources().empty());
    // Reads flow again by now, so the first task may already be done; it is still listed because
    // nothing has polled since.
    EXPECT_EQ (running(), "Drums region, Drums region");
    ASSERT_TRUE (runningFinish());
    controller.pollAnalysis();

    EXPECT_NE (controller.pitchModel.GetSpectrogram ("Drums", juce::String (identity (region))), nullptr);
    EXPECT_NE (controller.pitchModel.GetSpectrogram ("Drums", juce::String (identity (otherRegion))), nullptr);
}

TEST_F (ZanticDocumentControllerSpectrogramTest, ChangedOrRemovedAudioCancelsItsSpectrogramAndLeavesNoThread)
{
    juce::ARAAudioSource* loop = nullptr;
    juce::ARARegionSequence* drums = nullptr;
    juce::ARAPlaybackRegion* region = nullptr;

    host.edit ([&]
    {
        loop = host.addAudioSource ("loop", 48000.0, sine (48000.0, 1.0));
        drums = host.addRegionSequence ("Drums", context);
        region = host.addPlaybackRegion (host.addAudioModification (loop, "A"), drums, { 0.0, 1.0 });
    });

    ASSERT_TRUE (zantic::test::waitForPlaybackPrepared (loop));
    auto& audio = host.getAudioAccess();
    audio.holdReads (true);

    struct Case { const char* what; std::function<void()> before, change; bool runsAgain; };
    // The cases run in order on one document: the third first reactivates the source that the
    // second deactivated, and an empty "before" is skipped.
    const Case cases[] = {
        { "a new sample rate queues it again", {}, [&] { host.replaceAudioSourceSamples (loop, 44100.0, sine (44100.0, 1.0)); }, true },
        { "deactivation for undo cancels it",  {}, [&] { host.deactivateAudioSourceForUndo (loop, true); },                      false },
        { "removing the region cancels it",    [&] { host.deactivateAudioSourceForUndo (loop, false); },
                                               [&] { host.removePlaybackRegion (region); },                                      false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.before)
            c.before();

        // The previous case's new task may have read its short source through one of the slow
        // disk's release windows and finished: collect it, so that this case starts its own.
        if (! running().empty())
        {
            const auto allFinished = [this]
            {
                for (const auto& t : controller.getRunningSpectrogramTasks())
                    if (! t->isFinished())
                        return false;

                return true;
            };

            // A zero timeout only asks whether a read is held now. Either the old task is stuck in
            // a read and can serve this case, or it has finished and must be collected.
            ASSERT_TRUE (zantic::test::waitUntil ([&] { return audio.waitForHeldRead (0) || allFinished(); }, 60000));

            if (! audio.waitForHeldRead (0))
                controller.pollAnalysis();
        }

        if (running().empty())
            controller.analyseTrackSpectrogram ("Drums");

        ASSERT_FALSE (running().empty());
        ASSERT_TRUE (audio.waitForHeldRead (60000));
        // Drops the start of the task, and any results just collected, so that the first event
        // left comes from the change itself.
        recorder.events.clear();

        // Each read the host holds ends after a while, as a slow disk's would.
        std::atomic<bool> stop { false };
        // The change may wait on this thread for its task, so another thread opens the hold
        // briefly every 20 ms. A pass ends with reads held again, which leaves them held for the
        // next case.
        std::thread slowDisk ([&] { while (! stop) { std::this_thread::sleep_for (std::chrono::milliseconds (20)); audio.holdReads (false); audio.holdReads (true); } });
        c.change();
        stop = true;
        slowDisk.join();

        ASSERT_FALSE (recorder.events.empty());
        EXPECT_EQ (recorder.events.front(), "finished Spectrogram Drums");
        EXPECT_EQ (! running().empty(), c.runsAgain);
        EXPECT_TRUE (queued().empty());

        if (c.runsAgain)
        {
            EXPECT_EQ (recorder.events, (std::vector<std::string> { "finished Spectrogram Drums", "started Spectrogram Drums" }));
        }
    }

    // The document goes while a task runs: it waits for it and says so.
    host.edit ([&] { region = host.addPlaybackRegion (host.addAudioModification (loop, "B"), drums, { 0.0, 1.0 }); });
    controller.analyseTrackSpectrogram ("Drums");
    ASSERT_EQ (running(), "Drums whole");
    ASSERT_TRUE (audio.waitForHeldRead (60000));
    recorder.events.clear();
    std::thread late ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); audio.holdReads (false); });
    // Starts capturing before the document closes, since the closing message is what gets checked.
    const zantic::test::ScopedLogCapture log;
    shutDown();
    // The thread may still touch the host's audio access after shutDown returns; that is possible
    // because the host object lives until the fixture is destroyed.
    late.join();
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Ara DocController closing"));
}
