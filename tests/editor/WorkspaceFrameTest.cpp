/*
 * Drives a WorkspaceFrame by hand to check playhead timing, note row binding, gesture forwarding,
 * song range and layout. BareWorkspace supplies the two lane answers the frame asks for, and the
 * fixture holds the models passed to its constructor. With the recording note row in place, what
 * the frame tells the row ends up in calls, which the tests compare or count. Time enters through
 * hostTime: tick() sets it, refreshes the play head, runs the message loop and then calls the
 * timer's handler.
 */
#include "editor/WorkspaceFrame.h"

#include "common/RecordingNoteRow.h"
#include "common/UiTestKit.h"
#include "core/AppSettings.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "model/Identifiers.h"
#include "model/SongModelNonAra.h"
#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteEditorHeader.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zantic::test;

namespace
{
/** The shared grid with no lanes of its own. */
struct BareWorkspace  : WorkspaceFrame
{
    template <typename... Args>
    explicit BareWorkspace (Args&&... args) : WorkspaceFrame (std::forward<Args> (args)...) {}
    // Detaches here and not in the base destructor, because once this object's derived part is
    // gone virtual calls no longer reach the overrides below.
    ~BareWorkspace() override   { detachFrame(); }

    using WorkspaceFrame::startPlayheadTimer;

    std::vector<juce::Component*> getLaneHeaders() const override   { return {}; }
    double getLanesEndTime() const override                         { return lanesEnd; }

    double lanesEnd = 0.0;
};

struct WorkspaceFrameTest  : ::testing::Test
{
    WorkspaceFrameTest()
    {
        // The provider reads the member when it is called, so a test moves the host simply by
        // assigning hostTime.
        playHead.SetHostTimeProvider ([this] { return hostTime; });
        viewModel.SetSongRange ({ 0.0, 20.0 });
        viewModel.SetVisibleRange (0.0, 10.0);
    }

    std::unique_ptr<BareWorkspace> make (const NoteRowFactory& factory)
    {
        auto w = std::make_unique<BareWorkspace> (playHead, viewModel, pitchModel, song, settings, commands, undo,
                                                  keyboard, false, std::make_unique<WaveformsView>(), factory);
        // The component takes a plain pointer and no ownership; the fixture's shared_ptr outlives
        // the workspace, which is a local of the test body.
        w->setLookAndFeel (lookAndFeel.get());
        w->setBounds (0, 0, 1024, 544);
        return w;
    }

    /** The timer as it runs after a turn of the message loop at that host time. */
    void tick (BareWorkspace& w, std::optional<double> t)
    {
        hostTime = t;
        playHead.update ({}, false);   // marks the display time for a refresh
        dispatchPendingMessages();
        w.timerCallback();
    }

    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    juce::ValueTree tree { IDs::PitchViewer };
    PitchModel pitchModel { tree };
    SongModelNonAra song;
    PlayHeadState playHead;
    // Takes the play head's address, so playHead must be declared above it.
    ViewModel viewModel { &playHead };
    AppSettings settings;
    juce::UndoManager undo;
    juce::ApplicationCommandManager commands;
    juce::MidiKeyboardState keyboard;
    std::optional<double> hostTime;
    // Has to outlive the workspace, which still records calls while it is destroyed.
    NoteRowCalls calls;
};
} // namespace

TEST_F (WorkspaceFrameTest, ThePlayheadTimerMovesOverlayRulerAndNoteRowOnlyWhenTheTimeChanged)
{
    auto w = make (makeRecordingNoteRow (calls));
    w->setVisible (true);
    auto& marker = w->barTrack.getPlayheadMarker();
    auto& line = w->getOverlay().getPlayheadMarker();
    // Drops the calls made while binding, so that the exact comparison below sees the timer's
    // calls alone.
    calls.clear();

    tick (*w, 0.0);
    EXPECT_EQ (calls.count ("OnPlayheadMoved"), 0) << "a display time of exactly 0 at start-up is not passed on";

    tick (*w, 2.5);
    ASSERT_EQ (calls.calls, std::vector<juce::String> { "OnPlayheadMoved 2.5" });
    const auto markerShift = marker.getTransform().getTranslationX();
    const auto lineX = line.getX();
    // 2.5 s of the 10 s shown lies at 2.5 * 866 / 10 = 216.5 pixels; the marker is then centred by
    // half its width and moved by 2.
    EXPECT_NEAR (markerShift, 2.5 * 866 / 10.0 - marker.getWidth() / 2.0 + 2.0, 1.0);
    EXPECT_NEAR (lineX, EditorOverlayComponent::playheadX (2.5, 0.0, 10.0, 866), 1);

    for (int i = 0; i < 3; ++i)
        tick (*w, 2.5);

    EXPECT_EQ (calls.count ("OnPlayheadMoved"), 1) << "time standing still touches nothing";

    w->getNoteEditor().GetComponent().setEnabled (false);
    tick (*w, 4.0);
    EXPECT_EQ (calls.count ("OnPlayheadMoved"), 1) << "a disabled note row stops the timer's work";
    // The remembered time stays at 2.5 while the row is disabled. Had it advanced to 4.0, the next
    // tick at 4.0 would look like time standing still and the markers would be left behind.
    EXPECT_EQ (w->getLastPlayheadTime(), 2.5);

    w->getNoteEditor().GetComponent().setEnabled (true);
    tick (*w, 4.0);
    EXPECT_EQ (calls.calls.back(), "OnPlayheadMoved 4");
    EXPECT_GT (marker.getTransform().getTranslationX(), markerShift);
    EXPECT_GT (line.getX(), lineX);
    w->setLookAndFeel (nullptr);
}

