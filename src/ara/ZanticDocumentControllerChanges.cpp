/*
 * Keeps tracks, analysis and playback data in step with the host's changes to region sequences and
 * audio sources. Many changes come as a pair of calls: the "will" half compares old and new state
 * or stops readers, the "did" half finishes the work. Between the halves, pendingTrackRenames
 * holds old track labels, samplesAccessPendingSources the sources whose spectrograms must be
 * queued again, and sourcesHoldingAccessLock those for which processingLock is held for writing.
 * Staging and preparation are put off while the host is editing.
 */
#include "ara/ZanticDocumentController.h"

#include "ara/AraTrackTable.h"
#include "ara/ZanticAraAudioSource.h"
#include "model/Identifiers.h"

#include <algorithm>
#include <cstring>


using namespace zantic::ara;

//==============================================================================
// Tracks

void ZanticDocumentController::didAddRegionSequenceToDocument (juce::ARADocument*, juce::ARARegionSequence* sequence)
{
    // The label is the key by which the model finds a track, so a sequence without one gets no
    // track.
    const auto label = getAraTrackLabel (sequence);

    // AddGroup keeps a track it has already, so this may run again for a known sequence.
    if (label.isNotEmpty())
        pitchModel.AddGroup (label, araRegionSequenceName (sequence), trackColourOf (static_cast<const ARA::ARAColor*> (sequence->getColor())));
}

// Drops what refers to the sequence before it goes: its pending rename, its running work and its
// restored identities. The track itself is removed only when no other sequence carries the same
// label.
void ZanticDocumentController::willRemoveRegionSequenceFromDocument (juce::ARADocument*, juce::ARARegionSequence* sequence)
{
    pendingTrackRenames.erase (sequence);
    cancelAudioToMidiOfSequence (sequence);
    cancelSpectrogramsOfSequence (sequence);

    // erase hands back the next valid iterator; advancing an erased one would be undefined
    // behaviour.
    for (auto it = restoredTrackIdentities.begin(); it != restoredTrackIdentities.end();)
        it = it->second == sequence ? restoredTrackIdentities.erase (it) : std::next (it);

    const auto label = getAraTrackLabel (sequence);

    for (auto* other : findRegionSequencesForTrack (label))
        if (other != sequence)
            return;   // the track stays for that sequence

    // FindGroup gives a negative index when the model has no such track.
    if (const auto index = pitchModel.FindGroup (label); index >= 0)
        pitchModel.RemoveGroup (pitchModel.GetGroupName (index));
}

// Runs while the sequence still has its old properties, the last chance to compare them with the
// new ones. Colours are passed on right away, whereas a rename is merely noted for
// didUpdateRegionSequenceProperties.
void ZanticDocumentController::willUpdateRegionSequenceProperties (juce::ARARegionSequence* sequence, ARA::PlugIn::PropertiesPtr<ARA::ARARegionSequenceProperties> next)
{
    // The ARA library announces a new sequence's first properties as an update; it has no
    // musical context before them, and no old state to compare.
    if (sequence == nullptr || ! next || sequence->getMusicalContext() == nullptr)
        return;

    const ARA::ARAColor* oldColour = static_cast<const ARA::ARAColor*> (sequence->getColor());
    // The host's struct may end before this field, so it is read only if implements confirms it;
    // otherwise the new colour counts as none.
    const auto* newColour = next.implements<&ARA::ARARegionSequenceProperties::color>() ? next->color : nullptr;
    // Gaining or losing a colour is a change in itself. The bytes are compared only when both
    // pointers are set: if the old one is set and the first test found no difference, the new one
    // is set too.
    const auto colourChanged = (oldColour == nullptr) != (newColour == nullptr)
                            || (oldColour != nullptr && std::memcmp (oldColour, newColour, sizeof (ARA::ARAColor)) != 0);

    // Regions with a colour of their own keep it.
    if (colourChanged)
        for (auto* region : sequence->getPlaybackRegions())
            onPlaybackRegionColorChanged (region, trackColourOf (static_cast<const ARA::ARAColor*> (region->getColor()) != nullptr ? static_cast<const ARA::ARAColor*> (region->getColor()) : newColour));

    if (next.implements<&ARA::ARARegionSequenceProperties::name>())
    {
        // After the update getAraTrackLabel answers with the new name, so the old label, by which
        // the model still knows the track, has to be saved now.
        const auto oldLabel = getAraTrackLabel (sequence);
        const auto newLabel = makeAraTrackLabel (sequence, next->name);

        if (oldLabel != newLabel)
            pendingTrackRenames[sequence] = oldLabel;
    }
}

