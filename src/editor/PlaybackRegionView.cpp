/*
 * Draws one region's box and asks the owner to repaint when something it shows changes. The
 * constructor registers with the region, its audio source, the peak source and the view, and the
 * destructor undoes this. Apart from the selected flag, the callbacks store no display state: they
 * mark the owner dirty, and paint reads name, colours and audio state afresh.
 */
#include "editor/PlaybackRegionView.h"

#include "analysis/WaveformCache.h"
#include "editor/LaneBoxPainter.h"
#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/RegionSequenceInterface.h"

#include <algorithm>

namespace
{
// Compares as drawn, without alpha: 0x80FF0000 and 0xFFFF0000 count as equal. Two absent colours
// are equal, an absent and a present one differ.
bool differ (const std::optional<juce::Colour>& a, const std::optional<juce::Colour>& b)
{
    if (a.has_value() != b.has_value())
        return true;

    return a.has_value() && LaneBoxPainter::opaque (*a) != LaneBoxPainter::opaque (*b);
}
} // namespace

PlaybackRegionView::PlaybackRegionView (DocumentViewInterface* editorViewToUse, PlaybackRegionInterface* region,
                                        juce::Colour laneColourToUse, WaveformCache* cache, juce::Component* ownerToUse)
    : editorView (editorViewToUse),
      playbackRegion (region),
      audioSource (region->getAudioSource()),
      waveformCache (cache),
      renderer (ownerToUse),
      owner (ownerToUse),
      laneColour (laneColourToUse)
{
    jassert (playbackRegion != nullptr && audioSource != nullptr && waveformCache != nullptr);

    // Shared ownership keeps the peaks available here even after the audio source is destroyed.
    source = waveformCache->getOrCreateSource (*audioSource);
    source->addChangeListener (this);

    audioSource->addListener (this);
    playbackRegion->addListener (this);

    if (editorView != nullptr)
        editorView->addListener (this);
}

PlaybackRegionView::~PlaybackRegionView()
{
    // Null when willDestroyAudioSource has already unregistered this view.
    if (audioSource != nullptr)
        audioSource->removeListener (this);

    playbackRegion->removeListener (this);

    if (editorView != nullptr)
        editorView->removeListener (this);

    // The peak source is shared and may outlive this view, so it must not keep a pointer to it.
    source->removeChangeListener (this);
    renderer.release();
}

//==============================================================================
juce::Colour PlaybackRegionView::getFillColour() const
{
    if (const auto own = playbackRegion->getColour())
        return LaneBoxPainter::opaque (*own);

    if (auto* sequence = playbackRegion->getRegionSequence())
        if (const auto track = sequence->getColour())
            return LaneBoxPainter::opaque (*track);

    return laneColour;
}

bool PlaybackRegionView::isAudioMissing() const
{
    const bool accessible = audioSource != nullptr && audioSource->isSampleAccessEnabled();
    // Peaks that were already read are still drawn after access is switched off or the audio
    // source is gone; the box counts as missing only with no samples ready and no detail chunks.
    return ! accessible && source->getState().samplesReady == 0 && source->getNumDetailChunks() == 0;
}

void PlaybackRegionView::paint (juce::Graphics& g, juce::Rectangle<float> box, juce::Range<double> sourceRange)
{
    LaneBoxPainter::Style style;
    style.fill = getFillColour();
    style.label = playbackRegion->getName();
    style.selected = selected;
    style.selectedBorder = owner->findColour (ZanticLookAndFeel::accentColourId);
    style.border = owner->findColour (ZanticLookAndFeel::outlineColourId);

    LaneBoxPainter::paint (g, box, owner->getLocalBounds(), style, [&] (const LaneBoxPainter::Content& c)
    {
        if (isAudioMissing())
        {
            // Nothing is drawn from the source in this state, so the renderer lets go of it; the
            // next normal paint hands it over again.
            renderer.release();
            c.g.setColour (c.textColour.withAlpha ((juce::uint8) 204));
            c.g.setFont (juce::FontOptions (12.0f));
            // Centred in the visible part, so the message stays in view when the box reaches
            // beyond the lane.
            c.g.drawText ("Audio Access Disabled", LaneBoxPainter::toIntegerBox (c.visible), juce::Justification::centred, true);
            return;
        }

        c.g.setColour (c.textColour.withAlpha ((juce::uint8) 204));
        renderer.paint (c.g, *source, c.visible, owner->getLocalBounds().toFloat(), sourceRange.getStart(), sourceRange.getEnd());
    });
}

//==============================================================================
void PlaybackRegionView::repaintOwner()
{
    owner->repaint();
}

void PlaybackRegionView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaintOwner();
}

// The enable flag is not needed, as isAudioMissing asks the audio source again when the lane
// paints.
void PlaybackRegionView::didEnableAudioSourceSamplesAccess (AudioSourceInterface*, bool)
{
    repaintOwner();
}

void PlaybackRegionView::willDestroyAudioSource (AudioSourceInterface* gone)
{
    // Unregisters while the object still exists. Clearing the pointer makes isAudioMissing count
    // access as off and keeps the destructor away from it.
    gone->removeListener (this);
    audioSource = nullptr;
}

void PlaybackRegionView::willUpdatePlaybackRegionProperties (PlaybackRegionInterface* region,
                                                             const PlaybackRegionInterface::Properties& newProperties)
{
    // The interface shows names and colours with their fallbacks, the new properties without:
    // a region that has none of its own may repaint once more than needed, never once less.
    const bool nameChanged = newProperties.name.value_or (juce::String()) != region->getName();

    if (nameChanged || differ (newProperties.colour, region->getColour()))
        repaintOwner();

    // A new range moves or resizes the box in the lane, even when name and colour stay.
    if (newProperties.playbackRange != region->getPlaybackRange())
        repaintOwner();
}

void PlaybackRegionView::didUpdatePlaybackRegionContent (PlaybackRegionInterface*, int)
{
    repaintOwner();
}

void PlaybackRegionView::onNewSelection (const DocumentViewInterface::Selection& selection)
{
    const auto& regions = selection.playbackRegions;
    const bool nowSelected = std::find (regions.begin(), regions.end(), playbackRegion) != regions.end();

    // Most regions keep their state when the selection changes; only a box whose border flips
    // repaints its lane.
    if (nowSelected == selected)
        return;

    selected = nowSelected;
    repaintOwner();
}
