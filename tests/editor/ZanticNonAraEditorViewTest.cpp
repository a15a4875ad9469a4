/*
 * Drives the non-ARA editor view against a real processor, with a scripted play head standing in
 * for the host. Audio blocks with a given transport position go into the processor, the capture
 * button is clicked through the mouse driver, and the results are read back from the view, the
 * overlay and the shared state. The tests split into those that restore stored properties and
 * settings, those that record takes, and those that compare rendered pixels. State changes arrive
 * partly through the message queue, so the helpers dispatch pending messages before a test looks
 * at the outcome. The look and feel is shared between tests, which is why a test that changes the
 * theme puts violet-hot-pink back at its end.
 */
#include "editor/ZanticNonAraEditorView.h"

#include "common/AsyncWait.h"
#include "common/PluginStateFixtures.h"
#include "common/RecordingNoteRow.h"
#include "common/TestHome.h"
#include "common/UiTestKit.h"
#include "core/NonAraGlobalState.h"
#include "core/ZanticPluginProcessor.h"
#include "editor/ToolbarButtons.h"
#include "lookandfeel/DrumTheme.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/SongModelNonAra.h"

#include <gtest/gtest.h>

#include <regex>

using namespace zantic::test;

namespace
{
using View = ZanticNonAraEditorView;

// Holds one position that stays put until the next set(), so a block sees just the transport state
// the test wrote before it.
struct HostPlayHead  : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override   { return info; }

    void set (double seconds, bool playing)
    {
        // Starting from an empty position drops whatever an earlier call left behind. The samples,
        // tempo, metre and beats below are then all derived for the same moment.
        info = {};
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples ((juce::int64) std::llround (seconds * 44100.0));
        info.setBpm (120.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        // At 120 bpm a second holds two quarter notes, so 30 s becomes position 60 and sample
        // 1323000. A count-in at -1 s becomes -2 and -44100; the rounding is done on a signed
        // value and so works below zero.
        info.setPpqPosition (seconds * 2.0);
        info.setIsPlaying (playing);
    }

    PositionInfo info;
};
} // namespace

/** A processor without ARA, prepared at 44.1 kHz with its analysis silenced, capturing into a
    temporary folder; the view is built over its document unless a test builds it otherwise. */
class ZanticNonAraEditorViewTest  : public ::testing::Test
{
protected:
    // The play head is attached before the processor is prepared, and the capture folder is set
    // before a view exists. getChildFile() just names the folder without creating it, so the first
    // capture starts without one on disk.
    ZanticNonAraEditorViewTest()
    {
        processor.setPlayHead (&host);
        processor.prepareToPlay (44100.0, 512);
        silenceAnalysis (state());
        captures = temp.folder.getChildFile ("captures");
        state().settings.SetCaptureFolder (captures.getFullPathName());
        state().settings.SetValueAndSave ("SnapSettings", "5|1/16|0.25|0");
    }

    // The window was made over the view, so it goes first. Alerts that a test left open are
    // dismissed next, and the final dispatch clears queued messages while the processor and the
    // other members still exist.
    ~ZanticNonAraEditorViewTest() override
    {
        window.reset();
        view.reset();
        dismissModalComponents();
        dispatchPendingMessages();
    }

    NonAraGlobalState& state()   { return *processor.getNonAraGlobalState(); }

    // With withProcessor false the last entry is null while the play head state still comes from
    // the processor, so a view can be built that has the document but no processor to talk to.
    View::Services services (bool withProcessor = true)
    {
        return { ui, processor.getPlayHeadState(), state().pitchModel, state().keyboardState, state().settings, *laf,
                 &state(), withProcessor ? &processor : nullptr };
    }

