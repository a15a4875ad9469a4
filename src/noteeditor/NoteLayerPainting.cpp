/*
 * Draws one note layer. Paint works out row geometry and the slice of time on screen, then walks
 * the notes in start order and hands each candidate to paintNote. With editing enabled a second
 * pass draws the selection over the other notes, and an active lasso goes on top of both. Drum
 * notes are blitted as small triangles from a cache of ready images, while pitched notes are drawn
 * live as rectangles with an optional velocity bar, pitch curve and name.
 */
#include "noteeditor/NoteLayer.h"

#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/SongDataModel.h"
#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteName.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour lightGrey (0xffd3d3d3);
const juce::Colour darkGrey (0xff555555);

void fillNoteRect (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Below 6 pixels the 2.5 pixel corners would use up nearly the whole side, so small notes stay
    // square.
    if (r.getWidth() < 6.0f || r.getHeight() < 6.0f)
        g.fillRect (r);
    else
        g.fillRoundedRectangle (r, 2.5f);
}

void drawNoteOutline (juce::Graphics& g, juce::Rectangle<float> r, float thickness)
{
    if (r.getWidth() >= 6.0f && r.getHeight() >= 6.0f)
    {
        g.drawRoundedRectangle (r, 2.5f, thickness);
        return;
    }

    // drawRect keeps its line inside the rectangle, whereas drawRoundedRectangle centres it on the
    // edge. Growing by half the thickness puts both outlines in the same place.
    const auto grown = r.expanded (thickness * 0.5f);
    g.drawRect (grown.withWidth (juce::jmax (0.0f, grown.getWidth())).withHeight (juce::jmax (0.0f, grown.getHeight())),
                thickness);
}

// Divides each channel's distance to 255 by 1 + amount and keeps alpha. For example, 100 with
// amount 0.4 has distance 155, which shrinks to 110 and gives 145.
juce::Colour brighter (juce::Colour c, float amount)
{
    const auto up = [amount] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) / (1.0f + amount))); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}
} // namespace

juce::Colour NoteLayer::velocityColour (float velocity) const
{
    // In MIDI steps, so that the marker cache holds at most 128 velocity colours.
    const auto step = std::round (juce::jlimit (0.0f, 1.0f, velocity) * 127.0f) / 127.0f;
    // A velocity of 0.5 becomes step 64 of 127, so the blend uses about 0.504.
    return gradientLow.interpolatedWith (gradientHigh, step);
}

const juce::Image& NoteLayer::markerImage (juce::Colour body, bool rimmed, float half)
{
    // The cache serves one marker size at a time. A new size drops all images, since the key below
    // doesn't include it.
    if (markerCache.half != half)
        markerCache = { half, {} };

    // The widening cast comes before the shift, or the top bit of alpha would be lost. Bit 0 tells
    // rimmed from plain images of the same colour.
    const auto key = ((uint64_t) body.getARGB() << 1) | (rimmed ? 1u : 0u);
    auto& image = markerCache.images[key];

    if (image.isNull())
    {
        // The extra pixels leave a margin for antialiased edges. With half = 7.5 the image is 10
        // by 18, and the path's origin sits at (1, 8.5).
        const auto w = (int) std::ceil (half) + 2;
        const auto h = (int) std::ceil (half * 2.0f) + 3;
        image = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        const auto place = [half] (float scale)
        { return juce::AffineTransform::scale (scale).translated (1.0f, half + 1.0f); };

        if (rimmed)
        {
            g.setColour (juce::Colours::black);
            g.fillPath (unitTriangle, place (half));
            g.setColour (body);
            // The body covers the black triangle except for a rim. It is one pixel smaller in
            // scale, or half the scale for markers under 2, so that tiny ones keep some colour.
            g.fillPath (unitTriangle, place (half - juce::jmin (half * 0.5f, 1.0f)));
        }
        else
        {
            g.setColour (body);
            g.fillPath (unitTriangle, place (half));
        }
    }

    return image;
}

