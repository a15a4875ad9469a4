/*
 * Draws a ruler of bar numbers, bar lines and ticks, and turns mouse gestures on it into playhead
 * moves, time selections and loop ranges. A left press that the scroller does not take starts a
 * selection in the strip and moves the playhead elsewhere. During the drag the selection is shared
 * with the view model; releasing the button makes a long enough one the loop. The flags selecting
 * and selectionCancelled carry that gesture from press to release, and resized sets the heights
 * painting relies on.
 */
#include "noteeditor/BarTrack.h"

#include "lookandfeel/ZanticLookAndFeel.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int currentSnapType = 6;
constexpr int minimumLoopPixels = 30;
constexpr double minimumLoopSeconds = 0.01;
constexpr int escapeKey = 27;
// A label's rectangle runs from 3 to 30 px right of its bar line, so 32 px between labelled bars
// keeps the rectangles apart.
constexpr float minimumLabelSpacing = 32.0f;
constexpr float minimumTickSpacing = 4.0f;
} // namespace

BarTrack::BarTrack (PlayHeadState& playHeadState, ViewModel& model, SongDataModel& song, bool withLoopStrip)
    : playHead (playHeadState), viewModel (model), songModel (song),
      loopStripCursor (createLoopStripCursorImage(), 16, 16),
      loopMarkers (playHeadState, model, song, findColour (ZanticLookAndFeel::loopBoundaryColourId)),
      playheadMarker (playHeadState, model, *this),
      showLoopStrip (withLoopStrip),
      scroller (*this, model)
{
    // keyPressed needs the keyboard focus to see Escape during a selection drag.
    setWantsKeyboardFocus (true);
    setPaintingIsUnclipped (true);

    loopMarkers.setAlwaysOnTop (true);
    addChildComponent (loopMarkers);
    loopMarkers.setVisible (playHead.IsLooping());

    playheadMarker.SetTime (playHead.GetDisplayPlayheadTime());
    addAndMakeVisible (playheadMarker);

    repaint();
    playHead.addListener (this);
    viewModel.addListener (this);
    songModel.addListener (this);
}

BarTrack::~BarTrack()
{
    SetMusicalContext (nullptr);
    songModel.removeListener (this);
    viewModel.removeListener (this);
    playHead.removeListener (this);
}

// The context is observed, not owned: the old one is left before the new one is joined. Null means
// none, and passing the current pointer again neither registers twice nor repaints.
void BarTrack::SetMusicalContext (MusicalContextInterface* context)
{
    if (context == musicalContext)
        return;

    if (musicalContext != nullptr)
        musicalContext->removeListener (this);

    musicalContext = context;

    if (musicalContext != nullptr)
        musicalContext->addListener (this);

    repaint();
}

void BarTrack::doUpdateMusicalContextContent (MusicalContextInterface*, int scopeFlags)
{
    if ((scopeFlags & MusicalContextInterface::timingScopeRemainsUnchanged) == 0)
        repaint();
}

void BarTrack::willDestroyMusicalContext (MusicalContextInterface* context)
{
    // Forgetting the pointer here keeps the destructor and SetMusicalContext from calling
    // removeListener on a context that is gone.
    if (context == musicalContext)
    {
        musicalContext->removeListener (this);
        musicalContext = nullptr;
    }
}

//==============================================================================
juce::Image BarTrack::createLoopStripCursorImage()
{
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);

    juce::Path arrow;
    arrow.startNewSubPath (3.0f, 16.0f);
    arrow.lineTo (9.0f, 10.0f);
    arrow.lineTo (9.0f, 14.0f);
    arrow.lineTo (23.0f, 14.0f);
    arrow.lineTo (23.0f, 10.0f);
    arrow.lineTo (29.0f, 16.0f);
    arrow.lineTo (23.0f, 22.0f);
    arrow.lineTo (23.0f, 18.0f);
    arrow.lineTo (9.0f, 18.0f);
    arrow.lineTo (9.0f, 22.0f);
    arrow.closeSubPath();

    g.setColour (juce::Colours::black);
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
    g.setColour (juce::Colours::white);
    g.fillPath (arrow);

    // The small loop marker in the middle.
    g.setColour (juce::Colours::black);
    g.fillRect (14, 9, 4, 14);
    g.setColour (juce::Colours::white);
    g.fillRect (15, 10, 2, 12);
    return image;
}

// The inverse of the mapping in paint: with 800 px showing 8 s from 10 s, x 200 gives 12 s. An x
// outside the component, as in a drag, extrapolates and can give a negative time; a component
// without width gives 0.
double BarTrack::timeAtX (double x) const
{
    return getWidth() > 0 ? x * viewModel.GetVisibleLength() / getWidth() + viewModel.GetVisibleStart() : 0.0;
}

void BarTrack::MovePlayhead (double t, bool snap)
{
    // The clamp below would let NaN through, since comparing NaN with 0 is false. It comes after
    // snapping, so a time snapped below zero is caught as well.
    if (! std::isfinite (t))
        return;

    if (snap)
        t = songModel.SnapTime (t, currentSnapType, 0.0);

    playHead.RequestPlaybackPosition (std::max (t, 0.0));
}

