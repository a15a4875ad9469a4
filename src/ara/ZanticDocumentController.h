#pragma once

#include "ara/AraDisplayTransport.h"
#include "ara/AraIdentityMap.h"
#include "core/AudioToMidiTask.h"
#include "core/GlobalState.h"
#include "core/SpectrogramTask.h"
#include "model/LambdaTimer.h"
#include "model/PitchModel.h"
#include "model/PitchModelDocControllerCallbacks.h"
#include "model/ProcessingLockInterface.h"
#include "platform/ara/ARADocumentControllerSpecialisation.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class SongDataModelAra;
class ZanticEditor;

/** The plug-in's ARA document controller: made once per host document through the ARA
    factory, shared by every instance the host binds to that document, and the global state of
    that document (settings, note model, log, editor registry).

    It mirrors the host's tracks and regions into the note model (one track per region
    sequence, keyed by AraTrackTable.h; one region result per playback region, keyed by its
    identity in the identity map) and follows the host's musical contexts in the ARA song
    model. While the host edits, it holds the processing lock for writing, so that renderers
    leave the document alone; the lock is released in the middle of didEndEditing, also when
    a step before it fails. No exception leaves a host callback: each is logged.

    Message thread, except getProcessingLock (audio thread).
*/
class ZanticDocumentController  : public zantic::ara::ARADocumentControllerSpecialisation,
                                  public GlobalState,
                                  public PitchModelDocControllerCallbacks,
                                  public PitchModel::Listener,
                                  public ProcessingLockInterface
{
public:
    explicit ZanticDocumentController (const zantic::ara::ARADocumentControllerHostInstance& hostInstance);
    ~ZanticDocumentController() override;

    /** The controller of a document; null for a document of another controller. */
    static ZanticDocumentController* of (const zantic::ara::ARADocument*) noexcept;

    //==============================================================================
    /** Shared with the bound instances: they publish the host position into it. */
    std::shared_ptr<zantic::AraDisplayTransport> getDisplayTransport() const   { return displayTransport; }
    SongDataModelAra* getSongModel() const noexcept;

    /** Audio thread; fails while the host edits (and while sample access changes). */
    ScopedTryReadLock getProcessingLock() noexcept override;

    //==============================================================================
    // Track table
    AraIdentityMap& getIdentityMap() noexcept               { return identityMap; }

    /** The regions whose base identity is the text's, ordered by their sequence's order index,
        then document order, then the sequence's own order. */
    std::vector<zantic::ara::ARAPlaybackRegion*> regionsWithBase (const std::string& text) const;
    /** The text under which the region's results are stored in the host's project: its
        identity, or its base with a positional suffix when the base is shared, the region has a
        suffix, or its track has no name. */
    juce::String makeClipCacheKey (zantic::ara::ARAPlaybackRegion*);
    zantic::ara::ARAPlaybackRegion* findPlaybackRegionForClipKey (const std::string& clipKey, const juce::String& trackName,
                                                                 bool positionalOnly);
    /** A live sequence with the identity, else the one the last restore mapped it to. */
    zantic::ara::ARARegionSequence* findRegionSequenceByTrackId (const juce::String& trackIdentity) const;
    std::vector<zantic::ara::ARAPlaybackRegion*> regionsOfSequenceInSource (const zantic::ara::ARARegionSequence*,
                                                                           const zantic::ara::ARAAudioSource*) const;
    /** The document's sequences whose track key is the key, in document order. */
    std::vector<zantic::ara::ARARegionSequence*> findRegionSequencesForTrack (const juce::String& trackKey);
    zantic::ara::ARARegionSequence* findRegionSequenceForTrack (const juce::String& trackKey);

    /** Results of one region: mode 1 (restored) waits in the pending clips for the
        reconciliation; any other mode goes to the note model at once. */
    void applyRegionResults (const std::string& clipKey, const std::string& trackName, PitchModel::ResultsPtr results,
                             int mode, const juce::String& trackReference);
    /** An empty clip key erases the region's entry. */
    void setCachedClipRef (const zantic::ara::ARAPlaybackRegion*, const juce::String& clipKey, const juce::String& trackReference);
    /** A deep copy; an invalid tree changes nothing. */
    void setPendingRestoredTree (const juce::ValueTree& tree);

    /** The note model's tree with each track of a region sequence described ("araTrackName",
        "araTrackIdentity", "araTrackOrder", "araTrackRegions"), as the host's project keeps it.
        isStoredInArchive says whether a modification's results go into the same archive. */
    juce::ValueTree makeTrackMetadataTree (const std::function<bool (const zantic::ara::ARAAudioModification*)>& isStoredInArchive);

    struct PendingRestoredClip
    {
        std::string clipKey;
        juce::String trackName;
        PitchModel::ResultsPtr results;
        juce::String trackReference;
    };

    //==============================================================================
    // Document archive: the note model's tracks with the host's track identities, then per
    // audio modification the results of its regions with the keys that find them again.
    static constexpr int archiveVersion = 8;
    static const char* const documentArchiveID;             // "com.Harlune.ZanticDrums.aradocumentarchive.1.0.1"
    static const char* const compatibleDocumentArchiveID;   // "...1.0.0"

    /** False when a write fails; cachedClipRefs change only on success. Never changes the note
        model. filter null: the whole document. */
    bool storeArchive (juce::OutputStream& output, const zantic::ara::ARAStoreObjectsFilter* filter);
    /** Leaves what it reads pending for syncTracksFromAra; false when the archive is refused,
        damaged or cut, keeping what was read whole. filter null: the whole document. */
    bool restoreArchive (zantic::ara::ARAInputStream& input, const zantic::ara::ARARestoreObjectsFilter* filter);

    /** Applies what restores left pending (tracks, groups, region results), then tells the note
        model's listeners; returns at once when nothing is pending. First step of didEndEditing. */
    void syncTracksFromAra();

    struct LessIgnoringCase
    {
        bool operator() (const juce::String& a, const juce::String& b) const   { return a.compareIgnoreCase (b) < 0; }
    };

    using GroupsByKey = std::map<juce::String, juce::ValueTree, LessIgnoringCase>;

    /** The tree's groups by "GroupName" without "|" ("no name" when empty), keys compared
        ignoring case; the first group of a key wins. */
    static GroupsByKey groupsByKey (const juce::ValueTree& tree);

    const std::map<juce::String, juce::String>& getRestoredModificationIds() const noexcept   { return restoredModificationIds; }
    const std::vector<PendingRestoredClip>& getPendingRestoredClips() const noexcept   { return pendingRestoredClips; }
    const juce::ValueTree& getPendingRestoredTree() const noexcept                   { return pendingRestoredTree; }
    const std::map<const zantic::ara::ARAPlaybackRegion*, std::pair<juce::String, juce::String>>& getCachedClipRefs() const noexcept   { return cachedClipRefs; }
    std::map<juce::String, zantic::ara::ARARegionSequence*>& getRestoredTrackIdentities() noexcept   { return restoredTrackIdentities; }

    static const juce::String trackReferencePrefix;   // "ara-track:"

    //==============================================================================
    // Colours and editors
    /** A colour darker than brightness 40 (0.299 R + 0.587 G + 0.114 B on bytes) becomes the
        accent colour; others pass unchanged. */
    juce::Colour ensureVisibleColour (juce::Colour colour) const;
    /** The theme's accent colour; opaque black without one. */
    juce::Colour getAccentColour() const;

    /** The track key of the first sequence in document order that no registered editor edits;
        empty when none is left. */
    juce::String chooseDefaultEditingTrack();
    /** The first registered editor whose editing track is the key exactly, or null. */
    ZanticEditor* findEditorForTrack (const juce::String& trackKey) const;

    //==============================================================================
    // Note content for the host
    /** "track key|identity" of the region; empty without a sequence. */
    std::string resultKeyForRegion (const zantic::ara::ARAPlaybackRegion*);
    PitchModel::ResultsPtr getResultsForRegion (const zantic::ara::ARAPlaybackRegion*);

    /** Tells the host that the notes of the region named by the result key changed; held for
        its next model-update poll. A key naming no region does nothing. */
    void notifyTrackContentChanged (const juce::String& resultKey);
    /** Tells the host about every region of the track: the rendered signal changed, or (false)
        nothing that it reads changed. Nothing while the host edits. */
    void notifyTrackRegionsChanged (const juce::String& trackKey, bool signalChanged);

    /** The track whose notes the audition keyboard plays; a change silences the keyboard first. */
    void setAuditionRegionSequence (const zantic::ara::ARARegionSequence*);
    void setAuditionRegionSequence (const juce::String& trackKey);

    //==============================================================================
    // Analysis: one drum task runs at a time; finished ones are collected on the message
    // thread (timer, host poll) and copied onto every region of their sources.
    using SequenceAndRegion = std::pair<zantic::ara::ARARegionSequence*, zantic::ara::ARAPlaybackRegion*>;
    using TaskList = std::vector<std::unique_ptr<AudioToMidiTask>>;

    /** True when a task was queued: the track exists and no task covers the request. */
    bool queueAudioToMidi (zantic::ara::ARARegionSequence*, zantic::ara::ARAPlaybackRegion*);
    /** Starts the first queued task whose sources can all be read, outside edit cycles only. */
    void startNextAudioToMidiTask();
    /** Stores the results of finished tasks, outside edit cycles only. */
    void takeAudioToMidiResults();
    /** Copies each job's usable result onto every region of the task's track that plays the
        job's source, and tells the host. */
    void storeAudioToMidiResults (AudioToMidiTask&, const juce::String& trackKey);
    void pollAnalysis();

    /** Cancels the running tasks that read the source; their (sequence, region) join the list. */
    void cancelAudioToMidiForSource (const zantic::ara::ARAAudioSource*, std::vector<SequenceAndRegion>* cancelled = nullptr);
    /** The sequence's running task, else its first queued one; false when it had none. */
    bool cancelAudioToMidiForTrack (const zantic::ara::ARARegionSequence*);
    void cancelAllAudioToMidi();
    /** Cancels and re-queues the work on a source whose audio changed. */
    void invalidateSourceAnalysis (zantic::ara::ARAAudioSource*);

    AudioToMidiTask* findRunningAudioToMidiTask (const zantic::ara::ARARegionSequence*, const zantic::ara::ARAPlaybackRegion*,
                                                 const std::string& algorithm) const;
    AudioToMidiTask* findQueuedAudioToMidiTask (const zantic::ara::ARARegionSequence*, const zantic::ara::ARAPlaybackRegion*,
                                                const std::string& algorithm) const;
    const TaskList& getRunningAudioToMidiTasks() const noexcept   { return runningAudioToMidi; }
    const TaskList& getQueuedAudioToMidiTasks() const noexcept    { return queuedAudioToMidi; }
    bool isPollingAnalysis() const noexcept                       { return pollTimer.isTimerRunning(); }

    //==============================================================================
    // Spectrograms: up to five tasks run at once; their layers go to every region of their
    // sources, as the notes do.
    using SpectrogramTaskList = std::vector<std::unique_ptr<SpectrogramTask>>;
    static constexpr size_t maxRunningSpectrograms = 5;

    /** Queues a task unless one covers the request, then tries to start one. */
    void queueSpectrogram (zantic::ara::ARARegionSequence*, zantic::ara::ARAPlaybackRegion*);
    /** Starts the first queued task whose sources can all be read, outside edit cycles only. */
    void startNextSpectrogramTask();
    /** Stores the layers of finished tasks, outside edit cycles only. */
    void takeSpectrogramResults();

    /** Cancels the running tasks with a job on the source and drops the queued ones; true when
        any went. The other regions those tasks covered are queued again. */
    bool cancelSpectrogramForSource (const zantic::ara::ARAAudioSource*);
    /** The sequence's running task, else its first queued one; false when it had none. */
    bool cancelSpectrogramForTrack (const zantic::ara::ARARegionSequence*);
    void cancelAllSpectrograms();

    SpectrogramTask* findRunningSpectrogramTask (const zantic::ara::ARARegionSequence*, const zantic::ara::ARAPlaybackRegion*) const;
    SpectrogramTask* findQueuedSpectrogramTask (const zantic::ara::ARARegionSequence*, const zantic::ara::ARAPlaybackRegion*) const;
    const SpectrogramTaskList& getRunningSpectrogramTasks() const noexcept   { return runningSpectrograms; }
    const SpectrogramTaskList& getQueuedSpectrogramTasks() const noexcept    { return queuedSpectrograms; }
    /** Sources whose spectrograms wait for their sample access to come back. */
    const std::set<zantic::ara::ARAAudioSource*>& getSamplesAccessPendingSources() const noexcept   { return samplesAccessPendingSources; }

    //==============================================================================
    // PitchModelDocControllerCallbacks: the note model asks for analyses.
    void analyseTrackNotes (juce::String trackKey) override;
    void analyseRegionNotes (juce::String trackKey, juce::String regionKey) override;
    void analyseTrackSpectrogram (juce::String trackKey) override;
    void analyseRegionSpectrogram (juce::String trackKey, juce::String regionKey) override;
    std::vector<juce::String> getRegionKeys (juce::String trackKey) override;
    bool isAnalysing (juce::String key) override;

protected:
    //==============================================================================
    std::unique_ptr<zantic::ara::ARAPlaybackRenderer> doCreatePlaybackRenderer() override;
    std::unique_ptr<zantic::ara::ARAEditorRenderer> doCreateEditorRenderer() override;
    std::unique_ptr<zantic::ara::ARAEditorView> doCreateEditorView() override;

    // Content: notes of playback regions with results; the analysis is ours to start.
    bool doIsPlaybackRegionContentAvailable (const zantic::ara::ARAPlaybackRegion*, zantic::ara::ARAContentType) override;
    zantic::ara::ARAContentGrade doGetPlaybackRegionContentGrade (const zantic::ara::ARAPlaybackRegion*, zantic::ara::ARAContentType) override;
    std::unique_ptr<zantic::ara::ContentReader> doCreatePlaybackRegionContentReader (zantic::ara::ARAPlaybackRegion*, zantic::ara::ARAContentType,
                                                                                    const zantic::ara::ARAContentTimeRange*) override;
    bool doIsAudioSourceContentAnalysisIncomplete (const zantic::ara::ARAAudioSource*, zantic::ara::ARAContentType) override;
    void doRequestAudioSourceContentAnalysis (zantic::ara::ARAAudioSource*, const std::vector<zantic::ara::ARAContentType>&) override;

    std::unique_ptr<zantic::ara::ARAMusicalContext> doCreateMusicalContext (zantic::ara::ARADocument*, zantic::ara::ARAMusicalContextHostRef) override;
    std::unique_ptr<zantic::ara::ARARegionSequence> doCreateRegionSequence (zantic::ara::ARADocument*, zantic::ara::ARARegionSequenceHostRef) override;
    std::unique_ptr<zantic::ara::ARAAudioSource> doCreateAudioSource (zantic::ara::ARADocument*, zantic::ara::ARAAudioSourceHostRef) override;
    std::unique_ptr<zantic::ara::ARAAudioModification> doCreateAudioModification (zantic::ara::ARAAudioSource*, zantic::ara::ARAAudioModificationHostRef,
                                                                                  const zantic::ara::ARAAudioModification*) override;
    std::unique_ptr<zantic::ara::ARAPlaybackRegion> doCreatePlaybackRegion (zantic::ara::ARAAudioModification*, zantic::ara::ARAPlaybackRegionHostRef) override;

    //==============================================================================
    // Archives: no exception leaves them; a damaged archive keeps what was read and succeeds.
    bool doRestoreObjectsFromStream (zantic::ara::ARAInputStream&, const zantic::ara::ARARestoreObjectsFilter*) override;
    bool doStoreObjectsToStream (zantic::ara::ARAOutputStream&, const zantic::ara::ARAStoreObjectsFilter*) override;

    //==============================================================================
    // Edit cycles
    void willBeginEditing (zantic::ara::ARADocument*) override;
    void didEndEditing (zantic::ara::ARADocument*) override;
    void willNotifyModelUpdates (zantic::ara::ARADocument*) override;
    void willDestroyDocument (zantic::ara::ARADocument*) override;

    // Tracks
    void didAddRegionSequenceToDocument (zantic::ara::ARADocument*, zantic::ara::ARARegionSequence*) override;
    void willRemoveRegionSequenceFromDocument (zantic::ara::ARADocument*, zantic::ara::ARARegionSequence*) override;
    void willUpdateRegionSequenceProperties (zantic::ara::ARARegionSequence*,
                                             zantic::ara::PropertiesPtr<zantic::ara::ARARegionSequenceProperties>) override;
    void didUpdateRegionSequenceProperties (zantic::ara::ARARegionSequence*) override;

    // Regions
    void didAddPlaybackRegionToRegionSequence (zantic::ara::ARARegionSequence*, zantic::ara::ARAPlaybackRegion*) override;
    void willRemovePlaybackRegionFromRegionSequence (zantic::ara::ARARegionSequence*, zantic::ara::ARAPlaybackRegion*) override;
    void willUpdatePlaybackRegionProperties (zantic::ara::ARAPlaybackRegion*,
                                             zantic::ara::PropertiesPtr<zantic::ara::ARAPlaybackRegionProperties>) override;
    void willDestroyPlaybackRegion (zantic::ara::ARAPlaybackRegion*) override;

    // Audio sources and modifications
    void willUpdateAudioSourceProperties (zantic::ara::ARAAudioSource*, zantic::ara::PropertiesPtr<zantic::ara::ARAAudioSourceProperties>) override;
    void doUpdateAudioSourceContent (zantic::ara::ARAAudioSource*, zantic::ara::ARAContentUpdateScopes) override;
    void willEnableAudioSourceSamplesAccess (zantic::ara::ARAAudioSource*, bool enable) override;
    void didEnableAudioSourceSamplesAccess (zantic::ara::ARAAudioSource*, bool enable) override;
    void didDeactivateAudioSourceForUndoHistory (zantic::ara::ARAAudioSource*, bool deactivate) override;
    void willDestroyAudioSource (zantic::ara::ARAAudioSource*) override;
    void didDeactivateAudioModificationForUndoHistory (zantic::ara::ARAAudioModification*, bool deactivate) override;
    void didAddPlaybackRegionToAudioModification (zantic::ara::ARAAudioModification*, zantic::ara::ARAPlaybackRegion*) override;
    void willRemovePlaybackRegionFromAudioModification (zantic::ara::ARAAudioModification*, zantic::ara::ARAPlaybackRegion*) override;

    // The note model: what the host renders or reads of a track changed.
    void showLayerChanged (juce::String track, int kind, bool shown) override;
    void playAudioChanged (juce::String track, bool on) override;
    void playMidiChanged (juce::String track, bool on) override;
    void midiVolChanged (juce::String track, float value) override;
    void midiPanChanged (juce::String track, float value) override;
    void audioPlayVolChanged (juce::String track, float value) override;
    void audioPlayPanChanged (juce::String track, float value) override;
    void regionNotesReplaced (const juce::String& track, juce::String resultKey) override;

    /** Hands the region's colour to the note model on a later turn of the message loop. */
    void onPlaybackRegionColorChanged (zantic::ara::ARAPlaybackRegion*, juce::Colour colour);

private:
    //==============================================================================
    juce::ReadWriteLock processingLock;
    std::shared_ptr<zantic::AraDisplayTransport> displayTransport;
    AraIdentityMap identityMap;

    std::vector<PendingRestoredClip> pendingRestoredClips;
    juce::ValueTree pendingRestoredTree;
    std::map<juce::String, juce::String> restoredModificationIds;   // archived persistent id -> current one
    std::map<juce::String, zantic::ara::ARARegionSequence*> restoredTrackIdentities;

    std::map<zantic::ara::ARARegionSequence*, juce::String> pendingTrackRenames;
    std::set<zantic::ara::ARAAudioSource*> samplesAccessPendingSources;
    std::map<const zantic::ara::ARAPlaybackRegion*, std::pair<juce::String, juce::String>> cachedClipRefs;

    bool editLockHeld = false;
    std::set<zantic::ara::ARAAudioSource*> sourcesHoldingAccessLock;

    // Each task is deleted when it leaves its list; the timer goes before them.
    TaskList runningAudioToMidi, queuedAudioToMidi;
    SpectrogramTaskList runningSpectrograms, queuedSpectrograms;
    LambdaTimer pollTimer { [this] { pollAnalysis(); } };

    bool isHostEditing() noexcept;
    bool writeArchive (juce::OutputStream&, const zantic::ara::ARAStoreObjectsFilter&);
    bool readArchive (zantic::ara::ARAInputStream&, const zantic::ara::ARARestoreObjectsFilter&);
    void remapRestoredRegion (juce::ValueTree& region, const zantic::ara::ARARestoreObjectsFilter&);
    bool hasEditor() const noexcept   { return ! editors.empty(); }
    bool canRead (const zantic::ara::ARAAudioSource*) const noexcept;
    void finishAudioToMidiTask (AudioToMidiTask&);
    void resumeReadableSources();
    void dropQueuedAudioToMidi (const zantic::ara::ARAAudioSource*);
    /** Every task of a sequence on its way out; none may outlive it. */
    void cancelAudioToMidiOfSequence (const zantic::ara::ARARegionSequence*);
    void cancelSpectrogramsOfSequence (const zantic::ara::ARARegionSequence*);
    void finishSpectrogramTask (SpectrogramTask&);
    /** A spectrogram request for every region of every modification of the source. */
    void queueSpectrogramsOfSource (zantic::ara::ARAAudioSource*);

    //==============================================================================
    void applyRegionPlaybackRange (zantic::ara::ARAPlaybackRegion*, double previousStart, double newStart, double newEnd);
    void applyRegionSourceRange (zantic::ara::ARAPlaybackRegion*, double previousStart, double newStart, double newEnd);
    juce::Colour trackColourOf (const zantic::ara::ARAColor*) const;
    void setRestageFlag (zantic::ara::ARAAudioSource*);

    /** Runs one step of a host callback; an exception is logged and the callback goes on. */
    template <typename Step>
    static void runStep (const char* what, Step&& step) noexcept
    {
        try
        {
            step();
        }
        catch (const std::exception& e)
        {
            juce::Logger::writeToLog (juce::String ("Ara DocController: ") + what + " failed: " + e.what());
        }
        catch (...)
        {
            juce::Logger::writeToLog (juce::String ("Ara DocController: ") + what + " failed");
        }
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZanticDocumentController)
    JUCE_DECLARE_NON_COPYABLE (ZanticDocumentController)
};

/** The plug-in's ARA factory: the host makes and ends the document controllers through it. */
const zantic::ara::ARAFactory* createARAFactory();
