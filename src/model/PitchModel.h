#pragma once

#include "model/AAudioToPitch.h"
#include "model/DrumNoteDecoding.h"
#include "model/InstrumentMap.h"
#include "model/NoteEventList.h"
#include "model/PitchModelDocControllerCallbacks.h"
#include "model/PitchModelInterface.h"
#include "model/ResultsRegistry.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class SpectrogramBase;

/** The note model: every analysed track (a "PitchGroup" child of its tree) with its display and
    mix settings, the results and spectrograms of every region, per-track colours and drum
    thresholds, instrument profiles and the note editor's clipboard.

    Message thread only, except GetResults and SplitResultKey, which any thread may call. Each
    operation changes the model first and then tells the listeners, synchronously and in the
    order they were added. The registry mutex guards the results registry alone and is never held
    while a listener or the document state is called, so both may call back into the model.
    Owned by the global state; listeners remove themselves before the model is destroyed.

    Keys: a track key has no "|"; a result key is track key + "|" + region key; a layer key is a
    track or result key + ":" + "spec", "pitch", "midi" or "onset". Tracks and algorithm names
    are matched ignoring case.
*/
class PitchModel  : public PitchModelInterface
{
public:
    using Thresholds = std::array<float, 9>;
    using RegistryKey = ResultsRegistry::Key;
    using RegistryEntry = ResultsRegistry::Entry;
    using ResultsPtr = std::shared_ptr<AAudioToPitch::OutputResults>;
    using SpectrogramPtr = std::shared_ptr<SpectrogramBase>;

    /** Analysis progress of a result key: a fraction (-1 for none) and a count. */
    struct Progress
    {
        double fraction = -1.0;
        juce::int64 value = 0;
    };

    /** Origins of stored results (SetResults). */
    enum ResultsOrigin
    {
        freshResults = 0,      // an analysis that just finished, or a copy from another region
        restoredResults = 1    // read back from stored state: its notes are kept
    };

    /** The drum thresholds of a track without its own. */
    static Thresholds getDefaultDrumThresholds() noexcept;

    /** The drum analysis's own decoder with the track's settings: the model's default. */
    static std::shared_ptr<NoteEventList> decodeWithDrumDecoder (const AAudioToPitch::OutputResults&,
                                                                 const DrumDecodeSettings&);

    /** @param stateTree  the "PitchViewer" tree shared with its creator
        @param decoder    turns stored drum activations into notes; empty uses decodeWithDrumDecoder
    */
    explicit PitchModel (juce::ValueTree stateTree, DrumNoteDecodeFunction decoder = {});
    ~PitchModel() override;

    juce::ValueTree GetState() const              { return state; }
    int GetNumGroups() const                      { return state.getNumChildren(); }

    //==============================================================================
    // Clipboard
    const std::vector<NoteEvent>& GetClipboard() const override;
    void ClearClipboard() override;
    void SetClipboard (const std::vector<NoteEvent*>& notes) override;

    //==============================================================================
    // Algorithm and instruments
    /** Stores "drums" whatever the argument: the drum analysis is the only one. */
    void SetAlgorithmName (const std::string& name);
    const std::string& GetAlgorithmName() const   { return algorithmName; }

    /** The profile's settings (any letter case), or the "general" entry. */
    const InstrumentSettings* GetInstrumentSettings (const std::string& name) const;
    InstrumentMap& GetInstruments()               { return instruments; }

    //==============================================================================
    // Link to the document state
    void SetDocControllerCallbacks (PitchModelDocControllerCallbacks* callbacks);   // not owned
    PitchModelDocControllerCallbacks* GetDocControllerCallbacks() const   { return controller; }

    std::vector<juce::String> GetRegionKeys (const juce::String& trackKey) const;
    /** Asks the document state to analyse every region of the track that has no results. */
    void RequestMissingNotes (const juce::String& trackKey);
    void RequestMissingSpectrograms (const juce::String& trackKey);
    /** Empties the track's results (the entries stay) and asks for a new analysis of the track. */
    void InvalidateResults (const juce::String& trackKey);
    /** Empties the track's results without asking for a new analysis: the track is going. */
    void ForgetResults (const juce::String& trackKey);

    //==============================================================================
    // Results registry
    void RegistryPutResults (const RegistryKey& key, ResultsPtr results);
    /** Results of another region of the same audio source on the same track (region keys
        compared up to their first "~"), or null. */
    ResultsPtr FindSourceResults (const juce::String& resultKey) const;
    SpectrogramPtr GetSpectrogram (const juce::String& trackKey, const juce::String& regionKey) const;
    void SetSpectrogramForKey (const juce::String& resultKey, SpectrogramPtr layer);
    void RegistryRenameTrack (const std::string& oldTrack, const std::string& newTrack);
    /** False when the region keys are equal; otherwise moves the region's entries and returns true. */
    bool RegistryRename (const std::string& track, const std::string& oldRegion, const std::string& newRegion);

