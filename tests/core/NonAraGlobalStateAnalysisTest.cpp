/*
 * Drives the analysis side of NonAraGlobalState: requests become tasks, tasks run or wait, and
 * pollAnalysis moves finished results into the note model and starts waiting work. The
 * audio-to-MIDI tests run task threads on small WAV files and wait for them before polling, while
 * most spectrogram checks use fakes that finish on demand. Events recorded by the fixture show the
 * order of announcements, and describe() turns task lists into comparable text. Clips are mostly
 * added before their track has a group, so that adding them starts nothing and each request is
 * explicit.
 */
#include "core/NonAraGlobalStateFixture.h"


#include <chrono>
#include <cstdio>

namespace
{
    // Both texts are in the form the fixture's warning sink collects, title, colon and message in
    // one string, and are compared as a whole.
    const char* const notesMessage = "Capture Audio file not found: The original Captured audio file is not found, "
                                     "you need to re-capture the audio to in order to compute midi.";
    const char* const spectrogramMessage = "Capture Audio file not found: The original Captured audio file is not found, "
                                           "you need to re-capture the audio to show the spectrogram.";

    struct FakeLayer  : SpectrogramBase
    {
        using SpectrogramBase::SpectrogramBase;
        int getNumBins() const override                          { return 1; }
        int getBinsPerSemitone() const override                  { return 9; }
        int columnAt (double) const override                     { return 0; }
        // One column covers 512 samples at 48 kHz, about 10.7 ms.
        double getSecondsPerColumn() const override              { return 512.0 / 48000.0; }
        std::shared_ptr<SpectrogramBase> copyLayer() const override { return std::make_shared<FakeLayer> (getName(), getColour()); }
    };

    /** Finishes when the test says so, with one layer per clip keyed as the real task keys them. */
    struct FakeSpectrogramTask  : NonAraSpectrogramTask
    {
        explicit FakeSpectrogramTask (const Settings& s) : settings (s) {}

        const juce::String& getTrackKey() const override             { return settings.trackKey; }
        const juce::StringArray& getClipFiles() const override       { return settings.clipFiles; }
        // Only the number of readers is kept; the readers themselves are destroyed when the call
        // returns.
        void setReaders (std::vector<std::unique_ptr<juce::AudioFormatReader>> r) override { numReaders = r.size(); }
        void startAnalysis() override                                { started = true; }
        // True before the start as well as after finish(), so a task reads as busy only between
        // startAnalysis() and finish().
        bool isFinished() const override                             { return ! started || finished; }
        bool isCancelled() override                                  { return cancelled; }
        // Leaves finished untouched and drops the layers, so a cancelled fake has no results to
        // hand over.
        void cancelAndWait() override                                { cancelled = true; layers.clear(); }
        const Layers& getResults() const override                    { return layers; }

        void finish()
        {
            // For settings named t1 and a file c1.wav the layer is called "t1|c1.wav:spec". The
            // layers are in place before finished is set.
            for (const auto& f : settings.clipFiles)
                layers.push_back (std::make_shared<FakeLayer> (settings.name + "|" + juce::File (f).getFileName() + ":spec", 0u));

            finished = true;
        }

        Settings settings;
        size_t numReaders = 0;
        bool started = false, finished = false, cancelled = false;
        Layers layers;
    };

    /** The state's spectrogram tasks from now on are fakes, listed in made as they are made. */
    void makeFakeSpectrogramTasks (NonAraGlobalState& state, std::vector<FakeSpectrogramTask*>& made)
    {
        state.setSpectrogramTaskFactory ([&made] (const NonAraSpectrogramTask::Settings& s)
        {
            auto task = std::make_unique<FakeSpectrogramTask> (s);
            made.push_back (task.get());
            return task;
        });
    }

    // Gives one entry per task, in list order: "t1 a.wav" for a single clip, "t1 whole
    // a.wav,b.wav" for a whole track. Folders are cut off, so the text does not depend on the
    // temporary path.
    juce::StringArray describe (const NonAraGlobalState::AudioToMidiTaskList& tasks)
    {
        juce::StringArray out;

        for (const auto& t : tasks)
        {
            juce::StringArray names;

            for (const auto& f : t->getClipFiles())
                names.add (juce::File (f).getFileName());

            out.add (t->getTrackKey() + (t->isWholeTrack() ? " whole " : " ") + names.joinIntoString (","));
        }

        return out;
    }
} // namespace

