/*
 * Runs the non-ARA workspace against a real state and song model, with clips captured through the
 * state and WAV files in a temporary folder. Captures reach the workspace through the model, while
 * tests pick the edited track, show the overlay and click on lanes directly. Results are read from
 * the lanes, from a log of note row calls, from rendered snapshots and, in the last test, from an
 * exported MIDI file. Peaks and some updates arrive as messages, so tests dispatch these before
 * checking what depends on them. Clips may be captured before or after the workspace is built, and
 * some tests depend on which comes first.
 */
#include "editor/WorkspaceComponentNonAra.h"

#include "analysis/CaptureClipFile.h"
#include "analysis/ClipWaveformCache.h"
#include "common/AsyncWait.h"
#include "common/DrumLoopWav.h"
#include "common/RecordingNoteRow.h"
#include "common/TestHome.h"
#include "common/UiTestKit.h"
#include "core/NonAraGlobalState.h"
#include "drummapping/MappingStore.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "model/SongModelNonAra.h"
#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteRow.h"

#include <gtest/gtest.h>

using namespace zantic::test;

/** A non-ARA workspace of 1024 x 544 over a real document whose capture folder holds drum-loop
    WAV files; the note row records its calls unless a test builds the real one. */
class WorkspaceComponentNonAraTest  : public ::testing::Test
{
protected:
    WorkspaceComponentNonAraTest()
    {
        state = makeNonAraGlobalState();
        // The views are under test, not the analysis the placed clips would start.
        state->setAudioToMidiTaskFactory ([] (const auto&) { return std::unique_ptr<AudioToMidiTask_NonAra>(); });
        state->setSpectrogramTaskFactory ([] (const auto&) { return std::unique_ptr<NonAraSpectrogramTask>(); });
        captures = temp.folder.getChildFile ("captures");
        captures.createDirectory();
        state->settings.SetCaptureFolder (captures.getFullPathName());

        // build dereferences the cache, so there has to be one even if the state came without it.
        if (state->clipWaveformCache == nullptr)
            state->clipWaveformCache = std::make_shared<ClipWaveformCache>();
    }

    ~WorkspaceComponentNonAraTest() override
    {
        // The workspace goes before the state, because it was built with references into it:
        // models, settings, cache and keyboard state. Resetting the state here also ends it ahead
        // of playHead and viewModel, which are declared later and would otherwise be destroyed
        // before it.
        if (workspace != nullptr)
            workspace->setLookAndFeel (nullptr);

        workspace.reset();
        state.reset();
    }

    // Must run before anything uses workspace. The factory decides which note row it gets, and
    // with the recording one the calls can be counted.
    void build (const NoteRowFactory& factory)
    {
        workspace = std::make_unique<WorkspaceComponentNonAra> (
            playHead, viewModel, state->pitchModel, song(), state->settings, *state->clipWaveformCache, commands, undo,
            state->keyboardState, *state, factory);
        workspace->setLookAndFeel (laf.get());
        workspace->setBounds (0, 0, 1024, 544);
        workspace->setVisible (true);
    }

    void buildRecording()   { build (makeRecordingNoteRow (calls)); }

    // The cast result is dereferenced at once, so this needs a state whose song model is a
    // SongModelNonAra.
    SongModelNonAra& song()   { return *dynamic_cast<SongModelNonAra*> (state->songModel.get()); }

    /** Writes the clip's file (unless told not to) and captures it on the track. */
    void capture (const juce::String& track, const juce::String& name, double start, double length, bool writeFile = true)
    {
        if (writeFile)
        {
            // The file is as long as the clip and is written before the clip is added, so it is
            // already in place when a lane first looks for it.
            EXPECT_TRUE (writeDrumLoopWav (CaptureClipFile::resolve (captures, name), length));
        }

        EXPECT_TRUE (state->addCapturedClip (track, name, start, length));
    }

    // Keys in the order the workspace holds its lanes, not sorted here, so comparing them checks
    // the order too.
    std::vector<juce::String> laneKeys() const
    {
        std::vector<juce::String> keys;

        for (auto* lane : workspace->getLanes())
            keys.push_back (lane->getTrackKey());

        return keys;
    }

    // Names in the lane's own order; a clip placed twice would show up twice.
    static std::vector<juce::String> clipsOf (const TrackView& lane)
    {
        std::vector<juce::String> names;

        for (int i = 0; i < lane.getNumClips(); ++i)
            names.push_back (lane.getClip (i).getRegionKey());

        return names;
    }

