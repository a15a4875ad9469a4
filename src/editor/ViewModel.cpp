/*
 * Holds the visible time window, the song range, the note axis and the selections, and tells
 * listeners when one of them changes. Scrolling, zooming and following the playhead work out a
 * wanted window and end in SetVisibleRange(), which applies the limits, stores the window and
 * notifies. The zoom is the window's share of the song, so it is worked out again when either
 * changes. Interaction holds count presses in progress in a counter they share through the model.
 */
#include "editor/ViewModel.h"

#include "editor/PlayHeadState.h"

#include <cmath>

namespace
{
constexpr double minimumWindowSeconds = 0.01;
constexpr double farthestTimeSeconds = 1.0e9;   // where 10 ms still add to a double
constexpr double songLengthThatCutsTheWindow = 3.0;
constexpr double scrollStepShare = 0.03;
constexpr double zoomInFactor = 0.8, zoomOutFactor = 1.2;
} // namespace

ViewModel::ViewModel (PlayHeadState* playHeadState)
    : playHead (playHeadState)
{
}

ViewModel::~ViewModel() = default;

//==============================================================================
void ViewModel::SetVisibleRange (const juce::Range<double>& rangeSeconds)
{
    SetVisibleRange (rangeSeconds.getStart(), rangeSeconds.getEnd());
}

// Repairs its input in a fixed order: non-finite values, far limits, minimum length, then the
// song's start and end. A reversed range such as 5 to 3 becomes 5 to 5.01.
void ViewModel::SetVisibleRange (double s, double e)
{
    const auto songEnd = songRange.getEnd();

    if (! std::isfinite (s))
        s = 0.0;

    if (! std::isfinite (e))
        e = songEnd;

    s = juce::jlimit (-farthestTimeSeconds, farthestTimeSeconds, s);
    e = juce::jlimit (-farthestTimeSeconds, farthestTimeSeconds, e);

    if (! (e - s >= minimumWindowSeconds))
        e = s + minimumWindowSeconds;

    // Slides a window that starts before 0 and keeps its length: -2 to 8 becomes 0 to 10.
    if (s < 0.0)
    {
        e = std::max (e - s, 0.0);
        s = 0.0;
    }

    // Here the window is cut, not slid: in a song of 60 s, 55 to 65 becomes 55 to 60, and 70 to 80
    // becomes 59.99 to 60. A song shorter than 3 s does not limit the window, so a view can show
    // time beyond its end.
    if (e > songEnd && songEnd >= songLengthThatCutsTheWindow)
    {
        e = songEnd;

        // A window cut to nothing at the song's end would leave every view dividing by 0.
        s = std::min (s, songEnd - minimumWindowSeconds);
    }

    // Comes before the test for an unchanged window, so the zoom is brought up to date even when
    // nobody is notified.
    zoom = clampZoom ((e - s) / songRange.getLength());

    if (s == visibleRange.getStart() && e == visibleRange.getEnd())
        return;

    // The length and the range must change together, and before the listeners run, since TimeToX()
    // and XToTime() use both.
    visibleLength = e - s;
    visibleRange = { s, e };
    listeners.call ([this] (Listener& l) { l.visibleRangeChanged (visibleRange); });
}

// Moves the window and keeps its length. In a song of 60 s, a 10 s window asked to start at 55
// slides back to 50 to 60. A window longer than the song would slide below 0, so it is put back at
// 0 and SetVisibleRange() decides on the cut.
void ViewModel::SetVisibleStart (double s)
{
    if (! std::isfinite (s))
        return;

    const auto songEnd = songRange.getEnd();
    auto e = std::max (s + visibleLength, s);

    if (e > songEnd)
    {
        s += songEnd - e;
        e = std::max (s, songEnd);
    }

    if (s < 0.0)
    {
        e = std::max (e - s, 0.0);
        s = 0.0;
    }

    if (s != visibleRange.getStart() || e != visibleRange.getEnd())
        SetVisibleRange (s, e);
}

// One step is 3 % of the window, so 0.3 s when 10 s are visible; the step shrinks as the view
// zooms in.
void ViewModel::ScrollLeft()
{
    SetVisibleStart (visibleRange.getStart() - scrollStepShare * visibleRange.getLength());
}

void ViewModel::ScrollRight()
{
    SetVisibleStart (visibleRange.getStart() + scrollStepShare * visibleRange.getLength());
}

