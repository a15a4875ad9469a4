#pragma once

#include "editor/PlayHeadState.h"
#include "editor/ViewModel.h"
#include "model/LambdaTimer.h"
#include "model/PitchModel.h"
#include "model/SongDataModel.h"
#include "noteeditor/NoteRowEditor.h"
#include "noteeditor/ProgressMonitorSite.h"
#include "lookandfeel/PopupMenuCloser.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AppSettings;
class NoteEditorHeaderLink;
namespace DrumMidi { struct Mapping; class MappingStore; }
class NoteLayer;
class ProgressGaugeGuiAttachment;
class ViewableLayer;
class ViewScrollbarWithZoom;

/** The component in which the user sees and edits the drum notes of the edited track.

    It holds the drawable layers of every region of that track under keys "track|region:kind"
    (kinds "spec", "pitch", "midi"), keeps them in step with the note model, and draws them on two
    axes: time 0..100 over the whole song (mapped to the view model's seconds) and notes 0..792
    (88 rows of 9 units from note 108 down, or nine drum lanes of 88 units in compact drum mode).
    One note layer is active: it gets the mouse, keys and edits.

    One per workspace, which binds its header and scrollbars, switches the edited track and
    forwards the playhead. Message thread only; the models must outlive it.
*/
class NoteEditor  : public juce::Component,
                    public juce::ApplicationCommandTarget,
                    public PitchModel::Listener,
                    public ViewModel::Listener,
                    public PlayHeadState::Listener,
                    public SongDataModel::Listener,
                    public juce::TooltipClient,
                    public ProgressMonitorSite,
                    public NoteRowEditor
{
public:
    /** "Auto-Fit MIDI Notes", the vertical scrollbar's button. */
    static constexpr juce::CommandID autoFitCommandId = 0x302225;

    NoteEditor (PlayHeadState&, PitchModel&, ViewModel&, SongDataModel&, AppSettings&,
                juce::ApplicationCommandManager&, juce::UndoManager&, juce::MidiKeyboardState&, bool isAra);
    ~NoteEditor() override;

    //==============================================================================
    // Binding
    void SetHeader (NoteEditorHeaderLink* header) override;   // not owned; may be null
    /** Either may be null; they must outlive the editor or be replaced first. The vertical one's
        slider sets the note zoom and its button runs "Auto-Fit MIDI Notes". */
    void AttachScrollbars (ViewScrollbarWithZoom* horizontal, ViewScrollbarWithZoom* vertical) override;

    //==============================================================================
    // Track and layers
    void SetTrack (const juce::String& trackKey) override;
    const juce::String& GetCurrentTrack() const noexcept           { return currentTrack; }
    void SelectGroup (const juce::String& regionKey) override;
    void SyncLayers();
    void RenameTrack (const juce::String& oldKey, const juce::String& newKey);

    std::shared_ptr<ViewableLayer> FindLayer (const juce::String& layerKey) const;
    void ShowLayer (const juce::String& layerKey);
    void HideLayer (const juce::String& layerKey);
    void RemoveLayer (const juce::String& layerKey);
    void CreateResultLayers (const juce::String& resultKey, std::shared_ptr<AAudioToPitch::OutputResults> results,
                             bool showNotes, bool showMidi);
    void AddSpectrogramLayer (const juce::String& resultKey, std::shared_ptr<SpectrogramBase> spectrogram, bool show);
    void AddLayer (std::shared_ptr<ViewableLayer> layer);
    void SetActiveNoteLayer (std::shared_ptr<ViewableLayer> layer);
    /** The note layer a press at song time t edits: the region's whose notes play there (a later
        take where it covers an earlier one); empty where no region lies. */
    std::shared_ptr<ViewableLayer> noteLayerPlayedAt (double t) const;
    /** Of the shown note layers, the one with a note under p: the played one first. */
    std::shared_ptr<ViewableLayer> noteLayerHitAt (juce::Point<float> p, std::shared_ptr<ViewableLayer> played) const;

    const std::vector<std::shared_ptr<ViewableLayer>>& GetLayers() const noexcept       { return layers; }
    const std::vector<std::shared_ptr<ViewableLayer>>& GetShownLayers() const noexcept  { return shownLayers; }
    bool IsShown (const std::shared_ptr<ViewableLayer>&) const;
    NoteLayer* GetActiveNoteLayer() const noexcept                  { return activeNoteLayer; }
    bool HasLayers() const noexcept override                        { return ! layers.empty(); }
    bool HasNoteLayers() const override;
    juce::String GetActiveNoteLayerKey() const override;

    // NoteRowEditor: the editor is its own component and wheel target
    juce::Component& GetComponent() override                        { return *this; }
    juce::Component& GetWheelTarget() override                      { return *this; }

    bool IsCurrentTrack (const juce::String& key) const;
    bool IsDrumTrack() const;
    /** True when the tracks are the host's (ARA), false for captured tracks. */
    bool IsAra() const noexcept                                     { return isAra; }

    //==============================================================================
    // Compact drum mode
    void SetCompactDrumRows (bool compact);
    bool GetCompactDrumRows() const noexcept                        { return compactDrumRows; }
    /** compactDrumRows and a drum track. */
    bool IsCompactDrumMode() const;
    void UpdateCompactMode();
    void UpdateNoteScrollbar();

    //==============================================================================
    // Audition and edits
    /** Sounds the note on the keyboard state (channel 10 on drum tracks) and releases the one
        held before; a note outside 0..127 only releases. */
    void AuditionNote (int note);
    int GetAuditionNote() const noexcept                            { return auditionNote; }
    /** The first edit of a track marks it as edited in the note model. */
    void SetDocAsDirty();
    bool GetVelocityMode() const noexcept                           { return velocityMode; }
    void SetVelocityMode (bool on);
    int GetEditTool() const noexcept                                { return editTool; }
    juce::ApplicationCommandManager& GetCommandManager() noexcept  { return commandManager; }
    SongDataModel& GetSongModel() noexcept                          { return songModel; }
    AppSettings& GetSettings() noexcept                             { return settings; }

    //==============================================================================
    // Coordinates: axis values <-> pixels of this component
    double XToTime (float x) const;
    double YToNote (float y) const;
    double NoteToY (double noteAxisValue) const;
    /** Pixel x of a time in song seconds. */
    float TimeToX (double seconds) const;
    /** Song seconds under a pixel x. */
    double TimeAtX (float x) const;
    float RowHeight() const;
    /** Centre frequency in Hz of each unit of the note axis, lowest first (the axis runs the
        other way): the rows of a spectrogram picture of spectrogramRowsPerSemitone bins a
        semitone. A picture with fewer bins a semitone stretches each row over several units. */
    const std::vector<double>& GetRowFrequencies() const noexcept   { return rowFrequencies; }
    static constexpr int spectrogramRowsPerSemitone = 9;
    /** Holds the note layers' context menu, which goes with the editor. */
    PopupMenuCloser& GetContextMenuCloser() noexcept                { return contextMenu; }
    int NumRows() const;
    int YToRow (float y) const;
    /** -99 outside the rows. */
    int RowToNote (int row) const;
    /** The note of the row under the point; -99 above or below the note axis. */
    int NoteAtPoint (juce::Point<float>) const;

    juce::Rectangle<double> GetVisibleArea() const noexcept         { return visibleArea; }
    juce::Range<double> GetVisibleNoteRange() const noexcept        { return { visibleArea.getY(), visibleArea.getBottom() }; }
    juce::Range<double> GetVisibleTimeRange() const noexcept        { return viewModel.GetVisibleRange(); }
    double GetTimeZoom() const noexcept                             { return timeZoom; }
    double GetNoteZoom() const noexcept                             { return noteZoom; }

    //==============================================================================
    // View
    void SetVisibleArea (juce::Rectangle<double> area, bool notify = true);
    static juce::Rectangle<double> ClampVisibleArea (juce::Rectangle<double> area);
    void SetZoom (double newTimeZoom, double newNoteZoom);
    void AutoFitNotes();
    void ZoomBack();
    size_t GetZoomHistorySize() const noexcept                      { return zoomHistory.size(); }
    void UpdateHoveredRow (float y);
    void ClearHoveredRow();
    int GetHoveredRow() const noexcept                              { return hoveredRow; }
    bool IsZoomRectActive() const noexcept                          { return zoomRectActive; }
    juce::Rectangle<int> GetZoomRect() const noexcept               { return zoomRect; }
    const juce::MouseCursor& GetZoomCursor() const noexcept         { return zoomCursor; }

    /** The workspace's playhead timer: follows the playhead unless a gesture holds the view. */
    void OnPlayheadMoved (double timeSeconds) override;

    //==============================================================================
    // MIDI export
    /** Writes the edited track's notes, mapped for the chosen drum mapping, to a Standard MIDI
        File before returning. An existing file is replaced only by a complete new one. Fails,
        writing nothing, for an empty name or range, a target that is a folder, a user mapping
        whose folder stays busy ("Drum mapping folder is busy.", shown) or a failed write
        ("MIDI Export Failed" with the reason, shown). */
    juce::Result ExportMidi (const juce::String& path);
    /** "Zantic.midi" (the legal form of the track's name in ARA mode) in the export folder,
        which starts as the Documents folder. */
    juce::File DefaultExportFile();

    struct ExportSequence
    {
        std::shared_ptr<juce::MidiMessageSequence> sequence;
        int unmapped = 0;   // drum notes kept at their source pitch for want of a class
    };

    /** Every analysed region of the track cut to start..end (song seconds): drum notes on
        channel 10 through the mapping, others on channel 1. Timestamps in song seconds. */
    ExportSequence BuildExportSequence (const juce::String& trackKey, double start, double end,
                                        const juce::String& trackName, const DrumMidi::Mapping& mapping) const;
    /** Adds one region's notes shifted by offset and cut to start..end; mapping may be null.
        Note-on velocities are 1..127 (a 0 would read as a note-off). */
    static void AddNotesToSequence (juce::MidiMessageSequence&, NoteEventList&, double start, double end, double offset,
                                    int channel, const DrumMidi::Mapping* mapping, int& unmappedCounter);
    /** Song seconds the export covers: the host loop when it is on, else the analysed regions,
        never before the song's start (the file's first tick). */
    juce::Range<double> GetExportRange() const;

    /** "<temp>/ZanticDrums-<pid>/Zantic_export.mid", its folder created for this user only;
        fails when the folder cannot be made or is not this user's own private folder. */
    static juce::Result PrepareDragExportFile (juce::File& file);

    /** Seams for tests: the mapping store (default the process's one), how long a busy mapping
        folder is waited for, and the alert (default an asynchronous warning box). */
    void SetMappingStore (DrumMidi::MappingStore* store, int busyWaitMs);
    std::function<void (const juce::String& title, const juce::String& message)> showAlert;

    //==============================================================================
    // Gauges
    void ShowGauge (std::shared_ptr<GuiAttachment>) override;
    void HideGauge (std::shared_ptr<GuiAttachment>) override;
    void ClearProgressGauges();
    const std::map<std::string, std::shared_ptr<ProgressGaugeGuiAttachment>>& GetProgressGauges() const noexcept
    {
        return progressGauges;
    }

    //==============================================================================
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Layers were added, shown, hidden or removed. */
        virtual void EditorContentChanged (bool /*hasLayers*/, bool /*hasShownLayers*/) {}
        /** A left press in the editor or its lane column. */
        virtual void NoteEditorClicked (juce::String /*trackKey*/) {}
    };

    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }
    /** Tells the listeners of a press in the lane column. */
    void NotifyClicked();

    /** The delayed re-sync after the editor was hidden while layers were made. */
    void RunResyncTimer();
    bool IsResyncPending() const noexcept                           { return resyncPending; }

    //==============================================================================
    // juce::Component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scaleFactor) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    //==============================================================================
    // Commands and undo
    /** True for the ids this editor publishes; the edit ids (delete to redo, but deselect-all)
        only while a note layer is active. The editor view registers them with its own. */
    bool HandlesCommand (juce::CommandID) const override;
    void GetCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override   { getCommandInfo (id, info); }
    bool PerformCommand (const InvocationInfo& invocation) override                         { return perform (invocation); }
    /** Undoes or redoes one step; a running drag is put back first. */
    void PerformUndoRedo (bool undo) override;
    bool HasNoteSelection() const override;
    bool SelectAllNotes() override;
    std::optional<juce::Range<double>> GetFullViewNoteRange() const override;
    void SetFullViewNoteRange (juce::Range<double>) override;
    /** 0 Smart, 1 Split, 2 Delete; ends velocity mode. */
    void SetEditTool (int tool);
    PlayHeadState& GetPlayHeadState() noexcept                      { return playHead; }
    juce::UndoManager& GetUndoManager() noexcept                    { return undoManager; }

    // juce::TooltipClient
    juce::String getTooltip() override;
    /** The tooltip at a point of the editor. */
    juce::String GetTooltipAt (juce::Point<float>);

    //==============================================================================
    // PitchModel::Listener
    void groupRenamed (juce::String oldKey, juce::String newKey) override;
    void showLayerChanged (juce::String track, int kind, bool shown) override;
    void regionRemoved (const juce::String& track, const juce::String& region) override;
    void regionColourChanged (const juce::String& track, const juce::String& region, int argb) override;
    void regionPlaybackRangeChanged (const juce::String& track, const juce::String& region,
                                     double previousStart, double start, double end) override;
    void regionSourceRangeChanged (const juce::String& track, const juce::String& region,
                                   double previousStart, double start, double end) override;
    void regionKeyRenamed (const std::string& track, const std::string& oldRegion, const std::string& newRegion) override;
    void resultsChanged (juce::String resultKey, bool showMidi, bool showNotes) override;
    void spectrogramChanged (juce::String resultKey, std::shared_ptr<SpectrogramBase> layer, bool shown) override;
    void algoNameChanged (const juce::String& track, const juce::String& algorithm) override;
    void regionNotesChanged (const juce::String& track, juce::String resultKey) override;
    void groupParameterChanged (juce::String track, int scope, int parameterId, float value, juce::String text) override;
    void analysisJobStarted (const juce::String& jobName, const juce::String& track) override;
    void analysisJobFinished (const juce::String& jobName, const juce::String& track) override;

    // ViewModel::Listener
    void visibleRangeChanged (const juce::Range<double>&) override;
    void visibleNoteRangeChanged (const juce::Range<double>&) override;

    // PlayHeadState::Listener
    void playingChanged (bool isPlaying) override;

    // SongDataModel::Listener
    void barMapChanged() override;

