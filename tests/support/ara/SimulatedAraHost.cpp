/*
 * Plays the host's part in ARA for tests: it builds a document through the plug-in's document
 * controller, changes it, hands it to plug-in instances and takes it down again. Adding an object
 * makes a host-side record whose address serves as the host reference, sends the properties and
 * turns the plug-in's returned reference back into a JUCE object. Changes to the document run
 * inside edit calls, which nest, so removing a parent can remove its children through the same
 * public methods. Host-side data is put in place before the plug-in is told of it. Teardown goes
 * from instances to sample access, document objects and finally the controller, and readers still
 * open on the way are recorded as breaches.
 */
#include "support/ara/SimulatedAraHost.h"

#include <algorithm>
#include <cstddef>
#include <map>

// Declared at global scope, outside the namespace below, so that the constructor links to the
// plug-in's own definition when the options bring no factory.
const ARA::ARAFactory* JUCE_CALLTYPE createARAFactory();

namespace zantic::ara::testing
{
namespace
{
// Copies a nullable C string, so the result stays valid after the plug-in changes or frees its
// own. A null pointer gives nullopt, while an empty text stays a name of length zero; the update
// methods rely on that difference to send back what they read.
std::optional<std::string> nameOf (ARA::ARAUtf8String name)
{
    return name != nullptr ? std::optional<std::string> (name) : std::nullopt;
}

// Copies the colour out of the plug-in's object, with null meaning that no colour is set. The copy
// matters where an old colour is read and then sent back in an update of the same object.
std::optional<ARA::ARAColor> colourOf (const ARA::ARAColor* colour)
{
    return colour != nullptr ? std::optional<ARA::ARAColor> (*colour) : std::nullopt;
}

// A host reference is an opaque pointer to the plug-in, so the address of the host's own record
// can serve as one. The cast drops const only because the reference types point to non-const data;
// nothing is written through it here.
template <typename Ref>
Ref hostRefAs (const void* p) noexcept
{
    return reinterpret_cast<Ref> (const_cast<void*> (p));
}

// The way back from refOf: it turns a reference returned by a create call into the JUCE object
// behind it. The caller names the class it expects.
template <typename Object, typename Ref>
Object* objectOf (Ref ref) noexcept
{
    return ARA::PlugIn::fromRef<Object> (ref);
}

// Links each model class of the ARA library to its reference type. The general template has no
// body, so an unlisted class fails to compile. That is why callers write
// refOf<ARA::PlugIn::AudioSource> (source) in full: deduction from a juce::ARAAudioSource pointer
// would pick the JUCE class, which has no entry.
template <typename Object> struct RefFor;
template <> struct RefFor<ARA::PlugIn::MusicalContext>     { using Type = ARA::ARAMusicalContextRef; };
template <> struct RefFor<ARA::PlugIn::RegionSequence>     { using Type = ARA::ARARegionSequenceRef; };
template <> struct RefFor<ARA::PlugIn::AudioSource>        { using Type = ARA::ARAAudioSourceRef; };
template <> struct RefFor<ARA::PlugIn::AudioModification>  { using Type = ARA::ARAAudioModificationRef; };
template <> struct RefFor<ARA::PlugIn::PlaybackRegion>     { using Type = ARA::ARAPlaybackRegionRef; };

// The plug-in's references are its objects' addresses as the ARA library hands them out.
template <typename Object>
typename RefFor<Object>::Type refOf (const Object* object) noexcept
{
    // Null passes through as null, so an optional link, such as the sequence of a region, needs no
    // check at the call.
    if (object == nullptr)
        return nullptr;

    // toRef wants a non-const object, but taking a reference changes nothing, so callers may hold
    // const pointers.
    return static_cast<typename RefFor<Object>::Type> (ARA::PlugIn::toRef (const_cast<Object*> (object)));
}

// Called through the ARA configuration when the plug-in's side finds the interface misused. It
// logs the category and text, with a null diagnosis written as empty, and then stops in a debug
// build. It returns to the caller, so a test can run on after it.
void assertFromPlugIn (ARA::ARAAssertCategory category, const void*, const char* diagnosis)
{
    juce::Logger::writeToLog ("ARA assert (" + juce::String (category) + "): " + juce::String (diagnosis != nullptr ? diagnosis : ""));
    jassertfalse;
}

// The configuration takes the address of this variable, not of the function. It therefore lives as
// long as the process: a local variable would leave the plug-in with a dangling pointer once
// retainFactory returned.
ARA::ARAAssertFunction assertFunction = &assertFromPlugIn;

// The ARA API is set up once per factory and process; hosts of one test may overlap.
void retainFactory (const ARA::ARAFactory& factory)
{
    // Static, so the count spans all hosts in the process and not just one.
    static std::map<const ARA::ARAFactory*, int> users;
    // A factory seen for the first time is inserted with 0, so its first host reads 0 and
    // initialises it. A second host on the same factory reads 1 and skips the call, even while the
    // first is still running.
    if (users[&factory]++ == 0)
    {
        // The smaller of two generations is asked for: a plug-in that supports more than 2.0 final
        // is still run as 2.0 final, and an older one at its own highest. Asking for more than the
        // factory supports would break the contract.
        ARA::ARAInterfaceConfiguration configuration { ARA_IMPLEMENTED_STRUCT_SIZE (ARAInterfaceConfiguration, assertFunctionAddress),
                                                      std::min<ARA::ARAAPIGeneration> (factory.highestSupportedApiGeneration, ARA::kARAAPIGeneration_2_0_Final),
                                                      &assertFunction };
        factory.initializeARAWithConfiguration (&configuration);
    }
}
} // namespace

// Makes the default binder, for processors that carry JUCE's ARA extension. Tests with another
// kind of plug-in can supply their own in the options.
AraInstanceBinder bindThroughJuceExtension()
{
    return [] (juce::AudioProcessor& processor, ARA::ARADocumentControllerRef controller,
               ARA::ARAPlugInInstanceRoleFlags known, ARA::ARAPlugInInstanceRoleFlags assigned) -> const ARA::ARAPlugInExtensionInstance*
    {
        // AudioProcessor and the extension are separate bases of a JUCE ARA plug-in, so only a
        // dynamic cast leads from one to the other. A processor without the extension gives null,
        // which bind takes as not bound.
        auto* extension = dynamic_cast<juce::AudioProcessorARAExtension*> (&processor);
        return extension != nullptr ? extension->bindToARA (controller, known, assigned) : nullptr;
    };
}

SimulatedAraHost::SimulatedAraHost()   : SimulatedAraHost (Options {}) {}

// The model update receiver gets a callback to ask whether a host reference still belongs to a
// living object. The callback holds this, so the host has to stay at one address for its whole
// life.
SimulatedAraHost::SimulatedAraHost (Options o)
    : options (std::move (o)),
      modelUpdates (breaches, [this] (const void* ref) { return isAlive (ref); })
{
    // Options left empty are filled before anything uses them; the lines below dereference the
    // factory, and bind calls the binder unchecked.
    if (options.factory == nullptr)
        options.factory = createARAFactory();

    if (! options.bindInstance)
        options.bindInstance = bindThroughJuceExtension();

    // The factory must be initialised before it can make a document controller, so this comes
    // ahead of the create call.
    retainFactory (*options.factory);

    // A null entry tells the plug-in that the host does not offer that interface, which lets a
    // test play a host with fewer abilities. The instance is kept as a member because the plug-in
    // calls back through it for as long as the controller lives.
    hostInstance = std::make_unique<ARA::Host::DocumentControllerHostInstance> (
        options.offersAudioAccess ? &audioAccess : nullptr,
        options.offersArchiving ? &archiving : nullptr,
        options.offersContentAccess ? &contentAccess : nullptr,
        options.offersModelUpdates ? &modelUpdates : nullptr,
        options.offersPlaybackControl ? &playbackController : nullptr);

    const ARA::ARADocumentProperties documentProperties { ARA_IMPLEMENTED_STRUCT_SIZE (ARADocumentProperties, name), "simulated document" };
    const auto* instance = options.factory->createDocumentControllerWithDocument (hostInstance.get(), &documentProperties);
    jassert (instance != nullptr);
    // The wrapper keeps the interface the plug-in returned, and later calls into the document go
    // through it. It does not destroy the controller by itself, which is why shutDown does so
    // explicitly.
    hostController = std::make_unique<ARA::Host::DocumentController> (instance);
}

// A test may have called shutDown already to look at the breaches; the second call then returns at
// once.
SimulatedAraHost::~SimulatedAraHost()
{
    shutDown();
}

// Usable only until shutDown, which resets the wrapper that is dereferenced here.
ARA::PlugIn::DocumentController& SimulatedAraHost::getDocumentController() noexcept
{
    return *ARA::PlugIn::fromRef<ARA::PlugIn::DocumentController> (hostController->getRef());
}

juce::ARADocument* SimulatedAraHost::getDocument() noexcept
{
    return getDocumentController().getDocument<juce::ARADocument>();
}

// Inside the class the member name refOf hides the function template, hence the testing:: in
// front. The explicit template argument converts the JUCE pointer to the library class that RefFor
// knows.
ARA::ARAMusicalContextRef SimulatedAraHost::refOf (const juce::ARAMusicalContext* o) noexcept        { return testing::refOf<ARA::PlugIn::MusicalContext> (o); }
ARA::ARARegionSequenceRef SimulatedAraHost::refOf (const juce::ARARegionSequence* o) noexcept        { return testing::refOf<ARA::PlugIn::RegionSequence> (o); }
ARA::ARAAudioSourceRef SimulatedAraHost::refOf (const juce::ARAAudioSource* o) noexcept              { return testing::refOf<ARA::PlugIn::AudioSource> (o); }
ARA::ARAAudioModificationRef SimulatedAraHost::refOf (const juce::ARAAudioModification* o) noexcept  { return testing::refOf<ARA::PlugIn::AudioModification> (o); }
ARA::ARAPlaybackRegionRef SimulatedAraHost::refOf (const juce::ARAPlaybackRegion* o) noexcept        { return testing::refOf<ARA::PlugIn::PlaybackRegion> (o); }

// Builds the C record the ARA call expects from the pairs of IDs in this filter. The record points
// into the filter's own strings and vectors, so it holds only while the filter lives unchanged and
// until the next get.
const ARA::ARARestoreObjectsFilter* SimulatedAraHost::RestoreFilter::get() const
{
    // Emptied first, as the vectors outlive the call: a second get would otherwise list each ID
    // twice.
    archivedSources.clear(); currentSources.clear(); archivedModifications.clear(); currentModifications.clear();

    // Both vectors grow together, so equal indices belong together. One pair from "a" to "b" gives
    // archive ID "a" and current ID "b" at index 0, with a count of 1.
    for (const auto& [archived, current] : audioSourceIDs)
    {
        archivedSources.push_back (archived.c_str());
        currentSources.push_back (current.c_str());
    }

    for (const auto& [archived, current] : audioModificationIDs)
    {
        archivedModifications.push_back (archived.c_str());
        currentModifications.push_back (current.c_str());
    }

    record = {};
    // The size runs up to the last field filled here, which tells the plug-in how much of the
    // record it may read.
    record.structSize = ARA_IMPLEMENTED_STRUCT_SIZE (ARARestoreObjectsFilter, audioModificationCurrentIDs);
    record.documentData = documentData ? ARA::kARATrue : ARA::kARAFalse;
    record.audioSourceIDsCount = (ARA::ARASize) archivedSources.size();
    record.audioSourceArchiveIDs = archivedSources.data();
    record.audioSourceCurrentIDs = currentSources.data();
    record.audioModificationIDsCount = (ARA::ARASize) archivedModifications.size();
    record.audioModificationArchiveIDs = archivedModifications.data();
    record.audioModificationCurrentIDs = currentModifications.data();
    return &record;
}

// Does for storing what RestoreFilter::get does for restoring, but with object references in place
// of IDs. They are taken anew on each call, so the listed objects must still exist then; the
// result points into this filter and lasts until the next get.
const ARA::ARAStoreObjectsFilter* SimulatedAraHost::StoreFilter::get() const
{
    sourceRefs.clear();
    modificationRefs.clear();

    for (const auto* source : audioSourcesToStore)
        sourceRefs.push_back (SimulatedAraHost::refOf (source));

    for (const auto* modification : audioModificationsToStore)
        modificationRefs.push_back (SimulatedAraHost::refOf (modification));

    record = {};
    record.structSize = ARA_IMPLEMENTED_STRUCT_SIZE (ARAStoreObjectsFilter, audioModificationRefs);
    record.documentData = documentData ? ARA::kARATrue : ARA::kARAFalse;
    record.audioSourceRefsCount = (ARA::ARASize) sourceRefs.size();
    record.audioSourceRefs = sourceRefs.data();
    record.audioModificationRefsCount = (ARA::ARASize) modificationRefs.size();
    record.audioModificationRefs = modificationRefs.data();
    return &record;
}

// Takes the document down in the order the contract asks for, children before parents and the
// controller last, and records readers that outlived it.
void SimulatedAraHost::shutDown()
{
    // The flag is set before the work starts, so a repeated call, such as the one from the
    // destructor, does nothing.
    if (std::exchange (shutDownDone, true))
        return;

    // A test that failed halfway may have left its edit cycle open; it has to be closed before the
    // controller can go.
    if (editing)
        endEditing();

    // Bound processors hold on to the controller, so they go first. Each round erases the last
    // entry, which is what ends the loop.
    while (! instances.empty())
        destroyInstance (instances.back()->processor.get());

    auto* document = getDocument();

    // Access ends here, ahead of the edit that removes the sources, so a reader left open is
    // reported against the end of access. removeAudioSource then finds access already off.
    for (auto* source : document->getAudioSources<juce::ARAAudioSource>())
        if (source->isSampleAccessEnabled())
            enableSampleAccess (source, false);

    edit ([&]
    {
        // Removing a source takes its modifications and their regions along, so the sequences and
        // contexts that follow are already without regions. Each loop walks a copy, because every
        // removal shortens the document's own list.
        for (auto* source : std::vector<juce::ARAAudioSource*> (document->getAudioSources<juce::ARAAudioSource>()))
            removeAudioSource (source);

        for (auto* sequence : std::vector<juce::ARARegionSequence*> (document->getRegionSequences<juce::ARARegionSequence>()))
            removeRegionSequence (sequence);

        for (auto* context : std::vector<juce::ARAMusicalContext*> (document->getMusicalContexts<juce::ARAMusicalContext>()))
            removeMusicalContext (context);
    });

    // The plug-in's controller is destroyed first and the wrapper after it. From here on
    // getDocument and getDocumentController must not be called.
    hostController->destroyDocumentController();
    hostController.reset();

    // Checked only now, so that readers the plug-in closes while its controller is being destroyed
    // do not count as left open.
    audioAccess.checkAllReadersClosed ("when the document controller was destroyed");

    if (contentAccess.getNumOpenReaders() > 0)
        breaches.record (ContractBreaches::contentReaderLeftOpen, "content readers were still open when the document controller was destroyed");
}

//==============================================================================
const void* SimulatedAraHost::makeHostRef (const std::string& label)
{
    // Every record has its own allocation, so its address stays the same when the vector grows.
    // Those addresses are the host references the plug-in holds.
    hostObjects.push_back (std::make_unique<HostObject> (HostObject { label, true }));
    return hostObjects.back().get();
}

// Only the flag changes and the record stays. The label can still be used in breach messages, and
// a later object cannot get the same address and pass for the destroyed one. An unknown reference
// changes nothing.
void SimulatedAraHost::markDestroyed (const void* hostRef)
{
    for (auto& o : hostObjects)
        if (o.get() == hostRef)
            o->alive = false;
}

// False both for a destroyed object and for a reference this host never handed out, null included.
bool SimulatedAraHost::isAlive (const void* hostRef) const
{
    return std::any_of (hostObjects.begin(), hostObjects.end(), [hostRef] (const auto& o) { return o.get() == hostRef && o->alive; });
}

// Works for destroyed objects too, which the removal methods need when they describe a reader that
// was left open.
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
    // Cycles opened by hand do not nest.
    jassert (! editing);
    // shutDown reads this flag to close a cycle left open, and storeArchive to assert that there
    // is none.
    editing = true;
    hostController->beginEditing();
}

