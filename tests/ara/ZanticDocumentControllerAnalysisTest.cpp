/*
 * Drives the plug-in's ARA document controller from a simulated host and checks how drum notes are
 * analysed, stored and read back. A request becomes a task with one job per region; it waits in a
 * queue until its sources can be read, runs on its own, and is collected by a poll that stores the
 * results and announces them to the recorder. The fixture owns the host, the editor and the
 * recorder, and tears them down in a fixed order. The tests hold the host's sample reads to stop
 * an analysis midway, change the document in that state, and then compare events, queue, log and
 * model updates. A task is waited for first and polled afterwards, since a finished task still
 * counts as running until it is collected.
 */
#include "ara/ZanticDocumentController.h"
#include "ara/ZanticAraAudioSource.h"
#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"
#include "model/Identifiers.h"

#include "ara/AraDocumentFixture.h"
#include "common/AsyncWait.h"
#include "common/DrumLoopWav.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace zantic::ara;
using zantic::ara::testing::SimulatedAraHost;
using zantic::ara::testing::SimulatedAudioAccess;
using zantic::ara::testing::SimulatedModelUpdates;

namespace
{
/** The plug-in's rock loop (kick 0 and 1 s, snare 0.5 and 1.5 s, hi-hat on eighths) at 44.1 kHz. */
SimulatedAudioAccess::Samples drumLoop (double seconds)
{
    // The loop goes through a temporary WAV file, because the writer produces files while the
    // simulated host takes plain vectors of samples.
    const auto file = juce::File::createTempFile (".wav");
    const auto written = zantic::test::writeDrumLoopWav (file, seconds, 44100.0);
    // jassert disappears in release builds, which would leave the result unused; ignoreUnused
    // keeps those builds free of a warning.
    jassert (written);
    juce::ignoreUnused (written);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    // The reader keeps the file open, and Windows refuses to delete an open file, so the reader
    // has to go first.
    reader.reset();
    file.deleteFile();

    SimulatedAudioAccess::Samples samples;

    // One vector per channel, copied out of the buffer, which ends with this function.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        samples.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

    return samples;
}

/** The note model's analysis announcements, as text. */
struct JobRecorder  : PitchModel::Listener
{
    // Kept in order of arrival. Tests compare the whole list or clear it just before the step they
    // look at, so an extra announcement fails them too.
    std::vector<std::string> events;
    void analysisJobStarted (const juce::String& job, const juce::String& track) override    { events.push_back ("started " + job.toStdString() + " " + track.toStdString()); }
    void analysisJobFinished (const juce::String& job, const juce::String& track) override   { events.push_back ("finished " + job.toStdString() + " " + track.toStdString()); }
    void regionResultsStored (const juce::String& key) override                              { events.push_back ("stored " + key.toStdString()); }
};

/** A host document with the plug-in's controller, a musical context and an open editor. */
struct ZanticDocumentControllerAnalysisTest  : ::testing::Test
{
    // Declaration order matters here: the controller reference and the musical context are both
    // obtained from the host, so the host must be constructed before them.
    SimulatedAraHost host { { true, true, true, true, createARAFactory() } };
    ZanticDocumentController& controller = *host.getSpecialisation<ZanticDocumentController>();
    juce::ARAMusicalContext* context = host.addMusicalContext ("song", { { 0.0, 0.0 }, { 2.0, 4.0 } });
    JobRecorder jobs;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    ZanticDocumentControllerAnalysisTest()   { controller.pitchModel.addListener (&jobs); }

    ~ZanticDocumentControllerAnalysisTest() override   { shutDown(); }

    void shutDown()
    {
        // exchange returns the old value, so the first call does the work and later ones return at
        // once. A test may therefore shut down itself to watch the closing, and the destructor's
        // call then does nothing.
        if (std::exchange (isShutDown, true))
            return;

        // The recorder is destroyed before the host, being declared after it, so it must leave the
        // model's listeners here. The editor is likewise unregistered while its pointer is still
        // valid, and deleted after that.
        controller.pitchModel.removeListener (&jobs);
        if (editor != nullptr)
            controller.unregisterEditor (static_cast<ZanticEditor*> (editor.get()));

        editor.reset();
        // Closing the document waits for a running task, and a task stuck in a held read would not
        // end, so reads are let go before the host shuts down.
        host.getAudioAccess().holdReads (false);
        host.shutDown();
        // Checked after the shutdown so that breaches of the host's rules during the teardown
        // count as well. Every test gets this check through the destructor.
        EXPECT_EQ (host.getBreaches().total(), 0) << host.getBreaches().describe();
    }

    bool isShutDown = false;

