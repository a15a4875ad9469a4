/*
 * Carries the host's calls into the document model, and the plug-in's answers and updates back to
 * the host. Model changes are announced to the specialisation and then to the listeners of the
 * object concerned, and most must fall between beginEditing and endEditing, which also does the
 * sorting. Content updates and analysis progress from the plug-in wait in pending lists until the
 * host calls notifyModelUpdates. Content queries and archive calls go to the specialisation, with
 * a neutral answer if there is none or it throws. Pending lists and roles hold plain pointers, so
 * a destroyed object passes through forget before it is released.
 */
#include "platform/ara/DocumentController.h"

#include "platform/ara/ARADocumentControllerSpecialisation.h"
#include "platform/ara/ARAInputStream.h"
#include "platform/ara/ARAOutputStream.h"
#include "platform/ara/AudioProcessorARAExtension.h"

#include <algorithm>

namespace zantic::ara
{
namespace
{
// Turns an exception into a log line in which "what" names the call that stopped. A caller that
// needs a result lets the callback assign a variable that was preset, so the preset value stands
// after a throw.
template <typename Callback>
void guarded (const char* what, Callback&& callback) noexcept
{
    // A host must never see a plug-in exception; the ARA library swallows them at its edge.
    try
    {
        callback();
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog (juce::String ("ARA: ") + what + " stopped by an error: " + e.what());
    }
    catch (...)
    {
        juce::Logger::writeToLog (juce::String ("ARA: ") + what + " stopped by an unknown error");
    }
}

// Does nothing when the object is not listed. The address comes as a void pointer, so forget can
// try one object against lists of different types.
template <typename Object>
void eraseFrom (std::vector<Object*>& list, const void* object)
{
    list.erase (std::remove (list.begin(), list.end(), object), list.end());
}
} // namespace

//==============================================================================
DocumentController::DocumentController (const ARADocumentControllerHostInstance& instance,
                                        ARADocumentControllerSpecialisation* owner)
    : hostInstance (instance),
      specialisation (owner),
      document (std::make_unique<ARADocument> (this))
{
}

DocumentController::~DocumentController()
{
    // Cleared first, so that nothing during the teardown calls back into the owner.
    specialisation = nullptr;
    // The roles point at regions and sequences of the document, so their lists are emptied before
    // it goes.
    clearRoleReferences();
    document.reset();

    // Instances still bound (a host that broke the ARA order) lose their roles here.
    for (auto* extension : std::vector<PlugInExtension*> (extensions))
        extension->documentControllerDestroyed();

    // Roles still listed at this point outlive the controller; their pointer to it is cleared so
    // that it does not dangle.
    for (auto* r : playbackRenderers)   r->documentController = nullptr;
    for (auto* r : editorRenderers)     r->documentController = nullptr;
    for (auto* v : editorViews)         v->documentController = nullptr;
}

// The one path for model callbacks: the specialisation hears first, then the object's own
// listeners. The member pointer belongs to the object's Listener type, so the specialisation has
// to be such a listener too for a call to compile. The arguments are passed on by value to each
// callee.
template <typename ModelObject, typename Function, typename... Args>
void DocumentController::notifyListeners (const char* what, Function ModelObject::Listener::* function, ModelObject* object, Args... args)
{
    if (specialisation != nullptr)
        guarded (what, [&] { (specialisation->*function) (object, args...); });

    object->notifyListeners ([&] (typename ModelObject::Listener& l)
    {
        // Guarded one by one, so a listener that throws does not keep the others from being told.
        guarded (what, [&] { (l.*function) (object, args...); });
    });
}

//==============================================================================
void DocumentController::beginEditing()
{
    jassert (! hostIsEditing);
    // A flag and not a count, so edit cycles cannot nest. It is set before the listeners run, so
    // model changes made from willBeginEditing already pass the editing assertions.
    hostIsEditing = true;
    notifyListeners ("willBeginEditing", &ARADocumentListener::willBeginEditing, document.get());
}

void DocumentController::endEditing()
{
    jassert (hostIsEditing);

    // Sorting waits until here, so a cycle that adds ten contexts sorts them once. The exchange
    // resets the flag whatever the sort returns, and without a noted change the sort does not run
    // at all. Listeners hear of it only when the sort returns true.
    if (std::exchange (musicalContextOrderChanged, false) && document->sortMusicalContextsByOrderIndex())
        notifyListeners ("didReorderMusicalContextsInDocument", &ARADocumentListener::didReorderMusicalContextsInDocument, document.get());

    if (std::exchange (regionSequenceOrderChanged, false) && document->sortRegionSequencesByOrderIndex())
        notifyListeners ("didReorderRegionSequencesInDocument", &ARADocumentListener::didReorderRegionSequencesInDocument, document.get());

    // Cleared after the reorder callbacks, which still belong to the edit, and before
    // didEndEditing, from which a store would pass its assertion that no edit is running.
    hostIsEditing = false;
    notifyListeners ("didEndEditing", &ARADocumentListener::didEndEditing, document.get());
}

void DocumentController::notifyModelUpdates()
{
    // Sent before the lists are taken, so an update that a listener reports from this callback
    // still goes out in this round.
    notifyListeners ("willNotifyModelUpdates", &ARADocumentListener::willNotifyModelUpdates, document.get());

    // Each list is swapped for an empty one before the host is called. An update reported during
    // those calls lands in the new list and waits for the next round, and the loops below never
    // walk a list that is growing. Without a model update controller the updates taken here are
    // dropped.
    auto sources = std::exchange (pendingAudioSourceUpdates, {});
    auto modifications = std::exchange (pendingModificationUpdates, {});
    auto regions = std::exchange (pendingRegionUpdates, {});
    std::vector<PendingProgress> progress;
    {
        // Held only for the swap, so a thread that reports progress does not wait for the host
        // calls.
        const std::lock_guard<std::mutex> lock (progressLock);
        progress = std::exchange (pendingProgress, {});
    }

    if (auto* host = hostInstance.modelUpdateController)
    {
        // Progress goes ahead of the content changes, so the host learns that an analysis has
        // completed before it is told of changed content from the same round.
        for (const auto& p : progress)
            host->notifyAudioSourceAnalysisProgress (p.source->getHostRef(), p.state, p.value);

        // The range is null because a pending update records only its scopes, not where in time
        // the change lies.
        for (const auto& u : sources)
            host->notifyAudioSourceContentChanged (u.object->getHostRef(), nullptr, u.scopes.getFlags());

        for (const auto& u : modifications)
            host->notifyAudioModificationContentChanged (u.object->getHostRef(), nullptr, u.scopes.getFlags());

        for (const auto& u : regions)
            host->notifyPlaybackRegionContentChanged (u.object->getHostRef(), nullptr, u.scopes.getFlags());
    }

    notifyListeners ("didNotifyModelUpdates", &ARADocumentListener::didNotifyModelUpdates, document.get());
}

void DocumentController::destroyDocumentController()
{
    // Listeners get this last call while the specialisation and the whole model are still there.
    // The controller object itself lives on afterwards, with an empty document.
    notifyListeners ("willDestroyDocument", &ARADocumentListener::willDestroyDocument, document.get());
    deleteEverything();
}

void DocumentController::deleteEverything()
{
    // The specialisation is about to go: what is left goes without telling anyone.
    specialisation = nullptr;
    // These entries and the roles' lists point at objects of the document that is replaced below,
    // so they are emptied first.
    pendingAudioSourceUpdates.clear();
    pendingModificationUpdates.clear();
    pendingRegionUpdates.clear();
    clearRoleReferences();

    // An empty document stays, so that the specialisation's destructor still finds one.
    document = std::make_unique<ARADocument> (this);
}

// Empties what the roles point at but leaves the roles themselves registered.
void DocumentController::clearRoleReferences() noexcept
{
    for (auto* r : playbackRenderers)   r->playbackRegions.clear();
    for (auto* r : editorRenderers)     { r->playbackRegions.clear(); r->regionSequences.clear(); }
    for (auto* v : editorViews)         { v->selection = {}; v->hiddenRegionSequences.clear(); }
}

//==============================================================================
template <typename Object>
void DocumentController::hold (std::vector<PendingUpdate<Object>>& list, Object* object, ARAContentUpdateScopes scopes)
{
    // Keeps at most one entry per object, at the place where the object was first reported.
    for (auto& u : list)
    {
        if (u.object == object)
        {
            // Adding scopes keeps only the "unchanged" bits that both have, so the entry covers
            // both changes. Notes affected (29) and then timing affected (27) give 25, in which
            // the note bit 2 and the timing bit 4 are both clear.
            u.scopes = u.scopes + scopes;
            return;
        }
    }

    list.push_back ({ object, scopes });
}

// Only queues the change for notifyModelUpdates; listeners are not told here, which is the job of
// internalNotifyAudioSourceContentChanged. The three content lists have no lock, unlike the
// progress list, so these calls belong on the thread that runs notifyModelUpdates.
void DocumentController::notifyAudioSourceContentChanged (ARAAudioSource* source, ARAContentUpdateScopes scopes)
{
    hold (pendingAudioSourceUpdates, source, scopes);
}

void DocumentController::notifyAudioModificationContentChanged (ARAAudioModification* modification, ARAContentUpdateScopes scopes)
{
    hold (pendingModificationUpdates, modification, scopes);
}

void DocumentController::notifyPlaybackRegionContentChanged (ARAPlaybackRegion* region, ARAContentUpdateScopes scopes)
{
    hold (pendingRegionUpdates, region, scopes);
}

void DocumentController::notifyAudioSourceAnalysisProgress (ARAAudioSource* source, ARAAnalysisProgressState state, float progress)
{
    // This list is guarded because progress may be reported while another thread swaps or filters
    // it, in notifyModelUpdates or forget.
    const std::lock_guard<std::mutex> lock (progressLock);

    // Only an update that directly follows an update of the same source replaces it. Started,
    // Updated 0.2, Updated 0.5, Completed thus goes out as Started, Updated 0.5, Completed. A
    // report of another source in between prevents the merge, which keeps the order of all
    // reports; start and completion are never merged away.
    if (state == kARAAnalysisProgressUpdated && ! pendingProgress.empty())
    {
        auto& last = pendingProgress.back();

        if (last.source == source && last.state == kARAAnalysisProgressUpdated)
        {
            last.value = progress;
            return;
        }
    }

    pendingProgress.push_back ({ source, state, progress });
}

// Listeners are told at once, whereas the host, if notifyHost is set, hears at the next
// notifyModelUpdates. The callback is the one that updateAudioSourceContent uses for changes
// coming from the host, so a listener cannot tell the two apart by it.
void DocumentController::internalNotifyAudioSourceContentChanged (ARAAudioSource* source, ARAContentUpdateScopes scopes, bool notifyHost)
{
    if (notifyHost)
        notifyAudioSourceContentChanged (source, scopes);

    notifyListeners ("doUpdateAudioSourceContent", &ARAAudioSourceListener::doUpdateAudioSourceContent, source, scopes);
}

void DocumentController::internalNotifyAudioModificationContentChanged (ARAAudioModification* modification, ARAContentUpdateScopes scopes, bool notifyHost)
{
    // Passing false keeps the change inside the plug-in: listeners hear of it, the host does not.
    if (notifyHost)
        notifyAudioModificationContentChanged (modification, scopes);

    notifyListeners ("didUpdateAudioModificationContent", &ARAAudioModificationListener::didUpdateAudioModificationContent, modification, scopes);
}

void DocumentController::internalNotifyPlaybackRegionContentChanged (ARAPlaybackRegion* region, ARAContentUpdateScopes scopes, bool notifyHost)
{
    if (notifyHost)
        notifyPlaybackRegionContentChanged (region, scopes);

    notifyListeners ("didUpdatePlaybackRegionContent", &ARAPlaybackRegionListener::didUpdatePlaybackRegionContent, region, scopes);
}

// Removes the plain pointers to a model object that is about to go. The destroy methods call it
// after their last callback, so that anything a listener queued during that callback is dropped as
// well, and before the release, after which those pointers would dangle.
void DocumentController::forget (const void* object)
{
    // A generic lambda, because the three lists hold different object types. Addresses are
    // compared as void pointers and the object itself is not touched.
    const auto drop = [object] (auto& list)
    {
        list.erase (std::remove_if (list.begin(), list.end(), [object] (const auto& u) { return (const void*) u.object == object; }),
                    list.end());
    };

    drop (pendingAudioSourceUpdates);
    drop (pendingModificationUpdates);
    drop (pendingRegionUpdates);
    {
        const std::lock_guard<std::mutex> lock (progressLock);
        pendingProgress.erase (std::remove_if (pendingProgress.begin(), pendingProgress.end(),
                                               [object] (const auto& p) { return (const void*) p.source == object; }),
                               pendingProgress.end());
    }

    for (auto* r : playbackRenderers)
        eraseFrom (r->playbackRegions, object);

    for (auto* r : editorRenderers)
    {
        eraseFrom (r->playbackRegions, object);
        eraseFrom (r->regionSequences, object);
    }

    for (auto* v : editorViews)
        v->forgetObject (object);
}

//==============================================================================
void DocumentController::updateDocumentProperties (const ARADocumentProperties& properties)
{
    jassert (hostIsEditing);
    const PropertiesPtr<ARADocumentProperties> p (&properties);
    // At this point a listener can compare old and new: the document still has its previous values
    // and p carries the coming ones. The call after the change gets no p, since the model then
    // holds the values.
    notifyListeners ("willUpdateDocumentProperties", &ARADocumentListener::willUpdateDocumentProperties, document.get(), p);
    document->updateProperties (p);
    notifyListeners ("didUpdateDocumentProperties", &ARADocumentListener::didUpdateDocumentProperties, document.get());
}

//==============================================================================
ARAMusicalContext* DocumentController::createMusicalContext (ARAMusicalContextHostRef hostRef, const ARAMusicalContextProperties& properties)
{
    jassert (hostIsEditing);
    // The specialisation can supply a subclass of its own; the plain class serves when there is
    // none, as after deleteEverything. The other create methods choose in the same way.
    auto made = specialisation != nullptr ? specialisation->doCreateMusicalContext (document.get(), hostRef)
                                          : std::make_unique<ARAMusicalContext> (document.get(), hostRef);
    // Filled in before it joins the document, so listeners told of the new context find its
    // properties in place. This first filling sends no property callbacks.
    made->updateProperties (PropertiesPtr<ARAMusicalContextProperties> (&properties));

    auto* context = document->musicalContexts.add (std::move (made));
    // Its place by order index is settled in endEditing; until then the list may be out of order.
    musicalContextOrderChanged = true;
    notifyListeners ("didAddMusicalContextToDocument", &ARADocumentListener::didAddMusicalContextToDocument, document.get(), context);
    return context;
}

void DocumentController::updateMusicalContextProperties (ARAMusicalContext* context, const ARAMusicalContextProperties& properties)
{
    jassert (hostIsEditing);
    const PropertiesPtr<ARAMusicalContextProperties> p (&properties);
    notifyListeners ("willUpdateMusicalContextProperties", &ARAMusicalContextListener::willUpdateMusicalContextProperties, context, p);

    const auto previousOrder = context->getOrderIndex();
    context->updateProperties (p);
    // The |= keeps a change noted earlier in the same cycle. If the index goes from 2 to 5 and a
    // second update repeats 5, the sort is still due.
    musicalContextOrderChanged |= previousOrder != context->getOrderIndex();

    notifyListeners ("didUpdateMusicalContextProperties", &ARAMusicalContextListener::didUpdateMusicalContextProperties, context);
}

// The time range is not used, so listeners have to take the change as possible anywhere in the
// context. Nothing is queued for the host, as the change came from it.
void DocumentController::updateMusicalContextContent (ARAMusicalContext* context, const ARAContentTimeRange*, ARAContentUpdateFlags flags)
{
    notifyListeners ("doUpdateMusicalContextContent", &ARAMusicalContextListener::doUpdateMusicalContextContent,
                     context, ARAContentUpdateScopes (flags));
}

void DocumentController::destroyMusicalContext (ARAMusicalContext* context)
{
    jassert (hostIsEditing && context->getRegionSequences().empty());

    // Goes by each sequence's own pointer rather than by the context's list, so that no sequence
    // is left pointing at the context once it is gone.
    for (auto* sequence : document->getRegionSequences())
        if (sequence->musicalContext == context)
            sequence->musicalContext = nullptr;

    notifyListeners ("willRemoveMusicalContextFromDocument", &ARADocumentListener::willRemoveMusicalContextFromDocument, document.get(), context);
    notifyListeners ("willDestroyMusicalContext", &ARAMusicalContextListener::willDestroyMusicalContext, context);
    forget (context);
    document->musicalContexts.release (context);
}

//==============================================================================
ARARegionSequence* DocumentController::createRegionSequence (ARARegionSequenceHostRef hostRef, const ARARegionSequenceProperties& properties)
{
    jassert (hostIsEditing);
    auto made = specialisation != nullptr ? specialisation->doCreateRegionSequence (document.get(), hostRef)
                                          : std::make_unique<ARARegionSequence> (document.get(), hostRef);
    made->updateProperties (PropertiesPtr<ARARegionSequenceProperties> (&properties));

    auto* sequence = document->regionSequences.add (std::move (made));
    regionSequenceOrderChanged = true;
    notifyListeners ("didAddRegionSequenceToDocument", &ARADocumentListener::didAddRegionSequenceToDocument, document.get(), sequence);

    // The context comes second: during didAddRegionSequenceToDocument the sequence already names
    // its context, but the context does not list it yet.
    if (auto* context = sequence->getMusicalContext())
    {
        context->regionSequences.add (sequence);
        notifyListeners ("didAddRegionSequenceToMusicalContext", &ARAMusicalContextListener::didAddRegionSequenceToMusicalContext, context, sequence);
    }

    return sequence;
}

void DocumentController::updateRegionSequenceProperties (ARARegionSequence* sequence, const ARARegionSequenceProperties& properties)
{
    jassert (hostIsEditing);
    const PropertiesPtr<ARARegionSequenceProperties> p (&properties);
    notifyListeners ("willUpdateRegionSequenceProperties", &ARARegionSequenceListener::willUpdateRegionSequenceProperties, sequence, p);

    auto* oldContext = sequence->getMusicalContext();
    // Has to follow the same rule as ARARegionSequence::updateProperties, where a field that is
    // not implemented means no context. If the two differed, the contexts' lists would no longer
    // agree with the sequence's own pointer.
    auto* newContext = p.implements (&ARARegionSequenceProperties::musicalContextRef) ? properties.musicalContextRef : nullptr;

    // The sequence leaves while it still points at the old context, and joins the new one below,
    // after updateProperties has switched the pointer. When both are the same neither step runs,
    // so its place in the context's list is kept.
    if (oldContext != nullptr && oldContext != newContext)
    {
        notifyListeners ("willRemoveRegionSequenceFromMusicalContext", &ARAMusicalContextListener::willRemoveRegionSequenceFromMusicalContext, oldContext, sequence);
        oldContext->regionSequences.remove (sequence);
    }

    const auto previousOrder = sequence->getOrderIndex();
    sequence->updateProperties (p);
    regionSequenceOrderChanged |= previousOrder != sequence->getOrderIndex();

    if (newContext != nullptr && oldContext != newContext)
    {
        newContext->regionSequences.add (sequence);
        notifyListeners ("didAddRegionSequenceToMusicalContext", &ARAMusicalContextListener::didAddRegionSequenceToMusicalContext, newContext, sequence);
    }

    notifyListeners ("didUpdateRegionSequenceProperties", &ARARegionSequenceListener::didUpdateRegionSequenceProperties, sequence);
}

void DocumentController::destroyRegionSequence (ARARegionSequence* sequence)
{
    jassert (hostIsEditing);
    jassert (sequence->getPlaybackRegions().empty());   // the host moves or destroys its regions first

    // Walks a copy, because each destroyPlaybackRegion takes its region out of the sequence's
    // list. The assertion is gone in release builds, so regions the host left behind are destroyed
    // here instead of keeping a pointer to a dead sequence.
    for (auto* region : std::vector<ARAPlaybackRegion*> (sequence->getPlaybackRegions()))
        destroyPlaybackRegion (region);

    // Undoes createRegionSequence in reverse: first out of the context, then out of the document.
    if (auto* context = sequence->getMusicalContext())
    {
        notifyListeners ("willRemoveRegionSequenceFromMusicalContext", &ARAMusicalContextListener::willRemoveRegionSequenceFromMusicalContext, context, sequence);
        context->regionSequences.remove (sequence);
    }

    notifyListeners ("willRemoveRegionSequenceFromDocument", &ARADocumentListener::willRemoveRegionSequenceFromDocument, document.get(), sequence);
    notifyListeners ("willDestroyRegionSequence", &ARARegionSequenceListener::willDestroyRegionSequence, sequence);
    forget (sequence);
    document->regionSequences.release (sequence);
}

//==============================================================================
ARAAudioSource* DocumentController::createAudioSource (ARAAudioSourceHostRef hostRef, const ARAAudioSourceProperties& properties)
{
    jassert (hostIsEditing);
    auto made = specialisation != nullptr ? specialisation->doCreateAudioSource (document.get(), hostRef)
                                          : std::make_unique<ARAAudioSource> (document.get(), hostRef);
    made->updateProperties (PropertiesPtr<ARAAudioSourceProperties> (&properties));

    // Sources carry no order flag; endEditing sorts only contexts and sequences.
    auto* source = document->audioSources.add (std::move (made));
    notifyListeners ("didAddAudioSourceToDocument", &ARADocumentListener::didAddAudioSourceToDocument, document.get(), source);
    return source;
}

void DocumentController::updateAudioSourceProperties (ARAAudioSource* source, const ARAAudioSourceProperties& properties)
{
    jassert (hostIsEditing);
    const PropertiesPtr<ARAAudioSourceProperties> p (&properties);
    notifyListeners ("willUpdateAudioSourceProperties", &ARAAudioSourceListener::willUpdateAudioSourceProperties, source, p);
    source->updateProperties (p);
    notifyListeners ("didUpdateAudioSourceProperties", &ARAAudioSourceListener::didUpdateAudioSourceProperties, source);
}

void DocumentController::updateAudioSourceContent (ARAAudioSource* source, const ARAContentTimeRange*, ARAContentUpdateFlags flags)
{
    notifyListeners ("doUpdateAudioSourceContent", &ARAAudioSourceListener::doUpdateAudioSourceContent, source, ARAContentUpdateScopes (flags));
}

void DocumentController::enableAudioSourceSamplesAccess (ARAAudioSource* source, bool enable)
{
    notifyListeners ("willEnableAudioSourceSamplesAccess", &ARAAudioSourceListener::willEnableAudioSourceSamplesAccess, source, enable);
    // Changes between the two callbacks. When access is being switched off, listeners still find
    // it on in the first call and can end their reading there. Unlike the property updates, this
    // does not require an edit cycle.
    source->sampleAccessEnabled = enable;
    notifyListeners ("didEnableAudioSourceSamplesAccess", &ARAAudioSourceListener::didEnableAudioSourceSamplesAccess, source, enable);
}

void DocumentController::deactivateAudioSourceForUndoHistory (ARAAudioSource* source, bool deactivate)
{
    jassert (hostIsEditing);
    notifyListeners ("willDeactivateAudioSourceForUndoHistory", &ARAAudioSourceListener::willDeactivateAudioSourceForUndoHistory, source, deactivate);
    // Only the flag changes: the source stays in the document and keeps its modifications.
    source->deactivatedForUndoHistory = deactivate;
    notifyListeners ("didDeactivateAudioSourceForUndoHistory", &ARAAudioSourceListener::didDeactivateAudioSourceForUndoHistory, source, deactivate);
}

void DocumentController::destroyAudioSource (ARAAudioSource* source)
{
    jassert (hostIsEditing);
    jassert (source->getAudioModifications().empty());   // the host destroys them first

    // The modifications go first, since destroyAudioModification still needs this source, for its
    // listeners and for the list that it takes the modification out of.
    destroyModificationsOf (source);
    notifyListeners ("willRemoveAudioSourceFromDocument", &ARADocumentListener::willRemoveAudioSourceFromDocument, document.get(), source);
    notifyListeners ("willDestroyAudioSource", &ARAAudioSourceListener::willDestroyAudioSource, source);
    forget (source);
    document->audioSources.release (source);
}

void DocumentController::destroyModificationsOf (ARAAudioSource* source)
{
    // A copy, since the source's list shrinks with every call.
    for (auto* modification : std::vector<ARAAudioModification*> (source->getAudioModifications()))
        destroyAudioModification (modification);
}

//==============================================================================
ARAAudioModification* DocumentController::createAudioModification (ARAAudioSource* source, ARAAudioModificationHostRef hostRef,
                                                                   const ARAAudioModificationProperties& properties)
{
    jassert (hostIsEditing);
    // The null stands for "no original"; cloneAudioModification passes the modification being
    // copied in its place.
    auto made = specialisation != nullptr ? specialisation->doCreateAudioModification (source, hostRef, nullptr)
                                          : std::make_unique<ARAAudioModification> (source, hostRef, nullptr);
    made->updateProperties (PropertiesPtr<ARAAudioModificationProperties> (&properties));

    auto* modification = source->audioModifications.add (std::move (made));
    notifyListeners ("didAddAudioModificationToAudioSource", &ARAAudioSourceListener::didAddAudioModificationToAudioSource, source, modification);
    return modification;
}

ARAAudioModification* DocumentController::cloneAudioModification (ARAAudioModification* original, ARAAudioModificationHostRef hostRef,
                                                                  const ARAAudioModificationProperties& properties)
{
    jassert (hostIsEditing);
    // The host names no source for a clone: it joins the source of its original.
    // destroyAudioModification relies on this when it looks for clones.
    auto* source = original->getAudioSource();
    auto made = specialisation != nullptr ? specialisation->doCreateAudioModification (source, hostRef, original)
                                          : std::make_unique<ARAAudioModification> (source, hostRef, original);
    // The clone gets its properties from the host's struct, like any new modification, before
    // listeners hear of it.
    made->updateProperties (PropertiesPtr<ARAAudioModificationProperties> (&properties));

    auto* modification = source->audioModifications.add (std::move (made));
    notifyListeners ("didAddAudioModificationToAudioSource", &ARAAudioSourceListener::didAddAudioModificationToAudioSource, source, modification);
    return modification;
}

void DocumentController::updateAudioModificationProperties (ARAAudioModification* modification, const ARAAudioModificationProperties& properties)
{
    jassert (hostIsEditing);
    const PropertiesPtr<ARAAudioModificationProperties> p (&properties);
    notifyListeners ("willUpdateAudioModificationProperties", &ARAAudioModificationListener::willUpdateAudioModificationProperties, modification, p);
    modification->updateProperties (p);
    notifyListeners ("didUpdateAudioModificationProperties", &ARAAudioModificationListener::didUpdateAudioModificationProperties, modification);
}

void DocumentController::deactivateAudioModificationForUndoHistory (ARAAudioModification* modification, bool deactivate)
{
    jassert (hostIsEditing);
    notifyListeners ("willDeactivateAudioModificationForUndoHistory", &ARAAudioModificationListener::willDeactivateAudioModificationForUndoHistory, modification, deactivate);
    modification->deactivatedForUndoHistory = deactivate;
    notifyListeners ("didDeactivateAudioModificationForUndoHistory", &ARAAudioModificationListener::didDeactivateAudioModificationForUndoHistory, modification, deactivate);
}

void DocumentController::destroyAudioModification (ARAAudioModification* modification)
{
    jassert (hostIsEditing);
    jassert (modification->getPlaybackRegions().empty());   // the host destroys them first

    // Regions point back at their modification and are held in its list, so they go before it.
    destroyPlaybackRegionsOf (modification);

    auto* source = modification->getAudioSource();
    notifyListeners ("willRemoveAudioModificationFromAudioSource", &ARAAudioSourceListener::willRemoveAudioModificationFromAudioSource, source, modification);
    notifyListeners ("willDestroyAudioModification", &ARAAudioModificationListener::willDestroyAudioModification, modification);
    forget (modification);

    // Clones stay alive when their original goes, so their pointer to it is cleared before the
    // release. Looking through one source is enough, because clones are made in the source of
    // their original.
    for (auto* other : source->getAudioModifications())
        if (other->clonedFrom == modification)
            other->clonedFrom = nullptr;

    source->audioModifications.release (modification);
}

void DocumentController::destroyPlaybackRegionsOf (ARAAudioModification* modification)
{
    for (auto* region : std::vector<ARAPlaybackRegion*> (modification->getPlaybackRegions()))
        destroyPlaybackRegion (region);
}

//==============================================================================
ARAPlaybackRegion* DocumentController::createPlaybackRegion (ARAAudioModification* modification, ARAPlaybackRegionHostRef hostRef,
                                                             const ARAPlaybackRegionProperties& properties)
{
    jassert (hostIsEditing);
    auto made = specialisation != nullptr ? specialisation->doCreatePlaybackRegion (modification, hostRef)
                                          : std::make_unique<ARAPlaybackRegion> (modification, hostRef);
    made->updateProperties (PropertiesPtr<ARAPlaybackRegionProperties> (&properties));

    // The modification takes ownership of the region; a sequence only refers to it.
    auto* region = modification->playbackRegions.add (std::move (made));
    notifyListeners ("didAddPlaybackRegionToAudioModification", &ARAAudioModificationListener::didAddPlaybackRegionToAudioModification, modification, region);

    // As with sequences and contexts, the second membership comes later: while the modification's
    // listeners are being told, the region can already name a sequence that does not list it yet.
    if (auto* sequence = region->getRegionSequence())
    {
        sequence->playbackRegions.add (region);
        notifyListeners ("didAddPlaybackRegionToRegionSequence", &ARARegionSequenceListener::didAddPlaybackRegionToRegionSequence, sequence, region);
    }

    return region;
}

void DocumentController::updatePlaybackRegionProperties (ARAPlaybackRegion* region, const ARAPlaybackRegionProperties& properties)
{
    jassert (hostIsEditing);
    const PropertiesPtr<ARAPlaybackRegionProperties> p (&properties);
    notifyListeners ("willUpdatePlaybackRegionProperties", &ARAPlaybackRegionListener::willUpdatePlaybackRegionProperties, region, p);

    auto* oldSequence = region->getRegionSequence();
    auto* newSequence = properties.regionSequenceRef;

    // Leaving the old sequence is announced while the region still has its old properties, and
    // joining the new one when it has the new properties. A region that stays in its sequence
    // skips both steps, which keeps its place in the list.
    if (oldSequence != nullptr && oldSequence != newSequence)
    {
        notifyListeners ("willRemovePlaybackRegionFromRegionSequence", &ARARegionSequenceListener::willRemovePlaybackRegionFromRegionSequence, oldSequence, region);
        oldSequence->playbackRegions.remove (region);
    }

    region->updateProperties (p);

    if (newSequence != nullptr && oldSequence != newSequence)
    {
        newSequence->playbackRegions.add (region);
        notifyListeners ("didAddPlaybackRegionToRegionSequence", &ARARegionSequenceListener::didAddPlaybackRegionToRegionSequence, newSequence, region);
    }

    notifyListeners ("didUpdatePlaybackRegionProperties", &ARAPlaybackRegionListener::didUpdatePlaybackRegionProperties, region);
}

void DocumentController::destroyPlaybackRegion (ARAPlaybackRegion* region)
{
    jassert (hostIsEditing);

    // The sequence only refers to the region, so it lets go first, while the region is still fully
    // in place for the listeners.
    if (auto* sequence = region->getRegionSequence())
    {
        notifyListeners ("willRemovePlaybackRegionFromRegionSequence", &ARARegionSequenceListener::willRemovePlaybackRegionFromRegionSequence, sequence, region);
        sequence->playbackRegions.remove (region);
    }

    auto* modification = region->getAudioModification();
    notifyListeners ("willRemovePlaybackRegionFromAudioModification", &ARAAudioModificationListener::willRemovePlaybackRegionFromAudioModification, modification, region);
    notifyListeners ("willDestroyPlaybackRegion", &ARAPlaybackRegionListener::willDestroyPlaybackRegion, region);
    forget (region);
    // The modification's list owns the region, so this comes last and the region is not used after
    // it.
    modification->playbackRegions.release (region);
}

//==============================================================================
bool DocumentController::isAudioSourceContentAvailable (const ARAAudioSource* source, ARAContentType type)
{
    // This preset is the answer both without a specialisation and after an exception, since the
    // assignment happens only when the call returns. The content queries below work alike, with
    // the initial grade or a null reader as the preset.
    bool result = false;
    if (specialisation != nullptr)
        guarded ("isAudioSourceContentAvailable", [&] { result = specialisation->doIsAudioSourceContentAvailable (source, type); });
    return result;
}

ARAContentGrade DocumentController::getAudioSourceContentGrade (const ARAAudioSource* source, ARAContentType type)
{
    ARAContentGrade result = kARAContentGradeInitial;
    if (specialisation != nullptr)
        guarded ("getAudioSourceContentGrade", [&] { result = specialisation->doGetAudioSourceContentGrade (source, type); });
    return result;
}

std::unique_ptr<ContentReader> DocumentController::createAudioSourceContentReader (ARAAudioSource* source, ARAContentType type, const ARAContentTimeRange* range)
{
    // The caller takes ownership of the reader and must be ready for null.
    std::unique_ptr<ContentReader> result;
    if (specialisation != nullptr)
        guarded ("createAudioSourceContentReader", [&] { result = specialisation->doCreateAudioSourceContentReader (source, type, range); });
    return result;
}

bool DocumentController::isAudioSourceContentAnalysisIncomplete (const ARAAudioSource* source, ARAContentType type)
{
    bool result = false;
    if (specialisation != nullptr)
        guarded ("isAudioSourceContentAnalysisIncomplete", [&] { result = specialisation->doIsAudioSourceContentAnalysisIncomplete (source, type); });
    return result;
}

void DocumentController::requestAudioSourceContentAnalysis (ARAAudioSource* source, const std::vector<ARAContentType>& types)
{
    // A request has no result to preset, so without a specialisation, or after an exception, the
    // caller cannot see that nothing was started.
    if (specialisation != nullptr)
        guarded ("requestAudioSourceContentAnalysis", [&] { specialisation->doRequestAudioSourceContentAnalysis (source, types); });
}

bool DocumentController::isAudioModificationContentAvailable (const ARAAudioModification* modification, ARAContentType type)
{
    bool result = false;
    if (specialisation != nullptr)
        guarded ("isAudioModificationContentAvailable", [&] { result = specialisation->doIsAudioModificationContentAvailable (modification, type); });
    return result;
}

ARAContentGrade DocumentController::getAudioModificationContentGrade (const ARAAudioModification* modification, ARAContentType type)
{
    ARAContentGrade result = kARAContentGradeInitial;
    if (specialisation != nullptr)
        guarded ("getAudioModificationContentGrade", [&] { result = specialisation->doGetAudioModificationContentGrade (modification, type); });
    return result;
}

std::unique_ptr<ContentReader> DocumentController::createAudioModificationContentReader (ARAAudioModification* modification, ARAContentType type,
                                                                                         const ARAContentTimeRange* range)
{
    std::unique_ptr<ContentReader> result;
    if (specialisation != nullptr)
        guarded ("createAudioModificationContentReader", [&] { result = specialisation->doCreateAudioModificationContentReader (modification, type, range); });
    return result;
}

bool DocumentController::isPlaybackRegionContentAvailable (const ARAPlaybackRegion* region, ARAContentType type)
{
    bool result = false;
    if (specialisation != nullptr)
        guarded ("isPlaybackRegionContentAvailable", [&] { result = specialisation->doIsPlaybackRegionContentAvailable (region, type); });
    return result;
}

ARAContentGrade DocumentController::getPlaybackRegionContentGrade (const ARAPlaybackRegion* region, ARAContentType type)
{
    ARAContentGrade result = kARAContentGradeInitial;
    if (specialisation != nullptr)
        guarded ("getPlaybackRegionContentGrade", [&] { result = specialisation->doGetPlaybackRegionContentGrade (region, type); });
    return result;
}

std::unique_ptr<ContentReader> DocumentController::createPlaybackRegionContentReader (ARAPlaybackRegion* region, ARAContentType type,
                                                                                      const ARAContentTimeRange* range)
{
    std::unique_ptr<ContentReader> result;
    if (specialisation != nullptr)
        guarded ("createPlaybackRegionContentReader", [&] { result = specialisation->doCreatePlaybackRegionContentReader (region, type, range); });
    return result;
}

// Both pointers are written without a check, so neither may be null. The zeros stand when there is
// no specialisation; if it throws halfway, what it has already written stays.
void DocumentController::getPlaybackRegionHeadAndTailTime (const ARAPlaybackRegion* region, double* headTime, double* tailTime)
{
    *headTime = 0.0;
    *tailTime = 0.0;

    if (specialisation != nullptr)
        guarded ("getPlaybackRegionHeadAndTailTime", [&] { specialisation->doGetPlaybackRegionHeadAndTailTime (region, headTime, tailTime); });
}

//==============================================================================
std::unique_ptr<ARAPlaybackRenderer> DocumentController::createPlaybackRenderer()
{
    // The caller owns the role. The controller notes its address so that forget and
    // clearRoleReferences can reach its lists, and the entry has to leave through roleDestroyed
    // before the role is gone.
    auto made = specialisation != nullptr ? specialisation->doCreatePlaybackRenderer() : std::make_unique<ARAPlaybackRenderer> (this);
    playbackRenderers.push_back (made.get());
    return made;
}

std::unique_ptr<ARAEditorRenderer> DocumentController::createEditorRenderer()
{
    auto made = specialisation != nullptr ? specialisation->doCreateEditorRenderer() : std::make_unique<ARAEditorRenderer> (this);
    editorRenderers.push_back (made.get());
    return made;
}

std::unique_ptr<ARAEditorView> DocumentController::createEditorView()
{
    auto made = specialisation != nullptr ? specialisation->doCreateEditorView() : std::make_unique<ARAEditorView> (this);
    editorViews.push_back (made.get());
    return made;
}

// The parameter type picks the list. A role that is no longer listed is simply ignored.
void DocumentController::roleDestroyed (ARAPlaybackRenderer* renderer) noexcept   { eraseFrom (playbackRenderers, renderer); }
void DocumentController::roleDestroyed (ARAEditorRenderer* renderer) noexcept     { eraseFrom (editorRenderers, renderer); }
void DocumentController::roleDestroyed (ARAEditorView* view) noexcept             { eraseFrom (editorViews, view); }

// This list lets the destructor reach instances that are still bound. An extension enters it when
// it binds and leaves it in its own destructor.
void DocumentController::extensionBound (PlugInExtension* extension)              { extensions.push_back (extension); }
void DocumentController::extensionDestroyed (PlugInExtension* extension) noexcept { eraseFrom (extensions, extension); }
//==============================================================================
bool DocumentController::restoreObjectsFromArchive (ARAArchiveReaderHostRef reader, const ARAHostRestoreObjectsFilter* hostFilter)
{
    // Restoring changes model objects and so belongs inside an edit cycle; storing asserts the
    // opposite, so that it writes a settled model.
    jassert (hostIsEditing);
    auto* host = hostInstance.archivingController;
    bool restored = false;

    if (host != nullptr && specialisation != nullptr)
        guarded ("restoreObjectsFromArchive", [&]
        {
            // The stream and the filter live only for this call, so the specialisation must not
            // keep a pointer to either.
            ARAInputStream input (*host, reader);
            const ARARestoreObjectsFilter filter (*document, hostFilter);
            restored = specialisation->doRestoreObjectsFromStream (input, &filter);
        });

    // False covers several cases: the host gave no archiving controller, there is no
    // specialisation, it threw, or it reported failure itself.
    return restored;
}

bool DocumentController::storeObjectsToArchive (ARAArchiveWriterHostRef writer, const ARAHostStoreObjectsFilter* hostFilter)
{
    jassert (! hostIsEditing);
    auto* host = hostInstance.archivingController;
    bool stored = false;

    if (host != nullptr && specialisation != nullptr)
        guarded ("storeObjectsToArchive", [&]
        {
            ARAOutputStream output (*host, writer);
            // Bound to the current document, which answers for the filter when hostFilter is null;
            // the whole document is then offered for storing.
            const ARAStoreObjectsFilter filter (*document, hostFilter);
            stored = specialisation->doStoreObjectsToStream (output, &filter);
        });

    // Stays false after an exception even though part of the data may already have gone to the
    // stream.
    return stored;
}
} // namespace zantic::ara
