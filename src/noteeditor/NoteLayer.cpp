/*
 * Manages one layer of notes in a note editor: colours, decoder settings, the shift between note
 * time and song time, the selection, hit testing and the choice of mouse tool. Mouse and key
 * events go to the active tool, which is handed the layer itself. The selection holds raw pointers
 * into the current note list and is searched by bisection, so it has to stay in
 * CompareStartNoteEnd order and be cleared before the list is replaced. Note times are stored in
 * source time, and timeOffset is added to get song time. The list's change stamp tells
 * RefreshAfterListChange whether the notes were edited since the layer last looked.
 */
#include "noteeditor/NoteLayer.h"

#include "model/PitchModel.h"
#include "model/SongDataModel.h"
#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteMouseTools.h"
#include "noteeditor/NoteName.h"

#include <algorithm>
#include <cmath>

namespace
{
bool startsBefore (const NoteEvent* note, double seconds)   { return note->startTime < seconds; }
bool startsAfter (double seconds, const NoteEvent* note)    { return seconds < note->startTime; }

/** Indices [first, last) of the sorted notes whose start lies in [lower, upper]. */
template <typename Vector, typename Get>
std::pair<size_t, size_t> startWindow (const Vector& sorted, Get get, double lower, double upper)
{
    // Both bisections need the notes ordered by start time. The second search begins at first, so
    // last is never smaller than first and a reversed range gives an empty window. With starts 1,
    // 2, 2, 5 and both limits at 2 the result is [1, 3), the two notes at 2.
    const auto first = (size_t) (std::partition_point (sorted.begin(), sorted.end(),
                                                      [&] (const auto& n) { return startsBefore (get (n), lower); })
                                 - sorted.begin());
    const auto last = (size_t) (std::partition_point (sorted.begin() + (std::ptrdiff_t) first, sorted.end(),
                                                     [&] (const auto& n) { return ! startsAfter (upper, get (n)); })
                                - sorted.begin());
    return { first, last };
}
} // namespace

NoteLayer::NoteLayer (juce::String layerName, juce::uint32 argb, std::shared_ptr<APitchActivationsToNotes> noteDecoder,
                      int groupIndex, NoteEditor* editor, SongDataModel* song, PitchModel* pitch, juce::UndoManager* undo)
    : ViewableLayer (std::move (layerName), argb),
      noteEditor (editor),
      songModel (song),
      pitchModel (pitch),
      undoManager (undo),
      groupIndexText (juce::String (groupIndex)),
      decoder (std::move (noteDecoder))
{
    // The base class was given the raw argb. This call replaces it with the adjusted colour and
    // derives the selected and outline colours from it.
    setColour (argb);

    // A triangle pointing right: its flat side lies on x = 0 from -1 to 1 and its tip is at x = 1.
    // The drum branch of HitTest accepts the same shape, starting at the note's start and
    // narrowing to the right.
    unitTriangle.startNewSubPath (0.0f, -1.0f);
    unitTriangle.lineTo (1.0f, 0.0f);
    unitTriangle.lineTo (0.0f, 1.0f);
    unitTriangle.closeSubPath();

    smartTool = std::make_unique<SmartNoteMouseTool>();
    splitTool = std::make_unique<SplitNoteMouseTool>();
    deleteTool = std::make_unique<DeleteNoteMouseTool>();
    // A plain pointer to one of the three tools owned above, so it is valid only as long as they
    // are.
    activeTool = smartTool.get();

    // The hot spot (4, 27) is the pencil's tip as drawn in MakePencilImage; move both together.
    addNoteCursor = juce::MouseCursor (MakePencilImage(), 4, 27, 1.0f);
    splitCursor = MakeSvgCursor (R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32" width="32" height="32">
<path d="M16 2 L19 8 L19 26 L13 26 L13 8 Z" fill="#ffffff" stroke="#000000" stroke-width="1" stroke-linejoin="round"/>
<path d="M16 8 L16 24" stroke="#000000" stroke-width="0.8" fill="none"/>
<circle cx="16" cy="16" r="0.8" fill="#000000"/></svg>)", 32.0f, 16, 2);
    deleteCursor = MakeSvgCursor (R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">
<path d="M2 1L2 15 6 11.5 8.5 17 10.5 16 8 10.5 13 10.5z" fill="#ffffff" stroke="#ffffff" stroke-width="1" stroke-linejoin="round"/>
<circle cx="18" cy="18" r="4" fill="#ffffff"/>
<path d="M15.8 18h4.4" stroke="#000000" stroke-width="1.5" stroke-linecap="round" fill="none"/></svg>)", 24.0f, 2, 1);
}