    void openEditor()
    {
        // A window registered with the document but showing no view of it: an ARA view would
        // ask for its own track's analyses, and the requests here are the test's.
        auto* instance = host.addInstance (std::make_unique<ZanticPluginProcessor>());
        // createEditor hands over ownership of a raw pointer, which the fixture keeps. The
        // unchecked casts to ZanticEditor rely on the instance being the ZanticPluginProcessor
        // made just above.
        editor.reset (instance->createEditor());
        controller.registerEditor (static_cast<ZanticEditor*> (editor.get()));
        // A failed ASSERT leaves this helper and not the test that called it; the test runs on
        // with the failure recorded.
        ASSERT_FALSE (controller.editors.empty());
    }

    // Gives the first running task, or null if there is none. The controller owns it, so the
    // pointer must not be used after a poll has collected the task or a change has cancelled it.
    AudioToMidiTask* running() const
    {
        return controller.getRunningAudioToMidiTasks().empty() ? nullptr : controller.getRunningAudioToMidiTasks().front().get();
    }

    // Waits until the work is finished but does not collect it: the results are not stored before
    // the next poll. With no running task it returns false at once instead of waiting.
    bool waitForTheRunningTask()
    {
        auto* task = running();
        return task != nullptr && zantic::test::waitUntil ([task] { return task->isFinished(); }, 120000);
    }

    // Lists the waiting tasks in queue order, leaving out the running one. A task without a
    // playback region stands for its whole track, so a queue may read "Drums whole (2 jobs), Perc
    // whole (1 jobs)". An empty queue gives an empty string.
    std::string describeQueue() const
    {
        std::string text;

        for (const auto& t : controller.getQueuedAudioToMidiTasks())
            text += (text.empty() ? "" : ", ") + getAraTrackLabel (t->getRegionSequence()).toStdString()
                  + (t->getPlaybackRegion() != nullptr ? " region" : " whole") + " (" + std::to_string (t->getJobs().size()) + " jobs)";

        return text;
    }
};

// Turns records into pairs of pitch and start time that can be compared. Missing content and an
// empty list both give an empty vector, so tests that care about the difference ask has_value
// themselves.
std::vector<std::pair<int, double>> notesOf (const std::optional<std::vector<ARA::ARAContentNote>>& notes)
{
    std::vector<std::pair<int, double>> out;

    for (const auto& n : notes.value_or (std::vector<ARA::ARAContentNote> {}))
        out.emplace_back (n.pitchNumber, double (n.startPosition));   // packed: copy, not a reference

    return out;
}

/** The notes that overlap [from, to), moved by offset. */
std::vector<std::pair<int, double>> notesWithin (const std::vector<ARA::ARAContentNote>& notes, double from, double to, double offset)
{
    std::vector<std::pair<int, double>> out;

    // A note counts if any part of it sounds in the window, and its start is not clipped. With the
    // window 1.0 to 2.0 and offset 4.0, a note from 0.98 to 1.08 is kept and starts at 4.98; one
    // that ends exactly at 1.0 or starts at 2.0 is left out.
    for (const auto& n : notes)
        if (n.startPosition + n.noteDuration > from && n.startPosition < to)
            out.emplace_back (n.pitchNumber, n.startPosition + offset);

    return out;
}
} // namespace