    // Changes the play state and delivers the change in the same call, so a test can check the
    // reaction as soon as this returns.
    void hostPlays (bool playing)
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setIsPlaying (playing);
        playHead.update (position, true);
        playHead.deliverHostChanges();
    }

    std::shared_ptr<ZanticLookAndFeel> laf = GetSharedLookAndFeel();
    // Declared ahead of the state and the workspace, so the folder with the captured files
    // outlasts both.
    ScopedTempFolder temp;
    juce::File captures;
    std::unique_ptr<NonAraGlobalState> state;
    PlayHeadState playHead;
    // Holds a pointer to playHead, which therefore has to be declared first.
    ViewModel viewModel { &playHead };
    juce::UndoManager undo;
    juce::ApplicationCommandManager commands;
    // The recording note row writes into this, so it is declared before the workspace and outlives
    // it.
    NoteRowCalls calls;
    std::unique_ptr<WorkspaceComponentNonAra> workspace;
};

// Lanes are made as tracks are edited, one per track, and sorted by key instead of by when they
// were opened.
TEST_F (WorkspaceComponentNonAraTest, EditingBThenAThenBKeepsOneLanePerTrackInKeyOrderWithEachClipOnce)
{
    capture ("A", "a1.wav", 0.0, 2.0);
    capture ("A", "a2.wav", 3.0, 2.0);
    capture ("B", "b1.wav", 1.0, 4.0);
    buildRecording();
    // Clips that were already in the song do not bring up lanes on their own.
    EXPECT_EQ (workspace->getNumLanes(), 0);

    workspace->setEditingTrack ("B", {});
    workspace->setEditingTrack ("A", {});
    workspace->setEditingTrack ("B", {});
    // Selecting the track that is already being edited must not reach the note row: four calls
    // here, but three SetTrack entries for B, A and B.
    workspace->setEditingTrack ("B", {});

    EXPECT_EQ (laneKeys(), (std::vector<juce::String> { "A", "B" }));
    EXPECT_EQ (clipsOf (*workspace->findLane ("A")), (std::vector<juce::String> { "a1.wav", "a2.wav" }));
    EXPECT_EQ (clipsOf (*workspace->findLane ("B")), (std::vector<juce::String> { "b1.wav" }));
    EXPECT_EQ (calls.count ("SetTrack"), 3);
    EXPECT_EQ (calls.count ("header SetTrack"), 3);

    // Lanes, their headers and the note row stack in the same order.
    EXPECT_EQ (workspace->findLane ("A")->getBounds().getY(), 0);
    EXPECT_EQ (workspace->findLane ("B")->getBounds().getY(), 80);
    EXPECT_EQ (workspace->findLaneHeader ("A")->getBounds(), juce::Rectangle<int> (0, 35, 146, 80));
    EXPECT_EQ (workspace->findLaneHeader ("B")->getBounds(), juce::Rectangle<int> (0, 115, 146, 80));
    EXPECT_EQ (workspace->getNoteEditor().GetComponent().getY(), 195);
    dispatchPendingMessages();   // the lanes announce their new ends asynchronously
    // Both a2 (3 + 2) and b1 (1 + 4) end at 5 s, and the song range reaches one second beyond
    // that.
    EXPECT_EQ (viewModel.GetSongRange(), juce::Range<double> (0.0, 6.0)) << "the latest clip ends at 5 s";
}

// A clip placed while there are no lanes opens one for its track. Once a lane exists, clips on
// other tracks do not add more.
TEST_F (WorkspaceComponentNonAraTest, AClipPlacedWithNoLaneMakesItsLaneAndOtherTracksGetNone)
{
    buildRecording();
    // Captured after the build, so the workspace hears of the clip as it is placed.
    capture ("C", "c1.wav", 0.5, 2.0);

    ASSERT_EQ (laneKeys(), (std::vector<juce::String> { "C" }));
    EXPECT_EQ (clipsOf (*workspace->findLane ("C")), (std::vector<juce::String> { "c1.wav" }));

    capture ("D", "d1.wav", 0.0, 1.0);
    EXPECT_EQ (laneKeys(), (std::vector<juce::String> { "C" }));
    EXPECT_EQ (workspace->findLane ("C")->getNumClips(), 1);

    // With a group key given as well, selecting that group has to be the last thing the note row
    // is told.
    workspace->setEditingTrack ("group-only", "kit|r1");
    EXPECT_EQ (calls.calls.back(), "SelectGroup kit|r1");
}

