/*
 * Keeps a lane and a header for each track key, made on demand by addTrackLane and kept until
 * destruction. Clips arrive through regionPlaced, called by the pitch model as clips are placed
 * and by setEditingTrack, which replays the track's known regions. Both maps sort by track key,
 * which keeps headers and lanes in the same order.
 */
#include "editor/WorkspaceComponentNonAra.h"

#include "analysis/CaptureClipFile.h"
#include "core/AppSettings.h"
#include "core/NonAraGlobalState.h"
#include "model/SongModelNonAra.h"

WorkspaceComponentNonAra::WorkspaceComponentNonAra (PlayHeadState& playHeadState, ViewModel& model, PitchModel& notes,
                                                    SongModelNonAra& songModel, AppSettings& appSettings,
                                                    ClipWaveformCache& cache, juce::ApplicationCommandManager& commands,
                                                    juce::UndoManager& undo, juce::MidiKeyboardState& keyboard,
                                                    NonAraGlobalState& state, const NoteRowFactory& makeNoteRow)
    : WorkspaceFrame (playHeadState, model, notes, songModel, appSettings, commands, undo, keyboard, false,
                      std::make_unique<WaveformsViewNonAra>(), makeNoteRow),
      pitchModel (notes),
      settings (appSettings),
      clipCache (cache),
      globalState (state),
      captureOverlay (playHeadState)
{
    pitchModel.addListener (this);
    viewModel.SetVisibleRange (0.0, 4.0);
    startPlayheadTimer();
}

WorkspaceComponentNonAra::~WorkspaceComponentNonAra()
{
    detachFrame();
    // Must come before the maps are cleared: regionPlaced makes a new lane when it finds none.
    pitchModel.removeListener (this);
    lanes.clear();
    laneHeaders.clear();
}

//==============================================================================
void WorkspaceComponentNonAra::setEditingTrack (const juce::String& trackKey, const juce::String& groupName)
{
    if (trackKey != editingTrack)
    {
        editingTrack = trackKey;
        getNoteEditorHeader().SetTrack (trackKey);
        getNoteEditor().SetTrack (trackKey);
        // The lane has to exist before the replay below, because regionPlaced drops clips of a
        // track without a lane once other lanes exist.
        addTrackLane (trackKey);
    }

    if (groupName.isNotEmpty())
    {
        getNoteEditor().SelectGroup (groupName);
        return;
    }

    // Replaying is harmless for clips already shown, since regionPlaced skips them. Keys without a
    // captured clip are passed over.
    for (const auto& key : pitchModel.GetRegionKeys (trackKey))
    {
        const auto parts = PitchModel::SplitResultKey (key);
        const auto region = parts.size() > 1 ? parts[1] : juce::String();

        if (auto clip = globalState.findCapturedClip (trackKey, region))
            regionPlaced (trackKey, region, clip->start, clip->end);
    }
}

void WorkspaceComponentNonAra::addTrackLane (const juce::String& trackKey)
{
    // The hex text is read as alpha, red, green, blue, so it needs its alpha digits: ff336699 is
    // opaque, while 336699 has alpha 0.
    const auto colour = juce::Colour ((juce::uint32) settings.GetWaveformColor().getHexValue64());

    // operator[] inserts a null entry for a new key, and null means the lane still has to be made.
    auto& lane = lanes[trackKey];

    if (lane == nullptr)
    {
        lane = std::make_unique<TrackView> (trackKey, &viewModel, &pitchModel, colour, &clipCache);
        lane->addChangeListener (this);
        lane->onClipChosen = [this, trackKey] (const juce::String& region)
        {
            // Lanes of earlier tracks stay visible, but the note editor shows one track, so a clip
            // chosen in another lane selects nothing.
            if (trackKey == editingTrack)
                getNoteEditor().SelectGroup (region);
        };

        // The lane area stacks its children in child order: keep that the key order of the headers.
        for (const auto& [key, each] : lanes)
        {
            // Adding lane b after a and c would leave the child order a, c, b; taking out and
            // adding each lane in map order gives a, b, c.
            getWaveformsView().removeChildComponent (each.get());
            getWaveformsView().addAndMakeVisible (*each);
        }
    }

    auto& header = laneHeaders[trackKey];

    if (header == nullptr)
        header = std::make_unique<AudioTrackHeader> (pitchModel, trackKey, colour);

    addAndMakeVisible (*header);

    // The capture overlay stays above the lane headers.
    if (captureOverlay.isVisible())
        captureOverlay.toFront (false);

    // Adding a child does not lay it out, so the new lane and header get their places here.
    resized();
}

void WorkspaceComponentNonAra::regionPlaced (const juce::String& track, const juce::String& region, double start, double end)
{
    // The first clip placed makes a lane for its own track, even if no track is being edited.
    // Later clips of tracks without a lane are dropped here and come back when setEditingTrack
    // replays them.
    if (lanes.empty())
        addTrackLane (track);

    const auto found = lanes.find (track);

    // A region already shown keeps its first start and end; placing it again at other times does
    // not move its box.
    if (found == lanes.end() || found->second->hasClip (region))
        return;

    // Region keys come from stored projects: only a file-name part inside the capture folder is
    // ever read, never a path the project names.
    const auto file = CaptureClipFile::resolve (settings.GetCaptureFolder(), region);
    auto& lane = *found->second;
    lane.addClip (region, start, end, file.getFullPathName());
    lane.updateEndTime();
    lane.repaint();
}

void WorkspaceComponentNonAra::showCaptureOverlay (bool show, bool armed)
{
    // When the overlay is already showing, only its armed state changes below.
    if (show && ! captureOverlay.isVisible())
    {
        addAndMakeVisible (captureOverlay);
        captureOverlay.toFront (false);
        // Has to follow addAndMakeVisible, because resized places the overlay only while it is
        // visible.
        resized();
    }
    else if (! show)
    {
        captureOverlay.setVisible (false);
        removeChildComponent (&captureOverlay);
    }

    captureOverlay.setArmed (armed, playHead.IsHostPlaying());
}

//==============================================================================
std::vector<TrackView*> WorkspaceComponentNonAra::getLanes() const
{
    std::vector<TrackView*> result;

    for (const auto& [key, lane] : lanes)
        result.push_back (lane.get());

    return result;
}

TrackView* WorkspaceComponentNonAra::findLane (const juce::String& trackKey) const
{
    const auto found = lanes.find (trackKey);
    return found != lanes.end() ? found->second.get() : nullptr;
}

AudioTrackHeader* WorkspaceComponentNonAra::findLaneHeader (const juce::String& trackKey) const
{
    const auto found = laneHeaders.find (trackKey);
    return found != laneHeaders.end() ? found->second.get() : nullptr;
}

std::vector<juce::Component*> WorkspaceComponentNonAra::getLaneHeaders() const
{
    std::vector<juce::Component*> result;

    // The map yields headers in key order, matching the stacking in addTrackLane, so each header
    // pairs with its own lane.
    for (const auto& [key, header] : laneHeaders)
        result.push_back (header.get());

    return result;
}

double WorkspaceComponentNonAra::getLanesEndTime() const
{
    // Without lanes the end time is 0.
    auto end = 0.0;

    for (const auto& [key, lane] : lanes)
        end = juce::jmax (end, lane->getEndTime());

    return end;
}

void WorkspaceComponentNonAra::resized()
{
    // The frame goes first so that the bounds copied below are those of the new layout.
    WorkspaceFrame::resized();

    if (captureOverlay.isVisible())
        captureOverlay.setBounds (getOverlay().getBounds());
}