NoteLayer::~NoteLayer() = default;

//==============================================================================
void NoteLayer::setColour (juce::uint32 argb)
{
    auto c = juce::Colour (argb);
    const auto brightness = c.getBrightness();

    // Very bright colours are dimmed slightly and keep their alpha. White has brightness 1, so f
    // is 1 / 1.1 and each channel drops from 255 to 231.
    if (brightness > 0.8f)
    {
        const auto f = 1.0f / (brightness * 0.1f + 1.0f);
        c = juce::Colour ((juce::uint8) (c.getRed() * f), (juce::uint8) (c.getGreen() * f),
                          (juce::uint8) (c.getBlue() * f), c.getAlpha());
    }

    colour = c.getARGB();
    // The selected colour keeps hue and saturation but has a fixed brightness of 0.8. It is fully
    // opaque unless the layer colour is fully transparent, in which case it stays invisible too.
    selectedColour = juce::Colour (c.getHue(), c.getSaturation(), 0.8f, (juce::uint8) (c.getAlpha() == 0 ? 0 : 255));

    const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    // A colour counts as grey when no two channels differ by 0.05 or more. Grey layers get a
    // yellow outline, the others a red one.
    const auto coloured = std::abs (r - g) >= 0.05f || std::abs (r - b) >= 0.05f || std::abs (g - b) >= 0.05f;
    outlineColour = juce::Colour (coloured ? 0xffff0000 : 0xffffff00);
    markerCache = {};
}

bool NoteLayer::setParameter (int id, float value, std::string)
{
    // The result tells whether a setting really changed: a missing decoder, an unknown id and a
    // value equal to the present one all give false. The edit is made on a copy, and the decoder
    // receives it only when something differs.
    if (decoder == nullptr || decoder->getParameters() == nullptr)
        return false;

    auto params = *decoder->getParameters();
    const auto before = params;

    switch (id)
    {
        case 1: params.sensitivity = value; break;
        case 2: params.frameThreshold = value; break;
        case 5: params.level = value; break;
        case 3:
        {
            // The value is in milliseconds and is stored as a whole number of decoder frames. At a
            // sample rate of 22050 and a hop of 256, 100 ms is 8.6 frames and becomes 9. Because
            // of the rounding, a small change in value may leave the frame count, and so the
            // result, unchanged. A hop of zero gives zero frames rather than a division by zero.
            const auto hop = decoder->getHopSize();
            const auto frames = hop > 0 ? (double) decoder->getSampleRate() / hop * value * 0.001 : 0.0;
            params.minNoteFrames = (int32_t) std::round (frames);
            break;
        }
        case 7: params.showPitchCurve = value != 0.0f; break;
        default: return false;
    }

    const auto changed = params.sensitivity != before.sensitivity || params.frameThreshold != before.frameThreshold
                         || params.level != before.level || params.minNoteFrames != before.minNoteFrames
                         || params.showPitchCurve != before.showPitchCurve;

    if (changed)
        decoder->setSharedParameters (params);

    return changed;
}

void NoteLayer::setSongRange (double start, double end)
{
    // The base call comes first because the offset is computed from the stored range.
    ViewableLayer::setSongRange (start, end);
    recomputeTimeOffset();
}

void NoteLayer::setSourceRange (double start, double end)
{
    ViewableLayer::setSourceRange (start, end);
    recomputeTimeOffset();
}

void NoteLayer::changeSongRange (double start, double end)
{
    setSongRange (start, end);

    // Marks the list's present state as seen, so RefreshAfterListChange will not report edits made
    // before this point.
    if (notes != nullptr)
        lastListStamp = notes->changeStamp.load();

    ClearSelection();
    repaintEditor();
}