    // A recordingRow build swaps the real note editor row for one that logs into calls, which
    // suits tests that look at restored state. Tests that click or need a real note editor use the
    // default row and onDesktop.
    View& build (bool recordingRow = false, bool onDesktop = false, bool withProcessor = true)
    {
        // The assignment constructs the new view before it destroys an old one. Tests that build
        // repeatedly therefore reset the view, and the window before it, so that two views never
        // share the document.
        view = std::make_unique<View> (services (withProcessor), state(),
                                       recordingRow ? makeRecordingNoteRow (calls) : NoteRowFactory (makeNoteEditorRow));
        view->setBounds (0, 0, 1024, 600);
        // Restoring reads the ui tree and the settings, so whatever a test wants restored has to
        // be stored before build() is called. The bounds are already set by then.
        view->restoreState();

        if (onDesktop)
            window = std::make_unique<DesktopWindow> (*view, juce::Rectangle<int> (20, 20, 1024, 600));

        return *view;
    }

    juce::Button& captureButton()
    {
        auto* button = dynamic_cast<juce::Button*> (view->getToolbar().getItemWithId (ZanticToolbarFactory::captureItem));
        EXPECT_NE (button, nullptr);
        return *button;
    }

    void clickCapture()
    {
        auto& button = captureButton();
        mouse.click (button, button.getLocalBounds().getCentre().toFloat());
        dispatchPendingMessages();
    }

    /** The name and clip of the newest take on the track; an empty name and null without one. */
    std::pair<juce::String, std::shared_ptr<AudioClip>> newestClip (const juce::String& track)
    {
        // The last key is taken as the newest take, which relies on the keys being listed in the
        // order of capture. The key holds track and clip name together and is split to look the
        // clip up.
        const auto keys = state().getClipKeys (track);

        if (keys.empty())
            return {};

        juce::String clipTrack, clipName;
        SplitTrackKey (keys.back(), clipTrack, clipName);
        return { clipName, state().findCapturedClip (track, clipName) };
    }

    void expectShowsWhole (const AudioClip& clip)
    {
        const auto shown = view->getViewModel().GetVisibleRange();
        EXPECT_NEAR (shown.getStart(), clip.start, 1.0e-6) << shown.getStart() << " .. " << shown.getEnd();
        EXPECT_NEAR (shown.getEnd(), clip.end, 1.0e-6);
    }

    /** The host plays (or stands) at the time for that many blocks of a quiet signal. */
    void hostBlocks (double fromSeconds, bool playing, int blocks)
    {
        // The buffer is filled afresh for each block, but the sine's phase runs on through b * 512
        // + i, so the signal has no jump at block borders. Time moves on by 512 / 44100 s, about
        // 11.6 ms, per block.
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            host.set (fromSeconds + b * 512 / 44100.0, playing);
            juce::AudioBuffer<float> buffer (2, 512);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.2f * std::sin ((float) (b * 512 + i) * 0.05f));

            processor.processBlock (buffer, midi);
        }

        // Host changes are delivered once, after the last block. The view thus learns of the final
        // position of the call rather than of the steps between.
        processor.getPlayHeadState().deliverHostChanges();
        dispatchPendingMessages();
    }

    CaptureAudioOverlay& overlay()   { return view->getWorkspace().getCaptureOverlay(); }

    // Members are destroyed from the bottom up, so the order matters: the view goes before the
    // processor, the processor before the play head it points to and before the temporary folder
    // it captures into.
    std::shared_ptr<ZanticLookAndFeel> laf = GetSharedLookAndFeel();
    ScopedTempFolder temp;
    juce::File captures;
    HostPlayHead host;
    ZanticPluginProcessor processor;
    juce::ValueTree ui { "ui" };
    NoteRowCalls calls;
    MouseDriver mouse;
    std::unique_ptr<View> view;
    std::unique_ptr<DesktopWindow> window;
};

