/*
 * Maps between pixels, times and rows, paints the editor, and turns mouse, wheel and key input
 * into zooming, panning or note editing. Vertically the view is 792 units high, counted from the
 * top, which holds 88 keys of 9 units or 9 drum lanes of 88. Horizontally visibleArea holds
 * percent of the song, rounded by SetVisibleArea, while the view model holds the exact range in
 * seconds. A press picks the active note layer and a drag mode; drag and release then act on that
 * mode. Moves store the pointer position that later zooms use as their anchor.
 */
#include "noteeditor/NoteEditor.h"

#include "analysis/DrumClasses.h"
#include "analysis/SpectrogramBase.h"
#include "core/AppSettings.h"
#include "lookandfeel/ZanticLookAndFeel.h"
#include "noteeditor/NoteEditorHeaderLink.h"
#include "noteeditor/NoteName.h"
#include "noteeditor/PianoVertical.h"
#include "noteeditor/SpectrogramBlock2d.h"
#include "noteeditor/ZanticNoteLayer.h"

#include <cmath>
#include <set>

namespace
{
const juce::Colour evenRowColour (0xff25282b);
const juce::Colour oddRowColour (0xff212326);
const juce::Colour boundaryColour (0xff708090);
const juce::Colour zoomRectColour (0xfff0f8ff);

constexpr size_t maxZoomHistory = 11;

bool ctrlShiftNoAlt (juce::ModifierKeys m)  { return m.isCtrlDown() && m.isShiftDown() && ! m.isAltDown(); }
bool ctrlAltNoShift (juce::ModifierKeys m)  { return m.isCtrlDown() && m.isAltDown() && ! m.isShiftDown(); }

// Rounds halves away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
double roundHalfAway (double v)             { return v < 0.0 ? -std::floor (-v + 0.5) : std::floor (v + 0.5); }
} // namespace

//==============================================================================
double NoteEditor::XToTime (float x) const
{
    if (noteArea.getWidth() <= 0)
        return 0.0;

    // The result is in percent of the song, not seconds; TimeAtX gives seconds. With an area 800
    // pixels wide showing 25 to 75 percent, x = 400 gives 400 * 50 / 800 + 25 = 50.
    return (x - noteArea.getX()) * visibleArea.getWidth() / noteArea.getWidth() + visibleArea.getX();
}

// Returns vertical units from 0 at the top to 792 at the bottom, not a MIDI note; RowToNote makes
// a note of the row. NoteToY is the inverse.
double NoteEditor::YToNote (float y) const
{
    if (noteArea.getHeight() <= 0)
        return 0.0;

    return (y - noteArea.getY()) * visibleArea.getHeight() / noteArea.getHeight() + visibleArea.getY();
}

double NoteEditor::NoteToY (double v) const
{
    if (visibleArea.getHeight() <= 0.0)
        return 0.0;

    return noteArea.getY() + (v - visibleArea.getY()) * noteArea.getHeight() / visibleArea.getHeight();
}

// Uses the view model's exact range rather than visibleArea, whose whole percents would make drawn
// notes jump.
float NoteEditor::TimeToX (double seconds) const
{
    const auto length = viewModel.GetVisibleRange().getLength();

    if (length <= 0.0)
        return 0.0f;

    return (float) ((seconds - viewModel.GetVisibleStart()) * getWidth() / length);
}

double NoteEditor::TimeAtX (float x) const
{
    if (getWidth() <= 0)
        return viewModel.GetVisibleStart();

    return viewModel.GetVisibleStart() + x * viewModel.GetVisibleRange().getLength() / getWidth();
}

// Both counts fill the same 792 units, as 9 * 88 = 88 * 9, so the mapping functions need no case
// for compact mode.
int NoteEditor::NumRows() const
{
    return IsCompactDrumMode() ? 9 : 88;
}

float NoteEditor::RowHeight() const
{
    if (visibleArea.getHeight() <= 0.0)
        return 0.0f;

    // Height of one row in pixels. With 88 rows a row is 9 units, so 396 visible units on 600
    // pixels give 9 * 600 / 396, about 13.6 pixels.
    return (float) ((792.0 / NumRows()) * noteArea.getHeight() / visibleArea.getHeight());
}

int NoteEditor::YToRow (float y) const
{
    const auto rows = NumRows();
    // The row is clamped, so a y beyond the ends gives the first or last row. With 88 rows, 298
    // units give floor (33.1) = 33.
    return juce::jlimit (0, rows - 1, (int) std::floor (rows * YToNote (y) / 792.0));
}