//==============================================================================
TEST_F (ZanticDocumentControllerAnalysisTest, ATracksRegionsAreAnalysedOverTheirSourcesAndTheHostReadsTheNotesWhereTheyPlay)
{
    // The blue goes to the track and the orange to one of its two regions, so the stored note
    // colours show which of the two is used.
    const ARA::ARAColor orange { 1.0f, 0.5f, 0.0f }, blue { 0.2f, 0.4f, 1.0f };
    juce::ARAPlaybackRegion *whole = nullptr, *moved = nullptr, *other = nullptr;
    juce::ARAAudioSource *loop = nullptr, *second = nullptr;

    host.edit ([&]
    {
        loop = host.addAudioSource ("loop", 44100.0, drumLoop (2.0));
        second = host.addAudioSource ("second", 44100.0, drumLoop (1.0));
        auto* drums = host.addRegionSequence ("Drums", context, blue);
        auto* perc = host.addRegionSequence ("Perc", context);
        SimulatedAraHost::RegionSpec wholeSpec { 0.0, 2.0 };
        wholeSpec.colour = orange;
        whole = host.addPlaybackRegion (host.addAudioModification (loop, "A"), drums, wholeSpec);
        // Source seconds 1 to 2, heard from song second 5.
        moved = host.addPlaybackRegion (host.addAudioModification (loop, "B"), drums, { 5.0, 1.0, 1.0 });
        other = host.addPlaybackRegion (host.addAudioModification (second, "C"), perc, { 0.0, 1.0 });
    });

    controller.analyseTrackNotes ("Drums");
    EXPECT_EQ (running(), nullptr) << "no editor, no analysis";

    openEditor();
    host.pollModelUpdates();   // whatever opening the editor told the host
    // Preparing the sources for playback reads samples too. It is allowed to finish before reads
    // are held, so that the held read awaited below belongs to the analysis.
    ASSERT_TRUE (zantic::test::waitForPlaybackPrepared (loop) && zantic::test::waitForPlaybackPrepared (second));
    host.getAudioAccess().holdReads (true);
    controller.analyseTrackNotes ("Drums");
    auto* task = running();
    ASSERT_NE (task, nullptr);
    ASSERT_EQ (task->getJobs().size(), 2u) << "one job per region";

    // Both jobs cover samples 0 to 88200, which is 2 seconds at 44100 Hz, even though the second
    // region plays just the last second of the source.
    for (const auto& job : task->getJobs())
    {
        EXPECT_EQ (job.source, whole->getAudioModification()->getAudioSource());
        EXPECT_EQ (job.startSample, 0);
        EXPECT_EQ (job.endSample, 88200) << "the whole source";
    }

    EXPECT_TRUE (controller.isAnalysing ("Drums"));
    EXPECT_TRUE (controller.isPollingAnalysis());

    // The ARA library tells the host the state at its poll: an analysis that starts and ends
    // between two polls is never seen, so the host polls while the analysis reads.
    const auto released = [this] { host.getAudioAccess().holdReads (false); };
    // The message is evaluated only when the assertion fails. The comma expression then releases
    // the reads before it yields the text, so that a failed test does not leave the analysis
    // stuck.
    ASSERT_TRUE (host.getAudioAccess().waitForHeldRead (60000)) << (released(), "the analysis never read");
    host.getModelUpdates().clear();
    host.pollModelUpdates();
    // This is a copy, because the recorded updates are cleared again before the second poll and
    // the start of the progress is checked after that.
    const auto whileRunning = host.getModelUpdates().getProgress();
    released();
    ASSERT_TRUE (waitForTheRunningTask());

    // Cleared again so that the list compared below holds just what the poll after the analysis
    // tells the host.
    host.getModelUpdates().clear();
    host.pollModelUpdates();

    using Kind = SimulatedModelUpdates::ObjectKind;
    using Updates = std::vector<SimulatedModelUpdates::Update>;
    // The whole list is compared in order, so an update for the other track's source or region
    // would fail the test as well.
    EXPECT_EQ (host.getModelUpdates().getUpdates(), (Updates { { Kind::audioSource, whole->getAudioModification()->getAudioSource()->getHostRef(), 29 },
                                                              { Kind::audioModification, whole->getAudioModification()->getHostRef(), 0 },
                                                              { Kind::audioModification, moved->getAudioModification()->getHostRef(), 0 },
                                                              { Kind::playbackRegion, whole->getHostRef(), 29 },
                                                              { Kind::playbackRegion, moved->getHostRef(), 29 } }));
    ASSERT_FALSE (whileRunning.empty());
    EXPECT_EQ (whileRunning.front().state, ARA::kARAAnalysisProgressStarted);
    const auto& progress = host.getModelUpdates().getProgress();
    ASSERT_FALSE (progress.empty());
    EXPECT_EQ (progress.back().state, ARA::kARAAnalysisProgressCompleted);

    // Both jobs read the same source, and each result goes to every region of it.
    EXPECT_EQ (jobs.events, (std::vector<std::string> { "started AudioToMidi Drums", "stored Drums|A~0.00", "stored Drums|B~5.00",
                                                        "stored Drums|A~0.00", "stored Drums|B~5.00", "finished AudioToMidi Drums" }));
    EXPECT_FALSE (controller.isAnalysing ("Drums"));

    const auto wholeResults = controller.getResultsForRegion (whole);
    const auto movedResults = controller.getResultsForRegion (moved);
    ASSERT_NE (wholeResults, nullptr);
    ASSERT_NE (movedResults, nullptr);
    EXPECT_NE (wholeResults->notes, movedResults->notes) << "each region its own copy";
    // The region's own colour wins over the track's. The components are scaled to bytes: orange
    // 0.5 becomes 0x80, and the track's blue, 0.2 and 0.4, becomes 0x33 and 0x66.
    EXPECT_EQ (wholeResults->noteColour, (int32_t) 0xffff8000);
    EXPECT_EQ (movedResults->noteColour, (int32_t) 0xff3366ff) << "the track's colour";
    // The region's song position and its stretch of the source are stored side by side: from 1.0
    // for 1.0 second gives the source end 2.0, and source time maps to song time by adding 5.0 -
    // 1.0 = 4.0.
    EXPECT_EQ (movedResults->songStart, 5.0);
    EXPECT_EQ (movedResults->sourceStart, 1.0);
    EXPECT_EQ (movedResults->sourceEnd, 2.0);
    EXPECT_EQ (controller.getResultsForRegion (other), nullptr) << "another track";

    // The host places each region's notes at its playback time and sees only what it plays.
    const auto wholeRecords = host.readNoteContent (whole);
    ASSERT_TRUE (wholeRecords.has_value());
    const auto wholeNotes = notesOf (wholeRecords);
    const auto movedNotes = notesOf (host.readNoteContent (moved));
    // The first region starts at song second 0 with source second 0, so its playback times equal
    // source times and can serve as the reference. The moved region must give exactly the notes
    // overlapping source seconds 1 to 2, shifted by 4.
    EXPECT_EQ (movedNotes, notesWithin (*wholeRecords, 1.0, 2.0, 4.0));

    struct Hit { int note; double seconds; };
    // The loop's kicks (36) and snares (38) in source seconds. Those from 1.0 on are also heard
    // through the moved region, so the kick at 1.0 must appear at 5.0 and the snare at 1.5 at 5.5.
    for (const auto& hit : { Hit { 36, 0.0 }, Hit { 38, 0.5 }, Hit { 36, 1.0 }, Hit { 38, 1.5 } })
    {
        SCOPED_TRACE (std::to_string (hit.note) + " at " + std::to_string (hit.seconds));
        // The outer lambda builds a predicate for a given time. It captures that time by value,
        // because the parameter is gone once the predicate is returned.
        const auto near = [&] (double at) { return [&, at] (const auto& n) { return n.first == hit.note && std::abs (n.second - at) < 0.05; }; };
        EXPECT_TRUE (std::any_of (wholeNotes.begin(), wholeNotes.end(), near (hit.seconds)));

        if (hit.seconds >= 1.0)
        {
            EXPECT_TRUE (std::any_of (movedNotes.begin(), movedNotes.end(), near (hit.seconds + 4.0)));
        }
    }

    // A range in playback time selects what sounds in it.
    std::vector<std::pair<int, double>> inRange;

    // The window matches the range asked for below, which is a start and a duration: 5.3 plus 0.4
    // ends at 5.7.
    for (const auto& n : movedNotes)
        if (n.second > 5.3 && n.second < 5.7)
            inRange.push_back (n);

    ASSERT_FALSE (inRange.empty());
    const auto ranged = notesOf (host.readNoteContent (moved, ARA::ARAContentTimeRange { 5.3, 0.4 }));
    EXPECT_TRUE (std::includes (ranged.begin(), ranged.end(), inRange.begin(), inRange.end()));
    // Fewer notes than the full answer shows that the range really narrowed it.
    EXPECT_LT (ranged.size(), movedNotes.size());
}

