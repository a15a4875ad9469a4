/*
 * Plays the host side of ARA: it creates a document controller from a factory, drives it with
 * model edits, content and samples, and records breaches of the contract. Each model object gets a
 * ref from makeHostRef that travels with it to the controller; for musical contexts and audio
 * sources the ref is also the key to their simulated content. Model changes run through edit.
 * Removal works from the dependants upwards: regions leave the renderers, children go before
 * parents, and a ref is marked dead only after its object is destroyed. shutDown applies the same
 * order to the whole document.
 */
#include "platform/ara/testing/SimulatedAraHost.h"

#include <algorithm>

namespace zantic::ara::testing
{
namespace
{
const ARAFactory* plainFactory()
{
    return ARADocumentControllerSpecialisation::createARAFactory<ARADocumentControllerSpecialisation>();
}

// Copies the text, so the result survives a change to the model object the pointer came from. Null
// becomes nullopt, which keeps an object without a name distinct from one with an empty name.
std::optional<std::string> nameOf (ARAUtf8String name)
{
    return name != nullptr ? std::optional<std::string> (name) : std::nullopt;
}
} // namespace

SimulatedAraHost::SimulatedAraHost()   : SimulatedAraHost (Options {}) {}

// modelUpdates gets a callback to isAlive, so it can ask whether a ref it is handed still belongs
// to a living object. Without a factory in the options the plain specialisation's factory is used.
SimulatedAraHost::SimulatedAraHost (Options o)
    : options (o),
      modelUpdates (breaches, [this] (const void* ref) { return isAlive (ref); }),
      factory (o.factory != nullptr ? o.factory : plainFactory())
{
    ARADocumentControllerHostInstance instance;
    // An option that is off passes null in place of the interface. That is the case
    // HostAudioReader and HostContentReader test for before they ask for a reader.
    instance.playbackController = options.offersPlaybackControl ? &playbackController : nullptr;
    instance.contentAccessController = options.offersContentAccess ? &contentAccess : nullptr;
    instance.audioAccessController = options.offersAudioAccess ? &audioAccess : nullptr;
    instance.modelUpdateController = options.offersModelUpdates ? &modelUpdates : nullptr;
    instance.archivingController = options.offersArchiving ? &archiving : nullptr;
    documentController = factory->createDocumentController (instance);
}

SimulatedAraHost::~SimulatedAraHost()
{
    shutDown();
}

void SimulatedAraHost::shutDown()
{
    // The exchange sets the flag and tests its old value in one step, so an explicit shutDown
    // followed by the destructor tears down once. A second run would use a null
    // documentController.
    if (std::exchange (shutDownDone, true))
        return;

    // Closes a cycle the caller left open by beginEditing, so the teardown below starts outside of
    // any manual edit.
    if (editing)
        endEditing();

    // Instances go first, while the controller and the model objects their renderers may refer to
    // still exist. destroyInstance erases the entry, so the loop ends when the list is empty.
    while (! instances.empty())
        destroyInstance (instances.back().get());

    auto* document = getDocument();

    // Access ends before the edit below, so removeAudioSource finds it already off and does not
    // switch it inside that cycle. This loop can walk the document's own list because switching
    // access adds or removes no source.
    for (auto* source : document->getAudioSources())
        if (source->isSampleAccessEnabled())
            enableSampleAccess (source, false);

    edit ([&]
    {
        // The loop runs over a copy because removeAudioSource takes the source out of the
        // document's list, which would invalidate the iterators. Its modifications and their
        // regions go with it.
        for (auto* source : std::vector<ARAAudioSource*> (document->getAudioSources()))
            removeAudioSource (source);

        // Sources have taken their modifications' regions along by now, so the sequences left here
        // are normally empty. They go before the contexts they belong to.
        for (auto* sequence : std::vector<ARARegionSequence*> (document->getRegionSequences()))
            removeRegionSequence (sequence);

        for (auto* context : std::vector<ARAMusicalContext*> (document->getMusicalContexts()))
            removeMusicalContext (context);
    });

    // The model graph is empty at this point. The checks for open readers come after this call, so
    // readers the controller closes during its own destruction do not count as breaches.
    factory->destroyDocumentController (documentController);
    documentController = nullptr;

    audioAccess.checkAllReadersClosed ("when the document controller was destroyed");

    if (contentAccess.getNumOpenReaders() > 0)
        breaches.record (ContractBreaches::contentReaderLeftOpen, "content readers were still open when the document controller was destroyed");
}

//==============================================================================
const void* SimulatedAraHost::makeHostRef (const std::string& label)
{
    // The ref is the address of a heap object, so it stays the same when the vector grows. Entries
    // are marked dead rather than erased, so a later object cannot get the address of a destroyed
    // one.
    hostObjects.push_back (std::make_unique<HostObject> (HostObject { label, true }));
    return hostObjects.back().get();
}

// Clears the flag but keeps the entry, so labelOf can still name the object in a breach recorded
// after its destruction. An unknown ref changes nothing.
void SimulatedAraHost::markDestroyed (const void* hostRef)
{
    for (auto& o : hostObjects)
        if (o.get() == hostRef)
            o->alive = false;
}

// False both for a destroyed object and for a pointer that did not come from makeHostRef. The ref
// is only compared by address and not dereferenced, so a stray pointer may be passed.
bool SimulatedAraHost::isAlive (const void* hostRef) const
{
    return std::any_of (hostObjects.begin(), hostObjects.end(), [hostRef] (const auto& o) { return o.get() == hostRef && o->alive; });
}

std::string SimulatedAraHost::labelOf (const void* hostRef) const
{
    for (const auto& o : hostObjects)
        if (o.get() == hostRef)
            return o->label;

    return "an object the host never made";
}

//==============================================================================
void SimulatedAraHost::beginEditing()
{
    // Manual cycles do not nest: a second beginEditing without an endEditing asserts. The flag is
    // set before the controller is called, so it already reads true for code that runs during the
    // call.
    jassert (! editing);
    editing = true;
    documentController->beginEditing();
}

void SimulatedAraHost::endEditing()
{
    jassert (editing);
    editing = false;
    documentController->endEditing();
}

// Gives nullopt when the plug-in offers no notes or fails to serve them, and an empty vector when
// it serves a reader with no events. Only the failure to serve is recorded as a breach.
std::optional<std::vector<ARAContentNote>> SimulatedAraHost::readNoteContent (ARAPlaybackRegion* region, std::optional<ARAContentTimeRange> range)
{
    auto& controller = getDocumentController();

    if (! controller.isPlaybackRegionContentAvailable (region, kARAContentTypeNotes))
        return std::nullopt;

    // The range pointer refers to this method's own parameter, which lives until it returns. No
    // range is passed as null, which asks for the notes of the whole region.
    auto reader = controller.createPlaybackRegionContentReader (region, kARAContentTypeNotes, range ? &*range : nullptr);

    // The controller has just said that notes are available, so a null reader here contradicts its
    // own answer.
    if (reader == nullptr)
    {
        breaches.record (ContractBreaches::contentOfferedButNotServed, "notes of " + labelOf (region->getHostRef()) + " offered but no reader made");
        return std::nullopt;
    }

    std::vector<ARAContentNote> notes;

    // Each record is copied out by value, so the returned notes do not depend on storage behind
    // the reader. The event count is read once, before the loop.
    for (ARAInt32 i = 0, n = reader->getEventCount(); i < n; ++i)
        notes.push_back (*static_cast<const ARAContentNote*> (reader->getDataForEvent (i)));

    return notes;
}

// In ARA the plug-in holds back its model notifications until the host asks for them. This call is
// that request, and the answers arrive at modelUpdates.
void SimulatedAraHost::pollModelUpdates()
{
    documentController->notifyModelUpdates();
}

//==============================================================================
ARAMusicalContext* SimulatedAraHost::addMusicalContext (const juce::String& name, std::vector<ARAContentTempoEntry> tempoEntries)
{
    const auto label = name.toStdString();
    const auto* ref = makeHostRef ("musical context " + label);
    // The content is registered under the ref before the context is created, so a plug-in that
    // reads it during createMusicalContext already finds it.
    contentAccess.setTempoEntries (ref, std::move (tempoEntries));
    contentAccess.setBarSignatures (ref, {});

    ARAMusicalContextProperties properties;
    properties.name = label.c_str();
    // The current count puts the new context at the end: with two contexts in the document it gets
    // index 2.
    properties.orderIndex = (ARAInt32) getDocument()->getMusicalContexts().size();

    ARAMusicalContext* context = nullptr;
    edit ([&] { context = documentController->createMusicalContext (ref, properties); });
    return context;
}

void SimulatedAraHost::setTempoEntries (ARAMusicalContext* context, std::vector<ARAContentTempoEntry> entries)
{
    // The new entries are in place before the controller is told, so a plug-in that reads them
    // back inside the notification gets the new tempo. The null range marks the whole timeline as
    // changed. setBarSignatures and setKeySignatures keep the same order.
    contentAccess.setTempoEntries (context->getHostRef(), std::move (entries));
    edit ([&] { documentController->updateMusicalContextContent (context, nullptr, ARAContentUpdateScopes::timingIsAffected().getFlags()); });
}

void SimulatedAraHost::setBarSignatures (ARAMusicalContext* context, std::vector<ARAContentBarSignature> signatures)
{
    contentAccess.setBarSignatures (context->getHostRef(), std::move (signatures));
    edit ([&] { documentController->updateMusicalContextContent (context, nullptr, ARAContentUpdateScopes::timingIsAffected().getFlags()); });
}

void SimulatedAraHost::setKeySignatures (ARAMusicalContext* context, std::vector<SimulatedContentAccess::KeySignature> keys)
{
    contentAccess.setKeySignatures (context->getHostRef(), std::move (keys));
    // Key signatures do not move anything in time, so the scope names harmonies where tempo and
    // bar changes name timing.
    edit ([&] { documentController->updateMusicalContextContent (context, nullptr, ARAContentUpdateScopes::harmoniesAreAffected().getFlags()); });
}

void SimulatedAraHost::removeMusicalContext (ARAMusicalContext* context)
{
    // The ref is fetched first because the context cannot be asked for it once it is destroyed.
    const auto* ref = context->getHostRef();

    edit ([&]
    {
        // A context's sequences go before it, each taking its own regions along. The copy is
        // needed because the context's list shrinks with every removal.
        for (auto* sequence : std::vector<ARARegionSequence*> (context->getRegionSequences()))
            removeRegionSequence (sequence);

        documentController->destroyMusicalContext (context);
    });

    // The ref counts as alive while the controller destroys the context, so a model update sent
    // during that call still names a living object. One that comes later does not.
    markDestroyed (ref);

    if (contentAccess.getNumOpenReaders (ref) > 0)
        breaches.record (ContractBreaches::contentReaderLeftOpen, "a content reader of " + labelOf (ref) + " was left open");
}

//==============================================================================
ARARegionSequenceProperties SimulatedAraHost::propertiesOf (const ARARegionSequence* sequence) const
{
    // The name and color pointers are those of the sequence itself, not copies. Whoever sends the
    // result back must mind that an update can replace what they point at.
    ARARegionSequenceProperties properties;
    properties.name = sequence->getName();
    properties.orderIndex = sequence->getOrderIndex();
    properties.musicalContextRef = sequence->getMusicalContext();
    properties.color = sequence->getColor();
    return properties;
}

void SimulatedAraHost::updateRegionSequence (ARARegionSequence* sequence, const ARARegionSequenceProperties& properties)
{
    edit ([&] { documentController->updateRegionSequenceProperties (sequence, properties); });
}

ARARegionSequence* SimulatedAraHost::addRegionSequence (std::optional<std::string> name, ARAMusicalContext* context,
                                                        std::optional<ARAColor> colour)
{
    const auto* ref = makeHostRef ("track " + name.value_or ("(no name)"));

    ARARegionSequenceProperties properties;
    // A missing name goes to the controller as null, while the host's own label says "(no name)".
    // The name and colour pointers refer to this method's parameters, which outlive the edit call.
    properties.name = name ? name->c_str() : nullptr;
    properties.orderIndex = (ARAInt32) getDocument()->getRegionSequences().size();
    properties.musicalContextRef = context;
    properties.color = colour ? &*colour : nullptr;

    ARARegionSequence* sequence = nullptr;
    edit ([&] { sequence = documentController->createRegionSequence (ref, properties); });
    return sequence;
}

void SimulatedAraHost::renameRegionSequence (ARARegionSequence* sequence, std::optional<std::string> name)
{
    auto properties = propertiesOf (sequence);
    properties.name = name ? name->c_str() : nullptr;
    updateRegionSequence (sequence, properties);
}

void SimulatedAraHost::setRegionSequenceColour (ARARegionSequence* sequence, std::optional<ARAColor> colour)
{
    // The name is copied because the properties would otherwise carry a pointer into the sequence
    // that the update is about to rewrite. The colour needs no such copy, as it is replaced by the
    // parameter.
    const auto keptName = nameOf (sequence->getName());
    auto properties = propertiesOf (sequence);
    properties.name = keptName ? keptName->c_str() : nullptr;
    properties.color = colour ? &*colour : nullptr;
    updateRegionSequence (sequence, properties);
}

void SimulatedAraHost::setRegionSequenceOrder (ARARegionSequence* sequence, ARAInt32 orderIndex)
{
    // Only the order changes, so both the name and the colour are kept, and both are copied before
    // the sequence is updated from them.
    const auto keptName = nameOf (sequence->getName());
    const auto keptColour = sequence->getColor() != nullptr ? std::optional<ARAColor> (*sequence->getColor()) : std::nullopt;
    auto properties = propertiesOf (sequence);
    properties.name = keptName ? keptName->c_str() : nullptr;
    properties.color = keptColour ? &*keptColour : nullptr;
    properties.orderIndex = orderIndex;
    updateRegionSequence (sequence, properties);
}

void SimulatedAraHost::removeRegionSequence (ARARegionSequence* sequence)
{
    const auto* ref = sequence->getHostRef();

    edit ([&]
    {
        // The regions go first, so no region is left that points at a destroyed sequence. Their
        // modifications stay in the document.
        for (auto* region : std::vector<ARAPlaybackRegion*> (sequence->getPlaybackRegions()))
            removePlaybackRegion (region);

        // Only editor renderers are given whole sequences, through assignToEditorRenderer. Every
        // instance is asked to drop this one before the controller destroys it, so no renderer
        // keeps a dangling pointer.
        for (auto& instance : instances)
            if (auto* renderer = extensionOf (instance.get())->getEditorRenderer())
                renderer->removeRegionSequence (sequence);

        documentController->destroyRegionSequence (sequence);
    });

    markDestroyed (ref);
}

//==============================================================================
ARAAudioSource* SimulatedAraHost::addAudioSource (const std::string& name, double sampleRate, SimulatedAudioAccess::Samples samples,
                                                  bool enableAccess)
{
    const auto* ref = makeHostRef ("audio source " + name);

    ARAAudioSourceProperties properties;
    properties.name = name.c_str();
    // The name doubles as the persistent ID, so names should be unique within a document for
    // archives to tell sources apart.
    properties.persistentID = name.c_str();
    properties.sampleRate = sampleRate;
    // Samples hold one vector per channel, and the first gives the length for all: two vectors of
    // 48000 values make 2 channels and 48000 samples. This must be read before the samples are
    // moved into audioAccess below.
    properties.channelCount = (ARAChannelCount) samples.size();
    properties.sampleCount = samples.empty() ? 0 : (ARASampleCount) samples.front().size();

    audioAccess.addSource (ref, name, std::move (samples));

    ARAAudioSource* source = nullptr;
    edit ([&] { source = documentController->createAudioSource (ref, properties); });

    // Access is switched on only once the source exists, as enableSampleAccess needs the source to
    // reach its host ref and to tell the controller.
    if (enableAccess)
        enableSampleAccess (source, true);

    return source;
}

void SimulatedAraHost::replaceAudioSourceSamples (ARAAudioSource* source, double sampleRate, SimulatedAudioAccess::Samples samples)
{
    // The shape is taken before the lambda moves the samples away. Going from 2 channels of 48000
    // samples to 2 of 24000 is a format change; new values in the same shape at the same rate are
    // not, and then access stays on and only the content update is sent.
    const auto channels = (ARAChannelCount) samples.size();
    const auto length = samples.empty() ? (ARASampleCount) 0 : (ARASampleCount) samples.front().size();
    const auto formatChanges = channels != source->getChannelCount() || length != source->getSampleCount() || sampleRate != source->getSampleRate();

    // No reader may see the format change under it: access ends first and comes back after.
    const auto accessWasEnabled = source->isSampleAccessEnabled();

    if (formatChanges && accessWasEnabled)
        enableSampleAccess (source, false);

    edit ([&]
    {
        if (formatChanges)
        {
            // Name and persistent ID are passed back unchanged, but as copies, because the update
            // may replace the strings they came from.
            const auto name = nameOf (source->getName());
            const std::string persistentID = source->getPersistentID();

            ARAAudioSourceProperties properties;
            properties.name = name ? name->c_str() : nullptr;
            properties.persistentID = persistentID.c_str();
            properties.sampleRate = sampleRate;
            properties.channelCount = channels;
            properties.sampleCount = length;
            documentController->updateAudioSourceProperties (source, properties);
        }

        // The samples are swapped after the format update and before the content notification, so
        // a plug-in that responds to the notification reads the new data in the format it has
        // already been told.
        audioAccess.setSamples (source->getHostRef(), std::move (samples));
        documentController->updateAudioSourceContent (source, nullptr, ARAContentUpdateScopes::samplesAreAffected().getFlags());
    });

    if (formatChanges && accessWasEnabled)
        enableSampleAccess (source, true);
}

void SimulatedAraHost::enableSampleAccess (ARAAudioSource* source, bool enable)
{
    const auto* ref = source->getHostRef();

    // The two directions mirror each other. To enable, the simulated access opens first, so the
    // plug-in can create readers within the controller call. To disable, the plug-in is told first
    // and can close its readers while access still holds; what remains open afterwards is a
    // breach.
    if (enable)
    {
        audioAccess.setAccessEnabled (ref, true);
        documentController->enableAudioSourceSamplesAccess (source, true);
        return;
    }

    documentController->enableAudioSourceSamplesAccess (source, false);
    audioAccess.setAccessEnabled (ref, false);
    audioAccess.checkReadersClosed (ref, "when the sample access of " + labelOf (ref) + " ended");
}

void SimulatedAraHost::deactivateAudioSourceForUndo (ARAAudioSource* source, bool deactivate)
{
    edit ([&] { documentController->deactivateAudioSourceForUndoHistory (source, deactivate); });
}

void SimulatedAraHost::removeAudioSource (ARAAudioSource* source)
{
    const auto* ref = source->getHostRef();

    // Access must end before the source is destroyed, because the plug-in has to give up its
    // readers while the source still exists.
    if (source->isSampleAccessEnabled())
        enableSampleAccess (source, false);

    edit ([&]
    {
        // Each modification takes its playback regions with it, so nothing refers to the source
        // when the controller destroys it.
        for (auto* modification : std::vector<ARAAudioModification*> (source->getAudioModifications()))
            removeAudioModification (modification);

        documentController->destroyAudioSource (source);
    });

    markDestroyed (ref);
    // A second check after the one made when access ended: it also catches a reader opened, or
    // kept, up to the source's destruction. labelOf still works for the dead ref.
    audioAccess.checkReadersClosed (ref, "when " + labelOf (ref) + " was destroyed");
}

//==============================================================================
ARAAudioModification* SimulatedAraHost::addAudioModification (ARAAudioSource* source, const std::string& persistentID,
                                                              std::optional<std::string> name)
{
    const auto* ref = makeHostRef ("audio modification " + persistentID);

    ARAAudioModificationProperties properties;
    properties.name = name ? name->c_str() : nullptr;
    properties.persistentID = persistentID.c_str();

    ARAAudioModification* modification = nullptr;
    edit ([&] { modification = documentController->createAudioModification (source, ref, properties); });
    return modification;
}

void SimulatedAraHost::deactivateAudioModificationForUndo (ARAAudioModification* modification, bool deactivate)
{
    edit ([&] { documentController->deactivateAudioModificationForUndoHistory (modification, deactivate); });
}

void SimulatedAraHost::removeAudioModification (ARAAudioModification* modification)
{
    const auto* ref = modification->getHostRef();

    edit ([&]
    {
        // Regions are children of the modification and may lie in several sequences, so they are
        // collected from here and not from any one sequence.
        for (auto* region : std::vector<ARAPlaybackRegion*> (modification->getPlaybackRegions()))
            removePlaybackRegion (region);

        documentController->destroyAudioModification (modification);
    });

    markDestroyed (ref);
}

//==============================================================================
ARAPlaybackRegion* SimulatedAraHost::addPlaybackRegion (ARAAudioModification* modification, ARARegionSequence* sequence, RegionSpec spec)
{
    const auto* ref = makeHostRef ("region " + spec.name.value_or ("(no name)") + " at " + std::to_string (spec.playbackStart));

    ARAPlaybackRegionProperties properties;
    properties.startInPlaybackTime = spec.playbackStart;
    properties.durationInPlaybackTime = spec.playbackDuration;
    properties.startInModificationTime = spec.modificationStart;
    // Without a duration of its own the region covers as much of the modification as it plays, so
    // nothing is stretched: 4 seconds of playback take 4 seconds of material.
    properties.durationInModificationTime = spec.modificationDuration.value_or (spec.playbackDuration);
    // The context is taken from the sequence, so the two refs cannot disagree. With no sequence
    // both are null.
    properties.musicalContextRef = sequence != nullptr ? sequence->getMusicalContext() : nullptr;
    properties.regionSequenceRef = sequence;
    properties.name = spec.name ? spec.name->c_str() : nullptr;
    properties.color = spec.colour ? &*spec.colour : nullptr;

    // The declared size ends at regionSequenceRef, so the name and colour set above lie beyond it
    // and count as not supplied. This imitates a host built against a smaller version of the
    // struct.
    if (! spec.withNameAndColour)
        properties.structSize = implementedSizeUpTo (&ARAPlaybackRegionProperties::regionSequenceRef);

    ARAPlaybackRegion* region = nullptr;
    edit ([&] { region = documentController->createPlaybackRegion (modification, ref, properties); });
    return region;
}

ARAPlaybackRegionProperties SimulatedAraHost::propertiesOf (const ARAPlaybackRegion* region) const
{
    // As with sequences, name and color point at the region's own data; updatePlaybackRegion makes
    // the copies before it sends them.
    ARAPlaybackRegionProperties properties;
    properties.transformationFlags = region->getTransformationFlags();
    properties.startInPlaybackTime = region->getStartInPlaybackTime();
    properties.durationInPlaybackTime = region->getDurationInPlaybackTime();
    properties.startInModificationTime = region->getStartInModificationTime();
    properties.durationInModificationTime = region->getDurationInModificationTime();
    properties.musicalContextRef = region->getMusicalContext();
    properties.regionSequenceRef = region->getRegionSequence();
    properties.name = region->getName();
    properties.color = region->getColor();
    return properties;
}

void SimulatedAraHost::updatePlaybackRegion (ARAPlaybackRegion* region, const ARAPlaybackRegionProperties& properties)
{
    // The region's own strings may change under the call: the host sends copies.
    const auto name = nameOf (properties.name);
    const auto colour = properties.color != nullptr ? std::optional<ARAColor> (*properties.color) : std::nullopt;
    auto sent = properties;
    // The copies are locals of this method and so outlive the edit call that reads them.
    sent.name = name ? name->c_str() : nullptr;
    sent.color = colour ? &*colour : nullptr;

    edit ([&] { documentController->updatePlaybackRegionProperties (region, sent); });
}

// Changes only the place on the timeline; the part of the modification that is heard stays the
// same.
void SimulatedAraHost::movePlaybackRegion (ARAPlaybackRegion* region, ARATimePosition newPlaybackStart)
{
    auto properties = propertiesOf (region);
    properties.startInPlaybackTime = newPlaybackStart;
    updatePlaybackRegion (region, properties);
}

// The counterpart of movePlaybackRegion: the region keeps its place and plays other material. One
// at 10 seconds whose modification start goes from 0 to 2 still begins at 10, but with what lies 2
// seconds into the modification.
void SimulatedAraHost::movePlaybackRegionInSource (ARAPlaybackRegion* region, ARATimePosition newModificationStart)
{
    auto properties = propertiesOf (region);
    properties.startInModificationTime = newModificationStart;
    updatePlaybackRegion (region, properties);
}

void SimulatedAraHost::setPlaybackRegionColour (ARAPlaybackRegion* region, std::optional<ARAColor> colour)
{
    auto properties = propertiesOf (region);
    properties.color = colour ? &*colour : nullptr;
    updatePlaybackRegion (region, properties);
}

void SimulatedAraHost::movePlaybackRegionToSequence (ARAPlaybackRegion* region, ARARegionSequence* sequence)
{
    // Sequence and context change in the same update, because the new sequence may belong to
    // another context. Unlike addPlaybackRegion, this needs a sequence that is not null.
    auto properties = propertiesOf (region);
    properties.regionSequenceRef = sequence;
    properties.musicalContextRef = sequence->getMusicalContext();
    updatePlaybackRegion (region, properties);
}

// The host keeps no record of which renderer was given which region, so it asks both renderers of
// every instance, including those that never had it. It opens no edit itself; removePlaybackRegion
// calls it inside one.
void SimulatedAraHost::takeOutOfRenderers (ARAPlaybackRegion* region)
{
    for (auto& instance : instances)
    {
        auto* extension = extensionOf (instance.get());

        if (auto* renderer = extension->getPlaybackRenderer())
            renderer->removePlaybackRegion (region);

        if (auto* renderer = extension->getEditorRenderer())
            renderer->removePlaybackRegion (region);
    }
}

void SimulatedAraHost::removePlaybackRegion (ARAPlaybackRegion* region)
{
    const auto* ref = region->getHostRef();

    edit ([&]
    {
        // The renderers let go before the controller destroys the region, and both happen in one
        // edit, so no renderer is left with a pointer to a destroyed region.
        takeOutOfRenderers (region);
        documentController->destroyPlaybackRegion (region);
    });

    markDestroyed (ref);
}

//==============================================================================
juce::AudioProcessor* SimulatedAraHost::addInstance (std::unique_ptr<juce::AudioProcessor> processor)
{
    // Other methods use the result of extensionOf without a null test, so each instance must be an
    // ARA extension. The host takes ownership; the returned pointer is good until destroyInstance
    // or shutDown.
    jassert (dynamic_cast<AudioProcessorARAExtension*> (processor.get()) != nullptr);
    instances.push_back (std::move (processor));
    return instances.back().get();
}

AudioProcessorARAExtension* SimulatedAraHost::extensionOf (juce::AudioProcessor* instance) const
{
    return dynamic_cast<AudioProcessorARAExtension*> (instance);
}

void SimulatedAraHost::bind (juce::AudioProcessor* instance, ARAPlugInInstanceRoleFlags roles)
{
    // The host declares that it knows all the roles and assigns only those in roles. The assign
    // and selection methods below do nothing for an instance that has no object for the role they
    // need.
    extensionOf (instance)->bindToDocumentControllerWithRoles (*documentController, kARAAllInstanceRoles, roles);
}

void SimulatedAraHost::destroyInstance (juce::AudioProcessor* instance)
{
    // Erasing the owning pointer destroys the processor. A pointer that is not in the list leaves
    // it unchanged.
    instances.erase (std::remove_if (instances.begin(), instances.end(), [instance] (const auto& i) { return i.get() == instance; }),
                     instances.end());
}

// A renderer may be rendering on another thread: its regions change inside an edit cycle,
// while the document's processing lock keeps its blocks away.
void SimulatedAraHost::assignToPlaybackRenderer (juce::AudioProcessor* instance, ARAPlaybackRegion* region)
{
    if (auto* renderer = extensionOf (instance)->getPlaybackRenderer())
        edit ([&] { renderer->addPlaybackRegion (region); });
}

void SimulatedAraHost::removeFromPlaybackRenderer (juce::AudioProcessor* instance, ARAPlaybackRegion* region)
{
    if (auto* renderer = extensionOf (instance)->getPlaybackRenderer())
        edit ([&] { renderer->removePlaybackRegion (region); });
}

void SimulatedAraHost::assignToEditorRenderer (juce::AudioProcessor* instance, ARAPlaybackRegion* region)
{
    if (auto* renderer = extensionOf (instance)->getEditorRenderer())
        renderer->addPlaybackRegion (region);
}

void SimulatedAraHost::assignToEditorRenderer (juce::AudioProcessor* instance, ARARegionSequence* sequence)
{
    // Hands over the sequence itself rather than its regions one by one. removeRegionSequence
    // takes it out again.
    if (auto* renderer = extensionOf (instance)->getEditorRenderer())
        renderer->addRegionSequence (sequence);
}

void SimulatedAraHost::setSelection (juce::AudioProcessor* instance, const ARAViewSelection& selection)
{
    if (auto* view = extensionOf (instance)->getEditorView())
        view->notifySelection (selection);
}

void SimulatedAraHost::hideRegionSequences (juce::AudioProcessor* instance, const std::vector<ARARegionSequence*>& sequences)
{
    if (auto* view = extensionOf (instance)->getEditorView())
        view->notifyHideRegionSequences (sequences);
}
//==============================================================================
SimulatedAraHost::StoreResult SimulatedAraHost::storeArchive (const ARAHostStoreObjectsFilter* filter)
{
    // Archives are stored between edit cycles, when the model graph is not halfway through a
    // change.
    jassert (! editing);
    StoreResult result;
    // The ID is stored with the data so that restoreArchive can decide whether this factory can
    // read it. A factory without one gives an empty ID, as a std::string must not be built from
    // null.
    result.archive.documentArchiveID = factory->documentArchiveID != nullptr ? factory->documentArchiveID : "";
    const auto* writer = archiving.beginStore (result.archive);
    // The writer is good only between beginStore and endStore, and what it is given ends up in
    // result.archive. A null filter asks for the whole document.
    result.succeeded = documentController->storeObjectsToArchive (writer, filter);
    archiving.endStore();
    return result;
}

bool SimulatedAraHost::isArchiveIdAccepted (const std::string& id) const
{
    // The null tests here and below are needed because a std::string must not be compared with a
    // null pointer.
    if (factory->documentArchiveID != nullptr && id == factory->documentArchiveID)
        return true;

    return std::any_of (factory->compatibleDocumentArchiveIDs.begin(), factory->compatibleDocumentArchiveIDs.end(),
                        [&id] (const char* compatible) { return compatible != nullptr && id == compatible; });
}

bool SimulatedAraHost::restoreArchive (const SimulatedArchive& archive, const ARAHostRestoreObjectsFilter* filter)
{
    // A foreign archive is turned down before any edit starts, so the controller does not see it.
    // The caller gets false here just as when the controller fails to restore.
    if (! isArchiveIdAccepted (archive.documentArchiveID))
        return false;

    bool restored = false;

    edit ([&]
    {
        // Restoring changes the model, so unlike storing it runs inside an edit. endRestore
        // follows whether or not the controller succeeded, which ends the reader's use in both
        // cases.
        const auto* reader = archiving.beginRestore (archive);
        restored = documentController->restoreObjectsFromArchive (reader, filter);
        archiving.endRestore();
    });

    return restored;
}
} // namespace zantic::ara::testing
