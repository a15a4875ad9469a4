/*
 * Translates between the JUCE ARA objects of the host's document and the interface pointers that
 * the document view's listeners and callers use. Queries read the controller's document or the
 * editor view afresh on each call, so no list is kept here that could go stale. Host notifications
 * arrive through two listener registrations, are converted and then passed on through
 * callListeners. Requests from the editor go the other way, to the controller or through the
 * window to its processor. Objects that are not of the plugin's own ARA classes are left out in
 * both directions.
 */
#include "ara/AraDocumentView.h"

#include "ara/ZanticAraMusicalContext.h"
#include "ara/ZanticAraPlaybackRegion.h"
#include "ara/ZanticAraRegionSequence.h"
#include "ara/ZanticDocumentController.h"
#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"

namespace
{
// Null in gives null out, because dynamic_cast of a null pointer is null. Lookups below rely on
// this and pass their result straight in without testing it.
RegionSequenceInterface* interfaceOf (juce::ARARegionSequence* sequence)
{
    auto* own = dynamic_cast<ZanticAraRegionSequence*> (sequence);
    return own != nullptr ? &own->asInterface() : nullptr;
}

PlaybackRegionInterface* interfaceOf (juce::ARAPlaybackRegion* region)
{
    auto* own = dynamic_cast<ZanticAraPlaybackRegion*> (region);
    return own != nullptr ? &own->asInterface() : nullptr;
}

// Keeps the order of the input but skips sequences of another class, so the result can be shorter
// and its indices need not match the host's list.
std::vector<RegionSequenceInterface*> interfacesOf (const std::vector<juce::ARARegionSequence*>& sequences)
{
    std::vector<RegionSequenceInterface*> result;

    for (auto* sequence : sequences)
        if (auto* i = interfaceOf (sequence))
            result.push_back (i);

    return result;
}
} // namespace

AraDocumentView::AraDocumentView (ZanticDocumentController& c, juce::ARAEditorView& view, ZanticEditor* e)
    : controller (c), editorView (view), editor (e)
{
    // Both registrations hand out a raw pointer to this object, so the destructor has to take back
    // each of them.
    controller.getDocument()->addListener (this);
    editorView.addListener (this);
}

AraDocumentView::~AraDocumentView()
{
    editorView.removeListener (this);
    // Asks the controller for the document again, so it must still return the one that the
    // constructor registered with.
    controller.getDocument()->removeListener (this);
}

std::vector<RegionSequenceInterface*> AraDocumentView::getRegionSequences() const
{
    return interfacesOf (controller.getDocument()->getRegionSequences());
}

std::vector<MusicalContextInterface*> AraDocumentView::getMusicalContexts() const
{
    std::vector<MusicalContextInterface*> result;

    for (auto* context : controller.getDocument()->getMusicalContexts())
        if (auto* own = dynamic_cast<ZanticAraMusicalContext*> (context))
            result.push_back (&own->asInterface());

    return result;
}

bool AraDocumentView::isHostEditing() const
{
    return controller.getDocumentController()->isHostEditingDocument();
}

// Used for both the polled selection and the pushed one, so listeners and callers of getSelection
// see the same conversion.
DocumentViewInterface::Selection AraDocumentView::toSelection (const juce::ARAViewSelection& selection) const
{
    Selection result;

    for (auto* region : selection.getPlaybackRegions<juce::ARAPlaybackRegion>())
        if (auto* own = dynamic_cast<ZanticAraPlaybackRegion*> (region))
            result.playbackRegions.push_back (&own->asInterface());

    result.regionSequences = interfacesOf (selection.getRegionSequences<juce::ARARegionSequence>());

    // A null range leaves timeRange as a new Selection has it. A negative duration counts as zero:
    // start 4.0 with duration -1.0 gives the empty range from 4.0 to 4.0.
    if (const ARA::ARAContentTimeRange* range = selection.getTimeRange())
        result.timeRange = juce::Range<double> (range->start, range->start + juce::jmax (0.0, range->duration));

    return result;
}

DocumentViewInterface::Selection AraDocumentView::getSelection() const
{
    return toSelection (editorView.getViewSelection());
}

std::vector<RegionSequenceInterface*> AraDocumentView::getHiddenRegionSequences() const
{
    return interfacesOf (editorView.getHiddenRegionSequences());
}

//==============================================================================
juce::String AraDocumentView::getTrackIdentity (RegionSequenceInterface& sequence) const
{
    auto* own = ZanticAraRegionSequence::fromInterface (&sequence);
    return own != nullptr ? own->trackIdentity : juce::String();
}

RegionSequenceInterface* AraDocumentView::findRegionSequenceByTrackIdentity (const juce::String& trackIdentity) const
{
    return interfaceOf (controller.findRegionSequenceByTrackId (trackIdentity));
}

juce::String AraDocumentView::makeClipKey (PlaybackRegionInterface& region)
{
    auto* own = ZanticAraPlaybackRegion::fromInterface (&region);
    return own != nullptr ? controller.makeClipCacheKey (own) : juce::String();
}

