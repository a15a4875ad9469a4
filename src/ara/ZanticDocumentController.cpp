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

#include <cstring>

using namespace zantic::ara;

const juce::String ZanticDocumentController::trackReferencePrefix { "ara-track:" };

const char* const ZanticDocumentController::documentArchiveID = "com.Harlune.ZanticDrums.aradocumentarchive.1.0.1";
const char* const ZanticDocumentController::compatibleDocumentArchiveID = "com.Harlune.ZanticDrums.aradocumentarchive.1.0.0";

const ARAFactory* createARAFactory()
{
    return ARADocumentControllerSpecialisation::createARAFactory<ZanticDocumentController> (ZanticDocumentController::documentArchiveID,
                                                                                            { ZanticDocumentController::compatibleDocumentArchiveID });
}

//==============================================================================
ZanticDocumentController::ZanticDocumentController (const ARADocumentControllerHostInstance& hostInstance)
    : ARADocumentControllerSpecialisation (hostInstance),
      displayTransport (std::make_shared<zantic::AraDisplayTransport>())
{
    songModel = std::make_unique<SongDataModelAra>();
    pitchModel.SetDocControllerCallbacks (this);
    pitchModel.addListener (this);
}

ZanticDocumentController::~ZanticDocumentController()
{
    displayTransport->close();
    pitchModel.removeListener (this);
    pollTimer.stopTimer();
    cancelAllAudioToMidi();
    cancelAllSpectrograms();
    pitchModel.SetDocControllerCallbacks (nullptr);
    juce::Logger::writeToLog ("Ara DocController closing");
    masterReference.clear();   // colour updates still in the message queue find no controller
}

ZanticDocumentController* ZanticDocumentController::of (const ARADocument* document) noexcept
{
    return document != nullptr ? getSpecialisedDocumentController<ZanticDocumentController> (document->getDocumentController()) : nullptr;
}

SongDataModelAra* ZanticDocumentController::getSongModel() const noexcept
{
    return dynamic_cast<SongDataModelAra*> (songModel.get());
}

//==============================================================================
std::unique_ptr<ARAPlaybackRenderer> ZanticDocumentController::doCreatePlaybackRenderer()
{
    return std::make_unique<ZanticAraPlaybackRenderer> (getDocumentController(), *this, &synthFactory, *this);
}

std::unique_ptr<ARAEditorRenderer> ZanticDocumentController::doCreateEditorRenderer()
{
    return std::make_unique<ZanticAraEditorRenderer> (getDocumentController(), *this, keyboardState, keyboardStateOwner, &formatManager);
}

std::unique_ptr<ARAEditorView> ZanticDocumentController::doCreateEditorView()
{
    return std::make_unique<ARAEditorView> (getDocumentController());
}

std::unique_ptr<ARAMusicalContext> ZanticDocumentController::doCreateMusicalContext (ARADocument* document, ARAMusicalContextHostRef hostRef)
{
    return std::make_unique<ZanticAraMusicalContext> (document, hostRef);
}

std::unique_ptr<ARARegionSequence> ZanticDocumentController::doCreateRegionSequence (ARADocument* document, ARARegionSequenceHostRef hostRef)
{
    return std::make_unique<ZanticAraRegionSequence> (document, hostRef);
}

std::unique_ptr<ARAAudioSource> ZanticDocumentController::doCreateAudioSource (ARADocument* document, ARAAudioSourceHostRef hostRef)
{
    return std::make_unique<ZanticAraAudioSource> (document, hostRef);
}

std::unique_ptr<ARAAudioModification> ZanticDocumentController::doCreateAudioModification (ARAAudioSource* source, ARAAudioModificationHostRef hostRef,
                                                                                           const ARAAudioModification* optionalModificationToClone)
{
    return std::make_unique<ZanticAraAudioModification> (source, hostRef, optionalModificationToClone);
}

std::unique_ptr<ARAPlaybackRegion> ZanticDocumentController::doCreatePlaybackRegion (ARAAudioModification* modification, ARAPlaybackRegionHostRef hostRef)
{
    return std::make_unique<ZanticAraPlaybackRegion> (modification, hostRef);
}

//==============================================================================
ProcessingLockInterface::ScopedTryReadLock ZanticDocumentController::getProcessingLock() noexcept
{
    return ScopedTryReadLock (processingLock);
}

void ZanticDocumentController::willBeginEditing (ARADocument*)
{
    if (! std::exchange (editLockHeld, true))
        processingLock.enterWrite();
}

