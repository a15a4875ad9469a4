/*
 * Answers the host's questions about the notes found in a playback region, and tells the host when
 * notes, sound or display change. The queries turn a region into a result key and look that key up
 * in pitchModel; the availability query first takes over the results of finished tasks, so it is
 * not a pure read. In the other direction, listener callbacks bring a result key or a track key,
 * which is resolved to regions and their audio modifications before the host is notified. The
 * audition keyboard's state is also handed from track to track here.
 */
#include "ara/ZanticDocumentController.h"

#include "ara/AraTrackTable.h"
#include "ara/ZanticAraNoteContentReader.h"

#include <algorithm>


//==============================================================================
// What the host reads of the analysis

std::string ZanticDocumentController::resultKeyForRegion (const juce::ARAPlaybackRegion* region)
{
    auto* sequence = region != nullptr ? region->getRegionSequence() : nullptr;

    if (sequence == nullptr)
        return {};

    // The key is the track label, a bar and the region's identity, so "Lead" and "r1" give
    // "Lead|r1". The label is part of it, so the key changes when the label does.
    return getAraTrackLabel (sequence).toStdString() + "|" + identityMap.identityOf (const_cast<juce::ARAPlaybackRegion*> (region));
}

PitchModel::ResultsPtr ZanticDocumentController::getResultsForRegion (const juce::ARAPlaybackRegion* region)
{
    const auto key = resultKeyForRegion (region);
    // An empty key stands for a null region or one without a region sequence; the model is not
    // asked then.
    return key.empty() ? nullptr : pitchModel.GetResults (juce::String (key));
}

bool ZanticDocumentController::doIsPlaybackRegionContentAvailable (const ARA::PlugIn::PlaybackRegion* hostRegion, ARA::ARAContentType type)
{
    const auto* region = static_cast<const juce::ARAPlaybackRegion*> (hostRegion);

    if (type != ARA::kARAContentTypeNotes)
        return false;

    // Results that came in since the last tick count too.
    takeAudioToMidiResults();
    takeSpectrogramResults();
    const auto results = getResultsForRegion (region);
    return results != nullptr && results->notes != nullptr;
}

ARA::ARAContentGrade ZanticDocumentController::doGetPlaybackRegionContentGrade (const ARA::PlugIn::PlaybackRegion* region, ARA::ARAContentType)
{
    const auto results = getResultsForRegion (static_cast<const juce::ARAPlaybackRegion*> (region));
    return results != nullptr && results->notes != nullptr ? ARA::kARAContentGradeDetected : ARA::kARAContentGradeInitial;
}

ARA::PlugIn::ContentReader* ZanticDocumentController::doCreatePlaybackRegionContentReader (ARA::PlugIn::PlaybackRegion* region, ARA::ARAContentType type,
                                                                                         const ARA::ARAContentTimeRange* range)
{
    if (type != ARA::kARAContentTypeNotes)
        return nullptr;

    auto results = getResultsForRegion (static_cast<const juce::ARAPlaybackRegion*> (region));

    if (results == nullptr || results->notes == nullptr)
        return nullptr;

    // The caller takes ownership of the reader, as ARA content readers are made by the plug-in and
    // destroyed through the library. The results pointer moves into it.
    return new ZanticAraNoteContentReader (std::move (results), range);
}

bool ZanticDocumentController::doIsAudioSourceContentAnalysisIncomplete (const ARA::PlugIn::AudioSource* hostSource, ARA::ARAContentType type)
{
    if (type != ARA::kARAContentTypeNotes)
        return false;

    // A host that polls this between model updates must see a finished task as finished.
    takeAudioToMidiResults();
    return hasAudioToMidiWorkOn (static_cast<const juce::ARAAudioSource*> (hostSource));
}