void SimulatedAraHost::endEditing()
{
    jassert (editing);
    editing = false;
    hostController->endEditing();
}

// Reads a region's notes the way a host does: ask for availability, open a reader, copy the
// events, close it. No value means that no notes were offered or no reader came; an empty vector
// means that notes were offered and there were none in the range.
std::optional<std::vector<ARA::ARAContentNote>> SimulatedAraHost::readNoteContent (juce::ARAPlaybackRegion* region,
                                                                                 std::optional<ARA::ARAContentTimeRange> range)
{
    const auto ref = testing::refOf<ARA::PlugIn::PlaybackRegion> (region);

    if (! hostController->isPlaybackRegionContentAvailable (ref, ARA::kARAContentTypeNotes))
        return std::nullopt;

    // Null asks for the whole region. Otherwise the pointer goes to the range parameter, which
    // lives until this method returns.
    auto* reader = hostController->createPlaybackRegionContentReader (ref, ARA::kARAContentTypeNotes, range ? &*range : nullptr);

    if (reader == nullptr)
    {
        // Having said yes to the question above, the plug-in owes a reader, so a null one is a
        // breach and not just missing content.
        breaches.record (ContractBreaches::contentOfferedButNotServed, "notes of " + labelOf (region->getHostRef()) + " offered but no reader made");
        return std::nullopt;
    }

    std::vector<ARA::ARAContentNote> notes;

    // The data of an event belongs to the reader, so each note is copied while the reader is still
    // open. The count is asked for once, before the first event.
    for (ARA::ARAInt32 i = 0, n = hostController->getContentReaderEventCount (reader); i < n; ++i)
        notes.push_back (*static_cast<const ARA::ARAContentNote*> (hostController->getContentReaderDataForEvent (reader, i)));

    // The reader is the host's to close, and the plug-in keeps it open until told.
    hostController->destroyContentReader (reader);
    return notes;
}