TEST_F (NonAraGlobalStateTest, ACapturedDrumLoopIsTranscribedAndReachesTheNoteModelAtThePoll)
{
    ASSERT_TRUE (zantic::test::writeDrumLoopWav (captures.getChildFile ("Zantic_loop.wav"), 2.0));
    // The group exists before the clip arrives, so adding the clip is enough to start the
    // transcription; no request follows.
    state->ensureTrack ("t1");
    state->addCapturedClip ("t1", "Zantic_loop.wav", 4.0, 2.0);

    EXPECT_EQ (describe (state->getRunningAudioToMidiTasks()), juce::StringArray ("t1 Zantic_loop.wav"));
    EXPECT_TRUE (state->isPolling());
    EXPECT_TRUE (state->isAnalysing ("t1"));

    // The task stays in the state's running list until a poll, so the plain pointer holds for the
    // wait but is not used after pollAnalysis().
    auto* task = state->getRunningAudioToMidiTasks().front().get();
    ASSERT_TRUE (zantic::test::waitUntil ([task] { return task->isFinished(); }, 120000));
    EXPECT_EQ (state->pitchModel.GetResults ("t1|Zantic_loop.wav"), nullptr) << "results arrive only through the poll";

    state->pollAnalysis();

    const auto results = state->pitchModel.GetResults ("t1|Zantic_loop.wav");
    ASSERT_NE (results, nullptr);
    EXPECT_TRUE (results->isDrums);
    // The clip starts at 4.0 and lasts 2.0 seconds, so it ends at 6.0 in the song, while its
    // source range counts from the start of the file.
    EXPECT_EQ (results->songStart, 4.0);
    EXPECT_EQ (results->songEnd, 6.0);
    EXPECT_EQ (results->sourceStart, 0.0);
    EXPECT_EQ (results->sourceEnd, 2.0);
    EXPECT_EQ (results->activations.count ("onset"), 1u);
    EXPECT_EQ (results->activations.count ("velocity"), 1u);
    // The cast through uint32 keeps the 32-bit pattern, which reads as a negative number in
    // int32_t when the top bit is set.
    EXPECT_EQ (results->noteColour, (int32_t) (juce::uint32) state->settings.GetMidiNoteColor().getHexValue32());
    ASSERT_NE (results->notes, nullptr);

    // Kick on beats 1 and 3, snare on 2 and 4: each hit is found within a frame or two.
    struct Hit { int note; float seconds; };
    // Note 36 is the kick and 38 the snare. Times count from the start of the clip, not of the
    // song, so the first hit is at 0.0 although the clip sits at 4.0.
    const Hit hits[] = { { 36, 0.0f }, { 38, 0.5f }, { 36, 1.0f }, { 38, 1.5f } };

    for (const auto& hit : hits)
    {
        SCOPED_TRACE (juce::String (hit.note) + " at " + juce::String (hit.seconds));
        bool found = false;

        // One match within 50 ms is enough: for the snare at 0.5 a start between 0.45 and 0.55
        // counts. Further notes do not fail the test.
        for (const auto& n : results->notes->notes)
            found = found || (n->note == hit.note && std::abs (n->startTime - hit.seconds) < 0.05f);

        EXPECT_TRUE (found);
    }

    EXPECT_EQ (events.lines, (juce::StringArray { "groupAdded t1", "started AudioToMidi t1", "placed t1|Zantic_loop.wav",
                                                  "results t1|Zantic_loop.wav", "finished AudioToMidi t1" }))
        << "a single clip sends no regionResultsStored";
    EXPECT_TRUE (state->getRunningAudioToMidiTasks().empty());
    EXPECT_FALSE (state->isAnalysing ("t1"));
    EXPECT_TRUE (state->isPolling()) << "the timer runs until the state goes";
}

