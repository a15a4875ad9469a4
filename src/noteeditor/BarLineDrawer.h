#pragma once

#include "editor/PlayHeadState.h"
#include "editor/ViewModel.h"
#include "model/SongDataModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Draws the bar lines and the beat and grid lines of the visible time range behind the lanes
    and notes, for the editor overlay's paint.

    Subdivisions follow the snap grid and are thinned in powers of two until each drawn cell is
    at least 12 px wide; one line per bar always remains. Repaints its target when the visible
    range, the song's bars or the snapping change.

    A member of the overlay; the models and both components must outlive it. Message thread only.
*/
class BarLineDrawer  : private PlayHeadState::Listener,
                       private ViewModel::Listener,
                       private SongDataModel::Listener
{
public:
    /** target is drawn into and repainted; timeAxis maps the visible range to its width and
        gives the line colour (the ruler). A null timeAxis is the target itself. */
    BarLineDrawer (juce::Component& target, juce::Component* timeAxis, ViewModel&, PlayHeadState&, SongDataModel&);
    ~BarLineDrawer() override;

    /** Reads the line colour again from the time axis (after a theme change). */
    void UpdateColours();

    /** Draws the lines for the times the area (target coordinates) covers. Nothing is drawn
        while either width or the visible length is not positive. */
    void DrawBarLines (juce::Graphics&, juce::Rectangle<int> area);

    /** Cells of the first bar are halved this many times (as a factor) to stay 12 px wide. */
    static int thinningFactor (int beatsInBar, double gridBeats, double barWidthPixels);

    juce::Colour getBarColour() const noexcept           { return barColour; }
    juce::Colour getBeatColour() const noexcept          { return beatColour; }
    juce::Colour getSubdivisionColour() const noexcept   { return subdivisionColour; }

private:
    juce::Component& target;
    juce::Component& timeAxis;
    ViewModel& viewModel;
    PlayHeadState& playHeadState;
    SongDataModel& songModel;
    juce::Colour barColour, beatColour, subdivisionColour;
    std::vector<GridLine> lines;   // kept between paints so painting does not allocate

    double gridBeats() const;

    void visibleRangeChanged (const juce::Range<double>&) override   { target.repaint(); }
    void reservedViewNotice5() override                              { target.repaint(); }
    void songChanged() override                                      { target.repaint(); }
    void snapSettingsChanged() override                              { target.repaint(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarLineDrawer)
};