// Goes through a task's life in stages: queued without sample access, started at the end of an
// edit, cancelled with its track, and finally finished with results that no longer fit the track.
// Each stage starts from the state the one before it left.
TEST_F (ZanticDocumentControllerAnalysisTest, RequestsAreQueuedReplacedAndCoveredAndStartOnlyWhenTheSourcesCanBeRead)
{
    juce::ARARegionSequence *drums = nullptr, *perc = nullptr;
    juce::ARAPlaybackRegion *r1 = nullptr, *r2 = nullptr;
    juce::ARAAudioSource *a = nullptr, *b = nullptr;

    // No sample access yet: nothing can start, so the queue shows what was asked.
    host.edit ([&]
    {
        a = host.addAudioSource ("a", 44100.0, drumLoop (0.5), false);
        b = host.addAudioSource ("b", 44100.0, drumLoop (0.5), false);
        drums = host.addRegionSequence ("Drums", context);
        perc = host.addRegionSequence ("Perc", context);
        r1 = host.addPlaybackRegion (host.addAudioModification (a, "A"), drums, { 0.0, 0.5 });
        r2 = host.addPlaybackRegion (host.addAudioModification (b, "B"), drums, { 1.0, 0.5 });
        host.addPlaybackRegion (host.addAudioModification (b, "C"), perc, { 0.0, 0.5 });
    });

    const auto r1Key = juce::String (controller.getIdentityMap().identityOf (r1));
    const auto r2Key = juce::String (controller.getIdentityMap().identityOf (r2));
    controller.analyseRegionNotes ("Drums", r1Key);
    EXPECT_EQ (describeQueue(), "") << "no editor: no request for notes";

    openEditor();

    struct Step { const char* what; std::function<void()> request; std::string queue; };
    // The steps build on each other, so their order is part of the test. Two region requests lie
    // in the queue before the track request folds them into one task with two jobs; after that a
    // request for either region adds nothing.
    const Step steps[] = {
        { "a region",                                [&] { controller.analyseRegionNotes ("Drums", r1Key); },  "Drums region (1 jobs)" },
        { "the same region again",                   [&] { controller.analyseRegionNotes ("Drums", r1Key); },  "Drums region (1 jobs)" },
        { "another region of the track",             [&] { controller.analyseRegionNotes ("Drums", r2Key); },  "Drums region (1 jobs), Drums region (1 jobs)" },
        { "the whole track replaces its regions",    [&] { controller.analyseTrackNotes ("Drums"); },          "Drums whole (2 jobs)" },
        { "a region the whole track covers",         [&] { controller.analyseRegionNotes ("Drums", r2Key); },  "Drums whole (2 jobs)" },
        { "another track",                           [&] { controller.analyseTrackNotes ("Perc"); },           "Drums whole (2 jobs), Perc whole (1 jobs)" },
        { "an unknown region",                       [&] { controller.analyseRegionNotes ("Drums", "X~1.00"); }, "Drums whole (2 jobs), Perc whole (1 jobs)" },
        { "an unknown track",                        [&] { controller.analyseTrackNotes ("Kit"); },            "Drums whole (2 jobs), Perc whole (1 jobs)" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.request();
        EXPECT_EQ (describeQueue(), step.queue);
        // Without sample access no request may start, or the queue would no longer show everything
        // asked for.
        EXPECT_EQ (running(), nullptr);
    }

    // A track counts as being analysed while its task is merely queued; nothing is running at this
    // point.
    EXPECT_TRUE (controller.isAnalysing ("Drums"));

    // Access to one source of the Drums task is not enough; "Perc" reads only b and goes first.
    // Inside an edit cycle nothing starts; at its end one task does, the other waits for it.
    host.edit ([&]
    {
        host.enableSampleAccess (b, true);
        EXPECT_EQ (running(), nullptr);
    });
    ASSERT_NE (running(), nullptr);
    EXPECT_EQ (running()->getRegionSequence(), perc);
    // The Drums task was queued first but still waits for source a. A task that cannot read yet
    // does not block a later one that can.
    EXPECT_EQ (describeQueue(), "Drums whole (2 jobs)");

    // With both sources readable only the running Perc task holds the Drums task back.
    host.enableSampleAccess (a, true);
    EXPECT_EQ (controller.getRunningAudioToMidiTasks().size(), 1u) << "one task at a time";

    // A removed track's task is cancelled and announced.
    jobs.events.clear();
    // Cancelling announces the end of the task but does not start the next one, so the queue is
    // unchanged afterwards.
    EXPECT_TRUE (controller.cancelAudioToMidiForTrack (perc));
    EXPECT_EQ (jobs.events, (std::vector<std::string> { "finished AudioToMidi Perc" }));
    EXPECT_EQ (describeQueue(), "Drums whole (2 jobs)") << "the next starts at the next chance";

    // An empty edit cycle is enough: its end makes the controller look at the queue again.
    host.edit ([] {});
    ASSERT_NE (running(), nullptr);
    EXPECT_EQ (running()->getRegionSequence(), drums);

    // Results for a track that changed its algorithm meanwhile are thrown away.
    const zantic::test::ScopedLogCapture log;
    // The running task was started for the algorithm 'drums'. Changing the track's setting now
    // makes its results outdated before they are collected.
    controller.pitchModel.SetGroupString (controller.pitchModel.FindGroup ("Drums"), IDs::PitchAlgoName, "other");
    ASSERT_TRUE (waitForTheRunningTask());
    // The results are dropped when the finished task is collected, so the log line and the missing
    // results can be checked only after this poll.
    controller.pollAnalysis();
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Discarding stale audio-to-MIDI results for track 'Drums' from algorithm 'drums'"));
    EXPECT_EQ (controller.getResultsForRegion (r1), nullptr);
    EXPECT_EQ (running(), nullptr);

    controller.pollAnalysis();
    EXPECT_FALSE (controller.isPollingAnalysis()) << "nothing left to poll";
}

// Sample access is taken away during a read and given back later. The task must survive the gap:
// it pauses without reading and is not cancelled.
TEST_F (ZanticDocumentControllerAnalysisTest, SampleAccessWithdrawnMidReadWaitsForTheReadAndTheAnalysisCompletesWhenItIsBack)
{
    juce::ARAAudioSource* loop = nullptr;
    juce::ARAPlaybackRegion* region = nullptr;

    host.edit ([&]
    {
        loop = host.addAudioSource ("loop", 44100.0, drumLoop (1.0));
        region = host.addPlaybackRegion (host.addAudioModification (loop, "A"), host.addRegionSequence ("Drums", context), { 0.0, 1.0 });
    });

    openEditor();
    ASSERT_TRUE (zantic::test::waitForPlaybackPrepared (loop));
    auto& audio = host.getAudioAccess();
    audio.holdReads (true);
    controller.analyseTrackNotes ("Drums");
    ASSERT_NE (running(), nullptr);
    ASSERT_TRUE (audio.waitForHeldRead (60000));

    // Withdrawing access blocks the calling thread until the held read returns, so a second thread
    // has to release that read. Without it the test would hang.
    std::atomic<bool> released { false };
    std::thread releaser ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        // The flag is set before the release. In the other order the withdrawal could return
        // before the flag was up, and the check after it would fail by chance.
        released = true;
        audio.holdReads (false);
    });

    host.enableSampleAccess (loop, false);
    // The flag goes up only after 200 ms, so a withdrawal that returned without waiting would find
    // it still false.
    EXPECT_TRUE (released.load()) << "the withdrawal waited for the read it caught";
    // A std::thread destroyed without a join ends the program, and the lambda uses the local flag
    // by reference.
    releaser.join();

    // The read count must stand still for 300 ms while access is withdrawn, although reads are no
    // longer held.
    const auto reads = audio.getNumReads();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_EQ (audio.getNumReads(), reads) << "nothing reads the source without access";
    // Still unfinished, so the task is waiting for access and has not given up.
    EXPECT_FALSE (running()->isFinished());

    host.enableSampleAccess (loop, true);
    ASSERT_TRUE (waitForTheRunningTask());
    // Collects the finished task; the region has no results to ask for before that.
    controller.pollAnalysis();
    const auto results = controller.getResultsForRegion (region);
    ASSERT_NE (results, nullptr);
    EXPECT_GT (results->notes->notes.size(), 0u);
}