TEST_F (NonAraGlobalStateTest, AWholeTrackStoresEveryClipAndAnnouncesEachResultKey)
{
    addQuietClip ("t1", "a.wav", 0.0, 1.0);
    addQuietClip ("t1", "b.wav", 3.0, 1.0);
    state->ensureTrack ("t1");
    // Drops the lines for placing the clips and adding the group, so the list below starts with
    // the request.
    events.lines.clear();

    // An empty clip name asks for the whole track, which gives one task for both files instead of
    // two tasks.
    state->requestAudioToMidi ("t1", {});
    EXPECT_EQ (describe (state->getRunningAudioToMidiTasks()), juce::StringArray ("t1 whole a.wav,b.wav"));
    finishRunningTaskAndPoll();

    // Each clip gets its result line directly followed by its stored line, in clip order, and the
    // job ends only after the last clip.
    EXPECT_EQ (events.lines, (juce::StringArray { "started AudioToMidi t1", "results t1|a.wav", "stored t1|a.wav",
                                                  "results t1|b.wav", "stored t1|b.wav", "finished AudioToMidi t1" }));
    ASSERT_NE (state->pitchModel.GetResults ("t1|b.wav"), nullptr);
    EXPECT_EQ (state->pitchModel.GetResults ("t1|b.wav")->songStart, 3.0);
}

TEST_F (NonAraGlobalStateTest, OneTaskRunsAtATimeAndRequestsWaitInOrder)
{
    addQuietClip ("t1", "a.wav", 0.0, 0.5);
    addQuietClip ("t1", "b.wav", 1.0, 0.5);
    addQuietClip ("t2", "c.wav", 0.0, 0.5);
    state->ensureTrack ("t1");
    state->ensureTrack ("t2");

    struct Step { const char* track; const char* clip; std::vector<const char*> queue; };
    // The steps share one queue and no poll runs between them, so a.wav holds the slot throughout.
    // The whole-track request takes the place of the waiting b.wav and still includes a.wav,
    // although that clip is being analysed alone.
    const Step steps[] = {
        { "t1", "a.wav", {} },
        { "t2", "c.wav", { "t2 c.wav" } },
        { "t1", "b.wav", { "t2 c.wav", "t1 b.wav" } },
        { "t1", "a.wav", { "t2 c.wav", "t1 b.wav" } },        // already running
        { "t2", "c.wav", { "t2 c.wav", "t1 b.wav" } },        // already waiting
        { "t1", "",      { "t2 c.wav", "t1 whole a.wav,b.wav" } },   // replaces the waiting single clip
        { "t1", "b.wav", { "t2 c.wav", "t1 whole a.wav,b.wav" } },   // covered by the whole track
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.track) + " " + step.clip);
        // The empty literal becomes an empty string, which is the whole-track form of the request.
        state->requestAudioToMidi (step.track, step.clip);
        EXPECT_EQ (describe (state->getRunningAudioToMidiTasks()), juce::StringArray ("t1 a.wav"));

        juce::StringArray expected;
        for (auto* q : step.queue)
            expected.add (q);

        EXPECT_EQ (describe (state->getQueuedAudioToMidiTasks()), expected);
    }

    EXPECT_TRUE (state->isAnalysing ("t2")) << "a waiting task counts";

    // Three rounds empty everything: a.wav, then c.wav, then the whole of t1. Each poll collects
    // one task and starts the next, which the helper needs because it asserts exactly one running
    // task on entry.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        finishRunningTaskAndPoll();
        ASSERT_LE (state->getRunningAudioToMidiTasks().size(), 1u);
    }

    EXPECT_TRUE (state->getRunningAudioToMidiTasks().empty());
    EXPECT_EQ (events.matching ("started"), (juce::StringArray { "started AudioToMidi t1", "started AudioToMidi t2", "started AudioToMidi t1" }));
    EXPECT_EQ (events.matching ("finished").size(), 3);
    EXPECT_NE (state->pitchModel.GetResults ("t2|c.wav"), nullptr);
}