// Row 0 is the top one: with 88 rows it is note 108, and row 87 is note 21. A row out of range
// gives -99, which callers can tell from a note by its sign.
int NoteEditor::RowToNote (int row) const
{
    const auto rows = NumRows();

    if (row < 0 || row >= rows)
        return -99;

    return rows == 9 ? drumLaneNotes[(size_t) row] : 108 - row;
}

int NoteEditor::NoteAtPoint (juce::Point<float> p) const
{
    const auto v = YToNote (p.y);

    // Must be tested before YToRow, whose clamping would give a point outside the rows the note of
    // the nearest edge row.
    if (v < 0.0 || v >= 792.0)
        return -99;

    return RowToNote (YToRow (p.y));
}

//==============================================================================
juce::Rectangle<double> NoteEditor::ClampVisibleArea (juce::Rectangle<double> r)
{
    // Sizes are limited before positions, so that an area pushed back from the right or bottom
    // edge still fits at the other end. An area at x = 80 with width 40 ends at 120 and moves to x
    // = 60. A height of zero or less means the full height.
    if (r.getHeight() <= 0.0)
        r.setHeight (792.0);

    if (r.getWidth() > 100.0)
        r.setWidth (100.0);

    if (r.getHeight() > 792.0)
        r.setHeight (792.0);

    if (r.getRight() > 100.0)
        r.setX (100.0 - r.getWidth());

    if (r.getX() < 0.0)
        r.setX (0.0);

    if (r.getY() < 0.0)
        r.setY (0.0);

    if (r.getBottom() > 792.0)
        r.setY (792.0 - r.getHeight());

    return r;
}

// Clamps, rounds to whole units and stores the area, then tells the rest of the editor. The
// unnamed flag has no effect.
void NoteEditor::SetVisibleArea (juce::Rectangle<double> r, bool)
{
    r = ClampVisibleArea (r);
    const juce::Rectangle<double> rounded (roundHalfAway (r.getX()), roundHalfAway (r.getY()),
                                           roundHalfAway (r.getWidth()), roundHalfAway (r.getHeight()));

    // Compared after rounding, so tiny moves cause no repaint. It would also stop a call that
    // comes back with the range just set.
    if (rounded == visibleArea)
        return;

    const auto yChanged = rounded.getY() != visibleArea.getY();
    // Stored before the calls below, because the row functions read visibleArea.
    visibleArea = rounded;
    setViewNoteRange ({ visibleArea.getY(), visibleArea.getBottom() });
    timeZoom = visibleArea.getWidth() / 100.0;
    noteZoom = visibleArea.getHeight() / 792.0;
    showZoomOnScrollbars();

    if (yChanged && header != nullptr)
        header->UpdateDrumControls();

    repaint();
}

// Both zooms are shares of the whole, so smaller values zoom in. The vertical range is set first,
// then the time range, each around a fixed point.
void NoteEditor::SetZoom (double zt, double zn)
{
    const auto songLength = viewModel.GetSongRange().getLength();

    if (songLength <= 0.0)
        return;

    timeZoom = juce::jlimit (viewModel.GetMinZoom(), viewModel.GetMaxZoom(), zt);
    // Compact lanes, and an editor without shown layers, keep the full height. Otherwise at least
    // a tenth, 79.2 units, stays visible.
    noteZoom = (shownLayers.empty() || IsCompactDrumMode()) ? 1.0 : juce::jlimit (0.1, 1.0, zn);

    double anchor = 0.0;
    const auto visible = viewModel.GetVisibleRange();

    // The time that stays in place: the playhead, the left edge, the middle of the view or the
    // pointer. Another value leaves the anchor at 0.
    switch (viewModel.GetZoomAnchor())
    {
        case 0: anchor = playHead.GetDisplayPlayheadTime(); break;
        case 1: anchor = visible.getStart(); break;
        case 2: anchor = visible.getStart() + visible.getLength() * 0.5; break;
        case 3: anchor = TimeAtX ((float) lastMousePos.x); break;
        default: break;
    }

    const auto o = YToNote ((float) lastMousePos.y);
    const auto s = juce::jmax (noteZoom * 792.0, 0.01);
    const auto y = visibleArea.getY(), height = visibleArea.getHeight();

    if (height > 0.0)
    {
        // Scales the distances above and below the pointer alike, so the row under it stays put.
        // With o = 300, a view from 200 to 600 and s = 200, the new view is 250 to 450, and the
        // pointer is a quarter of the way down in both. Clamping can shift this near the ends.
        const auto newTop = o - (o - y) * s / height;
        const auto newBottom = (y + height - o) * s / height + o;
        const auto top = juce::jmin (newTop, newBottom);
        const auto area = ClampVisibleArea ({ visibleArea.getX(), top, visibleArea.getWidth(), s });
        setViewNoteRange ({ area.getY(), area.getBottom() });
    }

    const auto length = juce::jmax (songLength * timeZoom, 0.01);
    const auto visibleLength = visible.getLength();

    if (visibleLength <= 0.0)
        return;

    // The same scaling in time: anchor 60 s, view 40 to 80 s and a new length of 20 s give 50 to
    // 70 s.
    const auto start = anchor - (anchor - visible.getStart()) * length / visibleLength;
    const auto end = juce::jmax ((visible.getEnd() - anchor) * length / visibleLength + anchor, start);

    // A purely vertical zoom leaves the time range as it was; the callback is then run directly,
    // so that visibleArea, timeZoom and the scrollbars are still refreshed.
    if (juce::Range<double> (start, end) != visible)
        viewModel.SetVisibleRange (start, end);
    else
        visibleRangeChanged (visible);
}

