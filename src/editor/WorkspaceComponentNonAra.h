#pragma once

#include "editor/AudioTrackHeader.h"
#include "editor/CaptureAudioOverlay.h"
#include "editor/TrackView.h"
#include "editor/WaveformsViewNonAra.h"
#include "editor/WorkspaceFrame.h"
#include "model/PitchModel.h"

#include <map>
#include <memory>

class AppSettings;
class ClipWaveformCache;
class NonAraGlobalState;
class SongModelNonAra;

/** The working area below the toolbar in hosts without ARA: the shared grid with one lane of
    captured clips per track that has been edited since it was built (kept until it goes), and
    the capture overlay over the timeline.

    Clips come from the note model: each clip placed on a track with a lane becomes a box in
    that lane, once. Owned by the non-ARA editor view; every model passed in outlives it.
    Message thread only.
*/
class WorkspaceComponentNonAra  : public WorkspaceFrame,
                                  private PitchModel::Listener
{
public:
    WorkspaceComponentNonAra (PlayHeadState&, ViewModel&, PitchModel&, SongModelNonAra&, AppSettings&,
                              ClipWaveformCache&, juce::ApplicationCommandManager&, juce::UndoManager&,
                              juce::MidiKeyboardState&, NonAraGlobalState&, const NoteRowFactory& = {});
    ~WorkspaceComponentNonAra() override;

    //==============================================================================
    /** Shows the track's lane and notes; an empty groupName places the track's captured clips
        again (each shows once), another selects that region's notes. */
    void setEditingTrack (const juce::String& trackKey, const juce::String& groupName);
    /** The track's lane and header, made once in the settings' waveform colour. */
    void addTrackLane (const juce::String& trackKey);
    /** The overlay over the timeline: (true, true) as capture starts, (false, false) as it
        stops, (true, false) while there is nothing to edit. */
    void showCaptureOverlay (bool show, bool armed);

    //==============================================================================
    const juce::String& getEditingTrack() const noexcept   { return editingTrack; }
    CaptureAudioOverlay& getCaptureOverlay() noexcept      { return captureOverlay; }
    int getNumLanes() const noexcept                       { return (int) lanes.size(); }
    /** In track-key order. */
    std::vector<TrackView*> getLanes() const;
    TrackView* findLane (const juce::String& trackKey) const;
    AudioTrackHeader* findLaneHeader (const juce::String& trackKey) const;

    void resized() override;

    // PitchModel::Listener: in this mode a region is a captured clip, start and end in song seconds
    void regionPlaced (const juce::String& track, const juce::String& region, double start, double end) override;

private:
    std::vector<juce::Component*> getLaneHeaders() const override;
    double getLanesEndTime() const override;

    PitchModel& pitchModel;
    AppSettings& settings;
    ClipWaveformCache& clipCache;
    NonAraGlobalState& globalState;
    CaptureAudioOverlay captureOverlay;
    juce::String editingTrack;
    std::map<juce::String, std::unique_ptr<TrackView>> lanes;
    std::map<juce::String, std::unique_ptr<AudioTrackHeader>> laneHeaders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceComponentNonAra)
};