TEST_F (NonAraGlobalStateTest, MissingClipFilesWarnAndQueueNothing)
{
    state->setSpectrogramTaskFactory ([] (const NonAraSpectrogramTask::Settings& s) { return std::make_unique<FakeSpectrogramTask> (s); });
    addQuietClip ("t1", "a.wav", 0.0, 0.5);
    // The track knows this clip, but no file is written for it, so the request fails at the file
    // and not at the clip table.
    state->addCapturedClip ("t1", "gone.wav", 1.0, 0.5);
    state->ensureTrack ("t1");
    state->ensureTrack ("empty");
    // This file does exist, one level above the capture folder. The warning for "../outside.wav"
    // therefore comes from refusing to leave the folder, not from a file that is absent.
    ASSERT_TRUE (zantic::test::writeDrumLoopWav (temp.folder.getChildFile ("outside.wav"), 0.5));

    // A null warning means the request must end silently. The cases share one state, which works
    // because none of them may leave a task behind.
    struct Case { const char* what; std::function<void()> request; const char* warning; };
    const Case cases[] = {
        { "a track without clips", [&] { state->requestAudioToMidi ("empty", {}); }, nullptr },
        { "a track without group", [&] { state->requestAudioToMidi ("nobody", "a.wav"); }, nullptr },
        { "a missing clip", [&] { state->requestAudioToMidi ("t1", "gone.wav"); }, notesMessage },
        { "a whole track with a missing clip", [&] { state->requestAudioToMidi ("t1", {}); }, notesMessage },
        { "a clip named outside the folder", [&] { state->requestAudioToMidi ("t1", "../outside.wav"); }, notesMessage },
        { "a missing clip's spectrogram", [&] { state->requestSpectrogram ("t1", "gone.wav"); }, spectrogramMessage },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        warnings.clear();
        c.request();

        EXPECT_EQ (warnings, c.warning != nullptr ? juce::StringArray (c.warning) : juce::StringArray());
        EXPECT_TRUE (state->getRunningAudioToMidiTasks().empty());
        EXPECT_TRUE (state->getQueuedAudioToMidiTasks().empty());
        EXPECT_TRUE (state->getRunningSpectrogramTasks().empty());
    }
}

TEST_F (NonAraGlobalStateTest, AClipThatCannotBeReadEndsEmptyWithoutBlockingTheQueue)
{
    // The file is there, so the request gets past the check for missing files and the failure
    // comes only when the task tries to read it.
    ASSERT_TRUE (captures.getChildFile ("broken.wav").replaceWithText ("not audio"));
    state->addCapturedClip ("t1", "broken.wav", 0.0, 1.0);
    addQuietClip ("t2", "c.wav", 0.0, 0.5);
    state->ensureTrack ("t1");
    state->ensureTrack ("t2");

    zantic::test::ScopedLogCapture log;
    state->requestAudioToMidi ("t1", "broken.wav");
    state->requestAudioToMidi ("t2", "c.wav");
    // The first call collects the empty result of t1 and lets t2 start; the second collects t2. If
    // the unreadable clip blocked the slot, the second call would find the wrong task or none.
    finishRunningTaskAndPoll();
    finishRunningTaskAndPoll();

    EXPECT_EQ (state->pitchModel.GetResults ("t1|broken.wav"), nullptr);
    EXPECT_NE (state->pitchModel.GetResults ("t2|c.wav"), nullptr);
    EXPECT_TRUE (log.getLines().contains ("Audio to MIDI analysis completed but results are empty for track: t1, audio file: broken.wav"));
}