// ARA plug-ins do not send model updates on their own: they hold them until the host asks, and
// then report through the model update interface during this call.
void SimulatedAraHost::pollModelUpdates()
{
    hostController->notifyModelUpdates();
}

//==============================================================================
juce::ARAMusicalContext* SimulatedAraHost::addMusicalContext (const juce::String& name, std::vector<ARA::ARAContentTempoEntry> tempoEntries)
{
    const auto label = name.toStdString();
    const auto ref = hostRefAs<ARA::ARAMusicalContextHostRef> (makeHostRef ("musical context " + label));
    // The content is stored before the context is created, because the plug-in may read it as soon
    // as it learns of the context. Bar signatures start out empty.
    contentAccess.setTempoEntries (ref, std::move (tempoEntries));
    contentAccess.setBarSignatures (ref, {});

    // The new context goes last: with two contexts present it gets index 2. The name points into
    // label, which outlives the create call. The final null means no colour.
    const ARA::ARAMusicalContextProperties properties { ARA_IMPLEMENTED_STRUCT_SIZE (ARAMusicalContextProperties, color),
                                                        label.c_str(),
                                                        (ARA::ARAInt32) getDocument()->getMusicalContexts().size(),
                                                        nullptr };

    juce::ARAMusicalContext* context = nullptr;
    edit ([&] { context = objectOf<juce::ARAMusicalContext> (hostController->createMusicalContext (ref, &properties)); });
    return context;
}

// The host's data changes first and the notice follows; the other way round the plug-in could read
// the old tempo in answer to it. The null range in the notice means that the whole context
// changed.
void SimulatedAraHost::setTempoEntries (juce::ARAMusicalContext* context, std::vector<ARA::ARAContentTempoEntry> entries)
{
    contentAccess.setTempoEntries (context->getHostRef(), std::move (entries));
    edit ([&] { hostController->updateMusicalContextContent (testing::refOf<ARA::PlugIn::MusicalContext> (context), nullptr, ARA::ContentUpdateScopes::timelineIsAffected()); });
}

