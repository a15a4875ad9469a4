#pragma once

#include "editor/PlaybackRegionView.h"
#include "editor/TimeDragScroller.h"
#include "editor/ViewModel.h"
#include "model/DocumentViewInterface.h"
#include "model/PlaybackRegionInterface.h"
#include "model/RegionSequenceInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class PitchModel;
class WaveformCache;

/** The waveform lane of one host track in ARA mode: every playback region of the region
    sequence as a box with its waveform, name and the host's selection, over the view model's
    visible time range. Drags with Ctrl+Shift (or with the middle button) scroll the time line;
    clicks select nothing, the host's selection decides.

    It tells its change listeners (asynchronously) when endTime changed. When the host destroys
    the sequence, the lane lets go of it and of its regions at once (getRegionSequence then
    answers null) and calls onRegionSequenceDestroyed; its owner deletes it.

    Owned by the workspace; the view model, note model, waveform cache and editor view outlive
    it. Message thread only.
*/
class RegionSequenceView  : public juce::Component,
                            public juce::ChangeBroadcaster,
                            private ViewModel::Listener,
                            private RegionSequenceInterface::Listener,
                            private PlaybackRegionInterface::Listener
{
public:
    /** editorView may be null (no selection is then shown). */
    RegionSequenceView (DocumentViewInterface* editorView, ViewModel* viewModel, PitchModel* pitchModel,
                        RegionSequenceInterface* regionSequence, juce::Colour laneColour, WaveformCache* waveformCache);
    ~RegionSequenceView() override;

    //==============================================================================
    /** Makes (or replaces) the region's box and follows the region. */
    void addRegionView (PlaybackRegionInterface* region);
    /** endTime from the regions; tells the change listeners. */
    void updateEndTime();

    /** Song seconds: the latest end of the lane's regions, 0 without regions. */
    double getEndTime() const noexcept                            { return endTime; }
    /** Null once the host destroyed the sequence. */
    RegionSequenceInterface* getRegionSequence() const noexcept   { return regionSequence; }
    juce::Colour getLaneColour() const noexcept                   { return laneColour; }

    int getNumRegionViews() const noexcept                        { return (int) regionViews.size(); }
    /** In the order they are painted: later ones lie on top. */
    PlaybackRegionView* getRegionView (int index) const           { return regionViews[(size_t) index].get(); }
    PlaybackRegionView* findRegionView (const PlaybackRegionInterface*) const;

    /** Called from willDestroyRegionSequence, after the lane let go of the sequence. */
    std::function<void()> onRegionSequenceDestroyed;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override {}
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    DocumentViewInterface* editorView = nullptr;        // not owned
    ViewModel* viewModel = nullptr;                     // not owned
    PitchModel* pitchModel = nullptr;                   // not owned
    RegionSequenceInterface* regionSequence = nullptr;  // not owned
    WaveformCache* waveformCache = nullptr;             // not owned
    std::vector<std::unique_ptr<PlaybackRegionView>> regionViews;
    double endTime = 0.0;
    juce::Colour laneColour;
    TimeDragScroller scroller;

    void removeRegionView (PlaybackRegionInterface*);

    void willUpdateRegionSequenceProperties (RegionSequenceInterface*, const RegionSequenceInterface::Properties&) override;
    void didAddPlaybackRegionToRegionSequence (RegionSequenceInterface*, PlaybackRegionInterface*) override;
    void willRemovePlaybackRegionFromRegionSequence (RegionSequenceInterface*, PlaybackRegionInterface*) override;
    void willDestroyRegionSequence (RegionSequenceInterface*) override;
    void didUpdatePlaybackRegionProperties (PlaybackRegionInterface*) override;
    void willDestroyPlaybackRegion (PlaybackRegionInterface*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegionSequenceView)
};
