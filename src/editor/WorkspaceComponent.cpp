/*
 * Keeps at most one lane, for the editing track, in step with the host's document. Changes clear
 * lanesCurrent and call rebuildLanes, which does nothing while the flag is set or the host is
 * editing; didEndEditing then picks up what was put off. A sequence about to be removed loses its
 * lane at once in removeLane. One destroyed without that notice has its lane moved to
 * retiredLanes, which handleAsyncUpdate empties later.
 */
#include "editor/WorkspaceComponent.h"

#include "model/SongDataModelAra.h"

WorkspaceComponent::WorkspaceComponent (DocumentViewInterface& documentView, PlayHeadState& playHeadState, ViewModel& model,
                                        PitchModel& notes, SongDataModelAra& songModel, AppSettings& settings,
                                        WaveformCache& cache, juce::ApplicationCommandManager& commands,
                                        juce::UndoManager& undo, juce::MidiKeyboardState& keyboard,
                                        const NoteRowFactory& makeNoteRow)
    : WorkspaceFrame (playHeadState, model, notes, songModel, settings, commands, undo, keyboard, true,
                      std::make_unique<WaveformsView>(), makeNoteRow),
      document (documentView),
      pitchModel (notes),
      waveformCache (cache)
{
    // A workspace opened after the host hid tracks keeps them hidden.
    hiddenRegionSequences = document.getHiddenRegionSequences();
    document.addListener (this);

    lanesCurrent = false;
    // No track is being edited yet, so this makes no lane; outside a host edit it updates the song
    // range and marks the empty list as current.
    rebuildLanes();

    // The end is held at or after the start: 5 to 3 would become 5 to 5.
    if (const auto range = document.getSelection().timeRange)
        viewModel.SetVisibleRange (range->getStart(), juce::jmax (range->getEnd(), range->getStart()));
    else
        viewModel.SetVisibleRange (0.0, 4.0);

    startPlayheadTimer();
}

WorkspaceComponent::~WorkspaceComponent()
{
    detachFrame();
    // Stops document callbacks first, as they could rebuild lanes that are about to be deleted.
    document.removeListener (this);
    // A retired lane may have left an update queued, and it must not run once this object is gone.
    cancelPendingUpdate();
    deleteLanes();
    retiredLanes.clear();
}

//==============================================================================
void WorkspaceComponent::setEditingTrack (const juce::String& trackKey, const juce::String& groupName)
{
    // With an unchanged track only the group selection below runs, and the lane stays. During a
    // host edit the header and note editor switch at once while the lane follows in didEndEditing.
    if (trackKey != editingTrack)
    {
        editingTrack = trackKey;
        lanesCurrent = false;
        rebuildLanes();
        getNoteEditorHeader().SetTrack (trackKey);
        getNoteEditor().SetTrack (trackKey);
    }

    if (groupName.isNotEmpty())
        getNoteEditor().SelectGroup (groupName);
}

void WorkspaceComponent::invalidateLanes()
{
    lanesCurrent = false;
    rebuildLanes();
}

void WorkspaceComponent::rebuildLanes()
{
    // Returning during an edit leaves lanesCurrent false, which is what makes the later call from
    // didEndEditing do the work.
    if (lanesCurrent || document.isHostEditing())
        return;

    deleteLanes();

    // Several sequences may carry the same track label; addLane refuses a second lane, so the
    // first visible match in document order wins. The grey is used only if that sequence has no
    // colour.
    if (editingTrack.isNotEmpty())
        for (auto* sequence : document.getRegionSequences())
            if (! isHidden (sequence) && sequence->getTrackLabel() == editingTrack)
                addLane (sequence, juce::Colour (0xffd3d3d3));

    updateSongRange();
    lanesCurrent = true;
}