TEST_F (WorkspaceComponentNonAraTest, ARegionKeyFromAProjectOnlyEverNamesAFileInsideTheCaptureFolder)
{
    buildRecording();
    // regionPlaced is called directly below, so the lane is made by hand first for the clips to
    // land in.
    workspace->addTrackLane ("A");

    struct Case { const char* region; juce::String file; };
    // Whatever folders a key names are dropped, with either kind of slash, and the last part is
    // looked up in the capture folder. A key of nothing but parent steps leaves no file name, so
    // the clip gets an empty path.
    const Case cases[] = {
        { "take1.wav",                    captures.getChildFile ("take1.wav").getFullPathName() },
        { "/tmp/elsewhere/take2.wav",     captures.getChildFile ("take2.wav").getFullPathName() },
        { "..\\..\\secret\\take3.wav",    captures.getChildFile ("take3.wav").getFullPathName() },
        { "../..",                        {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.region);
        workspace->regionPlaced ("A", c.region, 0.0, 1.0);
        // The clip is still found under its full, unchanged key; the reduction applies to the file
        // alone.
        auto* clip = workspace->findLane ("A")->findClip (c.region);
        ASSERT_NE (clip, nullptr);
        EXPECT_EQ (clip->getFile(), c.file);
    }
}

// A clip whose file is gone keeps its place on the lane and says so, instead of being dropped.
TEST_F (WorkspaceComponentNonAraTest, AMissingFileIsStillPlacedAndShowsCapturedAudioNotFound)
{
    buildRecording();
    capture ("A", "gone.wav", 0.0, 3.0, false);

    auto* clip = workspace->findLane ("A")->findClip ("gone.wav");
    ASSERT_NE (clip, nullptr);
    // The clip runs from 0 to 3 s and must lie in the visible range, as it is painting that starts
    // the search for its file.
    viewModel.SetVisibleRange (0.0, 4.0);
    renderComponent (*workspace);   // the first paint asks for the file's peaks
    // The answer comes back as a message, so the flag is not expected to be set right after the
    // paint.
    EXPECT_TRUE (dispatchMessagesUntil ([clip] { return clip->isAudioMissing(); }));

    const auto image = saveSnapshot (*workspace, "WorkspaceComponentNonAra", "missing-file");
    // The image shows the whole workspace, so the lane's bounds are moved by the position of the
    // view that holds it.
    const auto lane = workspace->findLane ("A")->getBoundsInParent() + workspace->getWaveformsView().getPosition();
    // Inside the 3-s box (0 to 650 px) the hint's letters are the only dark drawing.
    const juce::Rectangle<int> inside (lane.getX() + 20, lane.getY() + 20, 600, 40);
    EXPECT_GT (countPixels (image, inside, [] (juce::Colour c) { return c.getBrightness() < 0.3f; }), 30);
}

TEST_F (WorkspaceComponentNonAraTest, TheOverlayGoesFromInstructionsToReadyToInProgressAndStaysThereWhenTheHostStops)
{
    capture ("A", "loop1.wav", 0.0, 2.0);
    capture ("A", "loop2.wav", 2.5, 1.5);
    build ({});
    workspace->setEditingTrack ("A", {});
    auto& lane = *workspace->findLane ("A");
    renderComponent (*workspace);   // asks for the clips' peaks
    // Waits for the peaks of both clips, so that the snapshots show finished waveforms.
    EXPECT_TRUE (dispatchMessagesUntil ([&lane]
    {
        for (int i = 0; i < lane.getNumClips(); ++i)
        {
            const auto s = lane.getClip (i).getSource()->getState();

            // A length of 0 means the file's length is not known yet. Without that test 0 ready of
            // 0 samples would count as finished and the wait would end too early.
            if (s.lengthInSamples == 0 || s.samplesReady < s.lengthInSamples)
                return false;
        }

        return true;
    }));

    auto& overlay = workspace->getCaptureOverlay();
    // Until it is first shown, the overlay exists but has no parent, so it cannot cover the lanes.
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getParentComponent(), nullptr);

    using State = CaptureAudioOverlay::State;
    struct Step { const char* name; std::function<void()> act; State state; bool bar; };
    // The steps run in order and each starts from the state the last one left. The final one
    // matters most: when the host stops, the overlay must stay in progress and not fall back to
    // ready.
    const Step steps[] = {
        { "instructions", [&] { workspace->showCaptureOverlay (true, false); }, State::instructions, false },
        { "ready",        [&] { workspace->showCaptureOverlay (true, true); },  State::ready,        false },
        { "in-progress",  [&] { hostPlays (true); },                             State::inProgress,   true },
        { "host-stopped", [&] { hostPlays (false); },                            State::inProgress,   true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.act();
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_EQ (overlay.getParentComponent(), workspace.get());
        // The overlay has to take the same area as the workspace's general overlay.
        EXPECT_EQ (overlay.getBounds(), workspace->getOverlay().getBounds());
        EXPECT_EQ (overlay.getState(), step.state);
        EXPECT_EQ (overlay.isProgressBarShown(), step.bar);
        saveSnapshot (*workspace, "WorkspaceComponentNonAra", step.name);
    }

    workspace->showCaptureOverlay (false, false);
    // Hiding also takes the overlay out of the workspace again, back to how it began.
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getParentComponent(), nullptr);
}

