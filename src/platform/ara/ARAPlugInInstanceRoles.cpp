/*
 * Keeps the lists of regions and sequences that the host assigns to the renderers or shows to the
 * editor view. Host calls enter through the add, remove and notify methods, which change the
 * stored lists and run the hooks or listeners. The lists hold plain pointers and own nothing, so
 * an object has to leave them before it is destroyed. Each role also reports its own end to the
 * document controller if it still has one.
 */
#include "platform/ara/ARAPlugInInstanceRoles.h"

#include "platform/ara/DocumentController.h"

#include <algorithm>

namespace zantic::ara
{
namespace
{
template <typename Object>
void addOnce (std::vector<Object*>& list, Object* object)
{
    if (object != nullptr && std::find (list.begin(), list.end(), object) == list.end())
        list.push_back (object);
}

// Compares addresses without dereferencing the object. The address must be that of the Object
// itself, as a void pointer is not adjusted between base and derived types.
template <typename Object>
bool removeFrom (std::vector<Object*>& list, const void* object)
{
    const auto it = std::find (list.begin(), list.end(), object);

    if (it == list.end())
        return false;

    list.erase (it);
    return true;
}
} // namespace

void ARARenderer::prepareToPlay (double, int, int, juce::AudioProcessor::ProcessingPrecision, AlwaysNonRealtime) {}

//==============================================================================
ARAPlaybackRenderer::ARAPlaybackRenderer (DocumentController* controller)
    : documentController (controller)
{
}

ARAPlaybackRenderer::~ARAPlaybackRenderer()
{
    // The subclass part is already destroyed here, so the controller can treat the pointer only as
    // this base type.
    if (documentController != nullptr)
        documentController->roleDestroyed (this);
}

void ARAPlaybackRenderer::addPlaybackRegion (ARAPlaybackRegion* region)
{
    jassert (region != nullptr);

    // Checked before the hooks, because addOnce alone would keep the list right but still let a
    // repeated add run both hooks.
    if (region == nullptr || std::find (playbackRegions.begin(), playbackRegions.end(), region) != playbackRegions.end())
        return;

    willAddPlaybackRegion (region);
    addOnce (playbackRegions, region);
    didAddPlaybackRegion (region);
}

void ARAPlaybackRenderer::removePlaybackRegion (ARAPlaybackRegion* region)
{
    if (std::find (playbackRegions.begin(), playbackRegions.end(), region) == playbackRegions.end())
        return;

    // The hook runs while the region is still listed, and not at all for a region that was never
    // added.
    willRemovePlaybackRegion (region);
    removeFrom (playbackRegions, region);
}

//==============================================================================
ARAEditorRenderer::ARAEditorRenderer (DocumentController* controller)
    : documentController (controller)
{
}

ARAEditorRenderer::~ARAEditorRenderer()
{
    if (documentController != nullptr)
        documentController->roleDestroyed (this);
}

// Null and repeated objects are ignored, as is removing something not listed; no hook runs.
void ARAEditorRenderer::addPlaybackRegion (ARAPlaybackRegion* region)       { addOnce (playbackRegions, region); }
void ARAEditorRenderer::removePlaybackRegion (ARAPlaybackRegion* region)    { removeFrom (playbackRegions, region); }
void ARAEditorRenderer::addRegionSequence (ARARegionSequence* sequence)     { addOnce (regionSequences, sequence); }
void ARAEditorRenderer::removeRegionSequence (ARARegionSequence* sequence)  { removeFrom (regionSequences, sequence); }

//==============================================================================
ARAEditorView::ARAEditorView (DocumentController* controller)
    : documentController (controller)
{
}

ARAEditorView::~ARAEditorView()
{
    if (documentController != nullptr)
        documentController->roleDestroyed (this);
}

void ARAEditorView::notifySelection (const ARAViewSelection& newSelection)
{
    // Stored before anyone is told, so a listener that calls getViewSelection already gets the new
    // selection.
    selection = newSelection;
    doNotifySelection (selection);
}

void ARAEditorView::notifyHideRegionSequences (const std::vector<ARARegionSequence*>& sequences)
{
    hiddenRegionSequences = sequences;
    doNotifyHideRegionSequences (hiddenRegionSequences);
}

void ARAEditorView::doNotifySelection (const ARAViewSelection& newSelection)
{
    // Listeners are reached only from here, so an override that skips this base method silences
    // them.
    listeners.call ([&] (Listener& l) { l.onNewSelection (newSelection); });
}

void ARAEditorView::doNotifyHideRegionSequences (const std::vector<ARARegionSequence*>& sequences)
{
    listeners.call ([&] (Listener& l) { l.onHideRegionSequences (sequences); });
}

void ARAEditorView::forgetObject (const void* object)
{
    // The address may belong to a region or a sequence, so each list is tried. Listeners are not
    // told.
    removeFrom (selection.playbackRegions, object);
    removeFrom (selection.regionSequences, object);
    removeFrom (hiddenRegionSequences, object);
}
} // namespace zantic::ara