    /** A list of copies of every note, or null for null. */
    static std::shared_ptr<NoteEventList> CloneNoteList (const std::shared_ptr<NoteEventList>& list);

    void ResetProgress (const juce::String& resultKey);
    const std::map<juce::String, Progress>& GetProgress() const   { return progress; }

    //==============================================================================
    // Groups: lookups and accessors. An index out of range reads as false, 0 or "".
    /** Index of the group named like the key's part before its first "|" (any case), or -1. */
    int FindGroup (const juce::String& key) const;

    bool GetGroupBool (int index, const juce::Identifier& property) const;
    juce::String GetGroupString (int index, const juce::Identifier& property) const;
    float GetGroupFloat (int index, const juce::Identifier& property) const;

    juce::String GetGroupName (int index) const;
    bool GetShowSpectrogram (int index) const;
    bool GetShowNotes (int index) const;
    bool GetShowMidi (int index) const;
    bool GetShowPitchbends (int index) const;
    float GetNoteStart (int index) const;
    bool GetNotesEdited (int index) const;
    bool IsDrumsGroup (int index) const;
    bool GetMidiEditMode() const;
    std::shared_ptr<AAudioToPitch> GetDisplayGeometry() const   { return displayGeometry; }

    /** Opaque red for a negative index; otherwise the colour stored for the group's name, or the
        default track colour. */
    juce::Colour GetGroupColour (int index) const;
    /** Stores the colour only for a track that already has one. */
    void SetGroupColour (const juce::String& trackKey, juce::Colour colour);

    /** The group's own thresholds, or the defaults. */
    Thresholds GetDrumThresholds (int index) const;

    //==============================================================================
    // Groups: life
    /** Adds a track unless one of that key exists (any case). */
    void AddGroup (const juce::String& trackKey, const juce::String& displayName, juce::Colour colour);
    void RemoveGroup (const juce::String& key);
    /** "|" is removed from the new name; a name taken by another group (any case) is refused.
        The registry entries under previousKey (or the old name when empty) move along. */
    void RenameGroup (int index, const std::string& newName, const juce::String& previousKey);
    /** Rebuilds every group from a stored tree; thresholds survive only for the current groups
        that are not in tracksToReset (and only when that list is given). */
    void RestoreGroups (const juce::ValueTree& stored, const void* unused = nullptr,
                        const juce::StringArray* tracksToReset = nullptr);
    void ClearDrumThresholds (const juce::String& trackKey);

    //==============================================================================
    // Groups: property setters. An index out of range does nothing.
    void SetShowLayer (int index, int kind, bool shown);
    void SetPlayAudio (int index, bool on);
    void SetPlayMidi (int index, bool on);
    void SetAudioPlayVol (int index, float gain);   // clamped to 0 .. 2
    void SetMidiVol (int index, float gain);        // clamped to 0 .. 2
    void SetAudioPlayPan (int index, float pan);    // clamped to -1 .. 1
    void SetMidiPan (int index, float pan);         // clamped to -1 .. 1
    void SetShowPitchbends (int index, bool shown);

    /** Stores the track's sensitivity (0 .. 1) and, with redecode, decodes every region again
        from its stored activations.

        On a track whose notes the user edited, decoding again would throw those edits away: it
        only happens when the caller passes replaceEditedNotes = true after the user confirmed it.
        Without it the sensitivity is stored and the edited notes stay as they are.
    */
    void SetNoteStart (int index, float sensitivity, bool redecode, bool replaceEditedNotes = false);
    void SetProfile (int index, const std::string& profile);
    /** The algorithm is always "drums": this only repairs a group that names another one. */
    void SetPitchAlgoName (int index, const std::string& algorithm, bool invalidate);

    void SetGroupBool (int index, const juce::Identifier& property, bool value);
    void SetGroupFloat (int index, const juce::Identifier& property, float value);
    void SetGroupString (int index, const juce::Identifier& property, const juce::String& value);
    void SetNotesEdited (int index, bool edited);

    //==============================================================================
    // Drum thresholds and re-decoding
    /** Stores the track's nine thresholds and decodes its regions again. Returns true when the
        thresholds changed and the regions were decoded again.

        Refused (false, nothing stored) for a track that is not a drums track, an invalid array
        or thresholds equal to the current ones. On a track whose notes the user edited, the
        regions are decoded again only with replaceEditedNotes = true, given after the user
        confirmed it; without it the thresholds are stored, the edited notes stay and the result
        is false.
    */
    bool SetDrumThresholds (const juce::String& key, const Thresholds& thresholds, bool replaceEditedNotes = false);
    /** Decodes the region's stored activations again with its track's settings (or re-filters
        the notes of non-drum results). Sends nothing. */
    bool RedecodeDrums (const std::string& resultKey);
    /** Applies the region's song window to its visible and hidden notes. */
    void RefreshRegionNotes (const std::string& resultKey);