//==============================================================================
TEST_F (ZanticNonAraEditorViewTest, ARestoreWithoutATrackGivesAFreshKeyEachTime)
{
    const std::regex hex32 ("[0-9a-f]{32}");
    juce::StringArray keys;

    for (int i = 0; i < 2; ++i)
    {
        // A new tree drops anything the previous view may have stored, so the second round again
        // restores without a track.
        ui = juce::ValueTree ("ui");
        build (true, false, false);
        keys.add (view->getEditingTrack());
        EXPECT_TRUE (std::regex_match (keys[i].toStdString(), hex32)) << keys[i];
        // An index of zero or more means that the generated key was also registered as a group in
        // the pitch model and is not just a name held by the view.
        EXPECT_GE (state().pitchModel.FindGroup (keys[i]), 0);
        view.reset();
    }

    // Two documents without a stored track must not end up sharing one key.
    EXPECT_NE (keys[0], keys[1]);

    ui = juce::ValueTree ("ui");
    ui.setProperty (View::editingTrackKey, "kick|snare", nullptr);
    build (true);
    EXPECT_EQ (view->getEditingTrack(), "kick|snare") << "a \"|\" stays in this mode";
    EXPECT_EQ (processor.getNonAraRenderer()->getCurrentTrack(), "kick|snare");
}

