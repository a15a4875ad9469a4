/*
 * Links the host's document to the note model. It creates the plug-in's own document objects, and
 * turns the host's edits of regions into calls on the note model, keyed by track label and region
 * identity. An edit cycle holds the processing lock for writing from willBeginEditing until
 * didEndEditing has refreshed the renderers; analysis and playback preparation start after that.
 * The "will" callbacks run while the region still has its old values, so they compare old with new
 * and must look up keys before those change. Colour changes take a detour through the message
 * queue.
 */
#include "ara/ZanticDocumentController.h"

#include "ara/AraTrackTable.h"
#include "ara/ZanticAraEditorRenderer.h"
#include "ara/ZanticAraAudioModification.h"
#include "ara/ZanticAraAudioSource.h"
#include "ara/ZanticAraMusicalContext.h"
#include "ara/ZanticAraPlaybackRegion.h"
#include "ara/ZanticAraPlaybackRenderer.h"
#include "ara/ZanticAraRegionSequence.h"
#include "core/ZanticEditor.h"
#include "analysis/WaveformCache.h"
#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/SongDataModelAra.h"

#include <algorithm>
#include <cstring>



const juce::String ZanticDocumentController::trackReferencePrefix { "ara-track:" };

const char* const ZanticDocumentController::documentArchiveID = "com.Harlune.ZanticDrums.aradocumentarchive.1.0.1";
const char* const ZanticDocumentController::compatibleDocumentArchiveID = "com.Harlune.ZanticDrums.aradocumentarchive.1.0.0";

// The factory takes its archive ids from the build (JucePlugin_ARADocumentArchiveID and
// JucePlugin_ARACompatibleArchiveIDs), which must name the same ones as documentArchiveID and
// compatibleDocumentArchiveID.
const ARA::ARAFactory* JUCE_CALLTYPE createARAFactory()
{
    return juce::ARADocumentControllerSpecialisation::createARAFactory<ZanticDocumentController>();
}

//==============================================================================
ZanticDocumentController::ZanticDocumentController (const ARA::PlugIn::PlugInEntry* entry,
                                                    const ARA::ARADocumentControllerHostInstance* hostInstance)
    : juce::ARADocumentControllerSpecialisation (entry, hostInstance),
      displayTransport (std::make_shared<zantic::AraDisplayTransport>())
{
    // The song model is in place before the note model is given its way back to this controller,
    // as calls may arrive from then on. The destructor undoes both registrations.
    songModel = std::make_unique<SongDataModelAra>();
    pitchModel.SetDocControllerCallbacks (this);
    pitchModel.addListener (this);
}

ZanticDocumentController::~ZanticDocumentController()
{
    // The transport is shared and may outlive the controller, so it is closed before anything else
    // is taken down. The timer and the running tasks stop next, while the note model still has its
    // callbacks.
    displayTransport->close();
    pitchModel.removeListener (this);
    pollTimer.stopTimer();
    cancelAllAudioToMidi();
    cancelAllSpectrograms();
    pitchModel.SetDocControllerCallbacks (nullptr);
    juce::Logger::writeToLog ("Ara DocController closing");
    masterReference.clear();   // colour updates still in the message queue find no controller
}

ZanticDocumentController* ZanticDocumentController::of (const juce::ARADocument* document) noexcept
{
    // A null document gives null, so callers can pass on what they have without a test of their
    // own.
    return document != nullptr ? getSpecialisedDocumentController<ZanticDocumentController> (document->getDocumentController()) : nullptr;
}

SongDataModelAra* ZanticDocumentController::getSongModel() const noexcept
{
    // Gives null when the stored model is not the ARA one.
    return dynamic_cast<SongDataModelAra*> (songModel.get());
}

//==============================================================================
juce::ARAPlaybackRenderer* ZanticDocumentController::doCreatePlaybackRenderer()
{
    // The caller takes ownership, as with the other doCreate methods here. The controller and its
    // synth factory are handed over by reference or pointer and must outlive the renderer.
    return new ZanticAraPlaybackRenderer (getDocumentController(), *this, &synthFactory, *this);
}