// Same order as for tempo, and the same scope, since bar signatures also shape the timeline.
void SimulatedAraHost::setBarSignatures (juce::ARAMusicalContext* context, std::vector<ARA::ARAContentBarSignature> signatures)
{
    contentAccess.setBarSignatures (context->getHostRef(), std::move (signatures));
    edit ([&] { hostController->updateMusicalContextContent (testing::refOf<ARA::PlugIn::MusicalContext> (context), nullptr, ARA::ContentUpdateScopes::timelineIsAffected()); });
}

// Keys leave the timeline as it is, so the notice names harmonies as the affected scope.
void SimulatedAraHost::setKeySignatures (juce::ARAMusicalContext* context, std::vector<SimulatedContentAccess::KeySignature> keys)
{
    contentAccess.setKeySignatures (context->getHostRef(), std::move (keys));
    edit ([&] { hostController->updateMusicalContextContent (testing::refOf<ARA::PlugIn::MusicalContext> (context), nullptr, ARA::ContentUpdateScopes::harmoniesAreAffected()); });
}

void SimulatedAraHost::removeMusicalContext (juce::ARAMusicalContext* context)
{
    // Taken beforehand, as the context no longer exists once the edit below is through, while the
    // reference is still needed to mark and report it.
    const auto ref = context->getHostRef();

    edit ([&]
    {
        // Sequences belong to a context and must go before it. The copy keeps the loop valid while
        // removeRegionSequence shortens the original list, inside an edit of its own.
        for (auto* sequence : std::vector<juce::ARARegionSequence*> (context->getRegionSequences()))
            removeRegionSequence (sequence);

        hostController->destroyMusicalContext (testing::refOf<ARA::PlugIn::MusicalContext> (context));
    });

    // Marked only after the plug-in destroyed its object, so what it reports during the
    // destruction still concerns a living one.
    markDestroyed (ref);

    // The plug-in may close its readers while it handles the destruction, so they are counted only
    // afterwards.
    if (contentAccess.getNumOpenReaders (ref) > 0)
        breaches.record (ContractBreaches::contentReaderLeftOpen, "a content reader of " + labelOf (ref) + " was left open");
}

//==============================================================================
void SimulatedAraHost::updateRegionSequence (juce::ARARegionSequence* sequence, std::optional<std::string> name,
                                             std::optional<ARA::ARAColor> colour, ARA::ARAInt32 orderIndex)
{
    // A property update carries the full set of properties, so what is not meant to change has to
    // be passed in with its present value. A missing name or colour is sent as null and thereby
    // cleared.
    const ARA::ARARegionSequenceProperties properties { ARA_IMPLEMENTED_STRUCT_SIZE (ARARegionSequenceProperties, color),
                                                        name ? name->c_str() : nullptr,
                                                        orderIndex,
                                                        testing::refOf<ARA::PlugIn::MusicalContext> (sequence->getMusicalContext()),
                                                        colour ? &*colour : nullptr };

    edit ([&] { hostController->updateRegionSequenceProperties (testing::refOf<ARA::PlugIn::RegionSequence> (sequence), &properties); });
}

juce::ARARegionSequence* SimulatedAraHost::addRegionSequence (std::optional<std::string> name, juce::ARAMusicalContext* context,
                                                              std::optional<ARA::ARAColor> colour)
{
    // The label is for messages only; an unnamed track is still sent to the plug-in with a null
    // name.
    const auto ref = hostRefAs<ARA::ARARegionSequenceHostRef> (makeHostRef ("track " + name.value_or ("(no name)")));

    // The order index is the number of sequences so far, which puts the new one at the end: after
    // three tracks it gets 3. The context must not be null in a valid document, as every sequence
    // belongs to one.
    const ARA::ARARegionSequenceProperties properties { ARA_IMPLEMENTED_STRUCT_SIZE (ARARegionSequenceProperties, color),
                                                        name ? name->c_str() : nullptr,
                                                        (ARA::ARAInt32) getDocument()->getRegionSequences().size(),
                                                        testing::refOf<ARA::PlugIn::MusicalContext> (context),
                                                        colour ? &*colour : nullptr };

    juce::ARARegionSequence* sequence = nullptr;
    edit ([&] { sequence = objectOf<juce::ARARegionSequence> (hostController->createRegionSequence (ref, &properties)); });
    return sequence;
}

// Colour and order are read back from the plug-in's object and sent along unchanged. No value
// takes the name away.
void SimulatedAraHost::renameRegionSequence (juce::ARARegionSequence* sequence, std::optional<std::string> name)
{
    updateRegionSequence (sequence, std::move (name), colourOf (sequence->getColor()), sequence->getOrderIndex());
}

void SimulatedAraHost::setRegionSequenceColour (juce::ARARegionSequence* sequence, std::optional<ARA::ARAColor> colour)
{
    updateRegionSequence (sequence, nameOf (sequence->getName()), colour, sequence->getOrderIndex());
}

// Only this sequence gets the new index. The others keep theirs, so a test that swaps two tracks
// calls this for both.
void SimulatedAraHost::setRegionSequenceOrder (juce::ARARegionSequence* sequence, ARA::ARAInt32 orderIndex)
{
    updateRegionSequence (sequence, nameOf (sequence->getName()), colourOf (sequence->getColor()), orderIndex);
}

void SimulatedAraHost::removeRegionSequence (juce::ARARegionSequence* sequence)
{
    const auto ref = sequence->getHostRef();

    edit ([&]
    {
        // Regions refer to their sequence, so they go first, each also leaving the renderers it is
        // assigned to.
        for (auto* region : std::vector<juce::ARAPlaybackRegion*> (sequence->getPlaybackRegions()))
            removePlaybackRegion (region);

        // Editor renderers can hold whole sequences besides single regions, and none may keep a
        // reference to a sequence that is about to go.
        for (auto& instance : instances)
            if (instance->editorRenderer != nullptr)
                instance->editorRenderer->removeRegionSequence (testing::refOf<ARA::PlugIn::RegionSequence> (sequence));

        hostController->destroyRegionSequence (testing::refOf<ARA::PlugIn::RegionSequence> (sequence));
    });

    markDestroyed (ref);
}