TEST_F (WorkspaceComponentNonAraTest, AStartWhileTheHostPlaysShowsInProgressAtOnce)
{
    buildRecording();
    // The host is playing before the overlay is shown, so no later change will arrive to move it
    // on; it has to read the play state when it opens.
    hostPlays (true);
    workspace->showCaptureOverlay (true, true);
    EXPECT_EQ (workspace->getCaptureOverlay().getState(), CaptureAudioOverlay::State::inProgress);
    EXPECT_TRUE (workspace->getCaptureOverlay().isProgressBarShown());
}

TEST_F (WorkspaceComponentNonAraTest, WithoutLanesTheLaneRowAsksForACapture)
{
    build ({});
    const auto image = saveSnapshot (*workspace, "WorkspaceComponentNonAra", "empty");
    const auto area = workspace->getWaveformsView().getBounds();
    // The row keeps the height of one lane even when it has none, which leaves room for the text.
    EXPECT_EQ (area.getHeight(), 80);
    EXPECT_EQ (workspace->getWaveformsView().getEmptyText(),
               "Press Capture button and DAW play to start capturing audio for analysis");
    // Counts nearly white pixels as evidence that the text was drawn; the corner checked next is
    // away from the text and shows the plain background.
    EXPECT_GT (countPixels (image, area, near (juce::Colours::white, 40)), 100);
    EXPECT_TRUE (near (pixelAt (image, area.getX() + 3, area.getY() + 3), juce::Colour (0xff555555)));
}

