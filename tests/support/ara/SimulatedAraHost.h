#pragma once

#include "support/ara/ContractBreaches.h"
#include "support/ara/SimulatedArchiving.h"
#include "support/ara/SimulatedAudioAccess.h"
#include "support/ara/SimulatedContentAccess.h"
#include "support/ara/SimulatedModelUpdates.h"
#include "support/ara/SimulatedPlaybackController.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <ARA_Library/Dispatch/ARAHostDispatch.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zantic::ara::testing
{
/** Binds one plug-in instance to a document controller in the given roles and hands back the
    instance's ARA extension; null when the instance offers none. */
using AraInstanceBinder = std::function<const ARA::ARAPlugInExtensionInstance* (juce::AudioProcessor&, ARA::ARADocumentControllerRef,
                                                                               ARA::ARAPlugInInstanceRoleFlags knownRoles,
                                                                               ARA::ARAPlugInInstanceRoleFlags assignedRoles)>;

/** The binder of processors in this process: through their JUCE ARA extension. */
AraInstanceBinder bindThroughJuceExtension();

/** An in-process host of one ARA document that drives the plug-in the way an ARA 2 DAW does,
    through the ARA API only: the host's controllers are the ARA library's host interfaces,
    the plug-in's document controller and instance roles are reached through the interfaces
    the factory and the bound instances hand out.

    It changes the model only inside edit cycles, in ARA's order: a region leaves its
    renderers before it goes, a sequence is emptied and an audio source has lost its
    modifications and its sample access before they go. A helper called outside an edit cycle
    opens one of its own; inside edit() it joins the open one. Sample access is switched outside
    edit cycles unless one is open.

    It serves audio (SimulatedAudioAccess), tempo, bar and key content (SimulatedContentAccess)
    from memory, records transport requests (SimulatedPlaybackController) and, when it polls,
    the plug-in's content-change notifications (SimulatedModelUpdates). It holds plug-in
    instances, binds them in any subset of the three roles, assigns regions and sequences to
    their renderers and tells their editor views about selections and hidden sequences.

    The model objects it returns are the plug-in's own, found from the references the plug-in
    hands back; that works only for a plug-in in this process.

    Every breach of the ARA contract by the plug-in is counted in getBreaches(). shutDown (or the
    destructor) destroys the bound instances first, then empties the document in one edit cycle,
    then destroys the controller and checks that no reader was left open.

    Message thread, except the audio reads it serves.
*/
class SimulatedAraHost
{
public:
    /** Where the host finds the plug-in's ARA side: its factory and the binder of its
        instances. Both default to the plug-in linked into this process (createARAFactory, the
        processors' JUCE extension); a loaded bundle can serve the same two. */
    struct Options
    {
        bool offersPlaybackControl = true;
        bool offersContentAccess = true;
        bool offersAudioAccess = true;
        bool offersModelUpdates = true;
        const ARA::ARAFactory* factory = nullptr;
        bool offersArchiving = true;
        AraInstanceBinder bindInstance {};
    };

    SimulatedAraHost();
    explicit SimulatedAraHost (Options options);
    ~SimulatedAraHost();

    /** The plug-in's references for its objects, as the host passes them in ARA calls. */
    static ARA::ARAMusicalContextRef refOf (const juce::ARAMusicalContext*) noexcept;
    static ARA::ARARegionSequenceRef refOf (const juce::ARARegionSequence*) noexcept;
    static ARA::ARAAudioSourceRef refOf (const juce::ARAAudioSource*) noexcept;
    static ARA::ARAAudioModificationRef refOf (const juce::ARAAudioModification*) noexcept;
    static ARA::ARAPlaybackRegionRef refOf (const juce::ARAPlaybackRegion*) noexcept;

    /** A restore filter as a host builds one: the C record points into this object. */
    struct RestoreFilter
    {
        bool documentData = true;
        std::vector<std::pair<std::string, std::string>> audioSourceIDs, audioModificationIDs;   // archived, current

        const ARA::ARARestoreObjectsFilter* get() const;

    private:
        mutable std::vector<ARA::ARAPersistentID> archivedSources, currentSources, archivedModifications, currentModifications;
        mutable ARA::ARARestoreObjectsFilter record {};
    };

    /** A store filter: the document data and the named sources and modifications. */
    struct StoreFilter
    {
        bool documentData = true;
        std::vector<const juce::ARAAudioSource*> audioSourcesToStore;
        std::vector<const juce::ARAAudioModification*> audioModificationsToStore;

        const ARA::ARAStoreObjectsFilter* get() const;

    private:
        mutable std::vector<ARA::ARAAudioSourceRef> sourceRefs;
        mutable std::vector<ARA::ARAAudioModificationRef> modificationRefs;
        mutable ARA::ARAStoreObjectsFilter record {};
    };

    /** The host's side of the plug-in's document controller. */
    ARA::Host::DocumentController& getHostDocumentController() noexcept   { return *hostController; }
    /** The plug-in's own controller and document (this process only). */
    ARA::PlugIn::DocumentController& getDocumentController() noexcept;
    juce::ARADocument* getDocument() noexcept;

    /** The plug-in's controller of the given type, or null. */
    template <typename Specialisation>
    Specialisation* getSpecialisation() noexcept
    {
        return juce::ARADocumentControllerSpecialisation::getSpecialisedDocumentController<Specialisation> (&getDocumentController());
    }

    const ARA::ARAFactory& getFactory() const noexcept           { return *options.factory; }
    SimulatedPlaybackController& getPlaybackController() noexcept { return playbackController; }
    SimulatedContentAccess& getContentAccess() noexcept          { return contentAccess; }
    SimulatedAudioAccess& getAudioAccess() noexcept              { return audioAccess; }
    SimulatedModelUpdates& getModelUpdates() noexcept            { return modelUpdates; }
    const ContractBreaches& getBreaches() const noexcept         { return breaches; }

    //==============================================================================
    // Edit cycles and polling
    void beginEditing();
    void endEditing();
    bool isEditing() const noexcept   { return editing; }

    /** Runs the changes in one edit cycle (or in the one already open). */
    template <typename Changes>
    void edit (Changes&& changes)
    {
        const EditScope scope (*this);
        changes();
    }

    /** The host's poll for model updates; what the plug-in delivered lands in getModelUpdates(). */
    void pollModelUpdates();

    //==============================================================================
    // Musical contexts
    /** A context whose tempo map is the given entries, with no bar signatures and no keys. */
    juce::ARAMusicalContext* addMusicalContext (const juce::String& name, std::vector<ARA::ARAContentTempoEntry> tempoEntries);
    /** Each tells the plug-in that the context's content changed in that scope (timing or harmony). */
    void setTempoEntries (juce::ARAMusicalContext*, std::vector<ARA::ARAContentTempoEntry>);
    void setBarSignatures (juce::ARAMusicalContext*, std::vector<ARA::ARAContentBarSignature>);
    void setKeySignatures (juce::ARAMusicalContext*, std::vector<SimulatedContentAccess::KeySignature>);
    void removeMusicalContext (juce::ARAMusicalContext*);

    //==============================================================================
    // Region sequences (host tracks); a name of nullopt is a track without a name
    juce::ARARegionSequence* addRegionSequence (std::optional<std::string> name, juce::ARAMusicalContext* context,
                                                std::optional<ARA::ARAColor> colour = {});
    void renameRegionSequence (juce::ARARegionSequence*, std::optional<std::string> name);
    void setRegionSequenceColour (juce::ARARegionSequence*, std::optional<ARA::ARAColor> colour);
    void setRegionSequenceOrder (juce::ARARegionSequence*, ARA::ARAInt32 orderIndex);
    /** Its regions go first. */
    void removeRegionSequence (juce::ARARegionSequence*);

    //==============================================================================
    // Audio sources and modifications
    juce::ARAAudioSource* addAudioSource (const std::string& name, double sampleRate, SimulatedAudioAccess::Samples samples,
                                          bool enableSampleAccess = true);
    /** New samples (and format): properties first when the format changes, then the content.
        A new format ends sample access for the change and gives it back after. */
    void replaceAudioSourceSamples (juce::ARAAudioSource*, double sampleRate, SimulatedAudioAccess::Samples samples);
    void enableSampleAccess (juce::ARAAudioSource*, bool enable);
    void deactivateAudioSourceForUndo (juce::ARAAudioSource*, bool deactivate);
    /** Its modifications and their regions go first, and its sample access ends before. */
    void removeAudioSource (juce::ARAAudioSource*);

    juce::ARAAudioModification* addAudioModification (juce::ARAAudioSource*, const std::string& persistentID,
                                                      std::optional<std::string> name = {});
    void deactivateAudioModificationForUndo (juce::ARAAudioModification*, bool deactivate);
    void removeAudioModification (juce::ARAAudioModification*);

    //==============================================================================
    // Playback regions
    struct RegionSpec
    {
        RegionSpec() = default;
        RegionSpec (ARA::ARATimePosition start, ARA::ARATimeDuration duration, ARA::ARATimePosition startInSource = 0.0)
            : playbackStart (start), playbackDuration (duration), modificationStart (startInSource) {}

        ARA::ARATimePosition playbackStart = 0.0;
        ARA::ARATimeDuration playbackDuration = 1.0;
        ARA::ARATimePosition modificationStart = 0.0;
        std::optional<ARA::ARATimeDuration> modificationDuration;   // the playback duration when absent
        std::optional<std::string> name;
        std::optional<ARA::ARAColor> colour;
        /** False sends the shorter record of hosts that predate region names and colours. */
        bool withNameAndColour = true;
    };

    /** A region's properties as the host keeps them: the record to change and send back with
        updatePlaybackRegion. The strings and colour live in the record. */
    struct RegionProperties
    {
        ARA::ARATimePosition startInPlaybackTime = 0.0, durationInPlaybackTime = 0.0;
        ARA::ARATimePosition startInModificationTime = 0.0, durationInModificationTime = 0.0;
        ARA::ARAPlaybackTransformationFlags transformationFlags = ARA::kARAPlaybackTransformationNoChanges;
        juce::ARARegionSequence* regionSequence = nullptr;
        std::optional<std::string> name;
        std::optional<ARA::ARAColor> colour;
        /** False sends the shorter record of hosts that predate region names and colours. */
        bool withNameAndColour = true;
    };

    juce::ARAPlaybackRegion* addPlaybackRegion (juce::ARAAudioModification*, juce::ARARegionSequence*, RegionSpec);
    RegionProperties propertiesOf (const juce::ARAPlaybackRegion*) const;
    void updatePlaybackRegion (juce::ARAPlaybackRegion*, const RegionProperties&);
    void movePlaybackRegion (juce::ARAPlaybackRegion*, ARA::ARATimePosition newPlaybackStart);
    void movePlaybackRegionInSource (juce::ARAPlaybackRegion*, ARA::ARATimePosition newModificationStart);
    void setPlaybackRegionColour (juce::ARAPlaybackRegion*, std::optional<ARA::ARAColor> colour);
    void movePlaybackRegionToSequence (juce::ARAPlaybackRegion*, juce::ARARegionSequence*);
    /** It leaves every renderer first. */
    void removePlaybackRegion (juce::ARAPlaybackRegion*);

    /** Reads the region's notes as an ARA host does, outside edit cycles: asks whether notes are
        available, then reads every event of a content reader (over the range in playback time,
        when given) and destroys it. None when the plug-in offers no notes. */
    std::optional<std::vector<ARA::ARAContentNote>> readNoteContent (juce::ARAPlaybackRegion*, std::optional<ARA::ARAContentTimeRange> range = {});

    //==============================================================================
    // Plug-in instances; the processor must carry JUCE's ARA extension
    juce::AudioProcessor* addInstance (std::unique_ptr<juce::AudioProcessor> processor);
    /** Binds through the plug-in's binding; a second bind of an instance does nothing. */
    void bind (juce::AudioProcessor* instance, ARA::ARAPlugInInstanceRoleFlags roles);
    void destroyInstance (juce::AudioProcessor* instance);
    juce::AudioProcessorARAExtension* extensionOf (juce::AudioProcessor* instance) const;

    /** Where a playback renderer's assignment happens: in an edit cycle (its own, or the open
        one), or outside them, as ARA allows only while the instance does not render; a host
        that does it while rendering breaks that rule, and the plug-in must survive it. */
    enum class Cycle { inEditCycle, outsideEditCycles };

    void assignToPlaybackRenderer (juce::AudioProcessor* instance, juce::ARAPlaybackRegion*, Cycle = Cycle::inEditCycle);
    void removeFromPlaybackRenderer (juce::AudioProcessor* instance, juce::ARAPlaybackRegion*, Cycle = Cycle::inEditCycle);

    /** Editor renderers change outside edit cycles (in the open one if there is one), also
        while the instance renders, as ARA allows. */
    void assignToEditorRenderer (juce::AudioProcessor* instance, juce::ARAPlaybackRegion*);
    void assignToEditorRenderer (juce::AudioProcessor* instance, juce::ARARegionSequence*);
    void removeFromEditorRenderer (juce::AudioProcessor* instance, juce::ARAPlaybackRegion*);
    void removeFromEditorRenderer (juce::AudioProcessor* instance, juce::ARARegionSequence*);

    struct Selection
    {
        std::vector<juce::ARAPlaybackRegion*> playbackRegions;
        std::vector<juce::ARARegionSequence*> regionSequences;
        std::optional<ARA::ARAContentTimeRange> timeRange;
    };

    void setSelection (juce::AudioProcessor* instance, const Selection&);
    void hideRegionSequences (juce::AudioProcessor* instance, const std::vector<juce::ARARegionSequence*>&);

    //==============================================================================
    // Archives
    SimulatedArchiving& getArchiving() noexcept   { return archiving; }

    struct StoreResult
    {
        bool succeeded = false;
        SimulatedArchive archive;
    };

    /** Stores the document (or what the filter names) outside edit cycles, under the factory's
        document archive id. */
    StoreResult storeArchive (const StoreFilter* filter = nullptr);
    /** Offers the archive to the plug-in inside an edit cycle (or the one already open); an
        archive stored under an id the factory neither uses nor reads is not offered: false. */
    bool restoreArchive (const SimulatedArchive& archive, const RestoreFilter* filter = nullptr);
    bool isArchiveIdAccepted (const std::string& documentArchiveID) const;

    //==============================================================================
    /** The host's name for an object it made (or had made), for failure messages. */
    std::string labelOf (const void* hostRef) const;
    bool isAlive (const void* hostRef) const;

    /** Ends the document as described above; the breaches stay readable. Called by the
        destructor when not called before. */
    void shutDown();

private:
    struct HostObject
    {
        std::string label;
        bool alive = true;
    };

    struct Instance
    {
        std::unique_ptr<juce::AudioProcessor> processor;
        const ARA::ARAPlugInExtensionInstance* extension = nullptr;
        std::unique_ptr<ARA::Host::PlaybackRenderer> playbackRenderer;
        std::unique_ptr<ARA::Host::EditorRenderer> editorRenderer;
        std::unique_ptr<ARA::Host::EditorView> editorView;
    };

    struct EditScope
    {
        explicit EditScope (SimulatedAraHost& h)  : host (h), opened (! h.editing)   { if (opened) host.beginEditing(); }
        ~EditScope()   { if (opened) host.endEditing(); }
        SimulatedAraHost& host;
        bool opened;
    };

    Options options;
    ContractBreaches breaches;
    SimulatedPlaybackController playbackController;
    SimulatedContentAccess contentAccess;
    SimulatedAudioAccess audioAccess { breaches };
    SimulatedModelUpdates modelUpdates;
    SimulatedArchiving archiving { breaches };
    std::vector<std::unique_ptr<HostObject>> hostObjects;   // their addresses are the host's references
    std::unique_ptr<ARA::Host::DocumentControllerHostInstance> hostInstance;
    std::unique_ptr<ARA::Host::DocumentController> hostController;   // made and ended through the factory
    std::vector<std::unique_ptr<Instance>> instances;
    bool editing = false;
    bool shutDownDone = false;

    const void* makeHostRef (const std::string& label);
    void markDestroyed (const void* hostRef);
    Instance* find (juce::AudioProcessor*) const;
    void updateRegionSequence (juce::ARARegionSequence*, std::optional<std::string> name, std::optional<ARA::ARAColor> colour,
                               ARA::ARAInt32 orderIndex);
    void takeOutOfRenderers (juce::ARAPlaybackRegion*);

    JUCE_DECLARE_NON_COPYABLE (SimulatedAraHost)
};
} // namespace zantic::ara::testing