void NoteLayer::changeSourceRange (double start, double end)
{
    setSourceRange (start, end);
    ClearSelection();
    repaintEditor();
}

void NoteLayer::recomputeTimeOffset() noexcept
{
    // With songStart 10 and sourceStart 4 the offset is 6, so a note stored at 5 sounds at song
    // time 11. Subtract the offset to go from song time back to note time.
    timeOffset = (float) (songStart - sourceStart);
}

void NoteLayer::repaintEditor()
{
    if (noteEditor != nullptr)
        noteEditor->repaint();
}

//==============================================================================
void NoteLayer::SetNotes (std::shared_ptr<NoteEventList> list)
{
    // New results may arrive between two mouse events of a drag: put the dragged notes back
    // while their list still lives, and let the rest of the gesture do nothing.
    const auto inGesture = drag.hitNote != nullptr || drag.lassoActive || drag.dragging;
    // The order matters: inGesture is read before the drag state is wiped, and the selection is
    // emptied before the list its pointers refer to is let go.
    CancelDrag();
    ClearSelection();

    // Empties the manager's whole history, so no step recorded before the swap can be undone on
    // the new list.
    if (undoManager != nullptr)
        undoManager->clearUndoHistory();

    notes = std::move (list);
    drag = {};
    // Set after the reset above, which would otherwise lose it. Without a running gesture it is
    // false and the next drag works normally.
    drag.cancelled = inGesture;

    if (notes != nullptr)
    {
        notes->RebuildEndIndex();
        // Taken after the index is rebuilt, so the new list counts as already seen.
        lastListStamp = notes->changeStamp.load();
    }

    // The tolerance is a quarter of the returned beat length. Without a song model the previous
    // value stays.
    if (songModel != nullptr)
        snapTolerance = songModel->GetBeatLengthAt (10.0, 9) * 0.25;

    repaintEditor();
}

void NoteLayer::SetDrumMode (bool isDrum)
{
    isDrumLayer = isDrum;

    // Tool 1, the split tool, is not available on drum layers, so a layer that turns into one
    // falls back to the smart tool.
    if (isDrum && toolId == 1)
        SetTool (0);
}

void NoteLayer::SetTool (int newTool)
{
    // Out-of-range ids are clamped: -1 selects the smart tool and 5 the delete tool. On a drum
    // layer 1 becomes 0.
    toolId = (isDrumLayer && newTool == 1) ? 0 : juce::jlimit (0, 2, newTool);
    activeTool = toolId == 1 ? splitTool.get() : (toolId == 2 ? deleteTool.get() : smartTool.get());
}

void NoteLayer::SetDecoder (std::shared_ptr<APitchActivationsToNotes> newDecoder)
{
    // Only the pointer changes. The new decoder does not receive the stored activations until
    // SetActivations runs.
    decoder = std::move (newDecoder);
}

void NoteLayer::SetActivations (const std::map<std::string, std::shared_ptr<Block2d>>& newActivations)
{
    // The layer's own map may be passed in to send it to the decoder again; the copy is then
    // skipped.
    if (&newActivations != &activations)
        activations = newActivations;

    if (decoder != nullptr)
    {
        AAudioToPitch::OutputResults holder;
        holder.activations = activations;
        decoder->setActivations (holder);
    }
}

//==============================================================================
bool NoteLayer::IsCompactDrumMode() const
{
    return isDrumLayer && noteEditor != nullptr && noteEditor->GetCompactDrumRows() && noteEditor->IsDrumTrack();
}

bool NoteLayer::IsHiddenInCompactMode (const NoteEvent& note) const
{
    // Compact mode is read from the editor on each call, so a selected note can become hidden
    // later. DropHiddenFromSelection removes such notes.
    return DrumLaneOf (note.note) < 0 && IsCompactDrumMode();
}

