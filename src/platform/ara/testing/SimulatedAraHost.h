#pragma once

#include "platform/ara/ARADocumentControllerSpecialisation.h"
#include "platform/ara/AudioProcessorARAExtension.h"
#include "platform/ara/testing/ContractBreaches.h"
#include "platform/ara/testing/SimulatedArchiving.h"
#include "platform/ara/testing/SimulatedAudioAccess.h"
#include "platform/ara/testing/SimulatedContentAccess.h"
#include "platform/ara/testing/SimulatedModelUpdates.h"
#include "platform/ara/testing/SimulatedPlaybackController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zantic::ara::testing
{
/** An in-process host of one ARA document that drives the plug-in the way an ARA 2 DAW does.

    It makes its document controller through the plug-in's ARAFactory (a plain controller
    without one) and changes the model only inside edit cycles, in ARA's order: a region leaves
    its renderers before it goes, a sequence is emptied and an audio source has lost its
    modifications and its sample access before they go. A helper called outside an edit cycle
    opens one of its own; inside edit() it joins the open one. Sample access is switched outside
    edit cycles unless one is open.

    It serves audio (SimulatedAudioAccess), tempo, bar and key content (SimulatedContentAccess)
    from memory, records transport requests (SimulatedPlaybackController) and, when it polls,
    the plug-in's content-change notifications (SimulatedModelUpdates). It holds plug-in
    instances, binds them in any subset of the three roles, assigns regions and sequences to
    their renderers and tells their editor views about selections and hidden sequences.

    Every breach of the ARA contract by the plug-in is counted in getBreaches(). shutDown (or the
    destructor) destroys the bound instances first, then empties the document in one edit cycle,
    then destroys the controller and checks that no reader was left open.

    Message thread, except the audio reads it serves.
*/
class SimulatedAraHost
{
public:
    struct Options
    {
        bool offersPlaybackControl = true;
        bool offersContentAccess = true;
        bool offersAudioAccess = true;
        bool offersModelUpdates = true;
        /** The plug-in's factory; null makes a plain controller. */
        const ARAFactory* factory = nullptr;
        bool offersArchiving = true;
    };

    SimulatedAraHost();
    explicit SimulatedAraHost (Options options);
    ~SimulatedAraHost();

    DocumentController& getDocumentController() noexcept        { return *documentController; }
    ARADocument* getDocument() noexcept                          { return documentController->getDocument(); }

    /** The plug-in's controller of the given type, or null. */
    template <typename Specialisation>
    Specialisation* getSpecialisation() noexcept
    {
        return ARADocumentControllerSpecialisation::getSpecialisedDocumentController<Specialisation> (documentController);
    }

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
    ARAMusicalContext* addMusicalContext (const juce::String& name, std::vector<ARAContentTempoEntry> tempoEntries);
    /** Each tells the plug-in that the context's content changed in that scope (timing or harmony). */
    void setTempoEntries (ARAMusicalContext*, std::vector<ARAContentTempoEntry>);
    void setBarSignatures (ARAMusicalContext*, std::vector<ARAContentBarSignature>);
    void setKeySignatures (ARAMusicalContext*, std::vector<SimulatedContentAccess::KeySignature>);
    void removeMusicalContext (ARAMusicalContext*);

    //==============================================================================
    // Region sequences (host tracks); a name of nullopt is a track without a name
    ARARegionSequence* addRegionSequence (std::optional<std::string> name, ARAMusicalContext* context,
                                          std::optional<ARAColor> colour = {});
    void renameRegionSequence (ARARegionSequence*, std::optional<std::string> name);
    void setRegionSequenceColour (ARARegionSequence*, std::optional<ARAColor> colour);
    void setRegionSequenceOrder (ARARegionSequence*, ARAInt32 orderIndex);
    /** Its regions go first. */
    void removeRegionSequence (ARARegionSequence*);

    //==============================================================================
    // Audio sources and modifications
    ARAAudioSource* addAudioSource (const std::string& name, double sampleRate, SimulatedAudioAccess::Samples samples,
                                    bool enableSampleAccess = true);
    /** New samples (and format): properties first when the format changes, then the content.
        A new format ends sample access for the change and gives it back after. */
    void replaceAudioSourceSamples (ARAAudioSource*, double sampleRate, SimulatedAudioAccess::Samples samples);
    void enableSampleAccess (ARAAudioSource*, bool enable);
    void deactivateAudioSourceForUndo (ARAAudioSource*, bool deactivate);
    /** Its modifications and their regions go first, and its sample access ends before. */
    void removeAudioSource (ARAAudioSource*);

    ARAAudioModification* addAudioModification (ARAAudioSource*, const std::string& persistentID,
                                                std::optional<std::string> name = {});
    void deactivateAudioModificationForUndo (ARAAudioModification*, bool deactivate);
    void removeAudioModification (ARAAudioModification*);

    //==============================================================================
    // Playback regions
    struct RegionSpec
    {
        RegionSpec() = default;
        RegionSpec (ARATimePosition start, ARATimeDuration duration, ARATimePosition startInSource = 0.0)
            : playbackStart (start), playbackDuration (duration), modificationStart (startInSource) {}

        ARATimePosition playbackStart = 0.0;
        ARATimeDuration playbackDuration = 1.0;
        ARATimePosition modificationStart = 0.0;
        std::optional<ARATimeDuration> modificationDuration;   // the playback duration when absent
        std::optional<std::string> name;
        std::optional<ARAColor> colour;
        /** False sends the shorter record of hosts that predate region names and colours. */
        bool withNameAndColour = true;
    };

    ARAPlaybackRegion* addPlaybackRegion (ARAAudioModification*, ARARegionSequence*, RegionSpec);
    /** The region's current properties, to change and send back with updatePlaybackRegion. */
    ARAPlaybackRegionProperties propertiesOf (const ARAPlaybackRegion*) const;
    void updatePlaybackRegion (ARAPlaybackRegion*, const ARAPlaybackRegionProperties&);
    void movePlaybackRegion (ARAPlaybackRegion*, ARATimePosition newPlaybackStart);
    void movePlaybackRegionInSource (ARAPlaybackRegion*, ARATimePosition newModificationStart);
    void setPlaybackRegionColour (ARAPlaybackRegion*, std::optional<ARAColor> colour);
    void movePlaybackRegionToSequence (ARAPlaybackRegion*, ARARegionSequence*);
    /** It leaves every renderer first. */
    void removePlaybackRegion (ARAPlaybackRegion*);

    /** Reads the region's notes as an ARA host does, outside edit cycles: asks whether notes are
        available, then reads every event of a content reader (over the range in playback time,
        when given) and destroys it. None when the plug-in offers no notes. */
    std::optional<std::vector<ARAContentNote>> readNoteContent (ARAPlaybackRegion*, std::optional<ARAContentTimeRange> range = {});

    //==============================================================================
    // Plug-in instances; the processor must be an AudioProcessorARAExtension
    juce::AudioProcessor* addInstance (std::unique_ptr<juce::AudioProcessor> processor);
    void bind (juce::AudioProcessor* instance, ARAPlugInInstanceRoleFlags roles);
    void destroyInstance (juce::AudioProcessor* instance);
    AudioProcessorARAExtension* extensionOf (juce::AudioProcessor* instance) const;

    void assignToPlaybackRenderer (juce::AudioProcessor* instance, ARAPlaybackRegion*);
    void removeFromPlaybackRenderer (juce::AudioProcessor* instance, ARAPlaybackRegion*);
    void assignToEditorRenderer (juce::AudioProcessor* instance, ARAPlaybackRegion*);
    void assignToEditorRenderer (juce::AudioProcessor* instance, ARARegionSequence*);
    void setSelection (juce::AudioProcessor* instance, const ARAViewSelection&);
    void hideRegionSequences (juce::AudioProcessor* instance, const std::vector<ARARegionSequence*>&);

    //==============================================================================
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
    StoreResult storeArchive (const ARAHostStoreObjectsFilter* filter = nullptr);
    /** Offers the archive to the plug-in inside an edit cycle (or the one already open); an
        archive stored under an id the factory neither uses nor reads is not offered: false. */
    bool restoreArchive (const SimulatedArchive& archive, const ARAHostRestoreObjectsFilter* filter = nullptr);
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
    const ARAFactory* factory;
    DocumentController* documentController = nullptr;       // made and ended through the factory
    std::vector<std::unique_ptr<juce::AudioProcessor>> instances;
    bool editing = false;
    bool shutDownDone = false;

    const void* makeHostRef (const std::string& label);
    void markDestroyed (const void* hostRef);
    ARARegionSequenceProperties propertiesOf (const ARARegionSequence*) const;
    void updateRegionSequence (ARARegionSequence*, const ARARegionSequenceProperties&);
    void takeOutOfRenderers (ARAPlaybackRegion*);

    JUCE_DECLARE_NON_COPYABLE (SimulatedAraHost)
};
} // namespace zantic::ara::testing