// Second half of a rename: finds the track by the saved label and gives it the new one. Without a
// saved label there is nothing to do, as after a pure colour change.
void ZanticDocumentController::didUpdateRegionSequenceProperties (juce::ARARegionSequence* sequence)
{
    const auto pending = pendingTrackRenames.find (sequence);

    if (pending == pendingTrackRenames.end())
        return;

    // Copied before the erase, which destroys the map entry.
    const auto oldLabel = pending->second;
    pendingTrackRenames.erase (pending);

    const auto newLabel = getAraTrackLabel (sequence);
    const auto index = pitchModel.FindGroup (oldLabel);

    if (newLabel == oldLabel)
        return;

    // If the model has no track under the old label the rename is skipped, but listeners are still
    // told that the track list changed.
    if (index >= 0)
    {
        pitchModel.RenameGroup (index, newLabel.toStdString(), oldLabel);
        pitchModel.SetGroupString (index, IDs::StemDisplayName, araRegionSequenceName (sequence));
    }

    pitchModel.NotifyTrackListChanged();
}

//==============================================================================
// Audio sources: their host readers, and the lock held while sample access changes

void ZanticDocumentController::willUpdateAudioSourceProperties (juce::ARAAudioSource* source, ARA::PlugIn::PropertiesPtr<ARA::ARAAudioSourceProperties> next)
{
    // A new source's first properties (it has no persistent id before them) change nothing.
    if (source->getPersistentID().empty())
        return;

    // These three values describe the sample data itself: going from 44100 to 48000 Hz makes
    // earlier playback content and analysis useless. An update that changes none of them, such as
    // a new name, keeps both.
    if (next->sampleRate != source->getSampleRate() || next->sampleCount != source->getSampleCount()
        || next->channelCount != source->getChannelCount())
    {
        if (auto* own = dynamic_cast<ZanticAraAudioSource*> (source))
            own->invalidatePlaybackContent();

        invalidateSourceAnalysis (source);
    }
}

// New samples make both the playback content and the analysis stale; new notes alone affect the
// analysis only. Other scopes are ignored.
void ZanticDocumentController::doUpdateAudioSourceContent (juce::ARAAudioSource* source, juce::ARAContentUpdateScopes scopes)
{
    const auto samples = scopes.affectSamples(), notes = scopes.affectNotes();

    auto* own = dynamic_cast<ZanticAraAudioSource*> (source);

    if (samples && own != nullptr)
        own->invalidatePlaybackContent();

    if (! samples && ! notes)
        return;

    juce::Logger::writeToLog (juce::String ("Host updated audio source content (samples: ") + (samples ? "yes" : "no")
                              + ", notes: " + (notes ? "yes" : "no") + ") - invalidating analysis");
    invalidateSourceAnalysis (source);

    // Inside an edit cycle its end stages every source.
    if (samples && own != nullptr && ! getDocumentController()->isHostEditingDocument())
    {
        // The cache is staged before preparation starts, the same order as when sample access
        // returns.
        runStep ("staging the playback cache", [own] { own->stagePlaybackCache(); });
        runStep ("starting playback preparation", [own] { own->startPlaybackPreparation(); });
    }
}

// Before access is withdrawn, everything that reads the source is stopped: note analysis, playback
// preparation, spectrograms. Outside an edit cycle the write lock is then taken and remains held
// on return, until didEnableAudioSourceSamplesAccess or willDestroyAudioSource releases it. The
// set insertion ensures that a repeated call for the same source does not lock twice.
void ZanticDocumentController::willEnableAudioSourceSamplesAccess (juce::ARAAudioSource* source, bool enable)
{
    if (! enable)
    {
        // A read in flight ends first, and none starts until access is back.
        for (const auto& task : runningAudioToMidi)
            if (task->hasJobOn (source))
                task->suspendSource (source);

        // The preparation workers stop reading before the readers go.
        if (auto* own = dynamic_cast<ZanticAraAudioSource*> (source))
            runStep ("closing the host readers", [own] { own->stopPlaybackPreparation(); });

        // Spectrograms read through readers of their own: they go with the task.
        if (cancelSpectrogramForSource (source))
            samplesAccessPendingSources.insert (source);
    }

    // Outside an edit cycle the renderers must not read the source while its access changes.
    if (! getDocumentController()->isHostEditingDocument() && sourcesHoldingAccessLock.insert (source).second)
        processingLock.enterWrite();
}