TEST_F (ZanticNonAraEditorViewTest, OnlyAFourFieldSnapSettingIsTakenAndSelectedInTheToolbar)
{
    struct Case { const char* stored; int id; const char* label; double grid; bool adaptive; };
    // The fields are id, label, grid in beats and the adaptive flag. "3|1/8|0.5|1" therefore gives
    // id 3, a grid of half a beat and adaptive on. Three or five fields leave the choice at id 0
    // with an empty label and no grid.
    const Case cases[] = {
        { "5|1/16|0.25|0", 5, "1/16", 0.25, false },
        { "3|1/8|0.5|1", 3, "1/8", 0.5, true },
        { "5|1/16|0.25", 0, "", 0.0, false },
        { "5|1/16|0.25|0|9", 0, "", 0.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        state().settings.SetValueAndSave ("SnapSettings", c.stored);
        build (true);
        const auto& choice = view->getSnapChoice();
        EXPECT_EQ (choice.id, c.id);
        EXPECT_EQ (choice.label, c.label);
        EXPECT_EQ (choice.gridBeats, c.grid);
        EXPECT_EQ (choice.adaptive, c.adaptive);
        view.reset();
    }
}

TEST_F (ZanticNonAraEditorViewTest, StoredRangesFallBackWhenTooShortOrEmpty)
{
    struct Case { const char* visTime; const char* visNote; juce::Range<double> time, notes; };
    // A time range of 1 s ("3|4") is refused while 1.5 s ("3|4.5") is taken, so the shortest
    // accepted length lies between them. Equal or reversed ends fall back as well. The fallbacks
    // are 0 to 10 s and 0 to 792 in note units. The long decimals check that no digits are lost,
    // since the ranges are compared exactly.
    const Case cases[] = {
        { "", "", { 0.0, 10.0 }, { 0.0, 792.0 } },
        { "3|4", "10|10", { 0.0, 10.0 }, { 0.0, 792.0 } },
        { "5|2", "300|100", { 0.0, 10.0 }, { 0.0, 792.0 } },
        { "3|4.5", "100|300", { 3.0, 4.5 }, { 100.0, 300.0 } },
        { "1234.5678|1300.123456789", "88.125|440.0000001", { 1234.5678, 1300.123456789 }, { 88.125, 440.0000001 } },
        { "1234.57|1300.12", "88.1|440", { 1234.57, 1300.12 }, { 88.1, 440.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.visTime) + " / " + c.visNote);
        ui = juce::ValueTree ("ui");
        ui.setProperty (View::editingTrackKey, "kit", nullptr);
        ui.setProperty (View::visTimeKey, c.visTime, nullptr);
        ui.setProperty (View::visNoteKey, c.visNote, nullptr);
        build (true);
        // The song is long enough for any stored range: the restore must not clamp it.
        EXPECT_EQ (view->getViewModel().GetVisibleRange(), c.time);
        EXPECT_EQ (view->getViewModel().GetVisibleNoteRange(), c.notes);
        view.reset();
    }
}

TEST_F (ZanticNonAraEditorViewTest, AThemeChangeRepaintsTheChildrenInTheNewAccent)
{
    // The theme is set explicitly because the look and feel is shared and the test needs a known
    // old accent to look for later.
    laf->applyTheme (findDrumTheme ("violet-hot-pink"));
    build (true);
    const auto before = renderComponent (*view);
    const auto oldAccent = laf->findColour (ZanticLookAndFeel::accentColourId);

    state().settings.SetDrumTheme ("amber-red");
    // Read without dispatching messages: the setting has to reach the look and feel within the
    // call itself.
    const auto newAccent = laf->findColour (ZanticLookAndFeel::accentColourId);
    ASSERT_NE (oldAccent, newAccent);
    const auto after = saveSnapshot (*view, "nonaraview", "theme-amber-red");

    const juce::Rectangle<int> toolbarArea (0, 0, 1024, 56);
    EXPECT_GT (countPixels (before, toolbarArea, near (oldAccent, 12)), 20);
    EXPECT_GT (countPixels (after, toolbarArea, near (newAccent, 12)), 20);
    // Not one pixel near the old accent may remain. A toolbar child that kept a cached colour or
    // icon would show up here, even though the new accent is present elsewhere.
    EXPECT_EQ (countPixels (after, toolbarArea, near (oldAccent, 12)), 0);

    state().settings.SetDrumTheme ("violet-hot-pink");
}

//==============================================================================
TEST_F (ZanticNonAraEditorViewTest, ClickingCaptureArmsRecordsWhileTheHostPlaysAndStopMakesAClip)
{
    struct Case { const char* what; double from; int blocks; };
    const Case cases[] = {
        { "at 30 s", 30.0, 40 },
        { "from a count-in on", -1.0, 150 },   // ends 0.74 s into the song
    };

    // Both cases run on one processor, so the second one may find the first one's clip. Clips are
    // therefore counted relative to clipsBefore.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        build (false, true);
        const auto track = view->getEditingTrack();
        const auto clipsBefore = state().getClipKeys (track).size();
        ASSERT_EQ (overlay().getState(), CaptureAudioOverlay::State::instructions);

        clickCapture();
        EXPECT_TRUE (captureButton().getToggleState());
        EXPECT_TRUE (processor.getNonAraRenderer()->isCapturing());
        EXPECT_TRUE (overlay().isVisible());
        EXPECT_EQ (overlay().getState(), CaptureAudioOverlay::State::ready);

        // Being armed is not yet recording: the overlay moves from ready to inProgress once blocks
        // arrive with the host playing. Forty blocks give a take of about 0.46 s.
        hostBlocks (c.from, true, c.blocks);
        EXPECT_EQ (overlay().getState(), CaptureAudioOverlay::State::inProgress);
        saveSnapshot (*view, "nonaraview", juce::String ("capture-in-progress-") + (c.from < 0 ? "count-in" : "30s"));
        // The host stops exactly where the last played block ended, and the take is closed by the
        // second click after that.
        hostBlocks (c.from + c.blocks * 512 / 44100.0, false, 2);

        clickCapture();
        EXPECT_FALSE (captureButton().getToggleState());
        EXPECT_FALSE (processor.getNonAraRenderer()->isCapturing());
        EXPECT_FALSE (overlay().isVisible());

        const auto keys = state().getClipKeys (track);
        ASSERT_EQ (keys.size(), clipsBefore + 1);
        const auto [clipName, clip] = newestClip (track);
        ASSERT_NE (clip, nullptr);
        // The clip begins at the host time of the first played block, also when that is negative,
        // so a count-in stays part of the take.
        EXPECT_NEAR (clip->start, c.from, 1.0e-6);

        auto* lane = view->getWorkspace().findLane (track);
        ASSERT_NE (lane, nullptr);
        ASSERT_EQ (lane->getNumClips(), (int) keys.size());
        EXPECT_TRUE (lane->getClip (lane->getNumClips() - 1).getRegionKey() == clipName);

        dispatchPendingMessages();   // the lanes' change messages publish the song end again
        // The song has to reach at least 2 s past the take. A clip ending at 30.46 s needs a song
        // end of 32.46 s or later; the tiny allowance is for rounding.
        EXPECT_GE (view->getViewModel().GetSongRange().getEnd(), clip->end + 2.0 - 1.0e-9);
        {
            SCOPED_TRACE ("the clip shows its waveform once its peaks arrived");
            view->getViewModel().SetVisibleRange (clip->start - 0.2, clip->end + 0.2);
            const auto laneArea = view->getLocalArea (lane, lane->getLocalBounds());
            const auto xAt = [&] (double t) { return laneArea.getX() + (int) view->getViewModel().TimeToX (t, laneArea.getWidth()); };
            const auto length = clip->end - clip->start;
            // The band leaves out a tenth of the clip at both ends and does not start before 0.05
            // s. The count-in take runs from -1 to 0.74 s, so its tenth would lie at -0.83 s and
            // the limit applies instead.
            const auto from = xAt (std::max (clip->start + 0.1 * length, 0.05)), to = xAt (clip->end - 0.1 * length);
            const juce::Rectangle<int> band (from, laneArea.getY() + 14, to - from, laneArea.getHeight() - 16);
            juce::Image image;
            // Peaks arrive asynchronously, so the view is rendered again until the band holds more
            // differing pixels than it has columns. The clip's own colour is sampled near its top
            // edge, above the band, as the reference.
            const auto drawn = dispatchMessagesUntil ([&]
            {
                image = renderComponent (*view);
                const auto fill = pixelAt (image, band.getX(), laneArea.getY() + 4);
                return countPixels (image, band, differsFrom (fill, 30)) > band.getWidth();
            }, 10000);
            EXPECT_TRUE (drawn);
            saveSnapshot (*view, "nonaraview", juce::String ("after-capture-") + (c.from < 0 ? "count-in" : "30s"));
        }
        EXPECT_TRUE (state().getCaptureReports().empty());
        EXPECT_EQ (findAlertWindow(), nullptr);
        window.reset();
        view.reset();
    }
}

