#pragma once

#include "editor/AudioTrackHeaderAra.h"
#include "editor/RegionSequenceView.h"
#include "editor/WorkspaceFrame.h"
#include "model/DocumentViewInterface.h"
#include "model/RegionSequenceInterface.h"

#include <memory>
#include <vector>

class AppSettings;
class SongDataModelAra;
class WaveformCache;

/** The working area below the toolbar in ARA hosts: the shared grid with one waveform lane, for
    the host track being edited, kept in step with the host's document.

    A lane and its header go together, found by their region sequence: when the host removes or
    destroys the sequence both are deleted at once, even inside the host's edit cycle, and
    nothing reaches the sequence afterwards. Other rebuilds wait for the end of a host edit.
    Owned by the ARA editor view; every model passed in outlives it. Message thread only.
*/
class WorkspaceComponent  : public WorkspaceFrame,
                            private DocumentViewInterface::Listener,
                            private juce::AsyncUpdater
{
public:
    WorkspaceComponent (DocumentViewInterface&, PlayHeadState&, ViewModel&, PitchModel&, SongDataModelAra&, AppSettings&,
                        WaveformCache&, juce::ApplicationCommandManager&, juce::UndoManager&, juce::MidiKeyboardState&,
                        const NoteRowFactory& = {});
    ~WorkspaceComponent() override;

    //==============================================================================
    /** trackKey is a sequence's track label; groupName a region to select in the notes. */
    void setEditingTrack (const juce::String& trackKey, const juce::String& groupName);
    /** Replaces the lane with the editing track's unless the lane is current; waits while the
        host edits the document. */
    void rebuildLanes();
    /** Marks the lanes stale and rebuilds them (after a rename of the editing track). */
    void invalidateLanes();

    //==============================================================================
    const juce::String& getEditingTrack() const noexcept   { return editingTrack; }
    /** The ARA editor view renames the editing track through it. */
    void setEditingTrackKey (const juce::String& trackKey)  { editingTrack = trackKey; }
    bool areLanesCurrent() const noexcept                   { return lanesCurrent; }
    int getNumLanes() const noexcept                        { return (int) lanes.size(); }
    RegionSequenceView* getLane (int index) const           { return lanes[(size_t) index].view.get(); }
    AudioTrackHeaderAra* getLaneHeader (int index) const    { return lanes[(size_t) index].header.get(); }
    RegionSequenceView* findLane (const RegionSequenceInterface*) const;

private:
    /** A lane with its header, under the sequence they show. */
    struct Lane
    {
        RegionSequenceInterface* sequence = nullptr;   // not owned; compared, never reached after will-destroy
        int orderIndex = 0;
        std::unique_ptr<RegionSequenceView> view;
        std::unique_ptr<AudioTrackHeaderAra> header;
    };

    DocumentViewInterface& document;
    PitchModel& pitchModel;
    WaveformCache& waveformCache;
    juce::String editingTrack;
    bool lanesCurrent = false;
    std::vector<RegionSequenceInterface*> hiddenRegionSequences;
    std::vector<Lane> lanes;
    std::vector<Lane> retiredLanes;   // let go inside one of their own callbacks; deleted just after

    void addLane (RegionSequenceInterface*, juce::Colour fallbackColour);
    void removeLane (RegionSequenceInterface*);
    void deleteLanes();
    bool isHidden (const RegionSequenceInterface*) const;

    std::vector<juce::Component*> getLaneHeaders() const override;
    double getLanesEndTime() const override;

    void didEndEditing() override;
    void didAddRegionSequenceToDocument (RegionSequenceInterface*) override;
    void willRemoveRegionSequenceFromDocument (RegionSequenceInterface*) override;
    void didReorderRegionSequencesInDocument() override;
    void onHideRegionSequences (const std::vector<RegionSequenceInterface*>&) override;
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceComponent)
};