TEST_F (WorkspaceFrameTest, TheNoteRowIsBoundAtBirthAndLetGoBeforeItsScrollbarsGo)
{
    auto w = make (makeRecordingNoteRow (calls));
    EXPECT_EQ (calls.calls, (std::vector<juce::String> { "SetHeader header", "AttachScrollbars set" }));
    EXPECT_EQ (w->getTimeScrollbar().zoomSlider.getTooltip(), "Zoom time in/out");
    EXPECT_EQ (w->getNoteScrollbar().zoomSlider.getTooltip(), "Zoom notes in/out");

    calls.clear();
    w->setLookAndFeel (nullptr);
    w.reset();
    // Unbinding runs in the reverse order of binding, and both calls arrive while the recorder
    // still exists.
    EXPECT_EQ (calls.calls, (std::vector<juce::String> { "AttachScrollbars none", "SetHeader none" }));
}

TEST_F (WorkspaceFrameTest, WheelAndPinchOverTheLanesGoToTheNoteEditorWhileItIsEnabled)
{
    auto w = make (makeRecordingNoteRow (calls));
    MouseDriver mouse;
    auto& lanes = w->getWaveformsView();

    mouse.wheel (lanes, { 100.0f, 40.0f }, 0.5f);
    lanes.mouseMagnify (mouse.makeEvent (lanes, { 100.0f, 40.0f }, {}), 1.2f);
    EXPECT_EQ (calls.wheelEvents, 1);
    EXPECT_EQ (calls.magnifyEvents, 1);

    w->getNoteEditor().GetComponent().setEnabled (false);
    mouse.wheel (lanes, { 100.0f, 40.0f }, 0.5f);
    EXPECT_EQ (calls.wheelEvents, 1);
    w->setLookAndFeel (nullptr);
}

TEST_F (WorkspaceFrameTest, TheSongEndsOneSecondAfterTheLanesAndAnEmptyViewShowsTenSeconds)
{
    auto w = make (makeRecordingNoteRow (calls));
    struct Case { double lanesEnd, songEnd; };
    // An end of 12.5 gives 13.5. An end of -3 gives 1.0, the same as 0, and not -2, which would
    // put the song's end before its start.
    const Case cases[] = { { 0.0, 1.0 }, { 12.5, 13.5 }, { -3.0, 1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lanesEnd);
        w->lanesEnd = c.lanesEnd;
        w->updateSongRange();
        EXPECT_EQ (viewModel.GetSongRange(), juce::Range<double> (0.0, c.songEnd));
    }

    // A zero-length range gives no scale from seconds to pixels, so updateSongRange must not leave
    // the view empty.
    viewModel.SetVisibleRange (3.0, 3.0);
    w->updateSongRange();
    EXPECT_FALSE (viewModel.GetVisibleRange().isEmpty());
    w->setLookAndFeel (nullptr);
}

TEST_F (WorkspaceFrameTest, TheRealNoteRowIsTheNoteEditorWithItsLaneColumnBesideIt)
{
    // With an empty factory the frame builds the real note row, which the two casts below confirm.
    auto w = make ({});
    auto* editor = dynamic_cast<NoteEditor*> (&w->getNoteEditor().GetComponent());
    auto* header = dynamic_cast<NoteEditorHeader*> (&w->getNoteEditorHeader().GetComponent());
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (header, nullptr);

    // 146 + 866 + 12 for the note scrollbar fill the width of 1024; 35 + 80 above and 12 below
    // leave 417 of 544.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (146, 115, 866, 417));
    EXPECT_EQ (header->getBounds(), juce::Rectangle<int> (0, 115, 146, 417));
    EXPECT_EQ (header->GetLaneColumn()->getHeight(), editor->getHeight()) << "lane rows lie level with the editor's";
    EXPECT_FALSE (w->getNoteEditor().HasLayers());
    EXPECT_TRUE (w->getNoteEditor().GetActiveNoteLayerKey().isEmpty());
    w->setLookAndFeel (nullptr);
}

TEST_F (WorkspaceFrameTest, AStillStoppedPlayheadIsCheckedLessOftenUntilItMovesOrTheHostPlays)
{
    auto w = make (makeRecordingNoteRow (calls));
    w->setVisible (true);
    w->startPlayheadTimer();
    // The first tick counts as a move, so the run of quiet ticks starts after it.
    tick (*w, 1.0);
    EXPECT_EQ (w->getTimerInterval(), WorkspaceFrame::fastTickMs);

    for (int i = 0; i < WorkspaceFrame::quietTicks; ++i)
        tick (*w, 1.0);

    EXPECT_EQ (w->getTimerInterval(), WorkspaceFrame::slowTickMs);

    tick (*w, 1.25);
    EXPECT_EQ (w->getTimerInterval(), WorkspaceFrame::fastTickMs) << "a move in the host while stopped";

    for (int i = 0; i < WorkspaceFrame::quietTicks; ++i)
        tick (*w, 1.25);

    ASSERT_EQ (w->getTimerInterval(), WorkspaceFrame::slowTickMs);
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    playHead.update (position, true);
    playHead.deliverHostChanges();
    EXPECT_EQ (w->getTimerInterval(), WorkspaceFrame::fastTickMs) << "the host starts";

    // Calls the handler directly, since tick() would update the play head with an empty position
    // and so end the playing state set above.
    for (int i = 0; i < 2 * WorkspaceFrame::quietTicks; ++i)
        w->timerCallback();

    EXPECT_EQ (w->getTimerInterval(), WorkspaceFrame::fastTickMs) << "never slow while the host plays";
    w->setLookAndFeel (nullptr);
}