//==============================================================================
juce::ARAAudioSource* SimulatedAraHost::addAudioSource (const std::string& name, double sampleRate, SimulatedAudioAccess::Samples samples,
                                                        bool enableAccess)
{
    const auto ref = hostRefAs<ARA::ARAAudioSourceHostRef> (makeHostRef ("audio source " + name));

    ARA::ARAAudioSourceProperties properties {};
    properties.structSize = ARA_IMPLEMENTED_STRUCT_SIZE (ARAAudioSourceProperties, merits64BitSamples);
    properties.name = name.c_str();
    // The name doubles as the persistent ID, by which archives find their sources again, so
    // sources in one document need different names.
    properties.persistentID = name.c_str();
    // The first channel sets the length, so all channels are expected to be equally long. Two
    // channels of 44100 samples give a count of 44100 and 2 channels; no channels give 0 and 0.
    properties.sampleCount = samples.empty() ? 0 : (ARA::ARASampleCount) samples.front().size();
    properties.sampleRate = sampleRate;
    properties.channelCount = (ARA::ARAChannelCount) samples.size();

    // This moves the samples away, so the counts above had to be read before. It also comes ahead
    // of the create call, so that the host knows the source once the plug-in does.
    audioAccess.addSource (ref, name, std::move (samples));

    juce::ARAAudioSource* source = nullptr;
    edit ([&] { source = objectOf<juce::ARAAudioSource> (hostController->createAudioSource (ref, &properties)); });

    // Access is a separate step after creation, outside the edit; without it the source exists but
    // must not be read.
    if (enableAccess)
        enableSampleAccess (source, true);

    return source;
}

// Swaps the samples behind a source that stays the same object with the same name and ID. With an
// equal format only the content notice is sent and access stays on. Going from one channel to two
// with the same length counts as a format change: access goes off, the properties and content are
// updated, and access comes back.
void SimulatedAraHost::replaceAudioSourceSamples (juce::ARAAudioSource* source, double sampleRate, SimulatedAudioAccess::Samples samples)
{
    // Both values are taken here because the samples are moved away inside the edit below.
    const auto channels = (ARA::ARAChannelCount) samples.size();
    const auto length = samples.empty() ? (ARA::ARASampleCount) 0 : (ARA::ARASampleCount) samples.front().size();
    const auto formatChanges = channels != source->getChannelCount() || length != source->getSampleCount() || sampleRate != source->getSampleRate();

    // No reader may see the format change under it: access ends first and comes back after.
    const auto accessWasEnabled = source->isSampleAccessEnabled();

    if (formatChanges && accessWasEnabled)
        enableSampleAccess (source, false);

    const auto sourceRef = testing::refOf<ARA::PlugIn::AudioSource> (source);

    edit ([&]
    {
        if (formatChanges)
        {
            // Name and ID are copied first, so the record does not point into the very object that
            // the update is rewriting.
            const auto name = nameOf (source->getName());
            const std::string persistentID = source->getPersistentID();

            ARA::ARAAudioSourceProperties properties {};
            properties.structSize = ARA_IMPLEMENTED_STRUCT_SIZE (ARAAudioSourceProperties, merits64BitSamples);
            properties.name = name ? name->c_str() : nullptr;
            properties.persistentID = persistentID.c_str();
            properties.sampleCount = length;
            properties.sampleRate = sampleRate;
            properties.channelCount = channels;
            hostController->updateAudioSourceProperties (sourceRef, &properties);
        }

        // The new samples are in place before the notice, so a read it sets off gets the new
        // audio. Null marks the whole source as changed.
        audioAccess.setSamples (source->getHostRef(), std::move (samples));
        hostController->updateAudioSourceContent (sourceRef, nullptr, ARA::ContentUpdateScopes::samplesAreAffected());
    });

    // Access returns only if it was on before, so a source that a test kept closed stays closed.
    if (formatChanges && accessWasEnabled)
        enableSampleAccess (source, true);
}

// The two sides switch in opposite order for on and off, so that the host allows reading for at
// least as long as the plug-in believes it may read.
void SimulatedAraHost::enableSampleAccess (juce::ARAAudioSource* source, bool enable)
{
    const auto ref = source->getHostRef();
    const auto sourceRef = testing::refOf<ARA::PlugIn::AudioSource> (source);

    if (enable)
    {
        // The host opens up first, since the plug-in may make a reader and start reading within
        // the call that follows.
        audioAccess.setAccessEnabled (ref, true);
        hostController->enableAudioSourceSamplesAccess (sourceRef, true);
        return;
    }

    // The plug-in hears of it first and can finish and close its readers while reads are still
    // allowed. Only then does the host shut access, and a reader open after that is reported.
    hostController->enableAudioSourceSamplesAccess (sourceRef, false);
    audioAccess.setAccessEnabled (ref, false);
    audioAccess.checkReadersClosed (ref, "when the sample access of " + labelOf (ref) + " ended");
}

// The source stays in the document, along with its host reference. The plug-in only learns that it
// now rests in the undo history, or is back from it, so nothing is marked destroyed.
void SimulatedAraHost::deactivateAudioSourceForUndo (juce::ARAAudioSource* source, bool deactivate)
{
    edit ([&] { hostController->deactivateAudioSourceForUndoHistory (testing::refOf<ARA::PlugIn::AudioSource> (source), deactivate); });
}

void SimulatedAraHost::removeAudioSource (juce::ARAAudioSource* source)
{
    const auto ref = source->getHostRef();

    // Access has to end before the source does, and doing it here also reports the readers that
    // end should have closed.
    if (source->isSampleAccessEnabled())
        enableSampleAccess (source, false);

    edit ([&]
    {
        // Modifications depend on their source and go first, each taking its playback regions with
        // it.
        for (auto* modification : std::vector<juce::ARAAudioModification*> (source->getAudioModifications()))
            removeAudioModification (modification);

        hostController->destroyAudioSource (testing::refOf<ARA::PlugIn::AudioSource> (source));
    });

    markDestroyed (ref);
    audioAccess.checkReadersClosed (ref, "when " + labelOf (ref) + " was destroyed");
}

//==============================================================================
juce::ARAAudioModification* SimulatedAraHost::addAudioModification (juce::ARAAudioSource* source, const std::string& persistentID,
                                                                    std::optional<std::string> name)
{
    // The label uses the persistent ID rather than the name, because the name may be missing.
    const auto ref = hostRefAs<ARA::ARAAudioModificationHostRef> (makeHostRef ("audio modification " + persistentID));

    const ARA::ARAAudioModificationProperties properties { ARA_IMPLEMENTED_STRUCT_SIZE (ARAAudioModificationProperties, persistentID),
                                                           name ? name->c_str() : nullptr,
                                                           persistentID.c_str() };

    juce::ARAAudioModification* modification = nullptr;
    edit ([&]
    {
        modification = objectOf<juce::ARAAudioModification> (
            hostController->createAudioModification (testing::refOf<ARA::PlugIn::AudioSource> (source), ref, &properties));
    });
    return modification;
}