juce::ARAEditorRenderer* ZanticDocumentController::doCreateEditorRenderer()
{
    return new ZanticAraEditorRenderer (getDocumentController(), *this, keyboardState, keyboardStateOwner, &formatManager);
}

juce::ARAEditorView* ZanticDocumentController::doCreateEditorView()
{
    return new juce::ARAEditorView (getDocumentController());
}

juce::ARAMusicalContext* ZanticDocumentController::doCreateMusicalContext (juce::ARADocument* document, ARA::ARAMusicalContextHostRef hostRef)
{
    return new ZanticAraMusicalContext (document, hostRef);
}

juce::ARARegionSequence* ZanticDocumentController::doCreateRegionSequence (juce::ARADocument* document, ARA::ARARegionSequenceHostRef hostRef)
{
    return new ZanticAraRegionSequence (document, hostRef);
}

juce::ARAAudioSource* ZanticDocumentController::doCreateAudioSource (juce::ARADocument* document, ARA::ARAAudioSourceHostRef hostRef)
{
    return new ZanticAraAudioSource (document, hostRef);
}

juce::ARAAudioModification* ZanticDocumentController::doCreateAudioModification (juce::ARAAudioSource* source, ARA::ARAAudioModificationHostRef hostRef,
                                                                                           const juce::ARAAudioModification* optionalModificationToClone)
{
    // The modification to clone is null when the host makes a new one and does not copy another.
    return new ZanticAraAudioModification (source, hostRef, optionalModificationToClone);
}

juce::ARAPlaybackRegion* ZanticDocumentController::doCreatePlaybackRegion (juce::ARAAudioModification* modification, ARA::ARAPlaybackRegionHostRef hostRef)
{
    return new ZanticAraPlaybackRegion (modification, hostRef);
}

//==============================================================================
ProcessingLockInterface::ScopedTryReadLock ZanticDocumentController::getProcessingLock() noexcept
{
    // Only tries to read: while an edit holds the write side the attempt fails at once, so the
    // audio thread does not wait for the edit to end.
    return ScopedTryReadLock (processingLock);
}

void ZanticDocumentController::willBeginEditing (juce::ARADocument*)
{
    // The flag makes a repeated begin take the lock just once. The lock counts its entries, so a
    // second enterWrite would need a second exitWrite, while didEndEditing gives only one.
    if (! std::exchange (editLockHeld, true))
        processingLock.enterWrite();
}

void ZanticDocumentController::didEndEditing (juce::ARADocument* document)
{
    // Runs first and still under the lock, so the renderers refreshed below see the reconciled
    // tracks. Host readers and the staged cache are made before that refresh too.
    runStep ("reconciling the restored tracks", [this] { syncTracksFromAra(); });

    for (auto* source : document->getAudioSources())
        if (auto* own = dynamic_cast<ZanticAraAudioSource*> (source))
        {
            runStep ("making the host readers", [own] { own->createHostReaders(); });
            runStep ("staging the playback cache", [own] { own->stagePlaybackCache(); });
        }

    // The renderers refresh still under the lock: no block sees a half-changed schedule.
    for (auto* renderer : getDocumentController()->getPlaybackRenderers())
        if (auto* own = dynamic_cast<ZanticAraPlaybackRenderer*> (renderer))
            runStep ("refreshing a playback renderer", [own] { own->updateAfterEditCycle(); });

    // The audio thread may render again from here on, whatever failed before.
    if (std::exchange (editLockHeld, false))
        processingLock.exitWrite();

    // Playback preparation starts for each source before its waveform gets the host audio.
    for (auto* source : document->getAudioSources())
        if (auto* own = dynamic_cast<ZanticAraAudioSource*> (source))
        {
            runStep ("starting playback preparation", [own] { own->startPlaybackPreparation(); });

            // The waveform cache is optional; without one the sources are still prepared for
            // playback.
            if (waveformCache != nullptr)
                runStep ("attaching host audio to the waveforms", [this, own] { waveformCache->attachHostAudio (own->asInterface()); });
        }

    // The analysis and the spectrograms start last, after the lock is released, so their start
    // does not keep the audio thread from rendering.
    runStep ("resuming the analysis", [this] { resumeReadableSources(); });
    runStep ("starting the analysis", [this] { startNextAudioToMidiTask(); });
    runStep ("starting the spectrograms", [this] { startNextSpectrogramTask(); });
}

