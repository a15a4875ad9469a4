/*
 * Shows a track's clips as boxes on a time line and handles selecting and deleting them. Boxes are
 * kept in the order they were added: painting goes forwards and hit tests go backwards, so the box
 * on top is the one clicked. Deleting goes through the model: the view reports the regions as
 * removed, and regionRemoved() then drops the boxes. A press goes to the scroller first, and
 * selects only when no scroll drag began.
 */
#include "editor/TrackView.h"

#include "analysis/ClipWaveformCache.h"
#include "editor/LaneBoxPainter.h"

TrackView::TrackView (const juce::String& trackKeyToUse, ViewModel* viewModelToUse, PitchModel* pitchModelToUse,
                      juce::Colour colour, ClipWaveformCache* cache)
    : trackKey (trackKeyToUse),
      viewModel (viewModelToUse),
      pitchModel (pitchModelToUse),
      clipCache (cache),
      clipColour (colour),
      scroller (*this, *viewModelToUse)
{
    // All three are required; jassert checks them in debug builds only.
    jassert (viewModel != nullptr && pitchModel != nullptr && clipCache != nullptr);

    // The default way to show the clip menu. It holds a safe pointer, as the function can be
    // copied out and called after the view is gone.
    showMenu = [safeThis = juce::Component::SafePointer<TrackView> (this)] (juce::PopupMenu menu, std::function<void (int)> done)
    {
        if (safeThis == nullptr)
            return;

        menu.setLookAndFeel (&safeThis->getLookAndFeel());
        // Read before the menu opens, because the menu itself becomes modal.
        auto* modalBefore = juce::Component::getCurrentlyModalComponent();
        menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(), std::move (done));
        safeThis->contextMenu.remember (modalBefore);
    };

    viewModel->addListener (this);
    pitchModel->addListener (this);
}

TrackView::~TrackView()
{
    pitchModel->removeListener (this);
    viewModel->removeListener (this);
    // Destroys the boxes while the other members still exist. By declaration order clipViews would
    // go last, after the scroller and the menu closer, yet the boxes were given a pointer to this
    // view.
    clipViews.clear();
}

//==============================================================================
ClipView& TrackView::addClip (const juce::String& regionKey, double start, double end, const juce::String& file)
{
    // Each box has its own heap allocation, so the returned reference survives growth of the
    // vector; it ends when the region is removed. Keys are not checked for duplicates, and
    // findClip() returns the first match.
    clipViews.push_back (std::make_unique<ClipView> (regionKey, start, end, file, clipColour, clipCache, this));
    auto& clip = *clipViews.back();
    updateEndTime();
    repaint();
    return clip;
}

ClipView* TrackView::findClip (const juce::String& regionKey) const
{
    for (auto& clip : clipViews)
        if (clip->getRegionKey() == regionKey)
            return clip.get();

    return nullptr;
}

void TrackView::updateEndTime()
{
    // Starting from 0 gives 0 for an empty lane, for example after the last clip was removed.
    double latest = 0.0;

    for (auto& clip : clipViews)
        latest = juce::jmax (latest, clip->getEnd());

    endTime = latest;

    sendChangeMessage();
}

void TrackView::deselectAllClips()
{
    for (auto& clip : clipViews)
        clip->setSelected (false);
}

void TrackView::deleteSelectedClips()
{
    juce::StringArray keys;

    for (auto& clip : clipViews)
        if (clip->isSelected())
            keys.add (clip->getRegionKey());

    // Each notification removes a box from clipViews, so the keys are gathered first.
    for (auto& key : keys)
        pitchModel->NotifyRegionRemoved (trackKey, key);
}

void TrackView::setClipColour (juce::Colour colour)
{
    clipColour = colour;

    for (auto& clip : clipViews)
        clip->setColour (colour);
}

ClipView* TrackView::findClipAt (int x) const
{
    const auto width = getWidth();

    if (width <= 0)
        return nullptr;

    // Pixels to song seconds: with 10 s visible from 20 s in a width of 800, x = 200 gives 200 *
    // 10 / 800 + 20 = 22.5.
    const auto t = x * viewModel->GetVisibleLength() / width + viewModel->GetVisibleStart();

    // Backwards, so the topmost box wins. The end is exclusive: where one clip ends at 5 s and the
    // next starts there, 5 s belongs to the second.
    for (auto it = clipViews.rbegin(); it != clipViews.rend(); ++it)
        if ((*it)->getStart() <= t && t < (*it)->getEnd())
            return it->get();

    return nullptr;
}

//==============================================================================
void TrackView::paint (juce::Graphics& g)
{
    const auto visible = viewModel->GetVisibleRange();

    for (auto& clip : clipViews)
    {
        const juce::Range<double> clipRange (clip->getStart(), clip->getEnd());
        // The source range is counted from the clip's own start: a clip from 12 to 18 s has the
        // source range 0 to 6.
        const auto placement = LaneBoxPainter::place (visible, (float) getWidth(), (float) getHeight(), clipRange,
                                                      { 0.0, clipRange.getLength() });

        if (! placement)
        {
            // A clip without a placement is not painted, so its renderer is released until it has
            // one again.
            clip->getRenderer().release();
            continue;
        }

        clip->paint (g, placement->box, placement->sourceRange);
    }
}

void TrackView::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    scroller.mouseDown (e);

    if (scroller.isDragging())
        return;

    auto* clip = findClipAt (e.getPosition().x);

    if (e.mods.isLeftButtonDown())
    {
        // A plain click on a clip clears the old selection first and Shift keeps it. A click
        // beside the clips clears it in either case.
        if (clip != nullptr && ! e.mods.isShiftDown())
            deselectAllClips();

        if (clip != nullptr)
            clip->setSelected (true);
        else
            deselectAllClips();

        if (clip != nullptr && onClipChosen)
            onClipChosen (clip->getRegionKey());

        return;
    }

    if (e.mods.isRightButtonDown() && clip != nullptr)
    {
        // Adds to the selection without clearing it, so the delete item acts on this clip and on
        // those selected before.
        clip->setSelected (true);

        juce::PopupMenu menu;
        menu.addItem (clipMenuTitle, "Clip Menu", false);
        menu.addItem (deleteClipsItem, "Delete Clip(s)");

        // The answer comes after mouseDown() has returned, perhaps after the view was deleted,
        // hence the safe pointer.
        showMenu (std::move (menu), [safeThis = juce::Component::SafePointer<TrackView> (this)] (int result)
        {
            if (safeThis != nullptr && result == deleteClipsItem)
                safeThis->deleteSelectedClips();
        });
    }
}

void TrackView::mouseMove (const juce::MouseEvent& e)   { scroller.mouseMove (e); }
void TrackView::mouseDrag (const juce::MouseEvent& e)   { scroller.mouseDrag (e); }
void TrackView::mouseUp (const juce::MouseEvent& e)     { scroller.mouseUp (e); }

//==============================================================================
void TrackView::regionRemoved (const juce::String& track, const juce::String& region)
{
    // The model reports removals with their track key; those of other tracks are ignored.
    if (track != trackKey)
        return;

    for (auto it = clipViews.begin(); it != clipViews.end(); ++it)
    {
        if ((*it)->getRegionKey() == region)
        {
            // Erasing invalidates the iterator, so the loop must end here. One notification
            // removes one box.
            clipViews.erase (it);
            updateEndTime();
            repaint();
            return;
        }
    }
}