//==============================================================================
void BarTrack::resized()
{
    const auto w = getWidth(), fullHeight = getHeight();
    const auto h = std::max (fullHeight - 4, 0);
    // At a full height of 40, h is 36 and labelTop is 21, so the strip ends at 20 and the bar
    // lines start at 23. The limits below keep the markers' sizes from going negative in a very
    // low component.
    labelTop = (int) (h * 0.6);
    stripTop = 0;
    stripBottom = labelTop - 1;

    const auto d = (int) (h * 0.7);
    loopMarkers.setBounds (0, std::min (d, 2), std::max (w, 0), std::max (d - 2, 0));

    playheadMarker.SetTime (playHead.GetDisplayPlayheadTime());
    const auto n = juce::roundToInt (0.9 * (fullHeight - labelTop - 1));
    playheadMarker.setBounds (-1, std::min (h, labelTop) + 2, std::max (n + 3, 0), std::max (fullHeight - labelTop + 1, 0));
}

void BarTrack::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto ruler = findColour (ZanticLookAndFeel::rulerColourId);

    const auto gradient = juce::ColourGradient::vertical (ruler.brighter (0.06f), 0.0f, ruler.darker (0.04f), (float) h);
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Every frame repaints the ruler; its gradient is filled once per size, colour and scale and
    // then copied, which costs a fraction of filling it. Fractional scales would resample it.
    if (ruler.isOpaque() && w > 0 && h > 0 && scale == std::round (scale))
    {
        const auto pw = (int) std::round ((float) w * scale), ph = (int) std::round ((float) h * scale);

        if (background.getWidth() != pw || background.getHeight() != ph || backgroundColour != ruler || backgroundScale != scale)
        {
            background = juce::Image (juce::Image::RGB, pw, ph, false, juce::SoftwareImageType());
            juce::Graphics bg (background);
            bg.addTransform (juce::AffineTransform::scale (scale));
            bg.setGradientFill (gradient);
            bg.fillAll();
            backgroundColour = ruler;
            backgroundScale = scale;
        }

        // At scale 2 an 800 by 40 ruler is cached as 1600 by 80 and drawn at half size, so each
        // image pixel falls on one physical pixel.
        g.drawImageTransformed (background, juce::AffineTransform::scale (1.0f / scale));
    }
    else
    {
        g.setGradientFill (gradient);
        g.fillAll();
    }

    if (w <= 0)
        return;

    g.setColour (findColour (ZanticLookAndFeel::outlineColourId));
    g.fillRect (0, 0, w, 1);
    g.setColour (ruler.darker (0.4f));
    g.fillRect (0, 1, w, 1);

    const auto length = viewModel.GetVisibleLength();

    if (! (length > 0.0))
        return;

    const auto start = viewModel.GetVisibleStart();
    songModel.GetGridLines (start, start + length, false, false, lines);

    auto lineColour = findColour (ZanticLookAndFeel::gridLineColourId);
    auto labelColour = findColour (ZanticLookAndFeel::rulerTextColourId);

    if (! isEnabled())
    {
        lineColour = lineColour.withAlpha (0.5f);
        labelColour = labelColour.withAlpha (0.5f);
    }

    // Derived after the dimming above, so ticks fade together with the bar lines of a disabled
    // ruler.
    const auto tickColour = lineColour.brighter (0.4f);
    const auto tickOffset = (h - labelTop) / 2;

    // Zoomed far out, bar numbers closer than a label's width would print over each other and
    // ticks closer than a few pixels merge into a band: those are skipped, every bar keeps its line.
    auto nextLabelX = std::numeric_limits<float>::lowest();
    // Starting from the lowest float lets the first label and the first tick pass their spacing
    // tests.
    auto lastLineX = std::numeric_limits<float>::lowest();

    for (const auto& line : lines)
    {
        // Relative to the visible start in double, so far-out times keep their pixel.
        const auto x = (float) (w * (line.time - start) / length);

        if (line.beat == 1)
        {
            // With bars 20 px apart starting at x 0, those at 0, 40 and 80 get numbers, while
            // those at 20 and 60 get their line alone.
            if (x >= nextLabelX)
            {
                g.setColour (labelColour);
                g.drawText (juce::String (line.bar),
                            juce::Rectangle<float>::leftTopRightBottom (x + 3.0f, (float) labelTop - 2.0f, x + 30.0f, (float) h - 5.0f),
                            juce::Justification::bottomLeft, false);
                nextLabelX = x + minimumLabelSpacing;
            }

            g.setColour (lineColour);
            g.fillRect (juce::Rectangle<float> (x - 0.5f, (float) labelTop + 2.0f, 1.0f, (float) (h - labelTop - 2)));
            lastLineX = x;
        }
        else if (x - lastLineX >= minimumTickSpacing)
        {
            const auto top = (float) (labelTop + 2 + tickOffset);
            g.setColour (tickColour);
            g.fillRect (juce::Rectangle<float> (x - 0.5f, top, 1.0f, (float) h - top));
            lastLineX = x;
        }
    }
}