private:
    struct ZoomHistoryEntry
    {
        juce::Rectangle<double> area;
        juce::Range<double> timeRange;
    };

    PlayHeadState& playHead;
    PitchModel& pitchModel;
    ViewModel& viewModel;
    SongDataModel& songModel;
    AppSettings& settings;
    juce::ApplicationCommandManager& commandManager;
    juce::UndoManager& undoManager;
    juce::MidiKeyboardState& keyboardState;
    const bool isAra;
    std::vector<double> rowFrequencies;
    PopupMenuCloser contextMenu;

    NoteEditorHeaderLink* header = nullptr;          // not owned
    DrumMidi::MappingStore* mappingStore = nullptr;  // not owned; null for the process's one
    int mappingBusyWaitMs = 3000;
    ViewScrollbarWithZoom* horizontalScrollbar = nullptr;   // not owned
    ViewScrollbarWithZoom* verticalScrollbar = nullptr;     // not owned

    juce::String currentTrack;
    std::vector<std::shared_ptr<ViewableLayer>> layers, shownLayers;
    NoteLayer* activeNoteLayer = nullptr;

    juce::Rectangle<double> totalArea { 0.0, 0.0, 100.0, 792.0 };
    juce::Rectangle<double> visibleArea { 0.0, 0.0, 100.0, 792.0 };
    double timeZoom = 1.0, noteZoom = 1.0;
    juce::Range<double> lastVisibleTimeRange;

    bool compactDrumRows = true;
    bool compactActive = false;
    juce::Range<double> savedNoteRange;

    int hoveredRow = -1;
    int editTool = 0;
    bool velocityMode = false;
    int auditionNote = -99, auditionChannel = 1;

    juce::Rectangle<int> noteArea;
    juce::Point<int> mouseDownPos;
    juce::ModifierKeys mouseDownMods;
    juce::Point<int> lastMousePos;
    int dragMode = 0;
    bool panning = false;
    // A left press went to the active layer's tool, and whether that layer went before the release:
    // the rest of such a gesture belongs to no layer.
    bool toolGestureRunning = false, toolGestureCut = false;
    juce::Rectangle<double> dragStartArea;
    double dragStartVisibleStart = 0.0;
    juce::Rectangle<int> zoomRect;
    bool zoomRectActive = false;
    std::vector<ZoomHistoryEntry> zoomHistory;
    juce::MouseCursor zoomCursor;

    std::map<std::string, std::shared_ptr<ProgressGaugeGuiAttachment>> progressGauges;
    bool resyncPending = false;
    LambdaTimer resyncTimer;
    juce::ListenerList<Listener> listeners;
    ViewModel::InteractionHold interactionHold { viewModel, *this };

    //==============================================================================
    void notifyContentChanged();
    int findGroupOfTrack() const;
    std::shared_ptr<APitchActivationsToNotes> makeDecoderFor (const AAudioToPitch::OutputResults&, int groupIndex) const;
    void refreshNoteLayerFromResults (NoteLayer&, const AAudioToPitch::OutputResults&, int groupIndex, bool newDecoder);
    juce::Colour noteColourFor (const AAudioToPitch::OutputResults&, int groupIndex) const;
    void fitNoteAxisToNewLayer (NoteLayer&);
    void RefreshAllTrackLayers();
    void setViewNoteRange (juce::Range<double>);
    bool isEnabledForMouse() const;
    void releaseAuditionNote();
    void routeToTool (const juce::MouseEvent&, int what);
    void paintSpectrogramLayers (juce::Graphics&);
    void paintRegionBoundaries (juce::Graphics&, const ViewableLayer&);
    void paintZoomRect (juce::Graphics&);
    void finishZoomRect (const juce::MouseEvent&);
    void showZoomOnScrollbars();
    /** The undo history's actions point at the layers they edited: it goes when a note layer goes. */
    void forgetHistoryOfDroppedLayers (bool droppedANoteLayer);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteEditor)
};