void NoteEditor::AutoFitNotes()
{
    if (activeNoteLayer == nullptr)
        return;

    if (IsCompactDrumMode())
    {
        setViewNoteRange ({ 0.0, 792.0 });
        return;
    }

    auto list = activeNoteLayer->GetNotes();

    if (list == nullptr)
        return;

    const auto range = list->GetNoteRange();

    // A range of 0 to 0 is taken to mean that there are no notes to fit.
    if (range.first == 0 && range.second == 0)
        return;

    // One semitone of margin on each side, kept within the 88 keys.
    const auto lo = juce::jlimit (21, 108, range.first - 1);
    const auto hi = juce::jlimit (21, 108, range.second + 1);
    // Note n spans 972 - 9n to 981 - 9n units. For notes 60 to 72, lo is 59 and hi is 73, so the
    // view runs from 315 to 450.
    const auto bottom = 981.0 - 9.0 * lo;
    const auto top = 972.0 - 9.0 * hi;
    // Few notes still get a tenth of the full height, centred on them. A single note 60 needs 27
    // units, from 423 to 450, and gets 79.2, starting at 396.9 before rounding.
    const auto span = juce::jmax (79.2, bottom - top);
    SetVisibleArea ({ visibleArea.getX(), (bottom + top - span) / 2.0, visibleArea.getWidth(), span });
    viewModel.SetVisibleRange (viewModel.GetVisibleRange());
}

// Returns to the view saved by the last zoom rectangle and drops that entry; with no entry left it
// does nothing.
void NoteEditor::ZoomBack()
{
    if (zoomHistory.empty())
        return;

    const auto entry = zoomHistory.back();
    zoomHistory.pop_back();
    auto area = entry.area;

    // The drum lanes keep their present vertical extent, since the entry may have been saved
    // outside compact mode.
    if (IsCompactDrumMode())
        area = area.withY (visibleArea.getY()).withHeight (visibleArea.getHeight());

    // Set before the time range, because visibleRangeChanged takes the vertical part from
    // visibleArea.
    visibleArea = area;
    setViewNoteRange ({ area.getY(), area.getBottom() });
    viewModel.SetVisibleRange (entry.timeRange);
    repaint();
}

void NoteEditor::UpdateHoveredRow (float y)
{
    // Rows are highlighted on drum tracks only, and -1 stands for none. YToRow clamps, so the test
    // against the height has to come first.
    const auto row = (IsDrumTrack() && y >= 0.0f && y < (float) getHeight()) ? YToRow (y) : -1;

    // Moves within one row end here, which spares a repaint for each pixel.
    if (row == hoveredRow)
        return;

    hoveredRow = row;
    repaint();

    if (header != nullptr)
    {
        header->UpdateDrumControls();

        if (auto* lanes = header->GetLaneColumn())
            lanes->repaint();
    }
}

void NoteEditor::ClearHoveredRow()
{
    if (hoveredRow == -1)
        return;

    hoveredRow = -1;
    repaint();

    if (header != nullptr)
    {
        header->UpdateDrumControls();

        if (auto* lanes = header->GetLaneColumn())
            lanes->repaint();
    }
}