TEST_F (ZanticDocumentControllerAnalysisTest, ChangedOrRemovedAudioCancelsItsAnalysisAndLeavesNoThread)
{
    juce::ARAAudioSource* loop = nullptr;
    juce::ARARegionSequence* drums = nullptr;
    juce::ARAPlaybackRegion* region = nullptr;

    host.edit ([&]
    {
        loop = host.addAudioSource ("loop", 44100.0, drumLoop (1.0));
        drums = host.addRegionSequence ("Drums", context);
        region = host.addPlaybackRegion (host.addAudioModification (loop, "A"), drums, { 0.0, 1.0 });
    });

    openEditor();
    auto& audio = host.getAudioAccess();
    audio.holdReads (true);

    // An empty 'before' means that the case needs no preparation. 'runsAgain' tells whether a new
    // task must be running once the change is done.
    struct Case { const char* what; std::function<void()> before, change; bool runsAgain; };
    // The cases share one document and depend on their order: the last one first undoes the
    // deactivation of the one before it, since the source must be active to be analysed.
    const Case cases[] = {
        { "a new sample rate re-queues the work",       {}, [&] { host.replaceAudioSourceSamples (loop, 48000.0, drumLoop (1.0)); }, true },
        { "deactivation for undo cancels, re-queues nothing", {}, [&] { host.deactivateAudioSourceForUndo (loop, true); },            false },
        { "removing the region cancels it",             [&] { host.deactivateAudioSourceForUndo (loop, false); },
                                                        [&] { host.removePlaybackRegion (region); },                                  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.before)
            c.before();

        // The previous case's new task may have read its short source through one of the slow
        // disk's release windows, and then never reads again: let it finish and collect it, so
        // that this case starts its own.
        if (auto* previous = running())
        {
            // A wait of 0 merely asks whether a read is held now. The loop ends with the earlier
            // task either caught in a read or finished.
            ASSERT_TRUE (zantic::test::waitUntil ([&] { return audio.waitForHeldRead (0) || previous->isFinished(); }, 60000));

            // No held read means that the task has finished. The poll collects it, so that the
            // next check finds nothing running and starts a new task.
            if (! audio.waitForHeldRead (0))
                controller.pollAnalysis();
        }

        if (running() == nullptr)
            controller.analyseTrackNotes ("Drums");

        auto* task = running();
        ASSERT_NE (task, nullptr);
        // The change must arrive while the task is inside a read; otherwise the cancelling of a
        // reading task would not be tested.
        ASSERT_TRUE (audio.waitForHeldRead (60000));
        // Drops the start announced during the preparation, so that the first event seen below
        // comes from the change.
        jobs.events.clear();

        // Each read the host holds ends after a while, as a slow disk's would; reads are held
        // again afterwards, so that a new task is caught reading too.
        std::atomic<bool> stop { false };
        // The change waits for the read it interrupts, so reads must be let through from another
        // thread while it runs. Each round ends with holding switched on again, so reads are held
        // after the join just as they were before.
        std::thread slowDisk ([&] { while (! stop) { std::this_thread::sleep_for (std::chrono::milliseconds (20)); audio.holdReads (false); audio.holdReads (true); } });
        c.change();
        stop = true;
        slowDisk.join();

        ASSERT_FALSE (jobs.events.empty());
        EXPECT_EQ (jobs.events.front(), "finished AudioToMidi Drums");
        EXPECT_EQ (running() != nullptr, c.runsAgain);
        // A re-queued analysis must already have started, not be waiting, so the queue is empty in
        // every case.
        EXPECT_EQ (describeQueue(), "");

        if (c.runsAgain)
        {
            EXPECT_EQ (jobs.events, (std::vector<std::string> { "finished AudioToMidi Drums", "started AudioToMidi Drums" }));
        }
    }

    // The document goes while a task runs: it waits for it and says so.
    audio.holdReads (false);
    // The last case removed the track's region, so a new one on the same source gives the track
    // something to analyse again.
    host.edit ([&] { region = host.addPlaybackRegion (host.addAudioModification (loop, "B"), drums, { 0.0, 1.0 }); });
    controller.analyseTrackNotes ("Drums");
    ASSERT_NE (running(), nullptr);
    const zantic::test::ScopedLogCapture log;
    // Called here and not left to the destructor, because the log capture ends with the test body.
    shutDown();
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Ara DocController closing"));
}