TEST_F (NonAraGlobalStateTest, CancellingMidJobStopsTheInferenceAndDiscardsTheTask)
{
    useSlowModel();
    addQuietClip ("t1", "a.wav", 0.0, 1.0);
    state->ensureTrack ("t1");
    EXPECT_FALSE (state->cancelRunningAudioToMidi ("t1")) << "nothing runs yet";

    zantic::test::ScopedLogCapture log;
    state->requestAudioToMidi ("t1", "a.wav");
    // The factory fills observed during the request itself, so it can be checked at once, without
    // waiting for the thread.
    ASSERT_NE (observed, nullptr);
    // The flag is raised when progress reaches 0.2, after the clip is read. Cancelling earlier
    // could end the task before the model runs, and the inference message expected below would not
    // appear.
    ASSERT_TRUE (zantic::test::waitUntil ([this] { return observed->inferenceDue.load(); }, 60000));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE (state->cancelRunningAudioToMidi ("t1"));
    const auto took = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - before).count();
    // The time is only reported, on stderr and as a test property; no upper limit is asserted.
    std::fprintf (stderr, "[ figure   ] cancel during inference took %.1f ms\n", took);
    RecordProperty ("cancelMilliseconds", juce::String (took, 1).toStdString());

    EXPECT_TRUE (state->getRunningAudioToMidiTasks().empty());
    // The failure line shows that the model run was broken off and did not simply reach its end.
    // observed is not read from here on, as the cancel discards its task.
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Drum ONNX inference failed: "));
    EXPECT_EQ (events.matching ("finished"), juce::StringArray ("finished AudioToMidi t1"));

    // A later poll must neither store a result for the cancelled clip nor announce its end a
    // second time.
    state->pollAnalysis();
    EXPECT_EQ (state->pitchModel.GetResults ("t1|a.wav"), nullptr);
    EXPECT_EQ (events.matching ("finished").size(), 1) << "announced once";
}

TEST_F (NonAraGlobalStateTest, CancellingARunningAnalysisLetsTheNextWaitingOneStart)
{
    // The freed slot stayed empty: only a task finishing at a poll started waiting ones, so with
    // nothing else running they waited until some new request came along.
    addQuietClip ("t1", "a.wav", 0.0, 0.5);
    addQuietClip ("t2", "c.wav", 0.0, 0.5);
    state->ensureTrack ("t1");
    state->ensureTrack ("t2");

    state->requestAudioToMidi ("t1", "a.wav");
    state->requestAudioToMidi ("t2", "c.wav");
    ASSERT_EQ (describe (state->getQueuedAudioToMidiTasks()), juce::StringArray ("t2 c.wav"));

    EXPECT_TRUE (state->cancelRunningAudioToMidi ("t1"));
    // The check comes after a poll, so the test leaves open whether the cancel or the poll starts
    // the waiting task; it must be running by now.
    state->pollAnalysis();
    EXPECT_EQ (describe (state->getRunningAudioToMidiTasks()), juce::StringArray ("t2 c.wav"));
    EXPECT_TRUE (state->getQueuedAudioToMidiTasks().empty());
    EXPECT_EQ (events.matching ("started"), (juce::StringArray { "started AudioToMidi t1", "started AudioToMidi t2" }));

    std::vector<FakeSpectrogramTask*> made;
    makeFakeSpectrogramTasks (*state, made);

    // From the second clip on, t3 already has its group, so adding a clip can ask for a
    // transcription too. That goes to the other task list and leaves the spectrogram counts alone.
    for (int i = 0; i < 6; ++i)
    {
        addQuietClip ("t3", "s" + juce::String (i) + ".wav", 2.0 * i, 0.5);
        state->ensureTrack ("t3");
        state->requestSpectrogram ("t3", "s" + juce::String (i) + ".wav");
    }

    // All six tasks are made at the request, but only five may run, so the sixth is made and
    // waits.
    ASSERT_EQ (made.size(), 6u);
    ASSERT_EQ (state->getQueuedSpectrogramTasks().size(), 1u);

    // The call names only the track, yet it frees a single slot: four of the first five go on, and
    // with the sixth that makes five again.
    EXPECT_TRUE (state->cancelSpectrogram ("t3"));
    state->pollAnalysis();
    EXPECT_TRUE (made[5]->started);
    EXPECT_EQ (state->getRunningSpectrogramTasks().size(), 5u);
}

