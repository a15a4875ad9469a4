/*
 * Places a pentagon on the ruler by transform, so its bounds stay fixed while it follows the
 * playhead. SetTime converts a song time to a shift and is run again when the size or the visible
 * range changes. Dragging goes the other way: the pointer position becomes a time that is handed
 * to the ruler, and the marker does not move itself. A hold on the view model lasts from press to
 * release.
 */
#include "noteeditor/PlayheadMarker.h"

#include "lookandfeel/ZanticLookAndFeel.h"
#include "noteeditor/BarTrack.h"

PlayheadMarker::PlayheadMarker (PlayHeadState& playHeadState, ViewModel& model, BarTrack& owner)
    : playHead (playHeadState), viewModel (model), ruler (owner), interaction (model, *this)
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    viewModel.addListener (this);
}

PlayheadMarker::~PlayheadMarker()
{
    viewModel.removeListener (this);
}

void PlayheadMarker::SetTime (double t)
{
    const auto length = viewModel.GetVisibleLength();
    // With a view from 10 to 30 seconds on a ruler 800 wide, 15 seconds gives 200. An empty view
    // gives 0 instead of dividing by zero.
    const auto px = length > 0.0 ? ((float) t - viewModel.GetVisibleStart()) * ruler.getWidth() / length : 0.0;
    // The limit keeps the shift bounded when the view is zoomed far in and the playhead lies far
    // outside it.
    const auto shift = juce::jlimit (-1.0e7, 1.0e7, px - getWidth() / 2.0 + 2.0);
    setTransform (juce::AffineTransform::translation ((float) shift, 0.0f));
}

void PlayheadMarker::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> r (1.0f, 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f));

    outline.clear();
    // Flat top, straight sides down to 40 percent of the height, then a tip at the bottom centre.
    outline.startNewSubPath (r.getX(), r.getY());
    outline.lineTo (r.getRight(), r.getY());
    outline.lineTo (r.getRight(), r.getY() + 0.4f * r.getHeight());
    outline.lineTo (r.getX() + r.getWidth() / 2.0f, r.getBottom());
    outline.lineTo (r.getX(), r.getY() + 0.4f * r.getHeight());
    outline.closeSubPath();

    // The shift depends on the marker's width, so it must be worked out again after a resize.
    SetTime (playHead.GetDisplayPlayheadTime());
}

void PlayheadMarker::paint (juce::Graphics& g)
{
    g.setColour (findColour (ZanticLookAndFeel::playheadColourId).withAlpha (1.0f));
    g.fillPath (outline);
    g.setColour (juce::Colours::black);
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void PlayheadMarker::mouseDown (const juce::MouseEvent& e)
{
    if (isEnabled() && e.mods.isAnyMouseButtonDown())
        interaction.hold();
}

void PlayheadMarker::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || ruler.getWidth() <= 0)
        return;

    // Measured against the ruler because the marker itself moves during the drag, which would
    // shift its own coordinates.
    const auto x = e.getEventRelativeTo (&ruler).position.x;
    const auto t = (getWidth() / 2.0 + x) * viewModel.GetVisibleLength() / ruler.getWidth() + viewModel.GetVisibleStart();
    ruler.MovePlayhead (t, ! e.mods.isShiftDown());
}

void PlayheadMarker::mouseUp (const juce::MouseEvent&)
{
    interaction.release();
}

void PlayheadMarker::visibleRangeChanged (const juce::Range<double>&)
{
    // Scrolling or zooming moves the marker even though the playhead time is unchanged.
    SetTime (playHead.GetDisplayPlayheadTime());
}
