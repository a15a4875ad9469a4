/*
 * Turns the host's document and editor view into the interface types the editor works with, and
 * passes their change callbacks on in the same form. Queries ask the controller or the view anew
 * each time, so no list or selection is cached here. Both directions share the same conversions:
 * host objects are cast to the plug-in's own classes, and objects of other classes are left out.
 */
#include "core/AraDocumentView.h"

#include "core/ZanticAraMusicalContext.h"
#include "core/ZanticAraPlaybackRegion.h"
#include "core/ZanticAraRegionSequence.h"
#include "core/ZanticDocumentController.h"

namespace
{
// Null in gives null out, as dynamic_cast passes it through; callers must test the result.
RegionSequenceInterface* interfaceOf (zantic::ara::ARARegionSequence* sequence)
{
    auto* own = dynamic_cast<ZanticAraRegionSequence*> (sequence);
    return own != nullptr ? &own->asInterface() : nullptr;
}

// Keeps the order but skips sequences without an interface, so the result can be shorter and its
// indices need not match those of the input.
std::vector<RegionSequenceInterface*> interfacesOf (const std::vector<zantic::ara::ARARegionSequence*>& sequences)
{
    std::vector<RegionSequenceInterface*> result;

    for (auto* sequence : sequences)
        if (auto* i = interfaceOf (sequence))
            result.push_back (i);

    return result;
}
} // namespace

AraDocumentView::AraDocumentView (ZanticDocumentController& c, zantic::ara::ARAEditorView& view)
    : controller (c), editorView (view)
{
    // The destructor undoes both registrations by asking the controller again, so getDocument()
    // must still give the same document then.
    controller.getDocument()->addListener (this);
    editorView.addListener (this);
}

AraDocumentView::~AraDocumentView()
{
    editorView.removeListener (this);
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

DocumentViewInterface::Selection AraDocumentView::toSelection (const zantic::ara::ARAViewSelection& selection) const
{
    Selection result;

    for (auto* region : selection.playbackRegions)
        if (auto* own = dynamic_cast<ZanticAraPlaybackRegion*> (region))
            result.playbackRegions.push_back (&own->asInterface());

    result.regionSequences = interfacesOf (selection.regionSequences);

    // A negative duration counts as zero, so that the range cannot end before it starts: start 2.0
    // with duration 3.0 gives 2.0 to 5.0, with duration -1.0 the empty range at 2.0. Without a
    // host time range the result's own stays as constructed.
    if (selection.timeRange)
        result.timeRange = juce::Range<double> (selection.timeRange->start, selection.timeRange->start + juce::jmax (0.0, selection.timeRange->duration));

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
void AraDocumentView::willBeginEditing (zantic::ara::ARADocument*)
{
    callListeners ([] (DocumentViewInterface::Listener& l) { l.willBeginEditing(); });
}

void AraDocumentView::didEndEditing (zantic::ara::ARADocument*)
{
    callListeners ([] (DocumentViewInterface::Listener& l) { l.didEndEditing(); });
}

void AraDocumentView::didAddRegionSequenceToDocument (zantic::ara::ARADocument*, zantic::ara::ARARegionSequence* sequence)
{
    // A sequence without an interface is not announced at all, so listeners get no null pointer
    // from here.
    if (auto* i = interfaceOf (sequence))
        callListeners ([i] (DocumentViewInterface::Listener& l) { l.didAddRegionSequenceToDocument (i); });
}

void AraDocumentView::willRemoveRegionSequenceFromDocument (zantic::ara::ARADocument*, zantic::ara::ARARegionSequence* sequence)
{
    if (auto* i = interfaceOf (sequence))
        callListeners ([i] (DocumentViewInterface::Listener& l) { l.willRemoveRegionSequenceFromDocument (i); });
}

void AraDocumentView::didReorderRegionSequencesInDocument (zantic::ara::ARADocument*)
{
    callListeners ([] (DocumentViewInterface::Listener& l) { l.didReorderRegionSequencesInDocument(); });
}

void AraDocumentView::onNewSelection (const zantic::ara::ARAViewSelection& selection)
{
    // Converted once for all listeners and held by reference in the lambda: it lasts only for this
    // call, so a listener that needs the selection later must copy it.
    const auto converted = toSelection (selection);
    callListeners ([&converted] (DocumentViewInterface::Listener& l) { l.onNewSelection (converted); });
}

void AraDocumentView::onHideRegionSequences (const std::vector<zantic::ara::ARARegionSequence*>& sequences)
{
    const auto converted = interfacesOf (sequences);
    callListeners ([&converted] (DocumentViewInterface::Listener& l) { l.onHideRegionSequences (converted); });
}