NoteLayer::RowGeometry NoteLayer::GetRowGeometry() const
{
    RowGeometry geometry;
    geometry.compact = IsCompactDrumMode();
    geometry.rowUnits = geometry.compact ? 88.0 : 9.0;

    // The pixel height is the distance between the two edges of one row, so it follows the current
    // zoom. When the visible note range is empty, rowHeight keeps its default.
    if (noteEditor != nullptr && noteEditor->GetVisibleNoteRange().getLength() > 0.0)
        geometry.rowHeight = (float) (noteEditor->NoteToY (geometry.rowUnits) - noteEditor->NoteToY (0.0));

    geometry.markerHalf = std::abs (geometry.rowHeight) * 0.5f;

    // Compact rows can be tall, so the marker is capped: a row of 60 pixels would give a half
    // height of 30 and gets 22.
    if (geometry.compact)
        geometry.markerHalf = juce::jmin (geometry.markerHalf, 22.0f);

    return geometry;
}

double NoteLayer::RowTopOf (int midiNote, const RowGeometry& geometry) const
{
    // A negative result means the note has no lane. In the normal layout note 108 is at 0 and each
    // lower note adds 9 units, so note 60 starts at 432. Notes above 108 also come out negative,
    // and HitTest treats them as not hit on a drum layer.
    if (geometry.compact)
    {
        const auto lane = DrumLaneOf (midiNote);
        return lane < 0 ? -1.0 : lane * geometry.rowUnits;
    }

    return (108 - midiNote) * 9.0;
}

double NoteLayer::TimeAtX (float x) const
{
    if (noteEditor == nullptr || noteEditor->getWidth() <= 0)
        return 0.0;

    // Linear mapping from pixels to song time: with 10 to 20 seconds visible over 500 pixels, x =
    // 250 gives 15. Positions outside the editor extrapolate and are not clamped.
    const auto visible = noteEditor->GetVisibleTimeRange();
    return visible.getStart() + x * visible.getLength() / noteEditor->getWidth();
}

//==============================================================================
bool NoteLayer::IsSelected (const NoteEvent* note) const
{
    if (note == nullptr)
        return false;

    // Bisection finds the place and the pointer comparison confirms that it is this very note.
    // This works only while the selection is in order; use isInSelection while notes are being
    // moved.
    const auto it = std::lower_bound (selection.begin(), selection.end(), note, NoteEventList::CompareStartNoteEnd);
    return it != selection.end() && *it == note;
}

void NoteLayer::insertSorted (NoteEvent* note)
{
    const auto it = std::lower_bound (selection.begin(), selection.end(), note, NoteEventList::CompareStartNoteEnd);

    // A note already at its place is not inserted twice, so callers need not check first.
    if (it == selection.end() || *it != note)
        selection.insert (it, note);
}

void NoteLayer::NotifySelectionChanged()
{
    if (noteEditor != nullptr)
        noteEditor->GetCommandManager().commandStatusChanged();
}

void NoteLayer::Select (NoteEvent* note, bool notify)
{
    // Notes hidden by compact mode cannot be selected. Pass notify as false when adding several
    // notes, then repaint and notify once.
    if (note == nullptr || IsHiddenInCompactMode (*note) || IsSelected (note))
        return;

    insertSorted (note);

    if (notify)
    {
        repaintEditor();
        NotifySelectionChanged();
    }
}

void NoteLayer::Deselect (NoteEvent* note, bool notify)
{
    // A linear search, so it also works when the selection is out of order.
    const auto it = std::find (selection.begin(), selection.end(), note);

    if (note == nullptr || it == selection.end())
        return;

    selection.erase (it);

    if (notify)
    {
        repaintEditor();
        NotifySelectionChanged();
    }
}

void NoteLayer::SelectOnly (NoteEvent* note)
{
    // Nothing is repainted or announced if the note is already the only one selected. A null or
    // hidden note just clears the selection.
    if (selection.size() == 1 && selection.front() == note)
        return;

    ClearSelection();

    if (note != nullptr && ! IsHiddenInCompactMode (*note))
    {
        selection.push_back (note);
        repaintEditor();
        NotifySelectionChanged();
    }
}

void NoteLayer::ClearSelection()
{
    if (selection.empty())
        return;

    selection.clear();
    repaintEditor();
    NotifySelectionChanged();
}

