#pragma once

#include "editor/PlayHeadState.h"
#include "editor/ViewModel.h"
#include "model/SongDataModel.h"
#include "noteeditor/BarLineDrawer.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BarTrack;

/** The transparent layer over a workspace's time-aligned content: bar, beat and grid lines,
    the user's time selection, a shade over the visible time outside the host's loop with the
    loop's boundary lines, and the playhead line. It never takes a click: everything beneath
    stays reachable.

    Owned by the workspace; the models and the ruler must outlive it. Message thread only.
*/
class EditorOverlayComponent  : public juce::Component,
                                private ViewModel::Listener,
                                private PlayHeadState::Listener
{
public:
    /** ruler maps time to pixels for the grid lines and gives their colour; it may be null
        (the overlay's own width is used). */
    EditorOverlayComponent (PlayHeadState*, ViewModel*, SongDataModel*, BarTrack* ruler);
    ~EditorOverlayComponent() override;

    /** Moves the playhead line; the workspace's playhead timer calls it. With no visible
        length or no width the line goes to x = -1. */
    void SetPlayheadTime (double timeSeconds);

    void resized() override;
    void paint (juce::Graphics&) override;

    /** The playhead line: a two-pixel line in the playhead colour with dark edges, below the
        ruler's 34 px. */
    class PlayheadMarkerComponent  : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    PlayheadMarkerComponent& getPlayheadMarker() noexcept   { return playheadMarker; }
    BarLineDrawer& getBarLines() noexcept                   { return barLines; }

    /** The x at which the playhead's line starts for this time: -1 at the visible start. */
    static int playheadX (double timeSeconds, double visibleStart, double visibleLength, int width);

private:
    PlayHeadState* playHead;     // not owned
    ViewModel* viewModel;        // not owned
    BarTrack* barTrack;          // not owned; may be null
    BarLineDrawer barLines;
    PlayheadMarkerComponent playheadMarker;
    juce::Range<float> timeSelection;

    void visibleRangeChanged (const juce::Range<double>&) override;
    void timeSelectionChanged (const juce::Range<float>&) override;
    void dawSelectionChanged (const juce::Range<float>&) override    { repaint(); }
    void loopingChanged (bool) override                              { repaint(); }
    void loopRangeChanged (juce::Range<float>) override              { repaint(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorOverlayComponent)
};