//==============================================================================
void NoteEditor::resized()
{
    // The note area is the whole component, so mappings based on noteArea and those based on
    // getWidth agree.
    noteArea = getLocalBounds();
}

// Paints from back to front: background, hovered row, spectrograms, then region edges and notes
// layer by layer, and the zoom rectangle on top.
void NoteEditor::paint (juce::Graphics& g)
{
    const auto compact = IsCompactDrumMode();

    if (compact)
    {
        g.fillAll (oddRowColour);
        const auto rowHeight = RowHeight();

        for (int i = 0; i < 9; ++i)
        {
            g.setColour (i % 2 == 0 ? evenRowColour : oddRowColour);
            g.fillRect (juce::Rectangle<float> (0.0f, (float) NoteToY (88.0 * i), (float) getWidth(), rowHeight));
        }
    }
    else
    {
        g.fillAll (juce::Colours::black);
    }

    if (hoveredRow >= 0 && IsDrumTrack())
    {
        // The cast picks the overload that takes alpha from 0 to 255; the float one expects 0 to
        // 1.
        g.setColour (findColour (ZanticLookAndFeel::accentColourId).withAlpha ((juce::uint8) 18));
        g.fillRect (juce::Rectangle<float> (0.0f, (float) NoteToY ((792.0 / NumRows()) * hoveredRow),
                                            (float) getWidth(), RowHeight()));
    }

    paintSpectrogramLayers (g);

    std::set<juce::String> regionsDrawn;

    for (const auto& layer : shownLayers)
    {
        const auto parts = PitchModel::SplitResultKey (layer->getName());

        // insert reports true for a region's first layer only, so its edges are drawn once however
        // many layers it shows.
        if (parts.size() >= 2 && regionsDrawn.insert (parts[0] + "|" + parts[1]).second)
            paintRegionBoundaries (g, *layer);

        if (auto* noteLayer = dynamic_cast<NoteLayer*> (layer.get()))
            noteLayer->Paint (g, noteLayer != activeNoteLayer);
    }

    if (zoomRectActive)
        paintZoomRect (g);
}

void NoteEditor::paintSpectrogramLayers (juce::Graphics& g)
{
    if (g.getClipBounds().isEmpty())
        return;

    const auto visible = viewModel.GetVisibleRange();

    for (const auto& layer : shownLayers)
    {
        auto* spectrogram = dynamic_cast<SpectrogramBase*> (layer.get());

        if (spectrogram == nullptr)
            continue;

        const auto song = spectrogram->getSongRange();
        const auto source = spectrogram->getSourceRange();

        // A picture that merely touches the edge of the view counts as outside.
        if (! (song.getStart() < visible.getEnd() && song.getEnd() > visible.getStart()))
            continue;

        auto picture = spectrogram->getImage();

        // The bins per semitone are a divisor below, so zero must not get through.
        if (picture == nullptr || picture->isNull() || spectrogram->getBinsPerSemitone() <= 0)
            continue;

        const auto isBlock = dynamic_cast<SpectrogramBlock2d*> (spectrogram) != nullptr;
        auto songStart = song.getStart();

        // The activation picture's first column stands for the frame that ends one column in.
        if (isBlock)
            songStart += spectrogram->getSecondsPerColumn() - 0.048;

        // The source range picks the picture's columns, and the song range says where they are
        // drawn, so the slice is stretched to fit. The end is cut to the picture's width.
        const auto firstColumn = spectrogram->columnAt (source.getStart());
        const auto lastColumn = juce::jmin (picture->getWidth(), spectrogram->columnAt (source.getEnd()));

        if (lastColumn <= firstColumn)
            continue;

        const auto x0 = TimeToX (songStart);
        const auto x1 = TimeToX (song.getEnd());
        const auto y0 = (float) NoteToY (0.0);
        // The picture's top row is the table's highest; each of its rows covers as many table rows
        // as its resolution falls short of the table's.
        const auto tableRowsPerPictureRow = (double) spectrogramRowsPerSemitone / spectrogram->getBinsPerSemitone();
        // A picture with a third of the table's resolution has a factor of 3, so 264 rows reach
        // 792, the full height.
        const auto y1 = (float) NoteToY (picture->getHeight() * tableRowsPerPictureRow);

        if (x1 <= x0 || y1 <= y0)
            continue;

        // Restores the graphics state at the end of each pass, so one layer's resampling quality
        // does not reach what is painted later.
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (isBlock ? juce::Graphics::lowResamplingQuality : juce::Graphics::mediumResamplingQuality);
        g.drawImage (*picture, x0, y0, x1 - x0, y1 - y0, firstColumn, 0, lastColumn - firstColumn, picture->getHeight());
    }
}