TEST_F (ZanticNonAraEditorViewTest, AStopShowsTheWholeTakeWhereThePlayheadLeftItsEnd)
{
    // The take runs from 30 to about 34.64 s. The view is then moved to 33.64 to 43.64 s, so the
    // final check can pass only if stopping brings the start back into view.
    build (false, true);
    clickCapture();
    hostBlocks (30.0, true, 400);   // 4.6 s
    const auto takeEnd = 30.0 + 400 * 512 / 44100.0;
    // Where following the playhead leaves the view: past the take's last seconds.
    view->getViewModel().SetVisibleRange (takeEnd - 1.0, takeEnd + 9.0);
    hostBlocks (takeEnd, false, 2);
    clickCapture();

    const auto clip = newestClip (view->getEditingTrack()).second;
    ASSERT_NE (clip, nullptr);
    expectShowsWhole (*clip);
    saveSnapshot (*view, "nonaraview", "after-capture-whole-take");
}

TEST_F (ZanticNonAraEditorViewTest, AFirstTakeStaysInViewOnceTheEditorShowsItWithThePlayheadAtItsEnd)
{
    // A host that stays where the take ended: the empty editor, greyed out, had not seen the
    // playhead move there, took the move once the take gave it content and paged the view off
    // the take's start.
    build (false, true);
    hostBlocks (0.0, false, 2);
    // The condition never becomes true, so this simply lets timers and messages run until the
    // limit. The same is done further down, to give a late page turn the time to happen.
    dispatchMessagesUntil ([] { return false; }, 200);
    clickCapture();
    hostBlocks (0.0, true, 400);   // 4.6 s
    const auto takeEnd = 400 * 512 / 44100.0;
    hostBlocks (takeEnd, false, 2);
    clickCapture();

    const auto [clipName, clip] = newestClip (view->getEditingTrack());
    ASSERT_NE (clip, nullptr);
    // The take's analysis ends: its notes give the editor content.
    state().applyRestoredResults (clipName, view->getEditingTrack(), makeDrumResults (clip->start, clip->end - clip->start, 1),
                                  PitchModel::freshResults);
    dispatchMessagesUntil ([] { return false; }, 600);
    // Without this check the test could pass with the editor still disabled, a state in which the
    // playhead move has no effect on the view.
    ASSERT_TRUE (view->getWorkspace().getNoteEditor().GetComponent().isEnabled());
    expectShowsWhole (*clip);
    saveSnapshot (*view, "nonaraview", "first-take-with-notes");
}