void SimulatedAraHost::deactivateAudioModificationForUndo (juce::ARAAudioModification* modification, bool deactivate)
{
    edit ([&] { hostController->deactivateAudioModificationForUndoHistory (testing::refOf<ARA::PlugIn::AudioModification> (modification), deactivate); });
}

// Removes the modification's regions, then the modification itself. A region may lie on any
// sequence, and the sequences stay.
void SimulatedAraHost::removeAudioModification (juce::ARAAudioModification* modification)
{
    const auto ref = modification->getHostRef();

    edit ([&]
    {
        for (auto* region : std::vector<juce::ARAPlaybackRegion*> (modification->getPlaybackRegions()))
            removePlaybackRegion (region);

        hostController->destroyAudioModification (testing::refOf<ARA::PlugIn::AudioModification> (modification));
    });

    markDestroyed (ref);
}

//==============================================================================
juce::ARAPlaybackRegion* SimulatedAraHost::addPlaybackRegion (juce::ARAAudioModification* modification, juce::ARARegionSequence* sequence,
                                                              RegionSpec spec)
{
    // The start time tells apart regions that share a name or have none: an unnamed one at 1.5
    // seconds reads "region (no name) at 1.500000".
    const auto ref = hostRefAs<ARA::ARAPlaybackRegionHostRef> (makeHostRef ("region " + spec.name.value_or ("(no name)") + " at " + std::to_string (spec.playbackStart)));

    ARA::ARAPlaybackRegionProperties properties {};
    // The size tells the plug-in where the record ends. Stopping at regionSequenceRef plays a host
    // that knows no region names or colours: both fields are still filled below, but lie beyond
    // the stated end.
    properties.structSize = spec.withNameAndColour ? ARA_IMPLEMENTED_STRUCT_SIZE (ARAPlaybackRegionProperties, color)
                                                   : ARA_IMPLEMENTED_STRUCT_SIZE (ARAPlaybackRegionProperties, regionSequenceRef);
    properties.transformationFlags = ARA::kARAPlaybackTransformationNoChanges;
    properties.startInPlaybackTime = spec.playbackStart;
    properties.durationInPlaybackTime = spec.playbackDuration;
    properties.startInModificationTime = spec.modificationStart;
    // Without a duration of its own the modification range is as long as the playback range, so 2
    // seconds of audio fill 2 seconds of song and nothing is stretched.
    properties.durationInModificationTime = spec.modificationDuration.value_or (spec.playbackDuration);
    // The context follows from the sequence, so the two references cannot contradict each other.
    properties.musicalContextRef = sequence != nullptr ? testing::refOf<ARA::PlugIn::MusicalContext> (sequence->getMusicalContext()) : nullptr;
    properties.regionSequenceRef = testing::refOf<ARA::PlugIn::RegionSequence> (sequence);
    properties.name = spec.name ? spec.name->c_str() : nullptr;
    properties.color = spec.colour ? &*spec.colour : nullptr;

    juce::ARAPlaybackRegion* region = nullptr;
    edit ([&]
    {
        region = objectOf<juce::ARAPlaybackRegion> (
            hostController->createPlaybackRegion (testing::refOf<ARA::PlugIn::AudioModification> (modification), ref, &properties));
    });
    return region;
}

// Reads a region's present state into values that own their data, as the starting point for an
// update. Callers change one field and pass the rest back.
SimulatedAraHost::RegionProperties SimulatedAraHost::propertiesOf (const juce::ARAPlaybackRegion* region) const
{
    RegionProperties properties;
    // The plug-in object answers for each transformation separately, so the flag word is put
    // together again bit by bit. Leaving one out would switch that transformation off at the next
    // move or recolouring.
    properties.transformationFlags = (region->isTimestretchEnabled() ? ARA::kARAPlaybackTransformationTimestretch : 0)
                                   | (region->isTimeStretchReflectingTempo() ? ARA::kARAPlaybackTransformationTimestretchReflectingTempo : 0)
                                   | (region->hasContentBasedFadeAtHead() ? ARA::kARAPlaybackTransformationContentBasedFadeAtHead : 0)
                                   | (region->hasContentBasedFadeAtTail() ? ARA::kARAPlaybackTransformationContentBasedFadeAtTail : 0);
    properties.startInPlaybackTime = region->getStartInPlaybackTime();
    properties.durationInPlaybackTime = region->getDurationInPlaybackTime();
    properties.startInModificationTime = region->getStartInAudioModificationTime();
    properties.durationInModificationTime = region->getDurationInAudioModificationTime();
    properties.regionSequence = region->getRegionSequence();
    properties.name = nameOf (region->getName());
    properties.colour = colourOf (region->getColor());
    return properties;
}

// Sends all properties at once; the name and colour pointers go into p, which the caller keeps
// alive through the call. As when adding, the stated size decides whether name and colour are part
// of the record.
void SimulatedAraHost::updatePlaybackRegion (juce::ARAPlaybackRegion* region, const RegionProperties& p)
{
    ARA::ARAPlaybackRegionProperties properties {};
    properties.structSize = p.withNameAndColour ? ARA_IMPLEMENTED_STRUCT_SIZE (ARAPlaybackRegionProperties, color)
                                                : ARA_IMPLEMENTED_STRUCT_SIZE (ARAPlaybackRegionProperties, regionSequenceRef);
    properties.transformationFlags = p.transformationFlags;
    properties.startInPlaybackTime = p.startInPlaybackTime;
    properties.durationInPlaybackTime = p.durationInPlaybackTime;
    properties.startInModificationTime = p.startInModificationTime;
    properties.durationInModificationTime = p.durationInModificationTime;
    properties.musicalContextRef = p.regionSequence != nullptr ? testing::refOf<ARA::PlugIn::MusicalContext> (p.regionSequence->getMusicalContext()) : nullptr;
    properties.regionSequenceRef = testing::refOf<ARA::PlugIn::RegionSequence> (p.regionSequence);
    properties.name = p.name ? p.name->c_str() : nullptr;
    properties.color = p.colour ? &*p.colour : nullptr;

    edit ([&] { hostController->updatePlaybackRegionProperties (testing::refOf<ARA::PlugIn::PlaybackRegion> (region), &properties); });
}

// Only the place in the song changes. A region of 2 seconds moved from 1 to 3 seconds then covers
// 3 to 5 and still plays the same audio.
void SimulatedAraHost::movePlaybackRegion (juce::ARAPlaybackRegion* region, ARA::ARATimePosition newPlaybackStart)
{
    auto properties = propertiesOf (region);
    properties.startInPlaybackTime = newPlaybackStart;
    updatePlaybackRegion (region, properties);
}