void NoteLayer::AddToSelection (const std::vector<NoteEvent*>& toAdd, bool repaint)
{
    // The input may be in any order and may contain duplicates, since insertSorted handles both.
    // Commands are told even if nothing was added, while repainting is left to the caller's
    // choice.
    for (auto* note : toAdd)
        if (note != nullptr && ! IsHiddenInCompactMode (*note))
            insertSorted (note);

    NotifySelectionChanged();

    if (repaint)
        repaintEditor();
}

void NoteLayer::SelectAll()
{
    // Starts a new undo step, so that later edits are not merged into the one before.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    if (notes != nullptr)
        for (auto& note : notes->notes)
            if (! IsHiddenInCompactMode (*note))
                insertSorted (note.get());

    NotifySelectionChanged();
    repaintEditor();
}

void NoteLayer::SelectRow (juce::Point<float> point)
{
    if (noteEditor == nullptr || notes == nullptr)
        return;

    const auto row = noteEditor->NoteAtPoint (point);

    if (row < 0)
        return;

    auto inserted = false;

    // The row's notes are added to the present selection and do not replace it. The inserted flag
    // avoids a repaint when they were all selected already.
    for (auto& note : notes->notes)
        if (note->note == row && ! IsHiddenInCompactMode (*note) && ! IsSelected (note.get()))
        {
            insertSorted (note.get());
            inserted = true;
        }

    if (inserted)
    {
        repaintEditor();
        NotifySelectionChanged();
    }
}

void NoteLayer::DropHiddenFromSelection()
{
    if (drag.dragging)
        return;

    // The sizes are compared so that listeners are told only when something was removed. The
    // removal keeps the order of the remaining notes.
    const auto before = selection.size();
    selection.erase (std::remove_if (selection.begin(), selection.end(),
                                     [this] (const NoteEvent* n) { return IsHiddenInCompactMode (*n); }),
                     selection.end());

    if (selection.size() != before)
    {
        repaintEditor();
        NotifySelectionChanged();
    }
}

bool NoteLayer::RefreshAfterListChange()
{
    // Comparing stamps makes this cheap to call repeatedly. It returns true once per observed
    // change, because the stamp is stored straight away.
    if (notes == nullptr || notes->changeStamp.load() == lastListStamp)
        return false;

    lastListStamp = notes->changeStamp.load();
    // Computed before the fields below are reset. An earlier cancellation is kept, so the rest of
    // the gesture stays ignored. Unlike in SetNotes, the snapshot is dropped without moving the
    // notes back.
    drag.cancelled = drag.cancelled || drag.hitNote != nullptr || drag.lassoActive;
    drag.hitNote = nullptr;
    // Has to be false before DropHiddenFromSelection, which returns at once during a drag.
    drag.dragging = false;
    drag.dragSnapshot.clear();
    drag.lassoActive = false;
    drag.lassoRect = {};
    DropHiddenFromSelection();
    NotifySelectionChanged();
    return true;
}