    //==============================================================================
    // Regions and results
    /** track, region and an optional layer kind; one part for a key without "|". Any thread. */
    static juce::StringArray SplitResultKey (const juce::String& key);
    /** Results of the result key's region (a layer kind is ignored), or null. Any thread. */
    ResultsPtr GetResults (const juce::String& resultKey) const;
    void SetResults (const RegistryKey& key, ResultsPtr results, int origin);
    void SetSpectrogram (const RegistryKey& key, SpectrogramPtr layer);

    void SetRegion (const juce::String& track, const juce::String& region,
                    double songStart, double songEnd, double sourceStart, double sourceEnd);
    void SetRegionPlaybackRange (const juce::String& track, const juce::String& region,
                                 double previousSongStart, double newSongStart, double newSongEnd);
    void SetRegionSourceRange (const juce::String& track, const juce::String& region,
                               double previousSourceStart, double newSourceStart, double newSourceEnd);
    void SetRegionColour (const juce::String& track, const juce::String& region, int argb);
    void RenameRegionKey (const std::string& track, const std::string& oldRegion, const std::string& newRegion);
    void CloneRegion (const juce::String& track, const juce::String& oldRegion, const juce::String& newRegion);
    void MoveRegionResults (const juce::String& srcTrack, const juce::String& dstTrack,
                            const juce::String& srcRegion, bool move, const juce::String& dstRegion);

    //==============================================================================
    /** Told about every change of the model, synchronously on the message thread. Every
        notification has an empty default. A listener must not destroy the model. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void reservedNotice1 (juce::String) {}
        virtual void groupAdded (juce::String trackKey, const juce::String& displayName, juce::Colour colour,
                                 bool showSpectrogram, bool showNotes, bool showMidi,
                                 juce::String algorithm, juce::String profile, bool playAudio, bool playMidi,
                                 float midiVolume, float midiPan, float audioVolume, float audioPan)
        {
            juce::ignoreUnused (trackKey, displayName, colour, showSpectrogram, showNotes, showMidi, algorithm,
                                profile, playAudio, playMidi, midiVolume, midiPan, audioVolume, audioPan);
        }
        virtual void groupRemoved (juce::String) {}
        virtual void groupRenamed (juce::String /*oldKey*/, juce::String /*newKey*/) {}
        virtual void trackListChanged() {}
        virtual void regionCloned (const std::string& /*track*/, const std::string& /*oldRegion*/, const std::string& /*newRegion*/) {}
        virtual void showLayerChanged (juce::String /*track*/, int /*kind*/, bool /*shown*/) {}
        virtual void regionPlaced (const juce::String& /*track*/, const juce::String& /*region*/, double /*songStart*/, double /*songEnd*/) {}
        virtual void regionRemoved (const juce::String& /*track*/, const juce::String& /*region*/) {}
        virtual void regionColourChanged (const juce::String& /*track*/, const juce::String& /*region*/, int /*argb*/) {}
        virtual void regionPlaybackRangeChanged (const juce::String& /*track*/, const juce::String& /*region*/,
                                                 double /*previousStart*/, double /*start*/, double /*end*/) {}
        virtual void regionSourceRangeChanged (const juce::String& /*track*/, const juce::String& /*region*/,
                                               double /*previousStart*/, double /*start*/, double /*end*/) {}
        virtual void regionKeyRenamed (const std::string& /*track*/, const std::string& /*oldRegion*/, const std::string& /*newRegion*/) {}
        virtual void resultsChanged (juce::String /*resultKey*/, bool /*showMidi*/, bool /*showNotes*/) {}
        virtual void regionResultsStored (const juce::String& /*resultKey*/) {}
        virtual void spectrogramChanged (juce::String /*resultKey*/, std::shared_ptr<SpectrogramBase> /*layer*/, bool /*shown*/) {}
        virtual void algoNameChanged (const juce::String& /*track*/, const juce::String& /*algorithm*/) {}
        virtual void drumThresholdsChanged (const juce::String& /*track*/) {}
        virtual void drumThresholdsCleared (const juce::String& /*track*/) {}
        virtual void regionNotesReplaced (const juce::String& /*track*/, juce::String /*resultKey*/) {}
        virtual void notesEditedChanged (juce::String /*track*/, bool /*edited*/) {}
        virtual void regionNotesChanged (const juce::String& /*track*/, juce::String /*resultKey*/) {}
        virtual void groupParameterChanged (juce::String /*track*/, int /*scope*/, int /*parameterId*/, float /*value*/, juce::String /*text*/) {}
        virtual void midiEditModeChanged (int /*parameterId*/, float /*value*/, juce::String /*text*/) {}
        virtual void profileChanged (const juce::String& /*track*/, const InstrumentSettings& /*settings*/) {}
        virtual void groupColourChanged() {}
        virtual void playAudioChanged (juce::String /*track*/, bool /*on*/) {}
        virtual void playMidiChanged (juce::String /*track*/, bool /*on*/) {}
        virtual void midiVolChanged (juce::String /*track*/, float /*value*/) {}
        virtual void midiPanChanged (juce::String /*track*/, float /*value*/) {}
        virtual void audioPlayVolChanged (juce::String /*track*/, float /*value*/) {}
        virtual void audioPlayPanChanged (juce::String /*track*/, float /*value*/) {}
        virtual void analysisJobStarted (const juce::String& /*jobName*/, const juce::String& /*track*/) {}
        virtual void analysisJobFinished (const juce::String& /*jobName*/, const juce::String& /*track*/) {}
    };

    /** Adds a listener at the end (once; null is ignored). Message thread. */
    void addListener (Listener* listener);
    /** Safe during a notification, also from the listener being notified. Message thread. */
    void removeListener (Listener* listener);

    //==============================================================================
    // Notifications that other parts of the system send through the model's listeners
    void NotifyGroupAdded (int index);
    void NotifyGroupParameter (const juce::String& trackKey, int parameterId, float value, const juce::String& text);
    void NotifyModelParameter (float value, const juce::String& text);
    void NotifyRegionRemoved (const juce::String& track, const juce::String& region);
    void NotifyRegionResultsStored (const juce::String& resultKey);
    void NotifyAnalysisJobStarted (const juce::String& jobName, const juce::String& trackKey);
    void NotifyAnalysisJobFinished (const juce::String& jobName, const juce::String& trackKey);
    void NotifyGroupColourChanged();
    void NotifyTrackListChanged();
    void NotifyRegionKeyRenamed (const std::string& track, const std::string& oldRegion, const std::string& newRegion);