// The counterpart of movePlaybackRegion: the region stays where it is in the song but plays
// another stretch of the modification, of the same length as before.
void SimulatedAraHost::movePlaybackRegionInSource (juce::ARAPlaybackRegion* region, ARA::ARATimePosition newModificationStart)
{
    auto properties = propertiesOf (region);
    properties.startInModificationTime = newModificationStart;
    updatePlaybackRegion (region, properties);
}

void SimulatedAraHost::setPlaybackRegionColour (juce::ARAPlaybackRegion* region, std::optional<ARA::ARAColor> colour)
{
    auto properties = propertiesOf (region);
    properties.colour = colour;
    updatePlaybackRegion (region, properties);
}

// updatePlaybackRegion derives the musical context from the new sequence, so a move to a sequence
// of another context changes both.
void SimulatedAraHost::movePlaybackRegionToSequence (juce::ARAPlaybackRegion* region, juce::ARARegionSequence* sequence)
{
    auto properties = propertiesOf (region);
    properties.regionSequence = sequence;
    updatePlaybackRegion (region, properties);
}

// Clears a region from every instance before it is destroyed, since a renderer may not keep a
// reference to a region that is gone. Removing one that was not assigned would break the contract
// too, so each plug-in renderer's own list is asked first.
void SimulatedAraHost::takeOutOfRenderers (juce::ARAPlaybackRegion* region)
{
    const auto ref = testing::refOf<ARA::PlugIn::PlaybackRegion> (region);
    // The lists hold pointers to the library's class, so the region is converted to that type once
    // for the comparisons.
    auto* plugInRegion = static_cast<ARA::PlugIn::PlaybackRegion*> (region);

    for (auto& instance : instances)
    {
        auto* extension = extensionOf (instance->processor.get());

        if (instance->playbackRenderer != nullptr)
        {
            const auto& assigned = extension->getPlaybackRenderer()->getPlaybackRegions<ARA::PlugIn::PlaybackRegion>();

            if (std::find (assigned.begin(), assigned.end(), plugInRegion) != assigned.end())
                instance->playbackRenderer->removePlaybackRegion (ref);
        }

        // An instance can have both roles, and each has its own list, so a region may have to be
        // removed twice.
        if (instance->editorRenderer != nullptr)
        {
            const auto& assigned = extension->getEditorRenderer()->getPlaybackRegions<ARA::PlugIn::PlaybackRegion>();

            if (std::find (assigned.begin(), assigned.end(), plugInRegion) != assigned.end())
                instance->editorRenderer->removePlaybackRegion (ref);
        }
    }
}

void SimulatedAraHost::removePlaybackRegion (juce::ARAPlaybackRegion* region)
{
    const auto ref = region->getHostRef();

    edit ([&]
    {
        // Leaving the renderers and being destroyed happen in one edit, so no new cycle begins in
        // between with the region already out but still alive.
        takeOutOfRenderers (region);
        hostController->destroyPlaybackRegion (testing::refOf<ARA::PlugIn::PlaybackRegion> (region));
    });

    markDestroyed (ref);
}

//==============================================================================
juce::AudioProcessor* SimulatedAraHost::addInstance (std::unique_ptr<juce::AudioProcessor> processor)
{
    // The default binder and extensionOf both need the JUCE extension, so a processor without it
    // is caught here rather than at its first use.
    jassert (dynamic_cast<juce::AudioProcessorARAExtension*> (processor.get()) != nullptr);
    auto instance = std::make_unique<Instance>();
    instance->processor = std::move (processor);
    instances.push_back (std::move (instance));
    // The host owns the processor from now on. The plain pointer returned is the caller's handle
    // for the other instance methods and ends with destroyInstance or shutDown.
    return instances.back()->processor.get();
}

SimulatedAraHost::Instance* SimulatedAraHost::find (juce::AudioProcessor* processor) const
{
    for (const auto& instance : instances)
        if (instance->processor.get() == processor)
            return instance.get();

    return nullptr;
}

juce::AudioProcessorARAExtension* SimulatedAraHost::extensionOf (juce::AudioProcessor* instance) const
{
    return dynamic_cast<juce::AudioProcessorARAExtension*> (instance);
}

// Connects a processor to the document with the given roles. An unknown processor, or one bound
// before, is left as it is, because ARA allows an instance to be bound only once.
void SimulatedAraHost::bind (juce::AudioProcessor* processor, ARA::ARAPlugInInstanceRoleFlags roles)
{
    auto* instance = find (processor);

    if (instance == nullptr || instance->extension != nullptr)
        return;

    // The plug-in is told which roles this host knows as well as which it assigns, so it can tell
    // a role it was not given from one the host has never heard of.
    constexpr auto allRoles = ARA::kARAPlaybackRendererRole | ARA::kARAEditorRendererRole | ARA::kARAEditorViewRole;
    instance->extension = options.bindInstance (*processor, hostController->getRef(), allRoles, roles);

    // A refused binding leaves the renderer and view pointers null, and the methods below then do
    // nothing for this instance.
    if (instance->extension == nullptr)
        return;

    // Wrappers exist only for assigned roles, so a null pointer later means that the role was not
    // given. With the playback role alone, setSelection on this instance has no effect.
    if ((roles & ARA::kARAPlaybackRendererRole) != 0)
        instance->playbackRenderer = std::make_unique<ARA::Host::PlaybackRenderer> (instance->extension);

    if ((roles & ARA::kARAEditorRendererRole) != 0)
        instance->editorRenderer = std::make_unique<ARA::Host::EditorRenderer> (instance->extension);

    if ((roles & ARA::kARAEditorViewRole) != 0)
        instance->editorView = std::make_unique<ARA::Host::EditorView> (instance->extension);
}

// Erasing the entry destroys the processor together with its role wrappers. Regions are not taken
// out first, and the document itself stays. An unknown processor erases nothing.
void SimulatedAraHost::destroyInstance (juce::AudioProcessor* processor)
{
    instances.erase (std::remove_if (instances.begin(), instances.end(), [processor] (const auto& i) { return i->processor.get() == processor; }),
                     instances.end());
}

// A renderer may be rendering on another thread: its regions change inside an edit cycle,
// while the document's processing lock keeps its blocks away, unless the test asks otherwise.
void SimulatedAraHost::assignToPlaybackRenderer (juce::AudioProcessor* processor, juce::ARAPlaybackRegion* region, Cycle cycle)
{
    if (auto* instance = find (processor); instance != nullptr && instance->playbackRenderer != nullptr)
    {
        // One lambda serves both paths, so they differ only in whether an edit cycle surrounds the
        // same call.
        const auto assign = [&] { instance->playbackRenderer->addPlaybackRegion (testing::refOf<ARA::PlugIn::PlaybackRegion> (region)); };

        if (cycle == Cycle::inEditCycle)
            edit (assign);
        else
            assign();
    }
}