// Both dashed lines sit just inside the region, so the end of one region and the start of the next
// do not cover each other.
void NoteEditor::paintRegionBoundaries (juce::Graphics& g, const ViewableLayer& layer)
{
    const auto song = layer.getSongRange();
    const auto h = (float) getHeight();
    const float dashes[] = { 4.0f, 4.0f };
    g.setColour (boundaryColour);

    const auto xs = TimeToX (song.getStart());
    g.drawDashedLine ({ xs + 1.0f, 0.0f, xs + 2.0f, h }, dashes, 2, 1.0f);
    const auto xe = TimeToX (song.getEnd());
    g.drawDashedLine ({ xe - 1.0f, 0.0f, xe, h }, dashes, 2, 1.0f);
}

void NoteEditor::paintZoomRect (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto r = zoomRect.getIntersection (bounds);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 128));
    // Four bands darken what lies around the rectangle: above and below over the full width, left
    // and right at its own height. They do not overlap, so the shade is even and the inside stays
    // clear.
    g.fillRect (bounds.withBottom (r.getY()));
    g.fillRect (bounds.withTop (r.getBottom()));
    g.fillRect (juce::Rectangle<int>::leftTopRightBottom (0, r.getY(), r.getX(), r.getBottom()));
    g.fillRect (juce::Rectangle<int>::leftTopRightBottom (r.getRight(), r.getY(), bounds.getRight(), r.getBottom()));

    g.setColour (zoomRectColour);
    g.drawRect (zoomRect, 1);

    if (zoomRect.getWidth() > 30 && zoomRect.getHeight() > 14)
        g.drawFittedText ("Zoom", zoomRect.reduced (4, 2), juce::Justification::topLeft, 1);
}

//==============================================================================
bool NoteEditor::isEnabledForMouse() const
{
    return isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
}

// The codes are 0 for move, 1 for down and 2 for drag; anything else is up. Without an active
// layer the event is dropped.
void NoteEditor::routeToTool (const juce::MouseEvent& e, int what)
{
    if (activeNoteLayer == nullptr)
        return;

    switch (what)
    {
        case 0: activeNoteLayer->MouseMove (e); break;
        case 1: activeNoteLayer->MouseDown (e); break;
        case 2: activeNoteLayer->MouseDrag (e); break;
        default: activeNoteLayer->MouseUp (e); break;
    }
}

void NoteEditor::mouseEnter (const juce::MouseEvent& e)
{
    // A press whose release went to a popup or a modal box ends when the pointer comes back free.
    if (! e.mods.isAnyMouseButtonDown())
        interactionHold.release();
}