private:
    //==============================================================================
    juce::ValueTree state;
    InstrumentMap instruments;
    juce::ListenerList<Listener> listeners;
    std::string algorithmName;
    std::vector<NoteEvent> clipboard;
    ResultsRegistry registry;   // holds the registry mutex
    std::shared_ptr<AAudioToPitch> displayGeometry;
    std::map<juce::String, juce::Colour> groupColours;
    std::map<juce::String, Thresholds> drumThresholds;
    PitchModelDocControllerCallbacks* controller = nullptr;   // not owned
    std::map<juce::String, Progress> progress;
    DrumNoteDecodeFunction drumDecoder;

    // Lower-cased keys of edited tracks that were removed while their notes stayed in the
    // registry: added again, such a track still counts as edited.
    std::set<juce::String> editedTracksWithoutGroup;

    //==============================================================================
    juce::ValueTree getGroup (int index) const;
    bool isValidIndex (int index) const noexcept   { return index >= 0 && index < state.getNumChildren(); }
    bool resultsMatchGroup (const AAudioToPitch::OutputResults&, int index) const;
    std::shared_ptr<AAudioToPitch::OutputResults> copyResults (const AAudioToPitch::OutputResults&) const;

    /** Song ranges of the track's regions placed after this one, where the document says later
        regions cover earlier ones; empty otherwise. */
    std::vector<juce::Range<double>> coveredSongRangesOf (const juce::String& resultKey) const;
    void applyRegionWindow (const juce::String& resultKey, AAudioToPitch::OutputResults*) const;
    /** Applies the windows of the track's other regions again, telling about those that changed. */
    void rewindowOtherRegions (const juce::String& track, const juce::String& changedResultKey);

    template <typename Callback>
    void callListeners (Callback&& callback)
    {
        listeners.call (std::forward<Callback> (callback));
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchModel)
};

//==============================================================================
/** Whether the name is "drums", ignoring case. */
bool IsDrumsAlgorithm (const juce::String& name);
bool IsDrumsAlgorithm (const std::string& name);

/** 0.5 for "drums", 0.3 for "guitar dist", 0.6 for every other name (ignoring case). */
float GetDefaultSensitivity (const juce::String& algorithm);
float GetDefaultSensitivity (const std::string& algorithm);

/** The name with every "|" removed, usable as a track key. */
juce::String RemoveBarsFromKey (const juce::String& name);
std::string RemoveBarsFromName (const std::string& name);

/** Splits at the first "|"; both stay empty when there is none or it is the first or last character. */
void SplitTrackKey (const juce::String& key, juce::String& track, juce::String& region);
