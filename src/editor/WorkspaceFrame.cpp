/*
 * Lays out the shared parts of a workspace, publishes the song length and moves the playhead. Lane
 * changes reach updateSongRange(), which writes the range to the view model and lays everything
 * out again; a visible range change comes back through the listener and does the same. The timer
 * polls the display time, and a changed time goes to the overlay, the ruler's marker and the note
 * editor. Derived classes start the timer at the end of their constructor and call detachFrame()
 * first in their destructor.
 */
#include "editor/WorkspaceFrame.h"

WorkspaceFrame::WorkspaceFrame (PlayHeadState& playHeadState, ViewModel& model, PitchModel& pitchModel,
                                SongDataModel& songModel, AppSettings& settings, juce::ApplicationCommandManager& commands,
                                juce::UndoManager& undo, juce::MidiKeyboardState& keyboard, bool isAra,
                                std::unique_ptr<WaveformsView> lanesView, const NoteRowFactory& makeNoteRow)
    : barTrack (playHeadState, model, songModel, isAra),
      barsHeader ("Bars", &barTrack),
      playHead (playHeadState),
      viewModel (model),
      waveformsView (std::move (lanesView)),
      noteRow ((makeNoteRow != nullptr ? makeNoteRow : NoteRowFactory (makeNoteEditorRow)) (
          { playHeadState, pitchModel, model, songModel, settings, commands, undo, keyboard, isAra })),
      overlay (&playHeadState, &model, &songModel, &barTrack),
      timeScrollbar (model, false, model.GetMinZoom()),
      noteScrollbar (model, true, 0.1)
{
    // Both halves of the note row are dereferenced from here on, so a factory must return both.
    jassert (noteRow.editor != nullptr && noteRow.header != nullptr);

    addAndMakeVisible (barTrack);
    addAndMakeVisible (barsHeader);
    addAndMakeVisible (*waveformsView);
    addAndMakeVisible (noteRow.editor->GetComponent());
    addAndMakeVisible (noteRow.header->GetComponent());
    noteRow.editor->SetHeader (noteRow.header->GetLink());
    // Added after the ruler, lanes and note row, because JUCE paints later siblings on top.
    addAndMakeVisible (overlay);
    addAndMakeVisible (timeScrollbar);
    addAndMakeVisible (noteScrollbar);

    barTrack.wheelTarget = &noteRow.editor->GetWheelTarget();
    waveformsView->wheelTarget = &noteRow.editor->GetWheelTarget();

    timeScrollbar.zoomSlider.setTooltip ("Zoom time in/out");
    noteScrollbar.zoomSlider.setTooltip ("Zoom notes in/out");
    noteRow.editor->AttachScrollbars (&timeScrollbar, &noteScrollbar);

    viewModel.addListener (this);
    playHead.addListener (this);
}

WorkspaceFrame::~WorkspaceFrame()
{
    // Does nothing when the derived destructor has already detached, thanks to the detached flag.
    detachFrame();
    // The header's lane column talks to the editor: unbind and delete it first.
    noteRow.editor->SetHeader (nullptr);
    noteRow.header.reset();
    noteRow.editor.reset();
}

void WorkspaceFrame::detachFrame()
{
    if (detached)
        return;

    detached = true;
    stopTimer();
    noteRow.editor->AttachScrollbars (nullptr, nullptr);
    viewModel.removeListener (this);
    playHead.removeListener (this);
}

void WorkspaceFrame::updateSongRange()
{
    // Lanes ending at 12.5 s give 13.5 s, no lanes give 1 s, and a floor of 20 s overrides both.
    songEnd = juce::jmax (juce::jmax (0.0, getLanesEndTime()) + 1.0, songEndFloor);
    const juce::Range<double> song (0.0, juce::jmax (songEnd, 0.0));

    if (song != viewModel.GetSongRange())
        viewModel.SetSongRange (song);

    if (viewModel.GetVisibleRange().isEmpty())
        viewModel.SetVisibleRange (0.0, 10.0);

    // Runs even when the range stayed the same, since the set of lane headers may have changed.
    resized();
}

void WorkspaceFrame::widenSongEnd (double endSeconds)
{
    // The floor only rises: a smaller time than before leaves it alone.
    songEndFloor = juce::jmax (songEndFloor, endSeconds);
    updateSongRange();
}

void WorkspaceFrame::resized()
{
    const auto headers = getLaneHeaders();
    const auto layout = WorkspaceLayout::compute (getWidth(), getHeight(), (int) headers.size());

    timeScrollbar.setBounds (layout.timeScrollbar);
    barsHeader.setBounds (layout.barsHeader);

    for (size_t i = 0; i < headers.size(); ++i)
    {
        headers[i]->setBounds (layout.laneHeaders[i]);
        // setBounds() calls resized() only when the size changes, so the explicit call also
        // refreshes contents at an unchanged size.
        headers[i]->resized();
    }

    noteRow.header->GetComponent().setBounds (layout.noteEditorHeader);
    barTrack.setBounds (layout.barTrack);
    waveformsView->setBounds (layout.waveformsView);
    waveformsView->resized();
    noteScrollbar.setBounds (layout.noteScrollbar);
    noteRow.editor->GetComponent().setBounds (layout.noteEditor);
    overlay.setBounds (layout.overlay);
}

void WorkspaceFrame::timerCallback()
{
    if (! noteRow.editor->GetComponent().isEnabled())
        return;

    const auto t = playHead.GetDisplayPlayheadTime();

    if (t == lastPlayheadTime)
    {
        // The count comes first in the condition, so it also runs while the host plays. Thirty
        // still ticks of 16 ms are about half a second. The interval test keeps slow ticks from
        // restarting the timer.
        if (++ticksWithoutChange >= quietTicks && ! playHead.IsHostPlaying() && getTimerInterval() == fastTickMs)
            startTimer (slowTickMs);

        return;
    }

    ticksWithoutChange = 0;

    // A direct call while the timer is stopped must not start it.
    if (isTimerRunning() && getTimerInterval() != fastTickMs)
        startTimer (fastTickMs);

    showPlayheadAt (t);
    noteRow.editor->OnPlayheadMoved (t);
}

void WorkspaceFrame::showPlayheadWithoutFollowing()
{
    showPlayheadAt (playHead.GetDisplayPlayheadTime());
}

void WorkspaceFrame::showPlayheadAt (double t)
{
    // Storing the time makes the next tick see no change, which keeps OnPlayheadMoved() from being
    // called for it.
    lastPlayheadTime = t;
    overlay.SetPlayheadTime (t);
    barTrack.getPlayheadMarker().SetTime (t);
}

void WorkspaceFrame::startPlayheadTimer()
{
    ticksWithoutChange = 0;
    startTimer (fastTickMs);
}

void WorkspaceFrame::playingChanged (bool isPlaying)
{
    // Wakes only a slowed timer; one that was never started or is already detached stays stopped.
    if (isPlaying && isTimerRunning() && getTimerInterval() != fastTickMs)
        startPlayheadTimer();
}

void WorkspaceFrame::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateSongRange();
}

void WorkspaceFrame::visibleRangeChanged (const juce::Range<double>&)
{
    resized();
    repaint();
}
