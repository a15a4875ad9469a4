#pragma once

#include "editor/PlayHeadState.h"
#include "editor/TimeDragScroller.h"
#include "editor/ViewModel.h"
#include "model/MusicalContextInterface.h"
#include "model/SongDataModel.h"
#include "noteeditor/LoopPointsMarker.h"
#include "noteeditor/PlayheadMarker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The ruler above the lanes and the note editor: bar numbers and beat ticks of the visible
    range, the playhead marker and, in the ARA workspace, the loop strip with the loop markers.

    A click or drag in the ruler moves the host's playhead; a drag in the loop strip draws a
    new loop (Escape cancels it); Ctrl+Shift or left-and-middle drags scroll the view; the
    wheel goes to the wheel target (the note editor). Each press holds the view model's
    interaction count until its release, so the playhead is not followed meanwhile.

    Owned by the workspace; the three models must outlive it. Message thread only.
*/
class BarTrack  : public juce::Component,
                  private ViewModel::Listener,
                  private PlayHeadState::Listener,
                  private SongDataModel::Listener,
                  private MusicalContextInterface::Listener
{
public:
    /** showLoopStrip: the upper part of the ruler draws loops (ARA); without it a press at any
        height moves the playhead. */
    BarTrack (PlayHeadState&, ViewModel&, SongDataModel&, bool showLoopStrip);
    ~BarTrack() override;

    /** The host's musical context, repainted from when its timing changes; may be null. */
    void SetMusicalContext (MusicalContextInterface*);

    /** Asks the host to move its playhead there (at least 0), snapped to the grid if asked. */
    void MovePlayhead (double timeSeconds, bool snap);

    juce::Component* wheelTarget = nullptr;   // not owned

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    PlayheadMarker& getPlayheadMarker() noexcept      { return playheadMarker; }
    LoopPointsMarker& getLoopMarkers() noexcept       { return loopMarkers; }
    juce::Range<int> getLoopStrip() const noexcept    { return { stripTop, stripBottom }; }
    int getLabelTop() const noexcept                  { return labelTop; }
    bool isSelecting() const noexcept                 { return selecting; }
    const juce::MouseCursor& getLoopStripCursor() const noexcept   { return loopStripCursor; }

    /** The loop strip's pointer: a left-right arrow with a marker, 32 x 32, hot spot (16, 16). */
    static juce::Image createLoopStripCursorImage();

private:
    PlayHeadState& playHead;
    ViewModel& viewModel;
    SongDataModel& songModel;
    MusicalContextInterface* musicalContext = nullptr;   // not owned
    juce::MouseCursor loopStripCursor;
    LoopPointsMarker loopMarkers;
    PlayheadMarker playheadMarker;
    int stripTop = 0, stripBottom = 0;
    int labelTop = 10;
    juce::Range<float> selection;
    juce::Point<int> pressPoint;
    bool selecting = false, selectionCancelled = false;
    const bool showLoopStrip;
    TimeDragScroller scroller;
    std::vector<GridLine> lines;   // kept between paints so painting does not allocate
    juce::Image background;        // the gradient as last filled, at physical resolution
    juce::Colour backgroundColour;
    float backgroundScale = 0.0f;

    double timeAtX (double x) const;
    bool isInStrip (int y) const noexcept      { return showLoopStrip && y >= stripTop && y < stripBottom; }
    void extendSelection (const juce::MouseEvent&);
    void clearTimeSelection();

    void visibleRangeChanged (const juce::Range<double>&) override   { repaint(); }
    void timeSelectionChanged (const juce::Range<float>&) override;
    void loopingChanged (bool) override;
    void songChanged() override                                      { repaint(); }
    void doUpdateMusicalContextContent (MusicalContextInterface*, int scopeFlags) override;
    void willDestroyMusicalContext (MusicalContextInterface*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarTrack)
};