//==============================================================================
void ZanticDocumentController::didAddPlaybackRegionToRegionSequence (juce::ARARegionSequence* sequence, juce::ARAPlaybackRegion* region)
{
    // Gives the region an identity if it has none, makes sure its track has a group, then enters
    // its ranges in the note model.
    const auto label = getAraTrackLabel (sequence);
    auto identity = identityMap.identityOf (region);

    // An identity already on record is kept, so notes stored under it stay attached to the region.
    // A new one is derived from the region and its start in the song.
    if (identity.empty())
    {
        identity = AraIdentityMap::makeBaseIdentity (region, region->getStartInPlaybackTime());
        identityMap.record (region, identity, identity);
    }

    // The group must exist before the region is entered under its label. A negative index means
    // the model does not know the track yet.
    if (pitchModel.FindGroup (label) < 0)
        didAddRegionSequenceToDocument (sequence->getDocument(), sequence);

    // A region that starts at 8 s in the song and 2 s in its source, 4 s long in both, is entered
    // as 8 to 12 and 2 to 6. The two lengths are read separately, as they may differ.
    const auto songStart = region->getStartInPlaybackTime();
    const auto sourceStart = region->getStartInAudioModificationTime();
    pitchModel.SetRegion (label, juce::String (identity), songStart, songStart + region->getDurationInPlaybackTime(),
                          sourceStart, sourceStart + region->getDurationInAudioModificationTime());
}

void ZanticDocumentController::willRemovePlaybackRegionFromRegionSequence (juce::ARARegionSequence* sequence, juce::ARAPlaybackRegion* region)
{
    // Work on the source is stopped before the notes are touched: the running conversion, the
    // queued one and the spectrogram. This goes by source, so it also affects other regions that
    // use it.
    auto* source = region->getAudioModification()->getAudioSource();
    cancelAudioToMidiForSource (source);
    dropQueuedAudioToMidi (source);
    cancelSpectrogramForSource (source);

    const auto label = getAraTrackLabel (sequence);
    const juce::String identity (identityMap.identityOf (region));
    // Ends within 0.00001 s count as equal. If the results end at 12 s and the region now ends at
    // 10 s, the model is not told of the removal; if both end at 12 s, or there are no results, it
    // is.
    const auto results = pitchModel.GetResults (label + "|" + identity);

    // Results that end elsewhere than the region belong to an edit the host is still making
    // (a region cut in two): the note model keeps them.
    if (results == nullptr || std::abs (results->songEnd - region->getEndInPlaybackTime()) <= 1.0e-5)
        pitchModel.NotifyRegionRemoved (label, identity);

    // Forgotten last, because the key used above is built from this identity.
    identityMap.forget (region);
}

