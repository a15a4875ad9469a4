#pragma once

#include "editor/ClipView.h"
#include "editor/TimeDragScroller.h"
#include "editor/ViewModel.h"
#include "lookandfeel/PopupMenuCloser.h"
#include "model/PitchModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ClipWaveformCache;

/** The lane of one track without ARA: the track's captured clips as boxes with their waveforms,
    in the order they were placed (later ones on top). A click selects the clip under the mouse
    (Shift adds it), a click beside them deselects all, and a right-click on a clip offers
    "Delete Clip(s)", which removes the selected clips from the note model (their files stay).
    Drags with Ctrl+Shift (or with the middle button) scroll the time line.

    It tells its change listeners (asynchronously) when endTime changed. Owned by the
    workspace; the view model, note model and clip cache outlive it. Message thread only.
*/
class TrackView  : public juce::Component,
                   public juce::ChangeBroadcaster,
                   private ViewModel::Listener,
                   private PitchModel::Listener
{
public:
    TrackView (const juce::String& trackKey, ViewModel* viewModel, PitchModel* pitchModel, juce::Colour clipColour,
               ClipWaveformCache* clipCache);
    ~TrackView() override;

    //==============================================================================
    /** Appends a box for the clip (region key = its file name, song seconds, the file's full
        path) in the lane's clip colour, updates endTime and repaints. */
    ClipView& addClip (const juce::String& regionKey, double start, double end, const juce::String& file);
    /** The first box of the region, or null. */
    ClipView* findClip (const juce::String& regionKey) const;
    bool hasClip (const juce::String& regionKey) const   { return findClip (regionKey) != nullptr; }

    int getNumClips() const noexcept                     { return (int) clipViews.size(); }
    ClipView& getClip (int index) const                  { return *clipViews[(size_t) index]; }

    /** endTime from the clips; tells the change listeners. */
    void updateEndTime();
    void deselectAllClips();
    /** Tells the note model that every selected clip's region was removed. */
    void deleteSelectedClips();

    /** The clip under the lane's x (whole pixels): the last placed one there, or null. */
    ClipView* findClipAt (int x) const;

    //==============================================================================
    const juce::String& getTrackKey() const noexcept     { return trackKey; }
    /** Song seconds: the latest clip end, 0 without clips. */
    double getEndTime() const noexcept                   { return endTime; }
    juce::Colour getClipColour() const noexcept          { return clipColour; }
    /** The colour of new boxes; the boxes of another colour take it too. */
    void setClipColour (juce::Colour);
    ClipWaveformCache* getClipCache() const noexcept     { return clipCache; }

    /** Item ids of the clip menu. */
    enum MenuItems { clipMenuTitle = 1, deleteClipsItem = 2 };
    /** Where the clip menu is shown; tests replace it to pick an item themselves. */
    std::function<void (juce::PopupMenu, std::function<void (int)>)> showMenu;
    /** A left click chose this clip (its region key): its notes become the ones edited. */
    std::function<void (const juce::String& regionKey)> onClipChosen;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    std::vector<std::unique_ptr<ClipView>> clipViews;
    juce::String trackKey;
    ViewModel* viewModel = nullptr;          // not owned
    PitchModel* pitchModel = nullptr;        // not owned
    ClipWaveformCache* clipCache = nullptr;  // not owned
    double endTime = 0.0;
    juce::Colour clipColour;
    TimeDragScroller scroller;
    PopupMenuCloser contextMenu;

    void regionRemoved (const juce::String& track, const juce::String& region) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackView)
};
