/*
 * Keeps one waveform box per playback region of a host region sequence and paints those that have
 * a place in the view model's visible range. Host callbacks add and drop boxes, and the ones that
 * touch regions then recompute the end time from the boxes, not from the sequence. A region is
 * listened to for as long as it has a box, so box and listener must be added and removed together.
 * Mouse events go straight to the scroller, which moves the visible range.
 */
#include "editor/RegionSequenceView.h"

#include "editor/LaneBoxPainter.h"

#include <algorithm>

RegionSequenceView::RegionSequenceView (DocumentViewInterface* editorViewToUse, ViewModel* viewModelToUse,
                                        PitchModel* pitchModelToUse, RegionSequenceInterface* sequence,
                                        juce::Colour laneColourToUse, WaveformCache* cache)
    : editorView (editorViewToUse),
      viewModel (viewModelToUse),
      pitchModel (pitchModelToUse),
      regionSequence (sequence),
      waveformCache (cache),
      laneColour (laneColourToUse),
      scroller (*this, *viewModelToUse)
{
    jassert (viewModel != nullptr && regionSequence != nullptr && waveformCache != nullptr);
    juce::ignoreUnused (pitchModel);

    regionSequence->addListener (this);

    // These regions joined the sequence before the lane listened to it, so no add callback will
    // announce them.
    for (auto* region : regionSequence->getPlaybackRegions())
        addRegionView (region);

    updateEndTime();
    viewModel->addListener (this);
}

RegionSequenceView::~RegionSequenceView()
{
    viewModel->removeListener (this);

    // After willDestroyRegionSequence this pointer is null and the boxes are gone, so the loop
    // below then has nothing to do.
    if (regionSequence != nullptr)
        regionSequence->removeListener (this);

    for (auto& view : regionViews)
        view->getPlaybackRegion()->removeListener (this);

    regionViews.clear();
}

//==============================================================================
void RegionSequenceView::addRegionView (PlaybackRegionInterface* region)
{
    auto view = std::make_unique<PlaybackRegionView> (editorView, region, laneColour, waveformCache, this);

    const auto existing = std::find_if (regionViews.begin(), regionViews.end(),
                                        [region] (const auto& v) { return v->getPlaybackRegion() == region; });

    // The new view takes over the old one's slot, so a replaced region keeps its place in the
    // painting order.
    if (existing != regionViews.end())
    {
        *existing = std::move (view);
        return;   // already listened to
    }

    regionViews.push_back (std::move (view));
    region->addListener (this);
}

void RegionSequenceView::removeRegionView (PlaybackRegionInterface* region)
{
    const auto it = std::find_if (regionViews.begin(), regionViews.end(),
                                  [region] (const auto& v) { return v->getPlaybackRegion() == region; });

    // A region without a box is ignored, so a removal followed by a destruction of the same region
    // does no harm.
    if (it == regionViews.end())
        return;

    region->removeListener (this);
    regionViews.erase (it);
}

void RegionSequenceView::updateEndTime()
{
    // Starting from 0 gives a lane without regions the end time 0. Regions ending at 4.0, 9.5 and
    // 7.0 give 9.5, whatever their order.
    double latest = 0.0;

    for (auto& view : regionViews)
        latest = juce::jmax (latest, view->getPlaybackRegion()->getPlaybackRange().getEnd());

    endTime = latest;

    // Sent on every call, even when the value stayed the same. JUCE delivers it later and merges
    // calls made before then.
    sendChangeMessage();
}

PlaybackRegionView* RegionSequenceView::findRegionView (const PlaybackRegionInterface* region) const
{
    for (auto& view : regionViews)
        if (view->getPlaybackRegion() == region)
            return view.get();

    return nullptr;
}

//==============================================================================
void RegionSequenceView::paint (juce::Graphics& g)
{
    const auto visible = viewModel->GetVisibleRange();

    for (auto& view : regionViews)
    {
        auto* region = view->getPlaybackRegion();
        const auto placement = LaneBoxPainter::place (visible, (float) getWidth(), (float) getHeight(),
                                                      region->getPlaybackRange(), region->getModificationRange());

        // No placement means there is nothing to draw for this region, so its renderer is told to
        // release instead of being kept ready.
        if (! placement)
        {
            view->getRenderer().release();
            continue;
        }

        view->paint (g, placement->box, placement->sourceRange);
    }
}

// The scroller's return values are dropped because the lane has no drag handling of its own to
// skip.
void RegionSequenceView::mouseMove (const juce::MouseEvent& e)   { scroller.mouseMove (e); }
void RegionSequenceView::mouseDown (const juce::MouseEvent& e)   { scroller.mouseDown (e); }
void RegionSequenceView::mouseDrag (const juce::MouseEvent& e)   { scroller.mouseDrag (e); }
void RegionSequenceView::mouseUp (const juce::MouseEvent& e)     { scroller.mouseUp (e); }

//==============================================================================
void RegionSequenceView::willUpdateRegionSequenceProperties (RegionSequenceInterface* sequence,
                                                             const RegionSequenceInterface::Properties& newProperties)
{
    const auto current = sequence->getColour();
    // The first test settles the cases where only one side has a colour. When it is false and
    // current is set, the new colour is set too, so it can be dereferenced. Both are compared as
    // opaque, so colours that differ only in alpha cause no repaint.
    const bool changed = current.has_value() != newProperties.colour.has_value()
                      || (current && LaneBoxPainter::opaque (*current) != LaneBoxPainter::opaque (*newProperties.colour));

    if (changed)
        repaint();
}

void RegionSequenceView::didAddPlaybackRegionToRegionSequence (RegionSequenceInterface*, PlaybackRegionInterface* region)
{
    addRegionView (region);
    updateEndTime();
    repaint();
}

void RegionSequenceView::willRemovePlaybackRegionFromRegionSequence (RegionSequenceInterface*, PlaybackRegionInterface* region)
{
    // The box must go before the end time is computed, or the leaving region would still count.
    removeRegionView (region);
    updateEndTime();
    repaint();
}

void RegionSequenceView::willDestroyRegionSequence (RegionSequenceInterface* sequence)
{
    // The host may delete the sequence inside its edit cycle, before the workspace rebuilds:
    // nothing here may reach it afterwards.
    sequence->removeListener (this);

    // The regions are reached through their views, so the listeners have to come off before the
    // views are cleared.
    for (auto& view : regionViews)
        view->getPlaybackRegion()->removeListener (this);

    regionViews.clear();
    regionSequence = nullptr;
    updateEndTime();
    repaint();

    // Called last, so the owner finds a null sequence, no boxes and an end time of 0.
    if (onRegionSequenceDestroyed != nullptr)
        onRegionSequenceDestroyed();
}

void RegionSequenceView::didUpdatePlaybackRegionProperties (PlaybackRegionInterface*)
{
    updateEndTime();
}

void RegionSequenceView::willDestroyPlaybackRegion (PlaybackRegionInterface* region)
{
    removeRegionView (region);
    updateEndTime();
    repaint();
}