void ZanticDocumentController::didEndEditing (ARADocument* document)
{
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

            if (waveformCache != nullptr)
                runStep ("attaching host audio to the waveforms", [this, own] { waveformCache->attachHostAudio (own->asInterface()); });
        }

    runStep ("resuming the analysis", [this] { resumeReadableSources(); });
    runStep ("starting the analysis", [this] { startNextAudioToMidiTask(); });
    runStep ("starting the spectrograms", [this] { startNextSpectrogramTask(); });
}

//==============================================================================
void ZanticDocumentController::didAddPlaybackRegionToRegionSequence (ARARegionSequence* sequence, ARAPlaybackRegion* region)
{
    const auto label = getAraTrackLabel (sequence);
    auto identity = identityMap.identityOf (region);

    if (identity.empty())
    {
        identity = AraIdentityMap::makeBaseIdentity (region, region->getStartInPlaybackTime());
        identityMap.record (region, identity, identity);
    }

    if (pitchModel.FindGroup (label) < 0)
        didAddRegionSequenceToDocument (sequence->getDocument(), sequence);

    const auto songStart = region->getStartInPlaybackTime();
    const auto sourceStart = region->getStartInModificationTime();
    pitchModel.SetRegion (label, juce::String (identity), songStart, songStart + region->getDurationInPlaybackTime(),
                          sourceStart, sourceStart + region->getDurationInModificationTime());
}

void ZanticDocumentController::willRemovePlaybackRegionFromRegionSequence (ARARegionSequence* sequence, ARAPlaybackRegion* region)
{
    auto* source = region->getAudioModification()->getAudioSource();
    cancelAudioToMidiForSource (source);
    dropQueuedAudioToMidi (source);
    cancelSpectrogramForSource (source);

    const auto label = getAraTrackLabel (sequence);
    const juce::String identity (identityMap.identityOf (region));
    const auto results = pitchModel.GetResults (label + "|" + identity);

    // Results that end elsewhere than the region belong to an edit the host is still making
    // (a region cut in two): the note model keeps them.
    if (results == nullptr || std::abs (results->songEnd - region->getEndInPlaybackTime()) <= 1.0e-5)
        pitchModel.NotifyRegionRemoved (label, identity);

    identityMap.forget (region);
}

void ZanticDocumentController::willUpdatePlaybackRegionProperties (ARAPlaybackRegion* region, PropertiesPtr<ARAPlaybackRegionProperties> next)
{
    const auto sourceRangeChanged = next->startInModificationTime != region->getStartInModificationTime()
                                 || next->durationInModificationTime != region->getDurationInModificationTime();
    const auto playbackRangeChanged = next->startInPlaybackTime != region->getStartInPlaybackTime()
                                   || next->durationInPlaybackTime != region->getDurationInPlaybackTime();

    if (sourceRangeChanged)
        setRestageFlag (region->getAudioModification()->getAudioSource());

    // Only a record that reaches the colour carries one; an older host's record does not.
    if (next.implements (&ARAPlaybackRegionProperties::color))
    {
        const auto* oldColour = region->getColor();
        const auto* newColour = next->color;
        const auto changed = (oldColour == nullptr) != (newColour == nullptr)
                          || (oldColour != nullptr && std::memcmp (oldColour, newColour, sizeof (ARAColor)) != 0);

        if (changed)
        {
            const auto* sequence = region->getRegionSequence();
            const auto* fallback = sequence != nullptr ? sequence->getColor() : nullptr;
            onPlaybackRegionColorChanged (region, trackColourOf (newColour != nullptr ? newColour : fallback));
        }
    }

    if (playbackRangeChanged)
        applyRegionPlaybackRange (region, region->getStartInPlaybackTime(), next->startInPlaybackTime,
                                  next->startInPlaybackTime + next->durationInPlaybackTime);

    if (sourceRangeChanged)
        applyRegionSourceRange (region, region->getStartInModificationTime(), next->startInModificationTime,
                                next->startInModificationTime + next->durationInModificationTime);
}

void ZanticDocumentController::applyRegionPlaybackRange (ARAPlaybackRegion* region, double previousStart, double newStart, double newEnd)
{
    auto* sequence = region->getRegionSequence();

    if (sequence == nullptr)
        return;

    const auto label = getAraTrackLabel (sequence);
    const auto oldIdentity = identityMap.identityOf (region);
    pitchModel.SetRegionPlaybackRange (label, juce::String (oldIdentity), previousStart, newStart, newEnd);

    const auto newIdentity = identityMap.rebaseIdentity (region, newStart);

    if (newIdentity != oldIdentity)
        pitchModel.RenameRegionKey (label.toStdString(), oldIdentity, newIdentity);
}

