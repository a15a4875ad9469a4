/*
 * Draws the time-based marks over a workspace: grid lines, time selection, loop and playhead.
 * Apart from the playhead, all of it is painted by the overlay itself, from the view model's
 * visible range and the play head's loop. The playhead is a child component that SetPlayheadTime()
 * moves, so it lies above the rest and can move without any change to the overlay's state.
 * Listener callbacks trigger the repaints, and the visible range and the width also place the
 * playhead anew.
 */
#include "editor/EditorOverlayComponent.h"

#include "lookandfeel/ZanticLookAndFeel.h"
#include "noteeditor/BarTrack.h"

#include <cmath>

namespace
{
constexpr int rulerBand = 34;
constexpr int loopLineTop = 18;

// NaN fails the first comparison, so it is refused along with zero, negative and infinite lengths.
bool usableLength (double length)    { return length > 0.0 && std::isfinite (length); }
} // namespace

// Only ruler may be null: the other three are dereferenced here to build barLines.
EditorOverlayComponent::EditorOverlayComponent (PlayHeadState* playHeadState, ViewModel* model, SongDataModel* song, BarTrack* ruler)
    : playHead (playHeadState), viewModel (model), barTrack (ruler),
      barLines (*this, ruler, *model, *playHeadState, *song)
{
    addChildComponent (playheadMarker);
    setInterceptsMouseClicks (false, false);
    viewModel->addListener (this);
    playHead->addListener (this);
}

EditorOverlayComponent::~EditorOverlayComponent()
{
    playHead->removeListener (this);
    viewModel->removeListener (this);
}

int EditorOverlayComponent::playheadX (double t, double visibleStart, double length, int width)
{
    if (! usableLength (length) || width <= 0 || ! std::isfinite (t))
        return -1;

    const auto x = (width * t - width * visibleStart) / length;
    // The limit keeps the cast to int defined for times far outside the view. One pixel is taken
    // off because the marker paints its line from its own x = 1. With 1000 px showing 10 to 30 s,
    // t = 15 gives 250, so the marker starts at 249 and the line at 250.
    return (int) juce::jlimit (-1.0e8, 1.0e8, x) - 1;
}

void EditorOverlayComponent::SetPlayheadTime (double t)
{
    const auto x = playheadX (t, viewModel->GetVisibleStart(), viewModel->GetVisibleLength(), getWidth());
    playheadMarker.setVisible (true);
    playheadMarker.setBounds (x, 0, 4, getHeight());
}

void EditorOverlayComponent::resized()
{
    SetPlayheadTime (playHead->GetDisplayPlayheadTime());
}

void EditorOverlayComponent::visibleRangeChanged (const juce::Range<double>&)
{
    SetPlayheadTime (playHead->GetDisplayPlayheadTime());
    repaint();
}

void EditorOverlayComponent::timeSelectionChanged (const juce::Range<float>& range)
{
    timeSelection = range;
    repaint();
}

void EditorOverlayComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto length = viewModel->GetVisibleLength();

    if (w <= 0 || ! usableLength (length))
        return;

    const auto top = std::min (h, rulerBand);

    barLines.UpdateColours();
    if (h > top)
        barLines.DrawBarLines (g, { 0, top, w, h - top });

    // Times map to x = W t / len measured from time 0; everything is drawn relative to the
    // visible start's x, in double first, so long songs keep their sub-pixel places.
    const auto offset = w * viewModel->GetVisibleStart() / length;
    const auto xOf = [&] (double t) { return w * t / length; };

    const auto s = timeSelection.getStart(), e = timeSelection.getEnd();

    if (s != e)
    {
        // Edges snap to whole pixels counted from time 0, so the selection's width stays the same
        // while the view scrolls. At 50 px per second, 12 to 13.012 s gives 600 to 651, 51 px
        // wide. A very short selection can round to no width and is not drawn.
        const auto xs = std::nearbyint (xOf (s)), xe = std::nearbyint (xOf (e));
        const auto x = std::min (xs, xe);
        const auto width = xe - x;

        if (width > 0.0)
        {
            g.setColour (findColour (ZanticLookAndFeel::timeSelectionColourId).withAlpha ((juce::uint8) 128));
            g.fillRect (juce::Rectangle<float> ((float) (x - offset), 2.0f, (float) width, (float) std::max (h - 4, 0)));
        }
    }

    if (playHead->IsLooping())
    {
        const auto loop = playHead->GetLoopRange();
        const auto lx = xOf (loop.getStart()), ex = xOf (loop.getEnd());
        const auto bandTop = (float) top, rest = (float) (h - top);

        if (rest > 0.0f)
        {
            g.setColour (findColour (ZanticLookAndFeel::loopShadeColourId));
            // Shades from the left edge to the loop's start, then from one pixel past its end to
            // the right edge. With 1000 px showing 10 to 30 s and a loop from 12 to 18 s, offset
            // is 500, so the shades cover 0 to 100 and 401 to 1000. A loop start left of the view
            // gives the first one no width.
            g.fillRect (juce::Rectangle<float> ((float) (std::min (offset, lx) - offset), bandTop, (float) std::max (lx - offset, 0.0), rest));
            g.fillRect (juce::Rectangle<float> ((float) (ex + 1.0 - offset), bandTop, (float) std::max (w + offset - (ex + 1.0), 0.0), rest));
        }

        if (h > loopLineTop)
        {
            g.setColour (findColour (ZanticLookAndFeel::loopBoundaryColourId));
            g.fillRect (juce::Rectangle<float> ((float) (lx - offset), (float) loopLineTop, 1.0f, (float) (h - loopLineTop)));
            g.fillRect (juce::Rectangle<float> ((float) (ex - offset), (float) loopLineTop, 1.0f, (float) (h - loopLineTop)));
        }
    }
}

void EditorOverlayComponent::PlayheadMarkerComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = std::max (getHeight(), 0);
    const auto e = (float) std::max (w - 2, 0);
    const auto top = (float) std::min (h, rulerBand);
    const auto rest = (float) h - top;

    if (rest <= 0.0f)
        return;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 178));
    // In the 4 px wide marker the dark band runs from 0.5 to 3.5 and the coloured line from 1 to
    // 3, which leaves half a dark pixel on either side.
    g.fillRect (juce::Rectangle<float> (0.5f, top, std::max (e + 1.0f, 0.0f), rest));
    g.setColour (findColour (ZanticLookAndFeel::playheadColourId).withAlpha ((juce::uint8) 204));
    g.fillRect (juce::Rectangle<float> (1.0f, top, e, rest));
}