TEST_F (ZanticNonAraEditorViewTest, AStopWithoutPlayingShowsTheInstructionsAgainAndNoClip)
{
    build (false, true);
    clickCapture();
    // Blocks do arrive here, but with the host stopped, so the overlay stays at ready and nothing
    // is recorded.
    hostBlocks (0.0, false, 4);
    EXPECT_EQ (overlay().getState(), CaptureAudioOverlay::State::ready);

    clickCapture();
    EXPECT_TRUE (state().getClipKeys (view->getEditingTrack()).empty());
    EXPECT_TRUE (overlay().isVisible());
    EXPECT_EQ (overlay().getState(), CaptureAudioOverlay::State::instructions);
    EXPECT_FALSE (captureButton().getToggleState());
    saveSnapshot (*view, "nonaraview", "instructions");
}

TEST_F (ZanticNonAraEditorViewTest, AFolderThatCannotBeWrittenIsToldAndTheButtonGoesBackOff)
{
    // A plain file where the folder's parent should be: no one, root included, can make it.
    const auto blocker = temp.folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto folder = blocker.getChildFile ("captures");
    state().settings.SetCaptureFolder (folder.getFullPathName());

    build (false, true);
    clickCapture();
    dispatchPendingMessages();

    EXPECT_FALSE (processor.getNonAraRenderer()->isCapturing());
    EXPECT_FALSE (captureButton().getToggleState());
    EXPECT_EQ (overlay().getState(), CaptureAudioOverlay::State::instructions);
    // The message must name the folder that failed. The alert is left open here and is closed by
    // the fixture's destructor.
    auto* alert = findAlertWindow();
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->getDescription().contains (folder.getFullPathName())) << alert->getDescription();
}

TEST_F (ZanticNonAraEditorViewTest, ClosingTheEditorMidCaptureKeepsTheTake)
{
    build (false, true);
    // The key is read now because the view is gone by the time the clips are counted.
    const auto track = view->getEditingTrack();
    clickCapture();
    hostBlocks (2.0, true, 20);

    window.reset();
    view.reset();

    // Destroying the view has to end the capture and file the clip, without a second click on the
    // button.
    EXPECT_FALSE (processor.getNonAraRenderer()->isCapturing());
    EXPECT_EQ (state().getClipKeys (track).size(), 1u);
}

TEST_F (ZanticNonAraEditorViewTest, SnapshotsInTwoThemes)
{
    for (const auto* theme : { "violet-hot-pink", "amber-red" })
    {
        SCOPED_TRACE (theme);
        laf->applyTheme (findDrumTheme (theme));
        build();
        const auto image = saveSnapshot (*view, "nonaraview", juce::String ("empty-") + theme);
        // The toolbar across the top, the instructions over the timeline below it.
        EXPECT_EQ (image.getWidth(), 1024);
        EXPECT_EQ (image.getHeight(), 600);
        EXPECT_EQ (overlay().getState(), CaptureAudioOverlay::State::instructions);
        EXPECT_TRUE (overlay().isVisible());
        EXPECT_GT (countPixels (image, { 0, 0, 1024, 56 }, near (laf->findColour (ZanticLookAndFeel::accentColourId), 12)), 20);
        view.reset();
    }

    laf->applyTheme (findDrumTheme ("violet-hot-pink"));
}