void ZanticDocumentController::applyRegionSourceRange (ARAPlaybackRegion* region, double previousStart, double newStart, double newEnd)
{
    if (auto* sequence = region->getRegionSequence())
        pitchModel.SetRegionSourceRange (getAraTrackLabel (sequence), juce::String (identityMap.identityOf (region)),
                                         previousStart, newStart, newEnd);
}

void ZanticDocumentController::willDestroyPlaybackRegion (ARAPlaybackRegion* region)
{
    cachedClipRefs.erase (region);
}

//==============================================================================
void ZanticDocumentController::didDeactivateAudioModificationForUndoHistory (ARAAudioModification* modification, bool)
{
    setRestageFlag (modification->getAudioSource());
}

void ZanticDocumentController::didAddPlaybackRegionToAudioModification (ARAAudioModification* modification, ARAPlaybackRegion*)
{
    setRestageFlag (modification->getAudioSource());
}

void ZanticDocumentController::willRemovePlaybackRegionFromAudioModification (ARAAudioModification* modification, ARAPlaybackRegion*)
{
    setRestageFlag (modification->getAudioSource());
}

void ZanticDocumentController::setRestageFlag (ARAAudioSource* source)
{
    if (auto* own = dynamic_cast<ZanticAraAudioSource*> (source))
        own->restageFlag = true;
}

//==============================================================================
juce::Colour ZanticDocumentController::getAccentColour() const
{
    const auto id = (int) ZanticLookAndFeel::accentColourId;
    return lookAndFeel != nullptr && lookAndFeel->isColourSpecified (id) ? lookAndFeel->findColour (id) : juce::Colours::black;
}

juce::Colour ZanticDocumentController::ensureVisibleColour (juce::Colour colour) const
{
    const auto brightness = (int) (0.299 * colour.getRed() + 0.587 * colour.getGreen() + 0.114 * colour.getBlue());
    return brightness < 40 ? getAccentColour() : colour;
}

juce::Colour ZanticDocumentController::trackColourOf (const ARAColor* colour) const
{
    // A track as dark as the editor's background would hide its notes, as a region would.
    return colour != nullptr ? ensureVisibleColour (juce::Colour::fromFloatRGBA (colour->r, colour->g, colour->b, 1.0f)) : getAccentColour();
}

void ZanticDocumentController::onPlaybackRegionColorChanged (ARAPlaybackRegion* region, juce::Colour colour)
{
    auto* sequence = region->getRegionSequence();

    if (sequence == nullptr)
        return;

    const auto argb = (int) ensureVisibleColour (colour).getARGB();
    const auto label = getAraTrackLabel (sequence);
    const juce::String identity (identityMap.identityOf (region));

    juce::MessageManager::callAsync ([controller = juce::WeakReference<ZanticDocumentController> (this), label, identity, argb]
    {
        if (auto* c = controller.get())
            c->pitchModel.SetRegionColour (label, identity, argb);
    });
}

//==============================================================================
juce::String ZanticDocumentController::chooseDefaultEditingTrack()
{
    auto candidates = getDocument()->getRegionSequences();

    for (auto* editor : editors)
        if (auto* edited = findRegionSequenceForTrack (editor->getEditingTrackKey()))
            candidates.erase (std::remove (candidates.begin(), candidates.end(), edited), candidates.end());

    return candidates.empty() ? juce::String() : getAraTrackLabel (candidates.front());
}

ZanticEditor* ZanticDocumentController::findEditorForTrack (const juce::String& trackKey) const
{
    for (auto* editor : editors)
        if (editor->getEditingTrackKey() == trackKey)
            return editor;

    return nullptr;
}

//==============================================================================
std::vector<juce::String> ZanticDocumentController::getRegionKeys (juce::String trackKey)
{
    std::vector<juce::String> keys;

    for (auto* sequence : findRegionSequencesForTrack (trackKey))
    {
        const auto label = getAraTrackLabel (sequence);

        for (auto* region : sequence->getPlaybackRegions())
        {
            const auto key = label + "|" + juce::String (identityMap.identityOf (region));

            if (std::find (keys.begin(), keys.end(), key) == keys.end())
                keys.push_back (key);
        }
    }

    return keys;
}