//==============================================================================
NoteEvent* NoteLayer::HitTest (juce::Point<float> p) const
{
    if (noteEditor == nullptr || notes == nullptr)
        return nullptr;

    const auto t = TimeAtX (p.x);
    // Song time t is compared with shifted notes in matches, while the bisections work on the
    // stored, unshifted starts and so need local.
    const auto local = t - timeOffset;
    const auto row = noteEditor->NoteAtPoint (p);

    if (row < 0)
        return nullptr;

    double lower = 0.0;

    if (isDrumLayer)
    {
        const auto geometry = GetRowGeometry();
        const auto top = RowTopOf (row, geometry);

        if (top < 0.0 || geometry.markerHalf <= 0.0f)
            return nullptr;

        const auto y0 = noteEditor->NoteToY (top);
        const auto y1 = noteEditor->NoteToY (top + geometry.rowUnits);
        // Here h is how far the marker reaches to the right of its start at the pointer's height.
        // With a half height of 10 and the pointer 4 pixels off the row's centre, h is 6, so notes
        // starting up to 6 pixels left of the pointer are hit.
        const auto h = geometry.markerHalf - std::abs (p.y - (y0 + y1) * 0.5);

        if (h < 0.0)
            return nullptr;

        lower = TimeAtX ((float) (p.x - h)) - timeOffset;
    }
    else
    {
        // No note is longer than longestLength, so one that starts earlier than this has already
        // ended. At local time 12 with a longest length of 3, only starts from 9 to 12 need
        // testing. A longestLength that is too small would make long notes impossible to hit.
        lower = local - notes->longestLength;
    }

    const auto matches = [&] (const NoteEvent* n)
    {
        if (n->note != row || IsHiddenInCompactMode (*n))
            return false;

        // For drums the window already settled the time. Other notes include their start but not
        // their end, so where one note ends at 2 and the next starts at 2, the second is hit.
        return isDrumLayer || (n->startTime + timeOffset <= t && t < n->endTime + timeOffset);
    };

    // Selected notes are tried first, so a selected note wins over an unselected one that overlaps
    // it. Both loops run backwards, which prefers the note with the latest start.
    const auto [selFirst, selLast] = startWindow (selection, [] (NoteEvent* n) { return n; }, lower, local);

    for (auto i = selLast; i > selFirst; --i)
        if (matches (selection[i - 1]))
            return selection[i - 1];

    const auto& all = notes->notes;
    const auto [first, last] = startWindow (all, [] (const std::unique_ptr<NoteEvent>& n) { return n.get(); }, lower, local);

    for (auto i = last; i > first; --i)
        if (matches (all[i - 1].get()))
            return all[i - 1].get();

    return nullptr;
}

std::vector<NoteEvent*> NoteLayer::NotesInRectangle (juce::Rectangle<float> r) const
{
    std::vector<NoteEvent*> found;

    if (noteEditor == nullptr || notes == nullptr)
        return found;

    const auto compact = IsCompactDrumMode();
    // Note numbers fall as y grows, so the top corner gives the highest note and the bottom corner
    // the lowest. Lanes grow downwards instead, hence the opposite comparisons in the compact
    // branch.
    const auto topRow = noteEditor->NoteAtPoint (r.getTopLeft());
    const auto bottomRow = noteEditor->NoteAtPoint (r.getBottomRight());
    const auto topLane = noteEditor->YToRow (r.getY());
    const auto bottomLane = noteEditor->YToRow (r.getBottom());
    const auto m = TimeAtX (r.getX()) - timeOffset;
    const auto n = TimeAtX (r.getRight()) - timeOffset;

    const auto& all = notes->notes;
    size_t first = 0, last = all.size();

    // Only a drum note's start counts, so bisection can narrow the range. Other notes may start
    // well before the rectangle and still reach into it, so the full list is scanned.
    if (isDrumLayer)
        std::tie (first, last) = startWindow (all, [] (const std::unique_ptr<NoteEvent>& e) { return e.get(); }, m, n);

    for (auto i = first; i < last; ++i)
    {
        auto* note = all[i].get();

        if (compact)
        {
            const auto lane = DrumLaneOf (note->note);

            if (lane < 0 || lane < topLane || lane > bottomLane)
                continue;
        }
        else if (note->note < bottomRow || note->note > topRow)
        {
            continue;
        }

        // For a rectangle from 2 to 4, a note from 1 to 3 is taken by its end, one from 3 to 6 by
        // its start, and one from 1 to 5 because it spans the whole width. Touching an edge is
        // enough.
        const auto inside = [&] (double v) { return v >= m && v <= n; };
        const auto taken = isDrumLayer ? inside (note->startTime)
                                       : (inside (note->startTime) || inside (note->endTime)
                                          || (note->startTime < m && note->endTime > n));
        if (taken)
            found.push_back (note);
    }

    return found;
}

//==============================================================================
bool NoteLayer::MouseMove (const juce::MouseEvent& e)   { return activeTool != nullptr ? activeTool->MouseMove (*this, e) : HandleMouseMove (e); }
// The tool gets the layer as its context, and its answer is passed back unchanged. The layer's own
// handler is called directly only when no tool is set.
bool NoteLayer::MouseDown (const juce::MouseEvent& e)   { return activeTool != nullptr ? activeTool->MouseDown (*this, e) : HandleMouseDown (e); }
bool NoteLayer::MouseDrag (const juce::MouseEvent& e)   { return activeTool != nullptr ? activeTool->MouseDrag (*this, e) : HandleMouseDrag (e); }
bool NoteLayer::MouseUp (const juce::MouseEvent& e)     { return activeTool != nullptr ? activeTool->MouseUp (*this, e) : HandleMouseUp (e); }
bool NoteLayer::KeyPressed (const juce::KeyPress& k)    { return activeTool != nullptr ? activeTool->KeyPressed (*this, k) : HandleKeyPressed (k); }