void ZanticDocumentController::willUpdatePlaybackRegionProperties (juce::ARAPlaybackRegion* region, ARA::PlugIn::PropertiesPtr<ARA::ARAPlaybackRegionProperties> next)
{
    // A new region's first properties (it has no sequence before them) change nothing.
    if (region->getRegionSequence() == nullptr)
        return;

    // Compared exactly: the host sends its stored values again when it changes something else, and
    // even a small difference is a real edit.
    const auto sourceRangeChanged = next->startInModificationTime != region->getStartInAudioModificationTime()
                                 || next->durationInModificationTime != region->getDurationInAudioModificationTime();
    const auto playbackRangeChanged = next->startInPlaybackTime != region->getStartInPlaybackTime()
                                   || next->durationInPlaybackTime != region->getDurationInPlaybackTime();

    // The source is only marked here; staging takes place in didEndEditing, once the host's edits
    // are complete.
    if (sourceRangeChanged)
        setRestageFlag (region->getAudioModification()->getAudioSource());

    // Only a record that reaches the colour carries one; an older host's record does not.
    if (next.implements<&ARA::ARAPlaybackRegionProperties::color>())
    {
        const ARA::ARAColor* oldColour = static_cast<const ARA::ARAColor*> (region->getColor());
        const auto* newColour = next->color;
        // A colour that appears or disappears counts as a change, as does one whose bytes differ.
        // The first test also ensures that newColour is not null when memcmp reads it.
        const auto changed = (oldColour == nullptr) != (newColour == nullptr)
                          || (oldColour != nullptr && std::memcmp (oldColour, newColour, sizeof (ARA::ARAColor)) != 0);

        if (changed)
        {
            const auto* sequence = region->getRegionSequence();
            // A region that loses its own colour takes its track's. If the track has none either,
            // trackColourOf is given null and answers with the accent colour.
            const ARA::ARAColor* fallback = sequence != nullptr ? static_cast<const ARA::ARAColor*> (sequence->getColor()) : nullptr;
            onPlaybackRegionColorChanged (region, trackColourOf (newColour != nullptr ? newColour : fallback));
        }
    }

    // The region still reports its old start, which is passed along with the new range so that the
    // model can tell how far it moved.
    if (playbackRangeChanged)
        applyRegionPlaybackRange (region, region->getStartInPlaybackTime(), next->startInPlaybackTime,
                                  next->startInPlaybackTime + next->durationInPlaybackTime);

    // Follows the playback range because that step may give the region a new identity. The source
    // range is then looked up under the identity the model already knows.
    if (sourceRangeChanged)
        applyRegionSourceRange (region, region->getStartInAudioModificationTime(), next->startInModificationTime,
                                next->startInModificationTime + next->durationInModificationTime);
}

void ZanticDocumentController::applyRegionPlaybackRange (juce::ARAPlaybackRegion* region, double previousStart, double newStart, double newEnd)
{
    auto* sequence = region->getRegionSequence();

    if (sequence == nullptr)
        return;

    // The order matters: the model's range is changed under the old identity, then the identity is
    // rebased to the new start, and last the model's key is renamed. Rebasing first would make the
    // first call ask for a key the model does not have yet.
    const auto label = getAraTrackLabel (sequence);
    const auto oldIdentity = identityMap.identityOf (region);
    pitchModel.SetRegionPlaybackRange (label, juce::String (oldIdentity), previousStart, newStart, newEnd);

    const auto newIdentity = identityMap.rebaseIdentity (region, newStart);

    // A move that leaves the identity as it was needs no rename.
    if (newIdentity != oldIdentity)
        pitchModel.RenameRegionKey (label.toStdString(), oldIdentity, newIdentity);
}

void ZanticDocumentController::applyRegionSourceRange (juce::ARAPlaybackRegion* region, double previousStart, double newStart, double newEnd)
{
    // A region without a track has no key in the note model, so there is nothing to change.
    if (auto* sequence = region->getRegionSequence())
        pitchModel.SetRegionSourceRange (getAraTrackLabel (sequence), juce::String (identityMap.identityOf (region)),
                                         previousStart, newStart, newEnd);
}

void ZanticDocumentController::willDestroyPlaybackRegion (juce::ARAPlaybackRegion* region)
{
    // The entries are keyed by address. One left behind could be taken for a new region's if that
    // region were created at the same place.
    cachedClipRefs.erase (region);
}

//==============================================================================
void ZanticDocumentController::didDeactivateAudioModificationForUndoHistory (juce::ARAAudioModification* modification, bool)
{
    // The flag that tells deactivation from reactivation is ignored: the source is marked in both
    // cases.
    setRestageFlag (modification->getAudioSource());
}

void ZanticDocumentController::didAddPlaybackRegionToAudioModification (juce::ARAAudioModification* modification, juce::ARAPlaybackRegion*)
{
    setRestageFlag (modification->getAudioSource());
}

void ZanticDocumentController::willRemovePlaybackRegionFromAudioModification (juce::ARAAudioModification* modification, juce::ARAPlaybackRegion*)
{
    setRestageFlag (modification->getAudioSource());
}

void ZanticDocumentController::setRestageFlag (juce::ARAAudioSource* source)
{
    // Sources of another class, and null, are passed over.
    if (auto* own = dynamic_cast<ZanticAraAudioSource*> (source))
        own->restageFlag = true;
}

