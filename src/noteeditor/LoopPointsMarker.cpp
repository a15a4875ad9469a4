/*
 * Places the loop's two handles and bar over the ruler and turns drags on them into new loop
 * ranges. placeFor() does the positioning, whether the loop, the view, the size or the visibility
 * has changed. pixelOf() and timeOf() convert between seconds and pixels of the visible range. A
 * press stores the time and the loop, a drag works from these and sets the range on the playhead
 * state, and the markers follow when loopRangeChanged() is called.
 */
#include "noteeditor/LoopPointsMarker.h"

#include <cmath>

namespace
{
constexpr int currentSnapType = 6;
constexpr double farthestPixel = 1.0e8;
}

LoopPointsMarker::LoopPointsMarker (PlayHeadState& playHeadState, ViewModel& model, SongDataModel& song, juce::Colour markerColour)
    : playHead (playHeadState), viewModel (model), songModel (song),
      begin (this, markerColour), centre (this, markerColour), end (this, markerColour), colour (markerColour)
{
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (begin);
    addAndMakeVisible (centre);
    addAndMakeVisible (end);
    playHead.addListener (this);
    viewModel.addListener (this);
}

LoopPointsMarker::~LoopPointsMarker()
{
    viewModel.removeListener (this);
    playHead.removeListener (this);
}

void LoopPointsMarker::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);

    // View changes are skipped while hidden, so the positions may be out of date by now.
    if (shouldBeVisible)
        placeFor (playHead.GetLoopRange());
}

void LoopPointsMarker::resized()
{
    const auto h = getHeight();
    begin.setBounds (0, 0, LoopPointMarker::handleWidth, h);
    end.setBounds (0, 0, LoopPointMarker::handleWidth, h);
    centre.setBounds (centre.getX(), 0, centre.getWidth(), h);
    placeFor (playHead.GetLoopRange());
}

double LoopPointsMarker::pixelOf (double t) const
{
    const auto length = viewModel.GetVisibleLength();
    // With 10 to 20 s visible over 500 pixels, 12 s is at pixel 100. An empty view gives 0 instead
    // of a division by zero.
    return length > 0.0 ? (t - viewModel.GetVisibleStart()) * getWidth() / length : 0.0;
}

double LoopPointsMarker::timeOf (double x) const
{
    // The reverse of pixelOf(): in the same view pixel 100 gives 12 s. Without a width there is no
    // scale, and the result is 0.
    return getWidth() > 0 ? x * viewModel.GetVisibleLength() / getWidth() + viewModel.GetVisibleStart() : 0.0;
}

void LoopPointsMarker::placeFor (juce::Range<float> loop)
{
    // A loop far outside the view is still placed only so far off the strip: the handles'
    // bounds in the ruler are ints.
    const auto pa = juce::jlimit (-farthestPixel, farthestPixel, pixelOf (loop.getStart()));
    const auto pb = juce::jlimit (-farthestPixel, farthestPixel, pixelOf (loop.getEnd()));
    // For a width of 13 this is -6: a handle for pixel 100 covers 94 to 107, and its tip at 6.5
    // falls on 100.5, the middle of that pixel.
    const auto shift = -(float) LoopPointMarker::handleWidth / 2.0f + 0.5f;

    // The handles' own bounds stay at x 0; the transform carries the position, so fractions of a
    // pixel are kept.
    begin.setTransform (juce::AffineTransform::translation ((float) pa + shift, 0.0f));
    end.setTransform (juce::AffineTransform::translation ((float) pb + shift, 0.0f));

    const auto x = (int) std::min (pa, pb);
    // Ends at pixel 100.7 and 180.2 give x 100 and width 80. Were the start to lie right of the
    // end, x would be the end's pixel and the width 0, for which the bar paints nothing.
    centre.setBounds (x, centre.getY(), (int) pb - x, centre.getHeight());
    begin.setTopLeftPosition (begin.getX(), 0);
    end.setTopLeftPosition (end.getX(), 0);
    begin.setSize (begin.getWidth(), getHeight());
    end.setSize (end.getWidth(), getHeight());
}

void LoopPointsMarker::loopRangeChanged (juce::Range<float> range)
{
    placeFor (range);
    repaint();
}

void LoopPointsMarker::visibleRangeChanged (const juce::Range<double>&)
{
    if (isVisible())
        placeFor (playHead.GetLoopRange());
}

//==============================================================================
void LoopPointsMarker::markerMouseDown (BaseMarker*, const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    // Measured in this component's coordinates, because the marker under the mouse moves during
    // the drag.
    timeAtPress = timeOf (e.getEventRelativeTo (this).position.x);
    loopAtPress = playHead.GetLoopRange();
}

void LoopPointsMarker::markerMouseDrag (BaseMarker* marker, const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        dragMarker (marker, e);
}

void LoopPointsMarker::markerMouseUp (BaseMarker* marker, const juce::MouseEvent& e)
{
    // JUCE still lists the released button in a mouse-up's modifiers, so this test holds and the
    // last position is applied.
    if (e.mods.isLeftButtonDown())
        dragMarker (marker, e);
}

void LoopPointsMarker::markerDoubleClicked (BaseMarker*, const juce::MouseEvent&)
{
    playHead.SetLooping (! playHead.IsLooping());
}

void LoopPointsMarker::dragMarker (BaseMarker* marker, const juce::MouseEvent& e)
{
    auto t = timeOf (e.getEventRelativeTo (this).position.x);
    const auto snap = ! e.mods.isShiftDown() && songModel.IsSnapEnabled();
    // Limited before the cast, since converting a double beyond the int range is undefined.
    const auto columnOf = [this] (double time) { return (int) juce::jlimit (-farthestPixel, farthestPixel, pixelOf (time)); };

    if (marker == &centre)
    {
        // The bar moves by the mouse's distance from the press and does not snap. Pressed at 5 s
        // on a loop of 4 to 8 s, a drag to 3 s gives 2 to 6, and one to 0.5 s gives 0 to 4.
        const auto current = playHead.GetLoopRange();
        // The host cannot cycle before the song starts: the loop stops at 0 keeping its length.
        const auto newStart = std::max ((float) (t - timeAtPress) + loopAtPress.getStart(), 0.0f);
        const auto newEnd = std::max (newStart, newStart + current.getLength());
        playHead.SetLoopRange ({ newStart, newEnd });
        return;
    }

    if (snap)
        t = songModel.SnapTime (t, currentSnapType, 0.0);

    if (marker == &begin)
    {
        t = std::max (t, 0.0);
        const auto endColumn = columnOf (loopAtPress.getEnd());

        // Compared in whole pixels: a begin that reaches the end's column is put at that column's
        // time, so the handles do not cross.
        if (columnOf (t) >= endColumn)
            t = timeOf (endColumn);

        loopAtPress.setStart ((float) t);   // moves the end along when it passes it
    }
    else if (marker == &end)
    {
        const auto startColumn = columnOf (loopAtPress.getStart());

        if (columnOf (t) < startColumn)
            t = timeOf (startColumn);

        loopAtPress.setEnd ((float) t);     // moves the start along when it passes it
    }
    else
    {
        return;
    }

    // loopAtPress now holds the dragged handle's latest time, while the other end is still the one
    // from the press unless it was pushed along.
    playHead.SetLoopRange (loopAtPress);
}