void NoteEditor::mouseMove (const juce::MouseEvent& e)
{
    // Done before the enabled test, so that a disabled editor cannot keep the hold.
    if (! e.mods.isAnyMouseButtonDown())
        interactionHold.release();

    if (! isEnabledForMouse())
        return;

    UpdateHoveredRow (e.position.y);
    // SetZoom and the wheel zoom use this position as the point that stays in place.
    lastMousePos = e.getPosition();

    if (header != nullptr && ! layers.empty())
        if (auto* lanes = header->GetLaneColumn())
            lanes->MovePointer (e.getPosition().y);

    // Pan and zoom modifiers come before the tool, which gets the move only when neither applies.
    if (ctrlShiftNoAlt (e.mods) || e.mods.isMiddleButtonDown())
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (ctrlAltNoShift (e.mods))
        setMouseCursor (zoomCursor);
    else if (activeNoteLayer != nullptr)
        routeToTool (e, 0);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void NoteEditor::mouseExit (const juce::MouseEvent&)
{
    ClearHoveredRow();
}

// Finds the non-spectrogram layer whose song range holds t, both ends included, or null when there
// is none.
std::shared_ptr<ViewableLayer> NoteEditor::noteLayerPlayedAt (double t) const
{
    const auto within = [t] (const ViewableLayer& layer)
    {
        return ! layer.isSpectrogram() && layer.getSongRange().getStart() <= t && t <= layer.getSongRange().getEnd();
    };

    // Where a later take covers an earlier one, the later take's notes are the ones played and
    // exported there, so they are the ones a press edits.
    const auto* controller = pitchModel.GetDocControllerCallbacks();
    const auto laterCovers = controller != nullptr && controller->laterRegionsCoverEarlier();
    std::shared_ptr<ViewableLayer> found;

    for (const auto& key : pitchModel.GetRegionKeys (currentTrack))
    {
        // When later regions do not cover earlier ones, the first match wins; otherwise the search
        // goes on and the last match wins. If the keys list 0 to 10 s before 8 to 15 s, t = 9
        // gives the first or the second region accordingly.
        if (found != nullptr && ! laterCovers)
            break;

        for (const auto& layer : layers)
            if (layer->getName().startsWith (key + ":") && within (*layer))
            {
                found = layer;
                break;
            }
    }

    // Falls back to a layer that covers t but belongs to none of the listed region keys.
    if (found == nullptr)
        for (const auto& layer : layers)
            if (within (*layer))
                return layer;

    return found;
}

std::shared_ptr<ViewableLayer> NoteEditor::noteLayerHitAt (juce::Point<float> p, std::shared_ptr<ViewableLayer> played) const
{
    // A note of another take drawn under the pointer, as one that starts just before a later
    // take and reaches into it, is the one the press means.
    const auto hits = [p] (const std::shared_ptr<ViewableLayer>& layer)
    {
        const auto* noteLayer = dynamic_cast<const NoteLayer*> (layer.get());
        return noteLayer != nullptr && noteLayer->HitTest (p) != nullptr;
    };

    // The played layer wins where notes of two takes overlap, and it is also the result when no
    // note is hit.
    if (hits (played))
        return played;

    for (const auto& layer : shownLayers)
        if (layer != played && ! layer->isSpectrogram() && hits (layer))
            return layer;

    return played;
}

void NoteEditor::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();

    if (! isEnabledForMouse())
        return;

    if (e.mods.isLeftButtonDown() || e.mods.isRightButtonDown() || e.mods.isMiddleButtonDown())
        interactionHold.hold();

    toolGestureRunning = toolGestureCut = false;

    if (auto* first = commandManager.getFirstCommandTarget (0); first == nullptr || first != this)
        commandManager.setFirstCommandTarget (getNextCommandTarget() != nullptr ? getNextCommandTarget() : this);

    // The active layer is chosen before the press is passed on, so the tool edits the take under
    // the pointer. Where no layer covers that time, the previous one stays active.
    if (auto layer = noteLayerPlayedAt (TimeAtX (e.position.x)))
        SetActiveNoteLayer (noteLayerHitAt (e.position, layer));

    // Other buttons go to the tool alone; they start no drag mode and leave the time selection as
    // it is.
    if (! e.mods.isLeftButtonDown())
    {
        routeToTool (e, 1);
        return;
    }

    NotifyClicked();
    mouseDownMods = e.mods;
    mouseDownPos = e.getPosition();

    const auto selection = viewModel.GetTimeSelection();

    if (selection.getStart() != selection.getEnd())
        viewModel.SetTimeSelection ({ 0.0f, 0.0f });

    if (ctrlShiftNoAlt (e.mods) || e.mods.isMiddleButtonDown())
    {
        // Drag modes: 0 is a tool gesture, 1 pans and 3 draws the zoom rectangle. Panning keeps
        // the view of the moment of the press, so each drag event applies the whole distance and
        // rounding does not add up.
        dragMode = 1;
        dragStartVisibleStart = viewModel.GetVisibleStart();
        dragStartArea = visibleArea;
        panning = true;
    }
    else if (ctrlAltNoShift (e.mods))
    {
        dragMode = 3;
    }
    else
    {
        dragMode = 0;
        toolGestureRunning = true;
        routeToTool (e, 1);
    }
}

void NoteEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabledForMouse() || ! e.mods.isLeftButtonDown())
        return;

    if (dragMode == 1)
    {
        const auto downX = (float) mouseDownPos.x, downY = (float) mouseDownPos.y;
        // Dragging right moves the view left: with 50 percent of the song on 800 pixels, 80 pixels
        // give -5. The offset cancels out in the difference, so the moving view does not disturb
        // it.
        const auto dx = XToTime (downX) - XToTime (e.position.x);
        const auto dy = YToNote (downY) - YToNote (e.position.y);
        SetVisibleArea (dragStartArea.translated (dx, dy));

        const auto seconds = TimeAtX (e.position.x) - TimeAtX (downX);
        // Sets the exact start in seconds after the rounded area: with 40 s on 800 pixels,
        // dragging 80 pixels right shows a start 4 s earlier.
        viewModel.SetVisibleStart (dragStartVisibleStart - seconds);
    }
    else if (dragMode == 3)
    {
        if (! zoomRectActive)
        {
            // The pointer must move more than 4 pixels, so a plain Ctrl + Alt click stays a click,
            // which mouseUp turns into ZoomBack. Once the rectangle has started, the keys may be
            // let go.
            if (! ctrlAltNoShift (e.mods) || juce::roundToInt (e.position.getDistanceFrom (mouseDownPos.toFloat())) <= 4)
                return;

            zoomRectActive = true;
            repaint (noteArea);
        }

        const auto old = zoomRect;
        zoomRect = juce::Rectangle<int> (mouseDownPos, e.getPosition());

        // Compact lanes zoom in time only, so the rectangle covers the full height.
        if (IsCompactDrumMode())
            zoomRect = zoomRect.withY (noteArea.getY()).withHeight (noteArea.getHeight());

        // Covers both the old and the new rectangle, with a margin for the frame.
        repaint (old.getUnion (zoomRect).expanded (2));
    }
    else if (! toolGestureCut)
    {
        routeToTool (e, 2);
    }
}

void NoteEditor::finishZoomRect (const juce::MouseEvent& e)
{
    // Takes in the release position first. This works because JUCE still reports the released
    // button in the event's modifiers.
    mouseDrag (e);
    zoomRectActive = false;

    // A rectangle of 20 pixels or less on either side leaves the view and the history alone.
    if (zoomRect.getWidth() > 20 && zoomRect.getHeight() > 20)
    {
        // Drops the oldest entry, so the history holds at most 11 views.
        if (zoomHistory.size() >= maxZoomHistory)
            zoomHistory.erase (zoomHistory.begin());

        zoomHistory.push_back ({ visibleArea, viewModel.GetVisibleRange() });

        auto area = juce::Rectangle<double>::leftTopRightBottom (XToTime ((float) zoomRect.getX()), YToNote ((float) zoomRect.getY()),
                                                                 XToTime ((float) zoomRect.getRight()), YToNote ((float) zoomRect.getBottom()));

        if (IsCompactDrumMode())
            area = area.withY (visibleArea.getY()).withHeight (visibleArea.getHeight());

        // Both times are read before SetVisibleRange, as TimeAtX depends on the current range.
        const auto start = TimeAtX ((float) zoomRect.getX());
        const auto end = TimeAtX ((float) zoomRect.getRight());
        visibleArea = area;
        setViewNoteRange ({ area.getY(), area.getBottom() });
        viewModel.SetVisibleRange (start, end);
    }

    zoomRect = {};
    repaint (noteArea);

    if (header != nullptr)
        header->UpdateDrumControls();
}

void NoteEditor::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabledForMouse())
    {
        // The hold is released on this path too, or a press begun before the editor was disabled
        // would keep it.
        interactionHold.release();
        return;
    }

    interactionHold.release();

    if (e.mods.isLeftButtonDown())
    {
        if (dragMode == 1)
        {
            setMouseCursor (juce::MouseCursor::NormalCursor);
            panning = false;
        }
        else if (dragMode == 3)
        {
            if (zoomRectActive)
                finishZoomRect (e);
            else
                ZoomBack();
        }
        else if (! toolGestureCut)
        {
            routeToTool (e, 3);
        }

        // Runs after each left release, whatever the drag mode, so the next press starts afresh
        // and no audition note is left sounding.
        toolGestureRunning = toolGestureCut = false;
        releaseAuditionNote();
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
    else
    {
        routeToTool (e, 3);
    }
}

void NoteEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto songLength = viewModel.GetSongRange().getLength();

    if (! isEnabledForMouse() || songLength <= 0.0)
        return;

    const auto s = settings.GetReverseMouseWheel() ? -1.0 : 1.0;
    const auto dx = s * wheel.deltaX, dy = s * wheel.deltaY;
    // The axis with the larger movement decides, so a sideways swipe works like the wheel.
    const auto d = std::abs (dx) > std::abs (dy) ? dx : dy;

    if (e.mods.isCtrlDown() && e.mods.isShiftDown())
    {
        if (d != 0.0)
            SetZoom (timeZoom, noteZoom - noteZoom * 0.5 * d);

        return;
    }

    auto action = viewModel.GetMouseWheelAction();

    // Shift swaps zooming (0) and scrolling (1); other actions are not swapped and do nothing
    // below.
    if (e.mods.isShiftDown() && (action == 0 || action == 1))
        action = 1 - action;

    if (action == 0)
    {
        viewModel.ZoomAround (timeZoom - d * 0.5 * timeZoom, TimeAtX ((float) lastMousePos.x));
    }
    else if (action == 1)
    {
        // Continuous following sets the view itself during playback, so scrolling would fight with
        // it.
        if (playHead.IsPlaying() && viewModel.GetFollowMode() == ViewModel::followContinuous)
            return;

        const auto length = viewModel.GetVisibleRange().getLength();
        // One unit of d scrolls an eighth of the visible length, 5 s for a view of 40 s. The inner
        // maximum keeps the upper limit at 0 or more when the view is longer than the song.
        const auto start = juce::jlimit (0.0, juce::jmax (viewModel.GetSongRange().getEnd() - length, 0.0),
                                         viewModel.GetVisibleStart() - d * length * 0.125);
        viewModel.SetVisibleRange (start, start + length);
    }
}

void NoteEditor::mouseMagnify (const juce::MouseEvent& e, float f)
{
    // The factor is a divisor below, so zero and negative values are turned away.
    if (! isEnabledForMouse() || viewModel.GetSongRange().getLength() <= 0.0 || f <= 0.0f)
        return;

    if (e.mods.isShiftDown() && e.mods.isCtrlDown())
    {
        SetZoom (timeZoom, noteZoom / f);
    }
    else if (e.mods.isShiftDown())
    {
        viewModel.SetZoom (timeZoom / f);
    }
    else
    {
        // The first call changes the rows with the time zoom kept, the second changes the time.
        // Dividing by a factor above 1 makes the visible share smaller, which zooms in.
        SetZoom (timeZoom, noteZoom / f);
        viewModel.SetZoom (timeZoom / f);
    }
}

bool NoteEditor::keyPressed (const juce::KeyPress& key)
{
    auto used = false;
    const auto mods = key.getModifiers();

    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown()
        && zoomRectActive)
    {
        zoomRect = {};
        zoomRectActive = false;
        repaint (noteArea);
        setMouseCursor (juce::MouseCursor::NormalCursor);

        if (viewModel.GetTimeSelection() != juce::Range<float> (0.0f, 0.0f))
            viewModel.SetTimeSelection ({ 0.0f, 0.0f });

        used = true;
    }

    // The layer is offered the key even when Escape has just cancelled the rectangle.
    if (activeNoteLayer != nullptr && activeNoteLayer->KeyPressed (key))
        used = true;

    return used;
}

//==============================================================================
juce::String NoteEditor::getTooltip()
{
    return GetTooltipAt (getMouseXYRelative().toFloat());
}

juce::String NoteEditor::GetTooltipAt (juce::Point<float> p)
{
    if (shownLayers.empty())
        return {};

    const auto n = NoteAtPoint (p);

    // Catches the -99 that NoteAtPoint gives outside the rows.
    if (n < 0)
        return {};

    auto useFlats = false;

    if (const auto* key = songModel.GetKeySignatureAt (TimeAtX (p.x)))
        useFlats = key->usesFlats != 0;

    juce::String name;

    if (activeNoteLayer != nullptr && activeNoteLayer->IsDrumLayer())
        for (const auto& drumClass : drumClassTable)
            if (drumClass.gmNote == n)
            {
                // Underscores become spaces and the first letter a capital, so a table name such
                // as "open_hat" would read "Open hat".
                name = juce::String (drumClass.name).replaceCharacter ('_', ' ');
                name = name.substring (0, 1).toUpperCase() + name.substring (1);
                break;
            }

    const auto noteName = juce::String (NoteName (n, useFlats));
    auto text = name.isNotEmpty() ? name + " (" + noteName + ", midi=" + juce::String (n) + ")"
                                  : noteName + " (midi=" + juce::String (n) + ")";

    if (activeNoteLayer != nullptr)
        if (const auto* note = activeNoteLayer->HitTest (p))
            text << "\nVelocity: " << juce::roundToInt (juce::jlimit (0.0f, 1.0f, note->velocity) * 127.0f);

    return text;
}