void WorkspaceComponent::addLane (RegionSequenceInterface* sequence, juce::Colour fallbackColour)
{
    if (sequence == nullptr || isHidden (sequence) || ! lanes.empty())
        return;

    Lane lane;
    lane.sequence = sequence;
    lane.orderIndex = sequence->getOrderIndex();
    lane.view = std::make_unique<RegionSequenceView> (&document, &viewModel, &pitchModel, sequence,
                                                      sequence->getColour().value_or (fallbackColour), &waveformCache);
    lane.view->addChangeListener (this);

    // The host destroys a sequence it did not remove first (a closing document): let go of the
    // lane now and delete it once its own callback has returned.
    lane.view->onRegionSequenceDestroyed = [this, sequence]
    {
        // The captured pointer serves only as a key to compare with; the sequence itself is not
        // reached here.
        for (auto it = lanes.begin(); it != lanes.end(); ++it)
        {
            if (it->sequence != sequence)
                continue;

            getWaveformsView().removeChildComponent (it->view.get());
            removeChildComponent (it->header.get());
            it->sequence = nullptr;
            // Moving the Lane hands over its pointers, so the view stays alive at the same
            // address. Erasing it without the move would destroy the view, and this lambda with
            // it, in the middle of the call.
            retiredLanes.push_back (std::move (*it));
            lanes.erase (it);
            // Must be cleared before the async update, or rebuildLanes would take the shortened
            // list for current and return.
            lanesCurrent = false;
            triggerAsyncUpdate();
            return;
        }
    };

    getWaveformsView().addAndMakeVisible (*lane.view);
    lane.header = std::make_unique<AudioTrackHeaderAra> (pitchModel, *sequence);
    addAndMakeVisible (*lane.header);

    const auto before = std::find_if (lanes.begin(), lanes.end(), [&] (const Lane& other)
    {
        return std::make_pair (lane.orderIndex, (const void*) lane.sequence) < std::make_pair (other.orderIndex, (const void*) other.sequence);
    });
    lanes.insert (before, std::move (lane));
}

void WorkspaceComponent::removeLane (RegionSequenceInterface* sequence)
{
    const auto found = std::find_if (lanes.begin(), lanes.end(), [sequence] (const Lane& l) { return l.sequence == sequence; });

    if (found != lanes.end())
    {
        lanes.erase (found);   // header and lane together, while the sequence still exists
        // The rebuild below may be held back until the host's edit ends, so the gap is laid out
        // now.
        resized();
    }

    lanesCurrent = false;
    rebuildLanes();
}

void WorkspaceComponent::deleteLanes()
{
    // Deleting a juce::Component also takes it out of its parent, so no removal calls are needed.
    lanes.clear();
}

RegionSequenceView* WorkspaceComponent::findLane (const RegionSequenceInterface* sequence) const
{
    // Retired lanes are not searched, so a lane whose sequence was destroyed is no longer found.
    for (const auto& lane : lanes)
        if (lane.sequence == sequence)
            return lane.view.get();

    return nullptr;
}

bool WorkspaceComponent::isHidden (const RegionSequenceInterface* sequence) const
{
    return std::find (hiddenRegionSequences.begin(), hiddenRegionSequences.end(), sequence) != hiddenRegionSequences.end();
}

//==============================================================================
std::vector<juce::Component*> WorkspaceComponent::getLaneHeaders() const
{
    std::vector<juce::Component*> result;

    for (const auto& lane : lanes)
        result.push_back (lane.header.get());

    return result;
}

double WorkspaceComponent::getLanesEndTime() const
{
    // Starts at zero, so the result is 0 without lanes and never negative.
    auto end = 0.0;

    for (const auto& lane : lanes)
        end = juce::jmax (end, lane.view->getEndTime());

    return end;
}

//==============================================================================
void WorkspaceComponent::didEndEditing()
{
    rebuildLanes();
    // rebuildLanes returns early when the lane is still current, yet the edit may have changed
    // where its regions end.
    updateSongRange();
}

void WorkspaceComponent::didAddRegionSequenceToDocument (RegionSequenceInterface*)
{
    invalidateLanes();
}

void WorkspaceComponent::willRemoveRegionSequenceFromDocument (RegionSequenceInterface* sequence)
{
    removeLane (sequence);
}

void WorkspaceComponent::didReorderRegionSequencesInDocument()
{
    invalidateLanes();
}

void WorkspaceComponent::onHideRegionSequences (const std::vector<RegionSequenceInterface*>& sequences)
{
    // Only empty to empty is skipped; a repeated list that is not empty still rebuilds.
    if (hiddenRegionSequences.empty() && sequences.empty())
        return;

    hiddenRegionSequences = sequences;
    invalidateLanes();
}

void WorkspaceComponent::handleAsyncUpdate()
{
    // By now the callback that retired these lanes has returned, so their views can be deleted.
    retiredLanes.clear();
    rebuildLanes();
}