TEST_F (NonAraGlobalStateTest, ClosingWithARunningTaskAnnouncesItsEndBeforeTheStateGoes)
{
    useSlowModel();
    addQuietClip ("t1", "a.wav", 0.0, 1.0);
    addQuietClip ("t2", "b.wav", 0.0, 1.0);
    state->ensureTrack ("t1");
    state->ensureTrack ("t2");

    // The process's logger is a plain pointer: it changes only while no task thread runs.
    zantic::test::ScopedLogCapture log;
    state->requestAudioToMidi ("t1", "a.wav");
    state->requestAudioToMidi ("t2", "b.wav");
    // The pointer is tested first because the condition must not read a task that was never made.
    ASSERT_TRUE (zantic::test::waitUntil ([this] { return observed != nullptr && observed->inferenceDue.load(); }, 60000));
    // Copies each event into the captured log, so that events and the state's own closing line
    // share one order and can be compared by index.
    events.onEvent = [] (const juce::String& line) { juce::Logger::writeToLog ("event " + line); };
    // The listener stays attached here, unlike in TearDown, because the announcement under test is
    // sent during this call. TearDown copes with the state being gone.
    state.reset();

    const auto lines = log.getLines();
    const auto finished = lines.indexOf ("event finished AudioToMidi t1");
    // A missing line gives index -1, which would pass the comparison below, so its presence is
    // asserted first.
    ASSERT_GE (finished, 0);
    EXPECT_LT (finished, lines.indexOf ("NonAra Controller closing"));
    EXPECT_EQ (lines.indexOf ("event started AudioToMidi t2"), -1) << "the waiting task is deleted, not started";
}