void ZanticDocumentController::doRequestAudioSourceContentAnalysis (ARA::PlugIn::AudioSource* hostSource, const std::vector<ARA::ARAContentType>& types)
{
    // The host may ask for several content types at once; a list without notes queues nothing.
    if (std::find (types.begin(), types.end(), ARA::kARAContentTypeNotes) == types.end())
        return;

    auto* source = static_cast<juce::ARAAudioSource*> (hostSource);

    for (auto* modification : source->getAudioModifications())
    {
        for (auto* region : modification->getPlaybackRegions())
        {
            // Notes the region already has (analysed, or restored with the song) are not redone.
            if (const auto results = getResultsForRegion (region); results != nullptr && results->notes != nullptr)
                continue;

            // Starting is tried after each queued region rather than once at the end, so the first
            // can begin while the rest are still being collected.
            if (queueAudioToMidi (region->getRegionSequence(), region))
                startNextAudioToMidiTask();
        }
    }
}

//==============================================================================
// Telling the host

void ZanticDocumentController::notifyTrackContentChanged (const juce::String& resultKey)
{
    // Undoes resultKeyForRegion: "Lead|r1" gives the track in parts[0] and the identity in
    // parts[1]. A key with fewer parts names no region and is ignored.
    const auto parts = PitchModel::SplitResultKey (resultKey);

    if (parts.size() < 2)
        return;

    auto* region = identityMap.resolveRegion (parts[1].toStdString(), parts[0], false);

    if (region == nullptr)
        return;

    auto* controller = getDocumentController();
    controller->notifyAudioModificationContentChanged (region->getAudioModification(), juce::ARAContentUpdateScopes::notesAreAffected());
    controller->notifyPlaybackRegionContentChanged (region, juce::ARAContentUpdateScopes::notesAreAffected());
}

void ZanticDocumentController::notifyTrackRegionsChanged (const juce::String& trackKey, bool signalChanged)
{
    auto* controller = getDocumentController();

    // A change that arrives during a host edit is dropped here, not stored for later.
    if (controller->isHostEditingDocument())
        return;

    // Changes to what is heard invalidate the samples; a change of display still notifies the
    // host, but with a scope that leaves the content valid.
    const auto scopes = signalChanged ? juce::ARAContentUpdateScopes::samplesAreAffected() : juce::ARAContentUpdateScopes::nothingIsAffected();

    for (auto* sequence : findRegionSequencesForTrack (trackKey))
    {
        for (auto* region : sequence->getPlaybackRegions())
        {
            // A modification with several regions on the track is notified once for each of them.
            controller->notifyAudioModificationContentChanged (region->getAudioModification(), scopes);
            controller->notifyPlaybackRegionContentChanged (region, scopes);
        }
    }
}

// Showing or hiding a layer leaves the sound as it is, hence false; the volume, pan and play
// switches below pass true.
void ZanticDocumentController::showLayerChanged (juce::String track, int, bool)      { notifyTrackRegionsChanged (track, false); }
void ZanticDocumentController::playAudioChanged (juce::String track, bool)           { notifyTrackRegionsChanged (track, true); }
void ZanticDocumentController::playMidiChanged (juce::String track, bool)            { notifyTrackRegionsChanged (track, true); }
void ZanticDocumentController::midiVolChanged (juce::String track, float)            { notifyTrackRegionsChanged (track, true); }
void ZanticDocumentController::midiPanChanged (juce::String track, float)            { notifyTrackRegionsChanged (track, true); }
void ZanticDocumentController::audioPlayVolChanged (juce::String track, float)       { notifyTrackRegionsChanged (track, true); }
void ZanticDocumentController::audioPlayPanChanged (juce::String track, float)       { notifyTrackRegionsChanged (track, true); }

void ZanticDocumentController::regionNotesReplaced (const juce::String&, juce::String resultKey)
{
    notifyTrackContentChanged (resultKey);
}

//==============================================================================
void ZanticDocumentController::setAuditionRegionSequence (const juce::ARARegionSequence* sequence)
{
    // Choosing the current track again must not cut off notes that are being held.
    if (keyboardStateOwner.load() == sequence)
        return;

    // Notes held for the old track must not sound on the new one.
    keyboardState.allNotesOff (0);
    // The reset has to follow allNotesOff: once the state is cleared no note counts as held, and
    // there would be nothing left to release.
    keyboardState.reset();
    // The new owner is stored last, when the old track's notes are already gone.
    keyboardStateOwner.store (sequence);
}

void ZanticDocumentController::setAuditionRegionSequence (const juce::String& trackKey)
{
    setAuditionRegionSequence (findRegionSequenceForTrack (trackKey));
}
