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
#include <juce_audio_processors/juce_audio_processors.h>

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
class ZanticDocumentController  : public juce::ARADocumentControllerSpecialisation,
                                  public GlobalState,
                                  public PitchModelDocControllerCallbacks,
                                  public PitchModel::Listener,
                                  public ProcessingLockInterface
{
public:
    ZanticDocumentController (const ARA::PlugIn::PlugInEntry* entry, const ARA::ARADocumentControllerHostInstance* hostInstance);
    ~ZanticDocumentController() override;

    /** The controller of a document; null for a document of another controller. */
    static ZanticDocumentController* of (const juce::ARADocument*) noexcept;

    //==============================================================================
    /** Shared with the bound instances: they publish the host position into it. */
    std::shared_ptr<zantic::AraDisplayTransport> getDisplayTransport() const   { return displayTransport; }
    SongDataModelAra* getSongModel() const noexcept;
    /** The document; JUCE's own getter is not const. */
    juce::ARADocument* getAraDocument() const noexcept   { return const_cast<ZanticDocumentController*> (this)->getDocument(); }

    /** Audio thread; fails while the host edits (and while sample access changes). */
    ScopedTryReadLock getProcessingLock() noexcept override;

    //==============================================================================
    // Track table
    AraIdentityMap& getIdentityMap() noexcept               { return identityMap; }

    /** The regions whose base identity is the text's, ordered by their sequence's order index,
        then document order, then the sequence's own order. */
    std::vector<juce::ARAPlaybackRegion*> regionsWithBase (const std::string& text) const;
    /** The text under which the region's results are stored in the host's project: its
        identity, or its base with a positional suffix when the base is shared, the region has a
        suffix, or its track has no name. */
    juce::String makeClipCacheKey (juce::ARAPlaybackRegion*);
    juce::ARAPlaybackRegion* findPlaybackRegionForClipKey (const std::string& clipKey, const juce::String& trackName,
                                                                 bool positionalOnly);
    /** A live sequence with the identity, else the one the last restore mapped it to. */
    juce::ARARegionSequence* findRegionSequenceByTrackId (const juce::String& trackIdentity) const;
    std::vector<juce::ARAPlaybackRegion*> regionsOfSequenceInSource (const juce::ARARegionSequence*,
                                                                           const juce::ARAAudioSource*) const;
    /** The document's sequences whose track key is the key, in document order. */
    std::vector<juce::ARARegionSequence*> findRegionSequencesForTrack (const juce::String& trackKey);
    juce::ARARegionSequence* findRegionSequenceForTrack (const juce::String& trackKey);

    /** Results of one region: mode 1 (restored) waits in the pending clips for the
        reconciliation; any other mode goes to the note model at once. */
    void applyRegionResults (const std::string& clipKey, const std::string& trackName, PitchModel::ResultsPtr results,
                             int mode, const juce::String& trackReference);
    /** An empty clip key erases the region's entry. */
    void setCachedClipRef (const juce::ARAPlaybackRegion*, const juce::String& clipKey, const juce::String& trackReference);
    /** A deep copy; an invalid tree changes nothing. */
    void setPendingRestoredTree (const juce::ValueTree& tree);

    /** The note model's tree with each track of a region sequence described ("araTrackName",
        "araTrackIdentity", "araTrackOrder", "araTrackRegions"), as the host's project keeps it.
        isStoredInArchive says whether a modification's results go into the same archive. */
    juce::ValueTree makeTrackMetadataTree (const std::function<bool (const juce::ARAAudioModification*)>& isStoredInArchive);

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
    bool storeArchive (juce::OutputStream& output, const juce::ARAStoreObjectsFilter* filter);
    /** Leaves what it reads pending for syncTracksFromAra; false when the archive is refused,
        damaged or cut, keeping what was read whole. filter null: the whole document. */
    bool restoreArchive (juce::ARAInputStream& input, const juce::ARARestoreObjectsFilter* filter);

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
    const std::map<const juce::ARAPlaybackRegion*, std::pair<juce::String, juce::String>>& getCachedClipRefs() const noexcept   { return cachedClipRefs; }
    std::map<juce::String, juce::ARARegionSequence*>& getRestoredTrackIdentities() noexcept   { return restoredTrackIdentities; }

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
    std::string resultKeyForRegion (const juce::ARAPlaybackRegion*);
    PitchModel::ResultsPtr getResultsForRegion (const juce::ARAPlaybackRegion*);

    /** Tells the host that the notes of the region named by the result key changed; held for
        its next model-update poll. A key naming no region does nothing. */
    void notifyTrackContentChanged (const juce::String& resultKey);
    /** Tells the host about every region of the track: the rendered signal changed, or (false)
        nothing that it reads changed. Nothing while the host edits. */
    void notifyTrackRegionsChanged (const juce::String& trackKey, bool signalChanged);

    /** The track whose notes the audition keyboard plays; a change silences the keyboard first. */
    void setAuditionRegionSequence (const juce::ARARegionSequence*);
    void setAuditionRegionSequence (const juce::String& trackKey);

    //==============================================================================
    // Analysis: one drum task runs at a time; finished ones are collected on the message
    // thread (timer, host poll) and copied onto every region of their sources.
    using SequenceAndRegion = std::pair<juce::ARARegionSequence*, juce::ARAPlaybackRegion*>;
    using TaskList = std::vector<std::unique_ptr<AudioToMidiTask>>;

    /** True when a task was queued: the track exists and no task covers the request. */
    bool queueAudioToMidi (juce::ARARegionSequence*, juce::ARAPlaybackRegion*);
    /** Starts the first queued task whose sources can all be read, outside edit cycles only. */
    void startNextAudioToMidiTask();
    /** Stores the results of finished tasks, outside edit cycles only. */
    void takeAudioToMidiResults();
    /** Copies each job's usable result onto every region of the task's track that plays the
        job's source, and tells the host. */
    void storeAudioToMidiResults (AudioToMidiTask&, const juce::String& trackKey);
    void pollAnalysis();

    /** Cancels the running tasks that read the source; their (sequence, region) join the list. */
    void cancelAudioToMidiForSource (const juce::ARAAudioSource*, std::vector<SequenceAndRegion>* cancelled = nullptr);
    /** The sequence's running task, else its first queued one; false when it had none. */
    bool cancelAudioToMidiForTrack (const juce::ARARegionSequence*);
    void cancelAllAudioToMidi();
    /** Cancels and re-queues the work on a source whose audio changed. */
    void invalidateSourceAnalysis (juce::ARAAudioSource*);

    AudioToMidiTask* findRunningAudioToMidiTask (const juce::ARARegionSequence*, const juce::ARAPlaybackRegion*,
                                                 const std::string& algorithm) const;
    AudioToMidiTask* findQueuedAudioToMidiTask (const juce::ARARegionSequence*, const juce::ARAPlaybackRegion*,
                                                const std::string& algorithm) const;
    /** A task running or waiting with a job on the source. */
    bool hasAudioToMidiWorkOn (const juce::ARAAudioSource*) const;
    const TaskList& getRunningAudioToMidiTasks() const noexcept   { return runningAudioToMidi; }
    const TaskList& getQueuedAudioToMidiTasks() const noexcept    { return queuedAudioToMidi; }
    bool isPollingAnalysis() const noexcept                       { return pollTimer.isTimerRunning(); }

    //==============================================================================
    // Spectrograms: up to five tasks run at once; their layers go to every region of their
    // sources, as the notes do.
    using SpectrogramTaskList = std::vector<std::unique_ptr<SpectrogramTask>>;
    static constexpr size_t maxRunningSpectrograms = 5;

    /** Queues a task unless one covers the request, then tries to start one. */
    void queueSpectrogram (juce::ARARegionSequence*, juce::ARAPlaybackRegion*);
    /** Starts the first queued task whose sources can all be read, outside edit cycles only. */
    void startNextSpectrogramTask();
    /** Stores the layers of finished tasks, outside edit cycles only. */
    void takeSpectrogramResults();

    /** Cancels the running tasks with a job on the source and drops the queued ones; true when
        any went. The other regions those tasks covered are queued again. */
    bool cancelSpectrogramForSource (const juce::ARAAudioSource*);
    /** The sequence's running task, else its first queued one; false when it had none. */
    bool cancelSpectrogramForTrack (const juce::ARARegionSequence*);
    void cancelAllSpectrograms();

    SpectrogramTask* findRunningSpectrogramTask (const juce::ARARegionSequence*, const juce::ARAPlaybackRegion*) const;
    SpectrogramTask* findQueuedSpectrogramTask (const juce::ARARegionSequence*, const juce::ARAPlaybackRegion*) const;
    const SpectrogramTaskList& getRunningSpectrogramTasks() const noexcept   { return runningSpectrograms; }
    const SpectrogramTaskList& getQueuedSpectrogramTasks() const noexcept    { return queuedSpectrograms; }
    /** Sources whose spectrograms wait for their sample access to come back. */
    const std::set<juce::ARAAudioSource*>& getSamplesAccessPendingSources() const noexcept   { return samplesAccessPendingSources; }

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
    juce::ARAPlaybackRenderer* doCreatePlaybackRenderer() override;
    juce::ARAEditorRenderer* doCreateEditorRenderer() override;
    juce::ARAEditorView* doCreateEditorView() override;

    // Content: notes of playback regions with results. A host's request for notes analyses the
    // source's regions that have none; the analysis stays incomplete while work on it remains.
    bool doIsPlaybackRegionContentAvailable (const ARA::PlugIn::PlaybackRegion*, ARA::ARAContentType) override;
    ARA::ARAContentGrade doGetPlaybackRegionContentGrade (const ARA::PlugIn::PlaybackRegion*, ARA::ARAContentType) override;
    ARA::PlugIn::ContentReader* doCreatePlaybackRegionContentReader (ARA::PlugIn::PlaybackRegion*, ARA::ARAContentType,
                                                                     const ARA::ARAContentTimeRange*) override;
    bool doIsAudioSourceContentAnalysisIncomplete (const ARA::PlugIn::AudioSource*, ARA::ARAContentType) override;
    void doRequestAudioSourceContentAnalysis (ARA::PlugIn::AudioSource*, const std::vector<ARA::ARAContentType>&) override;

    juce::ARAMusicalContext* doCreateMusicalContext (juce::ARADocument*, ARA::ARAMusicalContextHostRef) override;
    juce::ARARegionSequence* doCreateRegionSequence (juce::ARADocument*, ARA::ARARegionSequenceHostRef) override;
    juce::ARAAudioSource* doCreateAudioSource (juce::ARADocument*, ARA::ARAAudioSourceHostRef) override;
    juce::ARAAudioModification* doCreateAudioModification (juce::ARAAudioSource*, ARA::ARAAudioModificationHostRef,
                                                           const juce::ARAAudioModification*) override;
    juce::ARAPlaybackRegion* doCreatePlaybackRegion (juce::ARAAudioModification*, ARA::ARAPlaybackRegionHostRef) override;

    //==============================================================================
    // Archives: no exception leaves them; a damaged archive keeps what was read and succeeds.
    bool doRestoreObjectsFromStream (juce::ARAInputStream&, const juce::ARARestoreObjectsFilter*) override;
    bool doStoreObjectsToStream (juce::ARAOutputStream&, const juce::ARAStoreObjectsFilter*) override;

    //==============================================================================
    // Edit cycles
    void willBeginEditing (juce::ARADocument*) override;
    void didEndEditing (juce::ARADocument*) override;
    void willNotifyModelUpdates (juce::ARADocument*) override;
    void willDestroyDocument (juce::ARADocument*) override;

    // Tracks
    void didAddRegionSequenceToDocument (juce::ARADocument*, juce::ARARegionSequence*) override;
    void willRemoveRegionSequenceFromDocument (juce::ARADocument*, juce::ARARegionSequence*) override;
    void willUpdateRegionSequenceProperties (juce::ARARegionSequence*,
                                             ARA::PlugIn::PropertiesPtr<ARA::ARARegionSequenceProperties>) override;
    void didUpdateRegionSequenceProperties (juce::ARARegionSequence*) override;

    // Regions
    void didAddPlaybackRegionToRegionSequence (juce::ARARegionSequence*, juce::ARAPlaybackRegion*) override;
    void willRemovePlaybackRegionFromRegionSequence (juce::ARARegionSequence*, juce::ARAPlaybackRegion*) override;
    void willUpdatePlaybackRegionProperties (juce::ARAPlaybackRegion*,
                                             ARA::PlugIn::PropertiesPtr<ARA::ARAPlaybackRegionProperties>) override;
    void willDestroyPlaybackRegion (juce::ARAPlaybackRegion*) override;

    // Audio sources and modifications
    void willUpdateAudioSourceProperties (juce::ARAAudioSource*, ARA::PlugIn::PropertiesPtr<ARA::ARAAudioSourceProperties>) override;
    void doUpdateAudioSourceContent (juce::ARAAudioSource*, juce::ARAContentUpdateScopes) override;
    void willEnableAudioSourceSamplesAccess (juce::ARAAudioSource*, bool enable) override;
    void didEnableAudioSourceSamplesAccess (juce::ARAAudioSource*, bool enable) override;
    void didDeactivateAudioSourceForUndoHistory (juce::ARAAudioSource*, bool deactivate) override;
    void willDestroyAudioSource (juce::ARAAudioSource*) override;
    void didDeactivateAudioModificationForUndoHistory (juce::ARAAudioModification*, bool deactivate) override;
    void didAddPlaybackRegionToAudioModification (juce::ARAAudioModification*, juce::ARAPlaybackRegion*) override;
    void willRemovePlaybackRegionFromAudioModification (juce::ARAAudioModification*, juce::ARAPlaybackRegion*) override;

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
    void onPlaybackRegionColorChanged (juce::ARAPlaybackRegion*, juce::Colour colour);

private:
    //==============================================================================
    juce::ReadWriteLock processingLock;
    std::shared_ptr<zantic::AraDisplayTransport> displayTransport;
    AraIdentityMap identityMap;

    std::vector<PendingRestoredClip> pendingRestoredClips;
    juce::ValueTree pendingRestoredTree;
    std::map<juce::String, juce::String> restoredModificationIds;   // archived persistent id -> current one
    std::map<juce::String, juce::ARARegionSequence*> restoredTrackIdentities;

    std::map<juce::ARARegionSequence*, juce::String> pendingTrackRenames;
    std::set<juce::ARAAudioSource*> samplesAccessPendingSources;
    std::map<const juce::ARAPlaybackRegion*, std::pair<juce::String, juce::String>> cachedClipRefs;

    bool editLockHeld = false;
    std::set<juce::ARAAudioSource*> sourcesHoldingAccessLock;

    // Each task is deleted when it leaves its list; the timer goes before them.
    TaskList runningAudioToMidi, queuedAudioToMidi;
    SpectrogramTaskList runningSpectrograms, queuedSpectrograms;
    LambdaTimer pollTimer { [this] { pollAnalysis(); } };

    bool isHostEditing() noexcept;
    bool writeArchive (juce::OutputStream&, const juce::ARAStoreObjectsFilter&);
    bool readArchive (juce::ARAInputStream&, const juce::ARARestoreObjectsFilter&);
    void remapRestoredRegion (juce::ValueTree& region, const juce::ARARestoreObjectsFilter&);
    bool hasEditor() const noexcept   { return ! editors.empty(); }
    bool canRead (const juce::ARAAudioSource*) const noexcept;
    void finishAudioToMidiTask (AudioToMidiTask&);
    void resumeReadableSources();
    void dropQueuedAudioToMidi (const juce::ARAAudioSource*);
    /** Every task of a sequence on its way out; none may outlive it. */
    void cancelAudioToMidiOfSequence (const juce::ARARegionSequence*);
    void cancelSpectrogramsOfSequence (const juce::ARARegionSequence*);
    void finishSpectrogramTask (SpectrogramTask&);
    /** A spectrogram request for every region of every modification of the source. */
    void queueSpectrogramsOfSource (juce::ARAAudioSource*);

    //==============================================================================
    void applyRegionPlaybackRange (juce::ARAPlaybackRegion*, double previousStart, double newStart, double newEnd);
    void applyRegionSourceRange (juce::ARAPlaybackRegion*, double previousStart, double newStart, double newEnd);
    juce::Colour trackColourOf (const ARA::ARAColor*) const;
    void setRestageFlag (juce::ARAAudioSource*);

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

// The plug-in's ARA factory (declared by JUCE): the host makes and ends the document controllers through it.