void SimulatedAraHost::removeFromPlaybackRenderer (juce::AudioProcessor* processor, juce::ARAPlaybackRegion* region, Cycle cycle)
{
    if (auto* instance = find (processor); instance != nullptr && instance->playbackRenderer != nullptr)
    {
        // Takes for granted that the region is assigned to this renderer; takeOutOfRenderers is
        // the variant that looks first.
        const auto remove = [&] { instance->playbackRenderer->removePlaybackRegion (testing::refOf<ARA::PlugIn::PlaybackRegion> (region)); };

        if (cycle == Cycle::inEditCycle)
            edit (remove);
        else
            remove();
    }
}

// Editor renderer changes go straight to the plug-in, without the choice of cycle that playback
// renderers have. An instance without the role is passed over.
void SimulatedAraHost::assignToEditorRenderer (juce::AudioProcessor* processor, juce::ARAPlaybackRegion* region)
{
    if (auto* instance = find (processor); instance != nullptr && instance->editorRenderer != nullptr)
        instance->editorRenderer->addPlaybackRegion (testing::refOf<ARA::PlugIn::PlaybackRegion> (region));
}

// Assigns the whole sequence in one call, separately from regions assigned one by one;
// removeRegionSequence undoes it on its own before the sequence goes.
void SimulatedAraHost::assignToEditorRenderer (juce::AudioProcessor* processor, juce::ARARegionSequence* sequence)
{
    if (auto* instance = find (processor); instance != nullptr && instance->editorRenderer != nullptr)
        instance->editorRenderer->addRegionSequence (testing::refOf<ARA::PlugIn::RegionSequence> (sequence));
}

void SimulatedAraHost::removeFromEditorRenderer (juce::AudioProcessor* processor, juce::ARAPlaybackRegion* region)
{
    if (auto* instance = find (processor); instance != nullptr && instance->editorRenderer != nullptr)
        instance->editorRenderer->removePlaybackRegion (testing::refOf<ARA::PlugIn::PlaybackRegion> (region));
}

void SimulatedAraHost::removeFromEditorRenderer (juce::AudioProcessor* processor, juce::ARARegionSequence* sequence)
{
    if (auto* instance = find (processor); instance != nullptr && instance->editorRenderer != nullptr)
        instance->editorRenderer->removeRegionSequence (testing::refOf<ARA::PlugIn::RegionSequence> (sequence));
}

void SimulatedAraHost::setSelection (juce::AudioProcessor* processor, const Selection& selection)
{
    auto* instance = find (processor);

    if (instance == nullptr || instance->editorView == nullptr)
        return;

    // These vectors hold the references that the selection record points to, so they must last
    // until notifySelection has returned.
    std::vector<ARA::ARAPlaybackRegionRef> regions;
    std::vector<ARA::ARARegionSequenceRef> sequences;

    for (auto* region : selection.playbackRegions)
        regions.push_back (testing::refOf<ARA::PlugIn::PlaybackRegion> (region));

    for (auto* sequence : selection.regionSequences)
        sequences.push_back (testing::refOf<ARA::PlugIn::RegionSequence> (sequence));

    // Empty lists are sent with a count of 0, which is how a test clears the selection. A missing
    // time range goes out as null.
    const ARA::ARAViewSelection viewSelection { ARA_IMPLEMENTED_STRUCT_SIZE (ARAViewSelection, timeRange),
                                                (ARA::ARASize) regions.size(), regions.data(),
                                                (ARA::ARASize) sequences.size(), sequences.data(),
                                                selection.timeRange ? &*selection.timeRange : nullptr };
    instance->editorView->notifySelection (&viewSelection);
}

void SimulatedAraHost::hideRegionSequences (juce::AudioProcessor* processor, const std::vector<juce::ARARegionSequence*>& hidden)
{
    auto* instance = find (processor);

    if (instance == nullptr || instance->editorView == nullptr)
        return;

    std::vector<ARA::ARARegionSequenceRef> sequences;

    for (auto* sequence : hidden)
        sequences.push_back (testing::refOf<ARA::PlugIn::RegionSequence> (sequence));

    // The call is made for an empty list as well, so a test can show all sequences again by hiding
    // none.
    instance->editorView->notifyHideRegionSequences ((ARA::ARASize) sequences.size(), sequences.data());
}

//==============================================================================
SimulatedAraHost::StoreResult SimulatedAraHost::storeArchive (const StoreFilter* filter)
{
    // Storing wants a settled document, so it must not happen within a cycle opened by
    // beginEditing; restoring, by contrast, needs one.
    jassert (! editing);
    StoreResult result;
    // The archive carries the factory's ID, which restoreArchive checks later. A missing ID is
    // kept as empty text, as a std::string cannot be made from null.
    const auto* id = getFactory().documentArchiveID;
    result.archive.documentArchiveID = id != nullptr ? id : "";
    const auto writer = archiving.beginStore (result.archive);
    // A null filter asks for the whole document. The call lies between beginStore and endStore, as
    // archive progress outside a store or restore counts as a breach.
    result.succeeded = hostController->storeObjectsToArchive (writer, filter != nullptr ? filter->get() : nullptr);
    archiving.endStore();
    return result;
}

// Accepts the ID the plug-in writes today as well as those it declares compatible, such as one
// from an earlier archive format. The comparison is exact, and null entries are skipped.
bool SimulatedAraHost::isArchiveIdAccepted (const std::string& id) const
{
    const auto& factory = getFactory();

    if (factory.documentArchiveID != nullptr && id == factory.documentArchiveID)
        return true;

    for (ARA::ARASize i = 0; i < factory.compatibleDocumentArchiveIDsCount; ++i)
        if (factory.compatibleDocumentArchiveIDs[i] != nullptr && id == factory.compatibleDocumentArchiveIDs[i])
            return true;

    return false;
}

bool SimulatedAraHost::restoreArchive (const SimulatedArchive& archive, const RestoreFilter* filter)
{
    // Checked before the edit begins, so a foreign archive never reaches the plug-in and the
    // document stays untouched.
    if (! isArchiveIdAccepted (archive.documentArchiveID))
        return false;

    bool restored = false;

    edit ([&]
    {
        // Restoring changes the model and so runs inside an edit, with the archive open for
        // reading only between beginRestore and endRestore. Objects to be restored must already
        // exist in the document, as ARA archives hold their state and not the objects themselves.
        const auto reader = archiving.beginRestore (archive);
        restored = hostController->restoreObjectsFromArchive (reader, filter != nullptr ? filter->get() : nullptr);
        archiving.endRestore();
    });

    // False stands for an archive that was refused by its ID as well as for one the plug-in failed
    // to restore.
    return restored;
}
} // namespace zantic::ara::testing
