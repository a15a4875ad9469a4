#include "ara/ZanticDocumentController.h"

#include "ara/AraTrackTable.h"
#include "ara/ZanticAraNoteContentReader.h"

using namespace zantic::ara;

//==============================================================================
// What the host reads of the analysis

std::string ZanticDocumentController::resultKeyForRegion (const ARAPlaybackRegion* region)
{
    auto* sequence = region != nullptr ? region->getRegionSequence() : nullptr;

    if (sequence == nullptr)
        return {};

    return getAraTrackLabel (sequence).toStdString() + "|" + identityMap.identityOf (const_cast<ARAPlaybackRegion*> (region));
}

PitchModel::ResultsPtr ZanticDocumentController::getResultsForRegion (const ARAPlaybackRegion* region)
{
    const auto key = resultKeyForRegion (region);
    return key.empty() ? nullptr : pitchModel.GetResults (juce::String (key));
}

bool ZanticDocumentController::doIsPlaybackRegionContentAvailable (const ARAPlaybackRegion* region, ARAContentType type)
{
    if (type != kARAContentTypeNotes)
        return false;

    // Results that came in since the last tick count too.
    takeAudioToMidiResults();
    takeSpectrogramResults();
    const auto results = getResultsForRegion (region);
    return results != nullptr && results->notes != nullptr;
}

ARAContentGrade ZanticDocumentController::doGetPlaybackRegionContentGrade (const ARAPlaybackRegion* region, ARAContentType)
{
    const auto results = getResultsForRegion (region);
    return results != nullptr && results->notes != nullptr ? kARAContentGradeDetected : kARAContentGradeInitial;
}

std::unique_ptr<ContentReader> ZanticDocumentController::doCreatePlaybackRegionContentReader (ARAPlaybackRegion* region, ARAContentType type,
                                                                                             const ARAContentTimeRange* range)
{
    if (type != kARAContentTypeNotes)
        return nullptr;

    auto results = getResultsForRegion (region);

    if (results == nullptr || results->notes == nullptr)
        return nullptr;

    return std::make_unique<ZanticAraNoteContentReader> (std::move (results), range);
}

bool ZanticDocumentController::doIsAudioSourceContentAnalysisIncomplete (const ARAAudioSource*, ARAContentType)
{
    return true;
}

void ZanticDocumentController::doRequestAudioSourceContentAnalysis (ARAAudioSource*, const std::vector<ARAContentType>&)
{
    // We decide ourselves when a source is analysed: when an editor asks for its notes.
}

//==============================================================================
// Telling the host

void ZanticDocumentController::notifyTrackContentChanged (const juce::String& resultKey)
{
    const auto parts = PitchModel::SplitResultKey (resultKey);

    if (parts.size() < 2)
        return;

    auto* region = identityMap.resolveRegion (parts[1].toStdString(), parts[0], false);

    if (region == nullptr)
        return;

    auto* controller = getDocumentController();
    controller->notifyAudioModificationContentChanged (region->getAudioModification(), ARAContentUpdateScopes::notesAreAffected());
    controller->notifyPlaybackRegionContentChanged (region, ARAContentUpdateScopes::notesAreAffected());
}

void ZanticDocumentController::notifyTrackRegionsChanged (const juce::String& trackKey, bool signalChanged)
{
    auto* controller = getDocumentController();

    if (controller->isHostEditingDocument())
        return;

    const auto scopes = signalChanged ? ARAContentUpdateScopes::samplesAreAffected() : ARAContentUpdateScopes::everythingIsUnchanged();

    for (auto* sequence : findRegionSequencesForTrack (trackKey))
    {
        for (auto* region : sequence->getPlaybackRegions())
        {
            controller->notifyAudioModificationContentChanged (region->getAudioModification(), scopes);
            controller->notifyPlaybackRegionContentChanged (region, scopes);
        }
    }
}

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
void ZanticDocumentController::setAuditionRegionSequence (const ARARegionSequence* sequence)
{
    if (keyboardStateOwner.load() == sequence)
        return;

    // Notes held for the old track must not sound on the new one.
    keyboardState.allNotesOff (0);
    keyboardState.reset();
    keyboardStateOwner.store (sequence);
}

void ZanticDocumentController::setAuditionRegionSequence (const juce::String& trackKey)
{
    setAuditionRegionSequence (findRegionSequenceForTrack (trackKey));
}