//==============================================================================
double ViewModel::clampZoom (double z) const noexcept
{
    // An empty song gives an infinite share, which is the whole song.
    return z < minZoom ? minZoom : std::min (z, maxZoom);
}

// The time that stays in place while zooming. Without a playhead that anchor falls back to 0.
double ViewModel::getZoomAnchorTime() const
{
    switch (zoomAnchor)
    {
        case anchorPlayhead:      return playHead != nullptr ? playHead->GetDisplayPlayheadTime() : 0.0;
        case anchorWindowStart:   return visibleRange.getStart();
        case anchorWindowCentre:  return (visibleRange.getStart() + visibleRange.getEnd()) / 2.0;
        default:                  return 0.0;
    }
}

void ViewModel::SetZoom (double z)
{
    ZoomAround (z, getZoomAnchorTime());
}

void ViewModel::ZoomAround (double z, double anchor)
{
    const auto songEnd = songRange.getEnd();

    if (! (songEnd > 0.0) || std::isnan (z))
        return;

    // Provisional: SetVisibleRange() works the zoom out again from the window that results after
    // all limits.
    zoom = clampZoom (z);

    const auto newLength = std::max (zoom * songEnd, minimumWindowSeconds);
    const auto s = visibleRange.getStart(), e = visibleRange.getEnd();

    if (! std::isfinite (anchor))
        anchor = (s + e) / 2.0;

    double newStart, newEnd;

    if (e - s > 0.0)
    {
        // Keeps the anchor at the same share of the window. Zooming 10 to 20 around 12 to a length
        // of 5 gives 12 - 2 * 0.1 * 5 = 11 and 12 + 8 * 0.1 * 5 = 16: the anchor stays one fifth
        // in.
        const auto f = 1.0 / (e - s);
        newStart = anchor - (anchor - s) * f * newLength;
        newEnd = std::max (anchor + (e - anchor) * f * newLength, newStart);
    }
    else
    {
        // An empty window has no relative place to keep: centre the anchor.
        newStart = anchor - newLength / 2.0;
        newEnd = anchor + newLength / 2.0;
    }

    // Zooming out near the song's end slides the window back rather than letting the cut at the
    // end shorten it: the zoom the user asked for (the whole song at 1.0) is what they see.
    if (newEnd > songEnd && songEnd >= songLengthThatCutsTheWindow && newStart > 0.0)
    {
        // In a song of 60 s, 40 to 70 slides by 10 to 30 to 60. The slide stops at 0: 5 to 70
        // moves by 5 only, and SetVisibleRange() cuts the rest.
        const auto slide = std::min (newEnd - songEnd, newStart);
        newStart -= slide;
        newEnd -= slide;
    }

    SetVisibleRange (newStart, newEnd);
}

void ViewModel::ZoomIn()
{
    const auto songLength = songRange.getLength();
    // A 10 s window in a song of 100 s asks for 10 * 0.8 / 100 = 0.08. Zooming out again
    // multiplies by 1.2, so a step in and a step out give 0.96 of the old length, not the same
    // window. A song of no length would divide by 0, hence the fixed 1.0.
    SetZoom (songLength == 0.0 ? 1.0 : visibleRange.getLength() * zoomInFactor / songLength);
}

void ViewModel::ZoomOut()
{
    const auto songLength = songRange.getLength();
    SetZoom (songLength == 0.0 ? 1.0 : visibleRange.getLength() * zoomOutFactor / songLength);
}

//==============================================================================
void ViewModel::SetSongRange (const juce::Range<double>& rangeSeconds)
{
    const auto finiteOrZero = [] (double v) { return std::isfinite (v) ? v : 0.0; };
    const auto s = finiteOrZero (rangeSeconds.getStart()), e = finiteOrZero (rangeSeconds.getEnd());
    // Puts reversed ends in order, so the song's length is not negative.
    const juce::Range<double> newRange (std::min (s, e), std::max (s, e));

    if (newRange == songRange)
        return;

    songRange = newRange;

    // The zoom is the window's share of the song: a window restored before the song's length
    // was known would otherwise keep a stale one until the window next moves.
    if (! visibleRange.isEmpty())
        zoom = clampZoom (visibleRange.getLength() / songRange.getLength());

    listeners.call ([this] (Listener& l) { l.songRangeChanged (songRange); });
}

void ViewModel::SetNoteAxisLength (double length)
{
    // An unchanged value ends here, as in the setters below, so a listener that sets the same
    // value back in its callback starts no endless round.
    if (length == noteAxisLength)
        return;

    noteAxisLength = length;
    listeners.call ([this] (Listener& l) { l.noteAxisLengthChanged (noteAxisLength); });
}