//==============================================================================
void NoteLayer::sortSelection()
{
    // Moving notes changes the keys the order depends on, so the selection has to be sorted again
    // before IsSelected, insertSorted or HitTest bisect it.
    std::sort (selection.begin(), selection.end(), NoteEventList::CompareStartNoteEnd);
}

bool NoteLayer::isInSelection (const NoteEvent* note) const
{
    // Not a binary search: while notes move, the selection may be out of order.
    return note != nullptr && std::find (selection.begin(), selection.end(), note) != selection.end();
}

void NoteLayer::eraseFromSelection (const NoteEvent* note)
{
    // Searches linearly for the same reason as isInSelection. It neither repaints nor notifies,
    // which is up to the caller.
    const auto it = std::find (selection.begin(), selection.end(), note);

    if (it != selection.end())
        selection.erase (it);
}

void NoteLayer::SetEditorCursor (const juce::MouseCursor& cursor)
{
    if (noteEditor != nullptr)
        noteEditor->setMouseCursor (cursor);
}

juce::Image NoteLayer::MakePencilImage()
{
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);

    // A pencil lying from the top right down to its tip at (4, 27).
    juce::Path body;
    body.startNewSubPath (4.0f, 27.0f);
    body.lineTo (7.0f, 19.0f);
    body.lineTo (23.0f, 3.0f);
    body.lineTo (28.0f, 8.0f);
    body.lineTo (12.0f, 24.0f);
    body.closeSubPath();
    g.setColour (juce::Colour (0xfff2c14e));
    g.fillPath (body);

    juce::Path tip;
    // These are the first two corners and the last one of the body, so the tip's colour covers
    // exactly its pointed end.
    tip.startNewSubPath (4.0f, 27.0f);
    tip.lineTo (7.0f, 19.0f);
    tip.lineTo (12.0f, 24.0f);
    tip.closeSubPath();
    g.setColour (juce::Colour (0xffe8d2b0));
    g.fillPath (tip);
    g.setColour (juce::Colours::black);
    g.fillEllipse (3.0f, 25.0f, 3.0f, 3.0f);
    // The outline is drawn after both fills so that neither covers it.
    g.strokePath (body, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved));
    // The line's ends lie on the two long edges of the body, marking a band near the blunt end.
    g.drawLine (21.0f, 5.0f, 26.0f, 10.0f, 1.2f);
    return image;
}

juce::MouseCursor NoteLayer::MakeSvgCursor (const char* svg, float viewBoxSize, int hotSpotX, int hotSpotY)
{
    auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (svg));
    auto drawable = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;

    // Markup that cannot be parsed or drawn gives the normal arrow, so the layer still gets a
    // usable cursor.
    if (drawable == nullptr)
        return juce::MouseCursor::NormalCursor;

    // The inner scope ends the Graphics object, and with it the drawing, before the image is
    // turned into a cursor.
    juce::Image image (juce::Image::ARGB, 24, 24, true);
    {
        juce::Graphics g (image);
        drawable->drawWithin (g, { 0.0f, 0.0f, 24.0f, 24.0f }, juce::RectanglePlacement::centred, 1.0f);
    }

    // The hot spot is given in the drawing's own units; the drawing is scaled into the image.
    const auto scale = 24.0f / viewBoxSize;
    // The split cursor has a view box of 32, so the scale is 0.75 and its hot spot (16, 2) becomes
    // (12, 2) after rounding. The delete cursor's box is 24 and its hot spot stays as given. A
    // viewBoxSize that differs from the drawing's would shift the click point.
    return juce::MouseCursor (image, juce::roundToInt ((float) hotSpotX * scale), juce::roundToInt ((float) hotSpotY * scale), 1.0f);
}