TEST_F (WorkspaceComponentNonAraTest, ATakeOverAnotherHidesWhatItCoversAndAClickOnItEditsItsNotes)
{
    // A second take over the end of the first: the lane draws it on top, the host plays it there;
    // the notes showed both takes dimmed and mixed, and a click on the take changed nothing.
    capture ("kit", "take1.wav", 0.0, 4.0);
    capture ("kit", "take2.wav", 2.0, 2.0);
    build (NoteRowFactory (makeNoteEditorRow));
    // The track has to exist before it is edited and before its group is looked up below.
    state->ensureTrack ("kit");
    workspace->setEditingTrack ("kit", {});

    auto& model = state->pitchModel;
    const auto group = model.FindGroup ("kit");
    // Makes a finished drum result with one note every 0.5 s, so 4 s give 8 notes and 2 s give 4.
    // Note times count from the start of the take; songStart places them in the song.
    const auto results = [&] (double songStart, double length, int midiNote)
    {
        auto r = std::make_shared<AAudioToPitch::OutputResults>();
        r->isDrums = true;
        r->notes = std::make_shared<NoteEventList>();
        r->hiddenNotes = std::make_shared<NoteEventList>();

        for (double t = 0.0; t < length; t += 0.5)
        {
            auto note = std::make_unique<NoteEvent>();
            note->startTime = (float) t;
            note->endTime = (float) t + 0.1f;
            note->note = midiNote;
            note->velocity = 0.8f;
            r->notes->Insert (std::move (note));
        }

        // The settings are copied from the group, so the result agrees with the values the model
        // holds for it.
        r->sensitivity = model.GetNoteStart (group);
        r->thresholds = model.GetDrumThresholds (group);
        r->thresholdsSet = true;
        r->duration = r->sourceEnd = length;
        r->songStart = songStart;
        r->songEnd = songStart + length;
        return r;
    };

    auto first = results (0.0, 4.0, 36), second = results (2.0, 2.0, 38);
    model.SetResults ({ "take1.wav", "kit", 1, 0 }, first, PitchModel::restoredResults);
    model.SetResults ({ "take2.wav", "kit", 1, 0 }, second, PitchModel::restoredResults);
    dispatchPendingMessages();

    // The model trims the object it was given: first had 8 kicks, and those from 2.0 to 3.5 s lie
    // under the second take. This is why the test keeps its own pointers to both results.
    EXPECT_EQ (first->notes->notes.size(), 4u) << "only the kicks before the second take starts";
    EXPECT_EQ (second->notes->notes.size(), 4u);

    // Needs the real note row; casting the reference throws if the component is something else.
    auto& editor = dynamic_cast<NoteEditor&> (workspace->getNoteEditor().GetComponent());
    // Set before the clicks, because their positions rely on the lane showing exactly 0 to 4 s.
    viewModel.SetVisibleRange ({ 0.0, 4.0 });
    EXPECT_EQ (editor.GetActiveNoteLayerKey(), "kit|take1.wav:midi");

    auto* lane = workspace->findLane ("kit");
    ASSERT_NE (lane, nullptr);
    MouseDriver mouse;
    // Three quarters of the width is 3 s, where both takes lie and the second is on top. A quarter
    // is 1 s, where there is just the first.
    const auto onSecondTake = juce::Point<float> ((float) lane->getWidth() * 3.0f / 4.0f, (float) lane->getHeight() / 2.0f);
    mouse.click (*lane, onSecondTake);
    EXPECT_EQ (editor.GetActiveNoteLayerKey(), "kit|take2.wav:midi");

    mouse.click (*lane, onSecondTake.withX ((float) lane->getWidth() / 4.0f));
    EXPECT_EQ (editor.GetActiveNoteLayerKey(), "kit|take1.wav:midi") << "and back to the first";
    // Leaves the second take active for the snapshot and the export, so both also show that the
    // inactive take is still included.
    mouse.click (*lane, onSecondTake);

    const auto image = saveSnapshot (*workspace, "WorkspaceComponentNonAra", "take-over-take");

    // Kick row: a kick at 1.0 s is drawn; where the second take covers the first (2.5 s) none is.
    const auto rowCentre = [&] (int midiNote)
    {
        // Scans the editor from the top and notes the first and last y whose row belongs to the
        // note, then returns the middle. This avoids assuming a row height or order. A note
        // without a row gives -1.
        int first = -1, last = -1;

        for (int y = 0; y < editor.getHeight(); ++y)
            if (editor.RowToNote (editor.YToRow ((float) y)) == midiNote)
                last = (first < 0 ? (first = y) : y);

        return (first + last) / 2;
    };
    const auto at = [&] (double seconds, int midiNote)
    {
        // The picture is of the workspace, so the editor's origin is added to its own coordinates.
        // The 3 extra pixels step past the left edge into the body of a note.
        const auto origin = workspace->getLocalArea (&editor, editor.getLocalBounds()).getPosition();
        return image.getPixelAt (origin.x + juce::roundToInt (editor.TimeToX (seconds)) + 3, origin.y + rowCentre (midiNote));
    };

    // Each spot is compared with one 0.25 s later in the same row. Notes start on half seconds and
    // last 0.1 s, so the later spot is empty, and the test needs no knowledge of note or
    // background colours.
    EXPECT_NE (at (1.0, 36), at (1.25, 36)) << "a kick of the first take";
    EXPECT_EQ (at (2.5, 36), at (2.75, 36)) << "no kick under the second take";
    EXPECT_NE (at (2.5, 38), at (2.75, 38)) << "the second take's snare";

    // Save MIDI writes what is shown: four kicks, then four snares, no kick under the snares.
    DrumMidi::MappingStore store { temp.folder.getChildFile ("mappings") };
    editor.SetMappingStore (&store, 300);
    const auto file = temp.folder.getChildFile ("takes.mid");
    ASSERT_TRUE (editor.ExportMidi (file.getFullPathName()).wasOk());

    juce::FileInputStream in (file);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    // Timestamps in a MIDI file are in ticks; they have to be converted before they can be
    // compared with song times.
    midi.convertTimestampTicksToSeconds();
    std::vector<std::pair<int, double>> written;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* event : *midi.getTrack (t))
            if (event->message.isNoteOn())
                written.emplace_back (event->message.getNoteNumber(), std::round (event->message.getTimeStamp() * 100.0) / 100.0);

    // Times are song times, so the second take's first note, at 0 within the take, is written at
    // 2.0 s. The list is not sorted beforehand, so the order in the file is checked as well.
    EXPECT_EQ (written, (std::vector<std::pair<int, double>> { { 36, 0.0 }, { 36, 0.5 }, { 36, 1.0 }, { 36, 1.5 },
                                                               { 38, 2.0 }, { 38, 2.5 }, { 38, 3.0 }, { 38, 3.5 } }));
}
