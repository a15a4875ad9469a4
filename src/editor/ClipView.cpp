/*
 * Draws one captured clip into its track's lane. LaneBoxPainter paints the box, and its content
 * callback adds either the waveform or a message that the audio is missing. The clip is no
 * component, so selection, colour and source changes all end in a repaint of the owner, which is
 * also where colours and lane bounds come from.
 */
#include "editor/ClipView.h"

#include "analysis/ClipWaveformCache.h"
#include "editor/LaneBoxPainter.h"
#include "editor/TrackView.h"
#include "lookandfeel/ZanticLookAndFeel.h"

ClipView::ClipView (const juce::String& regionKeyToUse, double startSeconds, double endSeconds, const juce::String& filePath,
                    juce::Colour colourToUse, ClipWaveformCache* cache, TrackView* ownerToUse)
    : file (filePath),
      regionKey (regionKeyToUse),
      start (startSeconds),
      end (endSeconds),
      clipCache (cache),
      renderer (ownerToUse),
      owner (ownerToUse),
      colour (colourToUse)
{
    jassert (clipCache != nullptr && owner != nullptr);

    // Used at once without a check, so the cache has to return a source even for a file that can't
    // be read.
    source = clipCache->getSource (file);
    source->addChangeListener (this);
}

ClipView::~ClipView()
{
    source->removeChangeListener (this);
    renderer.release();
    // This reference must be dropped before trim() below, or the clip itself would still count as
    // a user of the source.
    source.reset();

    // Lets the source of a file nobody shows any more go.
    clipCache->trim();
}

//==============================================================================
void ClipView::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    owner->repaint();
}

void ClipView::setColour (juce::Colour newColour)
{
    if (colour == newColour)
        return;

    colour = newColour;
    owner->repaint();
}

bool ClipView::isAudioMissing() const
{
    const auto state = source->getState();
    // A source that is marked unreadable but has channels still goes to the renderer.
    return state.unreadable && state.numChannels == 0;
}

void ClipView::paint (juce::Graphics& g, juce::Rectangle<float> box, juce::Range<double> clipRange)
{
    LaneBoxPainter::Style style;
    style.fill = colour;
    style.label = "CLIP";
    style.selected = selected;
    style.selectedBorder = owner->findColour (ZanticLookAndFeel::accentColourId);
    style.border = owner->findColour (ZanticLookAndFeel::outlineColourId);

    LaneBoxPainter::paint (g, box, owner->getLocalBounds(), style, [&] (const LaneBoxPainter::Content& c)
    {
        if (isAudioMissing())
        {
            renderer.release();
            c.g.setColour (colour);
            c.g.fillRect (c.integerBox);
            c.g.setColour (c.textColour);
            c.g.setFont (juce::FontOptions (16.0f));
            c.g.drawFittedText ("Captured Audio not found", c.integerBox, juce::Justification::centred, 1);
            return;
        }

        c.g.setColour (c.textColour.withAlpha ((juce::uint8) 204));
        // c.visible is the box cut to the lane, so clipRange must span just that part, not the
        // whole clip; otherwise the waveform would be stretched. LaneBoxPainter::place() works out
        // a matching box and range.
        renderer.paint (c.g, *source, c.visible, owner->getLocalBounds().toFloat(), clipRange.getStart(), clipRange.getEnd());
    });
}

void ClipView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    owner->repaint();
}