PlaybackRegionInterface* AraDocumentView::findPlaybackRegionForClipKey (const juce::String& clipKey, const juce::String& trackName,
                                                                        bool positionalOnly)
{
    // An empty key never reaches the controller's lookup.
    if (clipKey.isEmpty())
        return nullptr;

    return interfaceOf (controller.findPlaybackRegionForClipKey (clipKey.toStdString(), trackName, positionalOnly));
}

juce::String AraDocumentView::chooseFirstFreeTrack()
{
    return controller.chooseDefaultEditingTrack();
}

bool AraDocumentView::isTrackOpenInEditor (const juce::String& trackKey) const
{
    // The question carries no reference to this view's own editor, so true does not tell which
    // editor has the track open.
    return controller.findEditorForTrack (trackKey) != nullptr;
}

bool AraDocumentView::isActiveEditor() const
{
    // Without the null test, a view without a window would count as active whenever the registry's
    // active editor is null as well.
    return editor != nullptr && controller.editorRegistry.getActiveEditor() == editor;
}

void AraDocumentView::setEditedTrack (const juce::String& trackKey, RegionSequenceInterface* sequence)
{
    if (editor == nullptr)
        return;

    editor->setEditingTrackKey (trackKey);

    // The window keeps its new track key even when its processor is of another class; only the
    // steps below are then skipped.
    if (auto* processor = dynamic_cast<ZanticPluginProcessor*> (editor->getAudioProcessor()))
    {
        // A null sequence clears the key, so the processor does not go on pointing at the sequence
        // edited before.
        processor->setEditingRegionSequence (sequence != nullptr ? sequence->getHostObjectKey() : nullptr);
        // Comes after the key is set, so that a display time worked out from here on belongs to
        // the new sequence.
        processor->getPlayHeadState().InvalidateDisplayTime();
    }
}

void AraDocumentView::setTransportMusicalContext (MusicalContextInterface* context)
{
    if (editor == nullptr)
        return;

    // Stays null when the context is null or no longer in the document. The play head state is
    // still told, which replaces the context it had before.
    juce::ARAMusicalContext* araContext = nullptr;

    // Finds the way back from interface to ARA object by comparing addresses, so the pointer
    // passed in is never dereferenced and may even be stale.
    for (auto* candidate : controller.getDocument()->getMusicalContexts())
        if (auto* own = dynamic_cast<ZanticAraMusicalContext*> (candidate); own != nullptr && &own->asInterface() == context)
            araContext = candidate;

    if (auto* processor = dynamic_cast<ZanticPluginProcessor*> (editor->getAudioProcessor()))
        processor->getPlayHeadState().SetAraContext (controller.getDocument(), araContext);
}

void AraDocumentView::setAuditionTrack (const juce::String& trackKey)
{
    controller.setAuditionRegionSequence (trackKey);
}

void AraDocumentView::notifyNoteContentChanged (const juce::String& resultKey)
{
    controller.notifyTrackContentChanged (resultKey);
}

//==============================================================================
void AraDocumentView::willBeginEditing (juce::ARADocument*)
{
    callListeners ([] (DocumentViewInterface::Listener& l) { l.willBeginEditing(); });
}

void AraDocumentView::didEndEditing (juce::ARADocument*)
{
    callListeners ([] (DocumentViewInterface::Listener& l) { l.didEndEditing(); });
}

void AraDocumentView::didAddMusicalContextToDocument (juce::ARADocument*, juce::ARAMusicalContext* context)
{
    if (auto* own = dynamic_cast<ZanticAraMusicalContext*> (context))
    {
        auto* i = &own->asInterface();
        callListeners ([i] (DocumentViewInterface::Listener& l) { l.didAddMusicalContextToDocument (i); });
    }
}

void AraDocumentView::didAddRegionSequenceToDocument (juce::ARADocument*, juce::ARARegionSequence* sequence)
{
    if (auto* i = interfaceOf (sequence))
        callListeners ([i] (DocumentViewInterface::Listener& l) { l.didAddRegionSequenceToDocument (i); });
}

// Sent while the sequence still exists, which the cast in interfaceOf needs. Listeners that stored
// the pointer have to drop it during this call.
void AraDocumentView::willRemoveRegionSequenceFromDocument (juce::ARADocument*, juce::ARARegionSequence* sequence)
{
    if (auto* i = interfaceOf (sequence))
        callListeners ([i] (DocumentViewInterface::Listener& l) { l.willRemoveRegionSequenceFromDocument (i); });
}

void AraDocumentView::didReorderRegionSequencesInDocument (juce::ARADocument*)
{
    callListeners ([] (DocumentViewInterface::Listener& l) { l.didReorderRegionSequencesInDocument(); });
}

void AraDocumentView::onNewSelection (const juce::ARAViewSelection& selection)
{
    // Converted once for all listeners. The lambda captures this local by reference, so the
    // listeners must be called before the method returns; one that needs the selection later has
    // to copy it.
    const auto converted = toSelection (selection);
    callListeners ([&converted] (DocumentViewInterface::Listener& l) { l.onNewSelection (converted); });
}

void AraDocumentView::onHideRegionSequences (const std::vector<juce::ARARegionSequence*>& sequences)
{
    const auto converted = interfacesOf (sequences);
    callListeners ([&converted] (DocumentViewInterface::Listener& l) { l.onHideRegionSequences (converted); });
}