TEST_F (NonAraGlobalStateTest, ResultsForAChangedOrRemovedTrackAreDiscarded)
{
    struct Case { const char* what; std::function<void (NonAraGlobalState&)> change; };
    const Case cases[] = {
        { "algorithm changed", [] (NonAraGlobalState& s) { s.pitchModel.SetGroupString (s.pitchModel.FindGroup ("t1"), IDs::PitchAlgoName, "piano"); } },
        { "group removed", [] (NonAraGlobalState& s) { s.pitchModel.RemoveGroup ("t1"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a new state, but the fixture object stays the same. The recorded events
        // therefore survive and are cleared by hand.
        TearDown();
        SetUp();
        events.lines.clear();
        addQuietClip ("t1", "a.wav", 0.0, 0.5);
        state->ensureTrack ("t1");

        // Set up before the task starts and removed after it has finished, so the logger does not
        // change under a running thread.
        zantic::test::ScopedLogCapture log;
        state->requestAudioToMidi ("t1", "a.wav");
        // The change comes after the request, so the task still carries the algorithm drums while
        // the group now says piano or no longer exists. The result must be dropped, yet the job's
        // end is still announced.
        c.change (*state);
        finishRunningTaskAndPoll();

        EXPECT_TRUE (log.getLines().contains ("Discarding stale audio-to-MIDI results for track 't1' from algorithm 'drums'"));
        EXPECT_EQ (state->pitchModel.GetResults ("t1|a.wav"), nullptr);
        EXPECT_EQ (events.matching ("finished"), juce::StringArray ("finished AudioToMidi t1"));
    }
}

TEST_F (NonAraGlobalStateTest, WaitingAnalysesOfARemovedTrackOrClipAreDropped)
{
    // They stayed queued: each later ran a whole analysis for nothing, announced for a track or
    // clip that was gone, while the analyses queued behind it waited.
    struct Case
    {
        const char* what;
        bool wholeTrack;   // t2 waits as a whole track, else for c.wav alone
        std::function<void (NonAraGlobalState&)> remove;
        std::vector<const char*> queue;
    };

    // A waiting single-clip task goes with its clip or its track, and stays when another clip
    // goes. A whole-track task goes only with the track: after c.wav is removed it still lists
    // both files.
    const Case cases[] = {
        { "track removed", false, [] (NonAraGlobalState& s) { s.pitchModel.RemoveGroup ("t2"); }, { "t3 d.wav" } },
        { "its clip removed", false, [] (NonAraGlobalState& s) { s.pitchModel.NotifyRegionRemoved ("t2", "c.wav"); }, { "t3 d.wav" } },
        { "another clip removed", false, [] (NonAraGlobalState& s) { s.pitchModel.NotifyRegionRemoved ("t2", "e.wav"); }, { "t2 c.wav", "t3 d.wav" } },
        { "whole track, track removed", true, [] (NonAraGlobalState& s) { s.pitchModel.RemoveGroup ("t2"); }, { "t3 d.wav" } },
        { "whole track, one clip removed", true, [] (NonAraGlobalState& s) { s.pitchModel.NotifyRegionRemoved ("t2", "c.wav"); },
          { "t2 whole c.wav,e.wav", "t3 d.wav" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();
        addQuietClip ("t1", "a.wav", 0.0, 0.5);
        addQuietClip ("t2", "c.wav", 0.0, 0.5);
        addQuietClip ("t2", "e.wav", 1.0, 0.5);
        addQuietClip ("t3", "d.wav", 0.0, 0.5);

        for (auto* track : { "t1", "t2", "t3" })
            state->ensureTrack (track);

        // Takes the only slot, so the requests for t2 and t3 have to wait and the removal meets
        // them in the queue.
        state->requestAudioToMidi ("t1", "a.wav");
        state->requestAudioToMidi ("t2", c.wholeTrack ? juce::String() : juce::String ("c.wav"));
        state->requestAudioToMidi ("t3", "d.wav");
        c.remove (*state);

        juce::StringArray expected;
        for (auto* q : c.queue)
            expected.add (q);

        EXPECT_EQ (describe (state->getQueuedAudioToMidiTasks()), expected);
        EXPECT_EQ (describe (state->getRunningAudioToMidiTasks()), juce::StringArray ("t1 a.wav")) << "a running task ends as before";
        // The expected queue has two entries exactly when t2 is still waiting, since t3 is in
        // every one. With only "t3 d.wav" left the size is 1 and t2 must not count as being
        // analysed.
        EXPECT_EQ (state->isAnalysing ("t2"), c.queue.size() > 1);
    }
}

TEST_F (NonAraGlobalStateTest, FiveSpectrogramsRunAndTheSixthStartsAtThePollAfterOneEnds)
{
    std::vector<FakeSpectrogramTask*> made;
    makeFakeSpectrogramTasks (*state, made);

    for (int i = 0; i < 6; ++i)
        addQuietClip ("t1", "c" + juce::String (i) + ".wav", 2.0 * i, 0.5);

    state->ensureTrack ("t1");

    for (int i = 0; i < 6; ++i)
        state->requestSpectrogram ("t1", "c" + juce::String (i) + ".wav");

    state->requestSpectrogram ("t1", "c0.wav");
    ASSERT_EQ (made.size(), 6u) << "a clip that is already running asks for no second task";
    EXPECT_EQ (state->getRunningSpectrogramTasks().size(), 5u);
    EXPECT_EQ (state->getQueuedSpectrogramTasks().size(), 1u);
    EXPECT_FALSE (state->isAnalysing ("t1")) << "spectrograms do not count";
    EXPECT_EQ (made[0]->numReaders, 1u);
    // 108 bands an octave are 9 a semitone, the same figure FakeLayer returns.
    EXPECT_EQ (made[0]->settings.bandsPerOctave, 108);
    EXPECT_EQ (made[0]->settings.name, "t1");

    state->pollAnalysis();
    EXPECT_EQ (state->getQueuedSpectrogramTasks().size(), 1u) << "nothing finished yet";

    // Finishing the second task shows that a slot can come free in any position. Its layer is
    // matched to the clip by the name built in finish().
    made[1]->finish();
    state->pollAnalysis();

    const auto layer = state->pitchModel.GetSpectrogram ("t1", "c1.wav");
    ASSERT_NE (layer, nullptr);
    // Clip c1.wav was placed at 2.0 * 1 and lasts half a second, so it covers 2.0 to 2.5 in the
    // song and 0.0 to 0.5 in its file.
    EXPECT_EQ (layer->getSongRange(), juce::Range<double> (2.0, 2.5));
    EXPECT_EQ (layer->getSourceRange(), juce::Range<double> (0.0, 0.5));
    EXPECT_TRUE (made[5]->started);
    EXPECT_TRUE (state->getQueuedSpectrogramTasks().empty());

    state->pitchModel.removeListener (&events);
    NoteModelEvents closing;
    state->pitchModel.addListener (&closing);
    // The state has to go inside the test body, because closing is a local and would otherwise die
    // while still registered as a listener.
    state.reset();
    // The four tasks left from the first five and the sixth are still running. The one that
    // finished earlier was announced to events, not to this listener.
    EXPECT_EQ (closing.matching ("finished Spectrogram").size(), 5);
}