void NoteLayer::Paint (juce::Graphics& g, bool dimmed)
{
    if (noteEditor == nullptr || notes == nullptr)
        return;

    // Read on every paint, before any note is drawn, because velocityColour blends these two
    // members.
    gradientLow = noteEditor->findColour (ZanticLookAndFeel::gradientStartColourId);
    gradientHigh = noteEditor->findColour (ZanticLookAndFeel::gradientEndColourId);

    const auto geometry = GetRowGeometry();
    const auto strokeWidth = geometry.rowHeight >= 22.0f ? 5.0f : (geometry.rowHeight >= 12.0f ? 3.0f : 1.0f);
    const juce::PathStrokeType stroke (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    if (isDrumLayer && geometry.markerHalf != markerSize)
    {
        markerSize = geometry.markerHalf;
        // Starts from the unit shape each time, so rounding errors don't add up over repeated size
        // changes.
        markerPath = unitTriangle;
        markerPath.applyTransform (juce::AffineTransform::scale (markerSize));
    }

    const auto visible = noteEditor->GetVisibleTimeRange();
    const auto width = noteEditor->getWidth();
    double lower = 0.0, upper = 0.0;

    if (isDrumLayer)
    {
        // Converts the marker's half size from pixels to time, so markers that are partly off
        // screen still get drawn. A half size of 8 in an 800 pixel view of length 10 widens the
        // window by 0.1 on both sides.
        const auto w = width > 0 ? geometry.markerHalf * visible.getLength() / width : 0.0;
        lower = visible.getStart() - timeOffset - w;
        upper = visible.getEnd() - timeOffset + w;
    }
    else
    {
        // A long note may start well before the view and still reach into it. With a view from 10
        // and a longest length of 4, the search starts at 6, as anything earlier has ended by
        // then. longestLength must therefore not be less than the length of any note.
        lower = visible.getStart() - timeOffset - notes->longestLength;
        upper = visible.getEnd() - timeOffset;
    }

    // Shared by both passes. The get argument turns an element into a note pointer, as one
    // container holds unique_ptr and the other raw pointers.
    const auto paintRange = [&] (auto begin, auto end, auto get, bool selected)
    {
        // The binary search and the break below both need the range sorted by startTime. An
        // unsorted selection would lose notes here.
        auto it = std::partition_point (begin, end, [&] (const auto& n) { return get (n)->startTime < lower; });

        for (; it != end; ++it)
        {
            const auto* note = get (*it);

            if (note->startTime > upper)
                break;

            // The window was widened by the longest note, so shorter ones that ended before the
            // view also get this far.
            if (! isDrumLayer && note->endTime + timeOffset < visible.getStart())
                continue;

            // Left for the second pass, which draws it on top. With editing disabled there is no
            // second pass, so the note is drawn here as unselected.
            if (! selected && editingEnabled && IsSelected (note))
                continue;

            paintNote (g, *note, geometry, stroke, selected, dimmed);
        }
    };

    paintRange (notes->notes.cbegin(), notes->notes.cend(), [] (const std::unique_ptr<NoteEvent>& n) { return n.get(); }, false);

    if (editingEnabled)
    {
        paintRange (selection.cbegin(), selection.cend(), [] (NoteEvent* n) { return n; }, true);

        if (drag.lassoActive)
            paintLasso (g);
    }
}

void NoteLayer::paintNote (juce::Graphics& g, const NoteEvent& note, const RowGeometry& geometry,
                           const juce::PathStrokeType& stroke, bool selected, bool dimmed)
{
    const auto visible = noteEditor->GetVisibleTimeRange();

    if (! isDrumLayer && (note.endTime + timeOffset < visible.getStart() || note.startTime + timeOffset > visible.getEnd()))
        return;

    const auto n = note.note;
    const auto v = RowTopOf (n, geometry);
    const auto noteRange = noteEditor->GetVisibleNoteRange();

    // A negative row top means nothing is drawn. The other two tests drop rows outside the visible
    // note range.
    if (v < 0.0 || v > noteRange.getEnd() || v + geometry.rowUnits < noteRange.getStart())
        return;

    const auto x0 = noteEditor->TimeToX (note.startTime + timeOffset);
    const auto x1 = noteEditor->TimeToX (note.endTime + timeOffset);
    // An empty note range gives a rectangle of zero height instead of a call to NoteToY.
    const auto hasRange = noteRange.getLength() > 0.0;
    const auto y0 = hasRange ? (float) noteEditor->NoteToY (v) : 0.0f;
    const auto y1 = hasRange ? (float) noteEditor->NoteToY (v + geometry.rowUnits) : 0.0f;
    const juce::Rectangle<float> rect (x0, y0, x1 - x0, y1 - y0);

    const auto active = editingEnabled && noteEditor->GetActiveNoteLayer() == this;
    const auto velocityMode = active && noteEditor->GetVelocityMode();
    // The active layer shows velocity and ignores dimming. On other layers selection wins over
    // dimming, and dimming over the layer's own colour.
    const auto body = active ? velocityColour (note.velocity)
                             : (selected ? selectedColour : (dimmed ? lightGrey : juce::Colour (colour)));

    if (isDrumLayer)
    {
        const auto cy = y0 + (y1 - y0) * 0.5f;
        const auto h = geometry.markerHalf;

        if (h <= 0.0f)
            return;

        const auto rimmed = fillNotes || active;
        const auto& image = markerImage (rimmed ? body : (selected ? selectedColour : outlineColour), rimmed, h);
        // Undoes the offset built into the image, so that the path's origin lands on (x0, cy) to
        // the nearest pixel.
        g.drawImageAt (image, juce::roundToInt (x0 - 1.0f), juce::roundToInt (cy - h - 1.0f));

        if (active && selected)
        {
            g.setColour (selectedColour);
            g.strokePath (unitTriangle, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                          juce::AffineTransform::scale (h).translated (x0, cy));
        }

        // Comparing addresses works because the note is passed by reference all the way from the
        // list. Only the note being dragged shows its value.
        if (velocityMode && selected && drag.dragging && drag.dragMode == DragState::velocity && drag.hitNote == &note)
        {
            auto bx = x0 + h + 4.0f;

            // Flips the 38 pixel box to the left with the same 4 pixel gap. With x0 = 760, h = 8
            // and a width of 800, the box would end at 810, so it goes to 710 and ends at 748.
            if (bx + 38.0f > (float) noteEditor->getWidth())
                bx = x0 - h - 42.0f;

            auto by = cy - 9.0f;
            by = juce::jmin (juce::jmax (0.0f, by), (float) juce::jmax (0, noteEditor->getHeight() - 18));

            const juce::Rectangle<float> box (bx, by, 38.0f, 18.0f);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 204));
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (juce::Colours::white);
            g.drawText (juce::String (juce::roundToInt (note.velocity * 127.0f)), box, juce::Justification::centred, false);
        }

        return;
    }

    auto filled = false;

    if (fillNotes || active)
    {
        g.setColour (body);
        fillNoteRect (g, rect);
        g.setColour (juce::Colours::black);
        drawNoteOutline (g, rect, 1.0f);

        if (active && selected)
        {
            g.setColour (selectedColour);
            drawNoteOutline (g, rect, 2.0f);
        }

        filled = true;
    }
    else
    {
        g.setColour (selected ? selectedColour : outlineColour);
        drawNoteOutline (g, rect, 2.0f);
    }

    // The bar runs along the middle of the note, inset to clear the outline. A 40 pixel unselected
    // note leaves 34 pixels, so velocity 0.5 fills 17.
    if (velocityMode && rect.getHeight() > 10.0f && rect.getWidth() > 6.0f)
    {
        const auto inset = selected ? 5.0f : 3.0f;
        const auto length = juce::jmax (0.0f, rect.getWidth() - 2.0f * inset);
        const auto y = y0 + 1.0f + juce::jmax (0.0f, rect.getHeight() - 2.0f) / 2.0f;
        const auto xa = x0 + inset, xb = x0 + inset + length * note.velocity;
        g.setColour (selected ? juce::Colour (colour) : selectedColour);
        g.drawLine (xa, y, xb, y, 2.0f);
        g.setColour (juce::Colours::black);
        g.drawLine (xa, y + 2.0f, xb, y + 2.0f, 1.0f);
    }

    if (decoder != nullptr && decoder->getParameters() != nullptr && decoder->getParameters()->showPitchCurve)
    {
        const auto area = noteEditor->GetVisibleArea();
        // The curve is placed by frame through the visible area, not by time like the rectangle.
        const auto frameToX = [&] (double frame)
        {
            return area.getWidth() > 0.0
                       ? (float) ((frame - area.getX()) * noteEditor->getWidth() / area.getWidth())
                       : 0.0f;
        };
        // Offset 0 lies at v + 4 and each step moves three units, so offset 1 lies at v + 1.
        const auto heightOf = [&] (int offset) { return (float) noteEditor->NoteToY (v + 4.0 - offset * 3.0); };

        juce::Path curve;
        auto frame = note.startFrame;
        int offset = note.points.empty() ? 0 : note.points.front();
        curve.startNewSubPath (frameToX (frame), heightOf (offset));

        for (size_t i = 1; i < note.points.size(); ++i)
        {
            // Builds a staircase from changes only. With startFrame 100 and points 0, 0, 1, the
            // line stays at 0 until frame 102 and then jumps to 1.
            if (note.points[i] == offset)
                continue;

            frame = note.startFrame + (int) i;
            curve.lineTo (frameToX (frame), heightOf (offset));
            offset = note.points[i];
            curve.lineTo (frameToX (frame), heightOf (offset));
        }

        const auto lastFrame = note.startFrame + juce::jmax (0, (int) note.points.size() - 1);

        // Ends the curve at offset 0. A note without points gets a flat line from startFrame to
        // endFrame this way.
        if (lastFrame != note.endFrame)
            curve.lineTo (frameToX (note.endFrame), heightOf (0));

        if (curve.getLength() > 0.0f)
        {
            g.setColour (filled && juce::Colour (colour).getBrightness() > 0.4f ? darkGrey : juce::Colours::white);
            g.strokePath (curve, stroke);
        }
    }

    if (! velocityMode && rect.getHeight() > 8.0f && rect.getWidth() > 6.0f)
    {
        auto useFlats = false;

        // Sharps are used when there is no song model or no key signature at this time. The lookup
        // takes song time, hence the added offset.
        if (songModel != nullptr)
            if (const auto* key = songModel->GetKeySignatureAt (note.startTime + timeOffset))
                useFlats = key->usesFlats != 0;

        g.setColour (juce::Colour (colour).contrasting());
        g.drawText (NoteName (n, useFlats),
                    juce::Rectangle<float> (x0, y0 + 1.0f, juce::jmax (0.0f, rect.getWidth()), juce::jmax (0.0f, rect.getHeight() - 2.0f)),
                    juce::Justification::centred, false);
    }
}

void NoteLayer::paintLasso (juce::Graphics& g)
{
    const auto base = juce::Colour (colour);
    const auto r = drag.lassoRect;
    // The cast selects the overload that takes alpha from 0 to 255, so 26 is about a tenth opaque.
    g.setColour (base.withAlpha ((juce::uint8) 26));
    g.fillRect (r);
    g.setColour (brighter (base, 0.4f));
    g.drawRect (r, 1.0f);

    if (r.getWidth() > 30.0f && r.getHeight() > 14.0f)
        g.drawFittedText ("Select",
                          juce::Rectangle<float> (r.getX() + 4.0f, r.getY() + 2.0f, juce::jmax (0.0f, r.getWidth() - 8.0f),
                                                  juce::jmax (0.0f, r.getHeight() - 4.0f)).toNearestInt(),
                          juce::Justification::topLeft, 1, 1.0f);
}