// With access back, the readers are made first, as the later steps depend on them, and the cache
// is staged while the write lock may still be held. Preparation and the queued tasks start after
// its release.
void ZanticDocumentController::didEnableAudioSourceSamplesAccess (juce::ARAAudioSource* source, bool enable)
{
    const auto editing = getDocumentController()->isHostEditingDocument();

    if (enable)
    {
        if (auto* own = dynamic_cast<ZanticAraAudioSource*> (source))
        {
            runStep ("making the host readers", [own] { own->createHostReaders(); });

            if (! editing)
                runStep ("staging the playback cache", [own] { own->stagePlaybackCache(); });
        }

        // Inside an edit cycle the tasks wait for its end.
        if (! editing && canRead (source))
            for (const auto& task : runningAudioToMidi)
                task->resumeSource (source);

        // Spectrograms are queued again only for a source that lost some when access was
        // withdrawn.
        if (samplesAccessPendingSources.erase (source) > 0)
            queueSpectrogramsOfSource (source);
    }

    // Decided by the set and not by the current edit state, so each lock taken is matched by one
    // release even if an edit cycle began in between.
    if (sourcesHoldingAccessLock.erase (source) > 0)
        processingLock.exitWrite();

    if (enable && ! editing)
    {
        if (auto* own = dynamic_cast<ZanticAraAudioSource*> (source))
            runStep ("starting playback preparation", [own] { own->startPlaybackPreparation(); });

        runStep ("starting the analysis", [this] { startNextAudioToMidiTask(); });
        runStep ("starting the spectrograms", [this] { startNextSpectrogramTask(); });
    }
}

// A source kept merely for undo gives up its work, readers and cache; reactivation makes the
// readers again. Sources that are not our own class are left alone.
void ZanticDocumentController::didDeactivateAudioSourceForUndoHistory (juce::ARAAudioSource* source, bool deactivate)
{
    auto* own = dynamic_cast<ZanticAraAudioSource*> (source);

    if (own == nullptr)
        return;

    if (deactivate)
    {
        // Forgotten here so that a later return of sample access does not queue spectrograms for a
        // deactivated source.
        samplesAccessPendingSources.erase (source);
        cancelAudioToMidiForSource (source);
        dropQueuedAudioToMidi (source);
        runStep ("closing the host readers", [own] { own->stopPlaybackPreparation(); });
        cancelSpectrogramForSource (source);
        own->restageFlag = true;
        // Preparation is cancelled before the cache it serves is emptied.
        runStep ("emptying the playback cache", [own]
        {
            own->getPreparationClient().cancel();
            own->getPlaybackCache().clear();
        });
    }
    else
    {
        runStep ("making the host readers", [own] { own->createHostReaders(); });

        // During an edit cycle only the readers are made here, since the end of the cycle does the
        // staging.
        if (! getDocumentController()->isHostEditingDocument())
        {
            runStep ("staging the playback cache", [own] { own->stagePlaybackCache(); });
            runStep ("starting playback preparation", [own] { own->startPlaybackPreparation(); });
        }
    }
}

// The source's address serves as a key in several collections and tasks, so each of them must let
// go of it before the object is destroyed.
void ZanticDocumentController::willDestroyAudioSource (juce::ARAAudioSource* source)
{
    samplesAccessPendingSources.erase (source);
    cancelAudioToMidiForSource (source);
    dropQueuedAudioToMidi (source);

    if (auto* own = dynamic_cast<ZanticAraAudioSource*> (source))
        runStep ("closing the host readers", [own] { own->stopPlaybackPreparation(); });

    cancelSpectrogramForSource (source);

    // A source may go while its access change is still open; without this release processingLock
    // would stay held for writing.
    if (sourcesHoldingAccessLock.erase (source) > 0)
        processingLock.exitWrite();
}