//==============================================================================
juce::Colour ZanticDocumentController::getAccentColour() const
{
    // The look-and-feel may be absent or lack this colour, and black is the answer then. Asking
    // isColourSpecified first avoids a lookup that would fail.
    const auto id = (int) ZanticLookAndFeel::accentColourId;
    return lookAndFeel != nullptr && lookAndFeel->isColourSpecified (id) ? lookAndFeel->findColour (id) : juce::Colours::black;
}

juce::Colour ZanticDocumentController::ensureVisibleColour (juce::Colour colour) const
{
    // Weighs the channels by how bright they look, on a scale of 0 to 255. Pure blue gives 29 and
    // is replaced, pure red gives 76 and is kept. The accent colour is returned as it is, without
    // the same test.
    const auto brightness = (int) (0.299 * colour.getRed() + 0.587 * colour.getGreen() + 0.114 * colour.getBlue());
    return brightness < 40 ? getAccentColour() : colour;
}

juce::Colour ZanticDocumentController::trackColourOf (const ARA::ARAColor* colour) const
{
    // A track as dark as the editor's background would hide its notes, as a region would.
    return colour != nullptr ? ensureVisibleColour (juce::Colour::fromFloatRGBA (colour->r, colour->g, colour->b, 1.0f)) : getAccentColour();
}

void ZanticDocumentController::onPlaybackRegionColorChanged (juce::ARAPlaybackRegion* region, juce::Colour colour)
{
    auto* sequence = region->getRegionSequence();

    if (sequence == nullptr)
        return;

    // The colour is tested here as well, for callers that pass one straight from the host. One
    // that trackColourOf has already replaced comes out the same.
    const auto argb = (int) ensureVisibleColour (colour).getARGB();
    const auto label = getAraTrackLabel (sequence);
    const juce::String identity (identityMap.identityOf (region));

    // The message runs later, when the region or the controller may be gone. It therefore carries
    // copies of the label, identity and colour in place of the region, and a weak reference that
    // yields null once the controller is destroyed.
    juce::MessageManager::callAsync ([controller = juce::WeakReference<ZanticDocumentController> (this), label, identity, argb]
    {
        if (auto* c = controller.get())
            c->pitchModel.SetRegionColour (label, identity, argb);
    });
}

//==============================================================================
juce::String ZanticDocumentController::chooseDefaultEditingTrack()
{
    // Works on a copy of the document's list, so erasing leaves the document alone. With tracks A,
    // B and C and an editor on A, the answer is B; with each track taken, or none at all, it is an
    // empty string.
    auto candidates = getAraDocument()->getRegionSequences();

    for (auto* editor : editors)
        if (auto* edited = findRegionSequenceForTrack (editor->getEditingTrackKey()))
            candidates.erase (std::remove (candidates.begin(), candidates.end(), edited), candidates.end());

    return candidates.empty() ? juce::String() : getAraTrackLabel (candidates.front());
}

ZanticEditor* ZanticDocumentController::findEditorForTrack (const juce::String& trackKey) const
{
    // Takes the first editor whose key matches exactly; null means that no editor shows the track.
    for (auto* editor : editors)
        if (editor->getEditingTrackKey() == trackKey)
            return editor;

    return nullptr;
}

//==============================================================================
std::vector<juce::String> ZanticDocumentController::getRegionKeys (juce::String trackKey)
{
    std::vector<juce::String> keys;

    // More than one sequence may answer to the key, so the regions of all of them are gathered,
    // each under its own sequence's label.
    for (auto* sequence : findRegionSequencesForTrack (trackKey))
    {
        const auto label = getAraTrackLabel (sequence);

        for (auto* region : sequence->getPlaybackRegions())
        {
            const auto key = label + "|" + juce::String (identityMap.identityOf (region));

            // Regions may share a key, and it is listed once, at the place where it was first met.
            // The search is linear, which keeps the host's order without a second container.
            if (std::find (keys.begin(), keys.end(), key) == keys.end())
                keys.push_back (key);
        }
    }

    return keys;
}
