#pragma once

#include "editor/EditorOverlayComponent.h"
#include "editor/PlayHeadState.h"
#include "editor/TrackHeader.h"
#include "editor/ViewModel.h"
#include "editor/ViewScrollbarWithZoom.h"
#include "editor/WaveformsView.h"
#include "editor/WorkspaceLayout.h"
#include "noteeditor/BarTrack.h"
#include "noteeditor/NoteRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** What both workspaces share: the grid of ruler, lanes, note row, overlay and scrollbars, the
    song length published from the lanes, and the playhead timer that moves the overlay's
    line, the ruler's marker and the note editor together.

    The timer costs one time query per tick while the time stands still; the three are touched
    only when it changed. A stopped, still playhead is checked less often: on a busy machine the
    wake-ups of a 16-ms timer alone cost more than the workspace's own work. Message thread only; every model passed in must outlive it.
*/
class WorkspaceFrame  : public juce::Component,
                        public juce::ChangeListener,
                        public juce::Timer,
                        protected ViewModel::Listener,
                        private PlayHeadState::Listener
{
public:
    ~WorkspaceFrame() override;

    //==============================================================================
    BarTrack barTrack;
    TrackHeader barsHeader;

    WaveformsView& getWaveformsView() noexcept         { return *waveformsView; }
    NoteRowEditor& getNoteEditor() noexcept            { return *noteRow.editor; }
    NoteRowHeader& getNoteEditorHeader() noexcept      { return *noteRow.header; }
    EditorOverlayComponent& getOverlay() noexcept      { return overlay; }
    ViewScrollbarWithZoom& getTimeScrollbar() noexcept { return timeScrollbar; }
    ViewScrollbarWithZoom& getNoteScrollbar() noexcept { return noteScrollbar; }

    /** The playhead timer ticks every 16 ms while the time moves or the host plays; after
        quietTicks ticks of a still time with the host stopped it checks every 100 ms, and
        goes back to 16 ms at the first change it sees or when the host starts. */
    static constexpr int fastTickMs = 16, slowTickMs = 100, quietTicks = 30;

    double getSongEnd() const noexcept                 { return songEnd; }
    double getLastPlayheadTime() const noexcept        { return lastPlayheadTime; }

    /** Song end = the lanes' end (at least 0) plus one second, or the floor when that is later,
        into the view model; an empty visible range becomes the first ten seconds. */
    void updateSongRange();
    /** Keeps the song end at or after this time from now on (a capture's take plus its tail). */
    void widenSongEnd (double endSeconds);
    /** Puts the playhead line and marker at the display time and takes it as seen, so the view
        does not follow it: for a view just placed around a playhead that stands. */
    void showPlayheadWithoutFollowing();

    //==============================================================================
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

protected:
    WorkspaceFrame (PlayHeadState&, ViewModel&, PitchModel&, SongDataModel&, AppSettings&,
                    juce::ApplicationCommandManager&, juce::UndoManager&, juce::MidiKeyboardState&, bool isAra,
                    std::unique_ptr<WaveformsView>, const NoteRowFactory&);

    /** The derived workspace's destructor calls it first: timer and scrollbars let go before
        its lanes are deleted. */
    void detachFrame();

    /** The headers beside the lanes, top to bottom. */
    virtual std::vector<juce::Component*> getLaneHeaders() const = 0;
    /** The latest end of any lane's content, seconds; 0 without lanes. */
    virtual double getLanesEndTime() const = 0;

    void visibleRangeChanged (const juce::Range<double>&) override;

    /** The derived workspace's constructor calls it last. */
    void startPlayheadTimer();

    PlayHeadState& playHead;
    ViewModel& viewModel;

private:
    std::unique_ptr<WaveformsView> waveformsView;
    NoteRow noteRow;
    EditorOverlayComponent overlay;
    ViewScrollbarWithZoom timeScrollbar, noteScrollbar;
    double lastPlayheadTime = 0.0;
    double songEnd = 0.0;
    double songEndFloor = 0.0;
    int ticksWithoutChange = 0;
    bool detached = false;

    void playingChanged (bool isPlaying) override;
    void showPlayheadAt (double timeSeconds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceFrame)
};