void ViewModel::SetVisibleNoteRange (const juce::Range<double>& range)
{
    if (range == visibleNoteRange)
        return;

    visibleNoteRange = range;
    listeners.call ([this] (Listener& l) { l.visibleNoteRangeChanged (visibleNoteRange); });
}

void ViewModel::SetTimeSelection (const juce::Range<float>& rangeSeconds)
{
    if (rangeSeconds == timeSelection)
        return;

    timeSelection = rangeSeconds;
    listeners.call ([this] (Listener& l) { l.timeSelectionChanged (timeSelection); });
}

void ViewModel::SetDawSelection (const juce::Range<float>& rangeSeconds)
{
    if (rangeSeconds == dawSelection)
        return;

    dawSelection = rangeSeconds;
    listeners.call ([this] (Listener& l) { l.dawSelectionChanged (dawSelection); });
}

//==============================================================================
void ViewModel::FollowPlayhead (double t)
{
    if (! std::isfinite (t))
        return;

    if (followMode == followPage)
    {
        const auto s = visibleRange.getStart(), e = visibleRange.getEnd();

        if (playHead != nullptr && playHead->IsLooping())
        {
            const auto loop = playHead->GetLoopRange();

            // A loop that is wholly visible needs no paging: the playhead keeps returning inside
            // the window.
            if (loop.getStart() >= s && loop.getEnd() <= e)
                return;
        }

        const auto w = e - s;

        // The page turns once the playhead passes the pageEdge share of the window, or lies before
        // its start. The new page then puts it at the pageLead share.
        if (s <= t && t <= s + pageEdge * w)
            return;

        auto newStart = t - pageLead * w;

        // Near the end the page is pulled back to finish with the song: with 60 s and a 10 s
        // window, a start of 55 becomes 50.
        if (newStart + w > songRange.getEnd())
            newStart -= newStart + w - songRange.getEnd();

        SetVisibleStart (newStart);
    }
    else if (followMode == followContinuous)
    {
        // Keeps the playhead at a fixed share of the window; SetVisibleStart() holds the window
        // back at the song's ends, where the playhead moves on alone.
        const auto newStart = t - continuousPosition * visibleLength;

        if (t > newStart)
            SetVisibleStart (newStart);
    }
}

//==============================================================================
double ViewModel::TimeToX (double t, double width) const noexcept
{
    // With 20 to 30 s visible in a width of 800, 22.5 s lies at 200; XToTime() is the inverse. An
    // empty window gives 0 instead of a division by 0.
    return visibleLength > 0.0 ? (t - visibleRange.getStart()) * width / visibleLength : 0.0;
}

double ViewModel::XToTime (double x, double width) const noexcept
{
    return width > 0.0 ? x * visibleLength / width + visibleRange.getStart() : 0.0;
}

//==============================================================================
ViewModel::InteractionHold::InteractionHold (ViewModel& model, juce::Component& pressedComponent)
    : viewModel (model), component (&pressedComponent)
{
    // False leaves out the events of child components: only presses on the component itself are
    // heard.
    pressedComponent.addMouseListener (this, false);
    pressedComponent.addComponentListener (this);
}

ViewModel::InteractionHold::~InteractionHold()
{
    // Gives the count back even if the component is already gone, so the model must outlive the
    // hold.
    release();

    if (auto* c = component.getComponent())
    {
        c->removeComponentListener (this);
        c->removeMouseListener (this);
    }
}

void ViewModel::InteractionHold::hold() noexcept
{
    // The flag lets each hold count once at most, however often hold() is called; release() relies
    // on it in the same way.
    if (held)
        return;

    held = true;
    ++viewModel.interactionCount;
}

void ViewModel::InteractionHold::release() noexcept
{
    if (! held)
        return;

    held = false;
    viewModel.interactionCount = std::max (viewModel.interactionCount - 1, 0);
}

void ViewModel::InteractionHold::releaseUnlessPressable()
{
    // A null pointer here means that the component was deleted, which ends the press too.
    const auto* c = component.getComponent();

    // A hidden, disabled or detached component gets no mouse-up for the press it holds.
    if (c == nullptr || ! c->isVisible() || ! c->isEnabled()
        || (c->getParentComponent() == nullptr && ! c->isOnDesktop()))
        release();
}