TEST_F (ZanticDocumentControllerAnalysisTest, ContentUpdatesOfSamplesOrNotesAnalyseAgainAndSaySo)
{
    juce::ARAAudioSource* loop = nullptr;

    host.edit ([&]
    {
        loop = host.addAudioSource ("loop", 44100.0, drumLoop (1.0));
        host.addPlaybackRegion (host.addAudioModification (loop, "A"), host.addRegionSequence ("Drums", context), { 0.0, 1.0 });
    });

    auto* own = dynamic_cast<ZanticAraAudioSource*> (loop);
    ASSERT_NE (own, nullptr);
    // All of the audio is prepared before the first update, so that the check after the notes-only
    // case can tell whether that update threw it away.
    ASSERT_TRUE (own->waitForPreparedRange (0, loop->getSampleCount()));

    // A task that has finished but is not collected yet counts as running, as a task that
    // still reads does: no poll runs here.
    openEditor();
    controller.analyseTrackNotes ("Drums");
    ASSERT_NE (running(), nullptr);

    // ARA's flags name what stayed the same, so setting all of them says that nothing changed.
    const auto unchanged = (ARA::ARAContentUpdateFlags) (ARA::kARAContentUpdateSignalScopeRemainsUnchanged | ARA::kARAContentUpdateNoteScopeRemainsUnchanged
                                                    | ARA::kARAContentUpdateTimingScopeRemainsUnchanged | ARA::kARAContentUpdateTuningScopeRemainsUnchanged
                                                    | ARA::kARAContentUpdateHarmonicScopeRemainsUnchanged);

    struct Case { const char* what; ARA::ARAContentUpdateFlags flags; const char* line; };
    // The notes case must come before the samples case: it checks that the prepared audio is
    // untouched, and no change of samples may have happened by then.
    const Case cases[] = {
        { "neither samples nor notes", unchanged,                                             nullptr },
        { "only timing",               (ARA::ARAContentUpdateFlags) juce::ARAContentUpdateScopes::timelineIsAffected(), nullptr },
        { "only notes",                (ARA::ARAContentUpdateFlags) juce::ARAContentUpdateScopes::notesAreAffected(), "(samples: no, notes: yes) - invalidating analysis" },
        { "the samples",               (ARA::ARAContentUpdateFlags) juce::ARAContentUpdateScopes::samplesAreAffected(), "(samples: yes, notes: no) - invalidating analysis" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The pointer is compared only where the task must survive. Where it is replaced, the
        // events give the answer, since a new task could be given the address of the old one.
        auto* before = running();
        ASSERT_NE (before, nullptr);
        jobs.events.clear();
        const zantic::test::ScopedLogCapture log;
        // A new analysis cannot start inside an edit cycle, so the events are read after the edit
        // has ended.
        host.edit ([&] { host.getHostDocumentController().updateAudioSourceContent (host.refOf (loop), nullptr, c.flags); });

        const auto text = log.getLines().joinIntoString ("\n");

        if (c.line == nullptr)
        {
            EXPECT_FALSE (text.contains ("Host updated audio source content"));
            EXPECT_TRUE (jobs.events.empty());
            EXPECT_EQ (running(), before) << "the analysis goes on";
        }
        else
        {
            EXPECT_TRUE (text.contains (juce::String ("Host updated audio source content ") + c.line)) << text;
            // The old task is announced as finished before the new one starts, so listeners see
            // the pairs closed in order.
            EXPECT_EQ (jobs.events, (std::vector<std::string> { "finished AudioToMidi Drums", "started AudioToMidi Drums" }));
        }

        if (std::string (c.what) == "only notes")
        {
            EXPECT_TRUE (own->isRangePrepared (0, loop->getSampleCount())) << "the audio it plays is the same";
        }
    }
}

// The host asks for the notes of a source, not of a track. Such a request works without an editor,
// unlike those made by track or region name, and the host learns of its end by asking and through
// model updates.
TEST_F (ZanticDocumentControllerAnalysisTest, AHostsRequestForNotesAnalysesTheSourceWithoutAnEditorAndCompletes)
{
    juce::ARAAudioSource *loop = nullptr, *second = nullptr;
    juce::ARAPlaybackRegion *whole = nullptr, *moved = nullptr, *other = nullptr;

    host.edit ([&]
    {
        loop = host.addAudioSource ("loop", 44100.0, drumLoop (2.0));
        second = host.addAudioSource ("second", 44100.0, drumLoop (1.0));
        auto* drums = host.addRegionSequence ("Drums", context);
        auto* perc = host.addRegionSequence ("Perc", context);
        whole = host.addPlaybackRegion (host.addAudioModification (loop, "A"), drums, { 0.0, 2.0 });
        moved = host.addPlaybackRegion (host.addAudioModification (loop, "B"), drums, { 5.0, 1.0, 1.0 });
        other = host.addPlaybackRegion (host.addAudioModification (second, "C"), perc, { 0.0, 1.0 });
    });

    auto& hostController = host.getHostDocumentController();
    const auto incomplete = [&] (juce::ARAAudioSource* source, ARA::ARAContentType type)
    {
        return hostController.isAudioSourceContentAnalysisIncomplete (SimulatedAraHost::refOf (source), type);
    };
    // ARA takes a count and a pointer; the vector is held by value and lives until the call
    // returns.
    const auto request = [&] (juce::ARAAudioSource* source, std::vector<ARA::ARAContentType> types)
    {
        hostController.requestAudioSourceContentAnalysis (SimulatedAraHost::refOf (source), (ARA::ARAInt32) types.size(), types.data());
    };

    EXPECT_FALSE (incomplete (loop, ARA::kARAContentTypeNotes)) << "nothing asked, nothing pending";

    request (loop, { ARA::kARAContentTypeTempoEntries });
    EXPECT_EQ (running(), nullptr) << "a type the plug-in does not analyse starts nothing";
    EXPECT_FALSE (incomplete (loop, ARA::kARAContentTypeTempoEntries));

    host.getAudioAccess().holdReads (true);
    // A type that is not analysed does not spoil the request: notes stand beside it in the list,
    // and the task starts for them.
    request (loop, { ARA::kARAContentTypeTempoEntries, ARA::kARAContentTypeNotes });
    auto* task = running();
    ASSERT_NE (task, nullptr) << "no editor is needed for the host's request";
    EXPECT_TRUE (task->hasJobOn (loop));
    EXPECT_FALSE (task->hasJobOn (second));

    struct Query { const char* what; juce::ARAAudioSource* source; ARA::ARAContentType type; bool incomplete; };
    // Reads are held here, so the analysis cannot finish between the questions. Of the three, only
    // the notes of the requested source may be reported as pending.
    const Query whileReading[] = {
        { "the requested source's notes",   loop,   ARA::kARAContentTypeNotes,        true  },
        { "a type never analysed",          loop,   ARA::kARAContentTypeTempoEntries, false },
        { "a source nobody asked for",      second, ARA::kARAContentTypeNotes,        false },
    };

    for (const auto& q : whileReading)
    {
        SCOPED_TRACE (q.what);
        EXPECT_EQ (incomplete (q.source, q.type), q.incomplete);
    }

    // Cleared while the reads are still held, so that the updates counted below belong to the
    // completion and not to the start.
    host.getModelUpdates().clear();
    host.getAudioAccess().holdReads (false);

    // As a host waits: model updates and the question only, no message loop.
    const auto completed = zantic::test::waitUntil ([&]
    {
        // This call has to collect the finished task as well, because the test never polls the
        // controller itself.
        hostController.notifyModelUpdates();
        return ! incomplete (loop, ARA::kARAContentTypeNotes);
    }, 120000);
    ASSERT_TRUE (completed);

    // A host that waits for word on the source before it asks gets it, for that source only.
    hostController.notifyModelUpdates();
    using Kind = SimulatedModelUpdates::ObjectKind;
    const auto& updates = host.getModelUpdates().getUpdates();
    const auto toldOf = [&] (juce::ARAAudioSource* source)
    {
        return std::count_if (updates.begin(), updates.end(), [source] (const auto& u)
                              { return u.kind == Kind::audioSource && u.hostRef == (const void*) source->getHostRef() && u.flags == 29; });
    };
    // Exactly one: the further notification after completion must not repeat the message.
    EXPECT_EQ (toldOf (loop), 1);
    EXPECT_EQ (toldOf (second), 0);

    const auto wholeNotes = notesOf (host.readNoteContent (whole));
    const auto kickAt = [] (const std::vector<std::pair<int, double>>& notes, double at)
    {
        return std::any_of (notes.begin(), notes.end(), [at] (const auto& n) { return n.first == 36 && std::abs (n.second - at) < 0.05; });
    };
    EXPECT_TRUE (kickAt (wholeNotes, 0.0));
    EXPECT_TRUE (kickAt (wholeNotes, 1.0));
    // The region plays the source from second 1 at song second 5, so the kick at source second 1
    // is heard at 5.0.
    EXPECT_TRUE (kickAt (notesOf (host.readNoteContent (moved)), 5.0)) << "the source's second kick, where the region plays it";
    // The host is told that there is no note content at all, which differs from an empty list of
    // notes.
    EXPECT_FALSE (host.readNoteContent (other).has_value()) << "the other source was not asked for";

    // The regions have their notes: asking again does not analyse them afresh.
    request (loop, { ARA::kARAContentTypeNotes });
    EXPECT_EQ (running(), nullptr);
    // Nothing may be waiting either, or the analysis would merely be postponed.
    EXPECT_TRUE (controller.getQueuedAudioToMidiTasks().empty());
    EXPECT_FALSE (incomplete (loop, ARA::kARAContentTypeNotes));
}