//==============================================================================
void BarTrack::mouseMove (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    if (scroller.mouseMove (e))
        return;

    if (isInStrip (e.y))
        setMouseCursor (loopStripCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void BarTrack::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // A plain right press starts no gesture here and bypasses the scroller; with Alt or Shift held
    // it goes on to the scroller.
    if (e.mods.isRightButtonDown() && ! e.mods.isAltDown() && ! e.mods.isShiftDown())
    {
        pressPoint = e.getPosition();
        return;
    }

    scroller.mouseDown (e);

    if (scroller.isDragging())
        return;

    if (isInStrip (e.y))
    {
        selectionCancelled = false;
        selecting = true;
        pressPoint = e.getPosition();
        const auto t = songModel.SnapTime (timeAtX (e.position.x), currentSnapType, 0.0);
        selection = { t, t };
        viewModel.SetTimeSelection (selection);
        repaint();
        return;
    }

    MovePlayhead (timeAtX (e.position.x), ! e.mods.isShiftDown() && ! playHead.IsPlaying());
}

// Moves the end on the pointer's side of the press point: a press at 4 s dragged to 6 s selects 4
// to 6, and one dragged straight to 3 s selects 3 to 4. mouseUp calls this once more, so the
// release position counts.
void BarTrack::extendSelection (const juce::MouseEvent& e)
{
    auto t = timeAtX (e.position.x);

    if (songModel.IsSnapEnabled() && ! e.mods.isShiftDown())
        t = songModel.SnapTime (t, currentSnapType, 0.0);

    if (e.x < pressPoint.x)
        selection.setStart ((float) t);   // pushes the end along when it passes it
    else
        selection.setEnd ((float) t);     // pushes the start back when it passes it

    viewModel.SetTimeSelection (selection);
    repaint();
}

void BarTrack::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    if (scroller.mouseDrag (e))
        return;

    if (e.mods.isRightButtonDown() && ! e.mods.isAltDown() && ! e.mods.isShiftDown())
        return;

    if (selecting)
    {
        // After Escape the rest of the drag is swallowed here, so the same press cannot go on to
        // move the playhead.
        if (! selectionCancelled)
            extendSelection (e);

        return;
    }

    if (e.mods.isLeftButtonDown() && ! e.mods.isCtrlDown() && ! e.mods.isAltDown())
        MovePlayhead (timeAtX (e.position.x), ! e.mods.isShiftDown() && ! playHead.IsPlaying());
}

void BarTrack::clearTimeSelection()
{
    if (! viewModel.GetTimeSelection().isEmpty())
        viewModel.SetTimeSelection ({ 0.0f, 0.0f });
}

void BarTrack::mouseUp (const juce::MouseEvent& e)
{
    if (scroller.mouseUp (e) || e.mods.isRightButtonDown())
        return;

    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (! selecting)
        return;

    if (! selectionCancelled)
        extendSelection (e);

    selecting = false;

    if (! selectionCancelled)
    {
        const auto length = viewModel.GetVisibleLength();
        // With 800 px showing 20 s, a selection of 1 s is 40 px and becomes the loop, while 0.5 s
        // is 20 px and is dropped. Without a visible length the result is 0, hence no loop.
        const auto pixels = length > 0.0 ? (int) ((selection.getEnd() - selection.getStart()) * getWidth() / length) : 0;

        if (pixels >= minimumLoopPixels && selection.getLength() > minimumLoopSeconds)
        {
            // The range is set first, so looping is not switched on over the previous range.
            playHead.SetLoopRange (selection);
            playHead.SetLooping (true);
        }
    }

    // This comes last because timeSelectionChanged copies the range it receives into selection,
    // from which the loop range has just been taken.
    clearTimeSelection();
}

bool BarTrack::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == escapeKey && selecting)
    {
        // selecting stays true until the button is released, so mouseDrag and mouseUp still
        // recognise the gesture as a cancelled selection and set no loop.
        selectionCancelled = true;
        clearTimeSelection();
    }

    return false;   // Escape still reaches the editor's other handlers
}

void BarTrack::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The event is converted to the target's coordinates, as its position is relative to the
    // ruler. Without an enabled target, JUCE's default handling offers the wheel to the parent.
    if (wheelTarget != nullptr && wheelTarget->isEnabled())
        wheelTarget->mouseWheelMove (e.getEventRelativeTo (wheelTarget), wheel);
    else
        juce::Component::mouseWheelMove (e, wheel);
}

//==============================================================================
void BarTrack::timeSelectionChanged (const juce::Range<float>& range)
{
    // Keeps the local copy in step with the range reported, including one that did not come from a
    // drag on this ruler.
    selection = range;
    repaint();
}

void BarTrack::loopingChanged (bool on)
{
    loopMarkers.setVisible (on);
}
