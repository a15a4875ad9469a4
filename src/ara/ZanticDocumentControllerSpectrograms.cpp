/*
 * Runs spectrogram analysis for tracks and regions and stores the resulting layers in pitchModel.
 * A request passes from queueSpectrogram into the queue, from there through
 * startNextSpectrogramTask into the running list, and ends in takeSpectrogramResults, which stores
 * the layers and starts another task. A task is owned by one of the two lists at a time and leaves
 * the running list before it is waited for or its results are stored. Started and finished notices
 * are sent for running tasks, so a task cancelled while still queued is dropped silently.
 */
#include "ara/ZanticDocumentController.h"

#include "analysis/SpectrogramGaborator.h"
#include "ara/AraTrackTable.h"

#include <algorithm>


namespace
{
const juce::String spectrogramJob { "Spectrogram" };

// Needs a region that is not null; the two checks below test for that before they call it.
juce::ARAAudioSource* sourceOf (const juce::ARAPlaybackRegion* region)
{
    return region->getAudioModification()->getAudioSource();
}

/** Whether the running task already computes what a request for the region of its sequence asks. */
bool coversRunning (const SpectrogramTask& task, const juce::ARARegionSequence* sequence, const juce::ARAPlaybackRegion* region)
{
    // The comparison by source works because takeSpectrogramResults gives the layer of a source to
    // the other regions of the sequence as well. A request for a second region cut from the same
    // recording therefore needs no task of its own.
    return task.getRegionSequence() == sequence
        && (task.getPlaybackRegion() == nullptr || region == nullptr || task.getPlaybackRegion() == region
            || task.hasJobOn (sourceOf (region)));
}

/** A queued task is matched by the source alone, so a whole-track request matches none. */
bool coversQueued (const SpectrogramTask& task, const juce::ARARegionSequence* sequence, const juce::ARAPlaybackRegion* region)
{
    return task.getRegionSequence() == sequence && region != nullptr && task.hasJobOn (sourceOf (region));
}
} // namespace

//==============================================================================
SpectrogramTask* ZanticDocumentController::findRunningSpectrogramTask (const juce::ARARegionSequence* sequence, const juce::ARAPlaybackRegion* region) const
{
    // The returned pointer is still owned by the list and must not be kept beyond the task's life.
    for (const auto& task : runningSpectrograms)
        if (coversRunning (*task, sequence, region))
            return task.get();

    return nullptr;
}

SpectrogramTask* ZanticDocumentController::findQueuedSpectrogramTask (const juce::ARARegionSequence* sequence, const juce::ARAPlaybackRegion* region) const
{
    for (const auto& task : queuedSpectrograms)
        if (coversQueued (*task, sequence, region))
            return task.get();

    return nullptr;
}

//==============================================================================
void ZanticDocumentController::queueSpectrogram (juce::ARARegionSequence* sequence, juce::ARAPlaybackRegion* region)
{
    // Repeated requests end here, so callers may queue the same region as often as they like.
    if (sequence == nullptr || findRunningSpectrogramTask (sequence, region) != nullptr || findQueuedSpectrogramTask (sequence, region) != nullptr)
        return;

    // The group supplies the task's name and its default colour. A track the model does not know
    // gets no task.
    const auto group = pitchModel.FindGroup (getAraTrackLabel (sequence));

    if (group < 0)
        return;

    auto colour = pitchModel.GetGroupColour (group);
    // The region's own colour comes first, then that of its sequence. The casts give null where
    // the host has set no colour, and a whole-track request has no region, so in both cases the
    // group colour can remain.
    const ARA::ARAColor* araColour = region != nullptr && static_cast<const ARA::ARAColor*> (region->getColor()) != nullptr ? static_cast<const ARA::ARAColor*> (region->getColor())
                          : region != nullptr && region->getRegionSequence() != nullptr ? static_cast<const ARA::ARAColor*> (region->getRegionSequence()->getColor())
                          : nullptr;

    // ARA colours have red, green and blue but no alpha, so the layer colour is made opaque.
    if (araColour != nullptr)
        colour = juce::Colour::fromFloatRGBA (araColour->r, araColour->g, araColour->b, 1.0f);

    auto task = std::make_unique<SpectrogramTask> (sequence, region, pitchModel.GetGroupName (group), colour.getARGB());

    if (task->getSources().empty())
        return;

    queuedSpectrograms.push_back (std::move (task));
    startNextSpectrogramTask();
}

void ZanticDocumentController::startNextSpectrogramTask()
{
    if (runningSpectrograms.size() >= maxRunningSpectrograms || queuedSpectrograms.empty() || isHostEditing())
        return;

    // A task whose sources cannot be read yet waits without holding up the others.
    const auto next = std::find_if (queuedSpectrograms.begin(), queuedSpectrograms.end(),
                                    [] (const auto& task) { return task->prepareReaders(); });

    // The search above is also what prepares the readers: it calls prepareReaders on one task
    // after another and stops at the first that succeeds. Tasks behind that one have not been
    // asked.
    if (next == queuedSpectrograms.end())
        return;

    if (auto* sequence = (*next)->getRegionSequence())
        pitchModel.NotifyAnalysisJobStarted (spectrogramJob, getAraTrackLabel (sequence));

    // The move leaves an empty pointer in the queue until the erase on the next line. Nothing may
    // walk the queue in between, as the searches dereference each entry.
    runningSpectrograms.push_back (std::move (*next));
    queuedSpectrograms.erase (next);
    runningSpectrograms.back()->startAnalysis();
    pollTimer.startTimer (200);
}

void ZanticDocumentController::takeSpectrogramResults()
{
    // Finished tasks keep their results until a call that comes after the edit.
    if (isHostEditing())
        return;

    bool removed = false;

    // The index stays where it is after a removal, because the next task slides into that place.
    // With A finished at 0 and B at 1, removing A puts B at 0, where the next round tests it.
    for (size_t i = 0; i < runningSpectrograms.size();)
    {
        if (! runningSpectrograms[i]->isFinished())
        {
            ++i;
            continue;
        }

        // Out of the list first: the note model's listeners run while the layers are stored.
        auto task = std::move (runningSpectrograms[i]);
        runningSpectrograms.erase (runningSpectrograms.begin() + (std::ptrdiff_t) i);
        removed = true;

        auto* sequence = task->getRegionSequence();
        const auto label = sequence != nullptr ? getAraTrackLabel (sequence) : juce::String();

        // Layers of a cancelled task, or of a track whose group has gone, are discarded; the
        // finished notice below is sent all the same.
        if (! task->isCancelled() && pitchModel.FindGroup (label) >= 0)
        {
            auto& results = task->getResults();
            // Despite the name these are regions, one standing for each source, and they match the
            // results by index.
            const auto& sources = task->getSources();

            for (size_t j = 0; j < results.size() && j < sources.size(); ++j)
            {
                // Takes the layer out of the task. A null entry means there is no layer for that
                // source, and the others are still stored.
                const auto layer = std::exchange (results[j], nullptr);

                if (layer == nullptr)
                    continue;

                auto* source = sourceOf (sources[j]);
                // Stored once under the source's persistent ID with no track, apart from the
                // copies for the regions below.
                pitchModel.SetSpectrogram ({ source->getPersistentID().c_str(), {}, 0, 1 }, layer);

                for (auto* region : regionsOfSequenceInSource (sequence, source))
                {
                    const auto identity = identityMap.identityOf (region);
                    // Each region needs its own copy: name and ranges differ, and setting them on
                    // the shared layer would alter the one just stored for the source.
                    auto copy = layer->copyLayer();
                    copy->setName (label + "|" + juce::String (identity) + ":spec");
                    // Song range and source range are different time axes. A region at 10 to 14 s
                    // in the song that plays 2 to 6 s of its modification gets 10 to 14 here and 2
                    // to 6 on the next line.
                    copy->setSongRange (region->getStartInPlaybackTime(), region->getEndInPlaybackTime());
                    copy->setSourceRange (region->getStartInAudioModificationTime(), region->getEndInAudioModificationTime());
                    pitchModel.SetSpectrogram ({ identity, label.toStdString(), 1, 1 }, copy);
                }
            }
        }

        finishSpectrogramTask (*task);
    }

    // Waits until the loop is done, since starting a task appends to the list being walked.
    if (removed)
        startNextSpectrogramTask();
}

void ZanticDocumentController::finishSpectrogramTask (SpectrogramTask& task)
{
    // Without a sequence there is no label to report, so no notice goes out.
    if (auto* sequence = task.getRegionSequence())
        pitchModel.NotifyAnalysisJobFinished (spectrogramJob, getAraTrackLabel (sequence));
}

//==============================================================================
bool ZanticDocumentController::cancelSpectrogramForSource (const juce::ARAAudioSource* source)
{
    // The regions of other sources that a cancelled task covered still want their layers.
    std::vector<SequenceAndRegion> others;
    // The pairs are collected without duplicates, as several cancelled tasks may cover the same
    // region.
    const auto keepOthers = [&] (const SpectrogramTask& task)
    {
        for (auto* region : task.getSources())
        {
            const SequenceAndRegion pair { task.getRegionSequence(), region };

            if (sourceOf (region) != source && std::find (others.begin(), others.end(), pair) == others.end())
                others.push_back (pair);
        }
    };

    bool removed = false;

    for (size_t i = 0; i < runningSpectrograms.size();)
    {
        if (! runningSpectrograms[i]->hasJobOn (source))
        {
            ++i;
            continue;
        }

        auto task = std::move (runningSpectrograms[i]);
        runningSpectrograms.erase (runningSpectrograms.begin() + (std::ptrdiff_t) i);
        // The task is waited for before it goes out of scope and is destroyed.
        task->cancelAndWait();
        keepOthers (*task);
        finishSpectrogramTask (*task);
        removed = true;
    }

    for (auto it = queuedSpectrograms.begin(); it != queuedSpectrograms.end();)
    {
        if (! (*it)->hasJobOn (source))
        {
            ++it;
            continue;
        }

        keepOthers (**it);
        it = queuedSpectrograms.erase (it);
        removed = true;
    }

    // Requeueing must follow both loops. It changes the lists they walk, and a task still listed
    // would count as covering the request and swallow it.
    for (const auto& [sequence, region] : others)
        queueSpectrogram (sequence, region);

    return removed;
}

// Cancels at most one task per call, a running one before a queued one, and returns straight after
// the erase because the iterator is no longer valid. The result tells whether there was one.
bool ZanticDocumentController::cancelSpectrogramForTrack (const juce::ARARegionSequence* sequence)
{
    for (auto it = runningSpectrograms.begin(); it != runningSpectrograms.end(); ++it)
    {
        if ((*it)->getRegionSequence() == sequence)
        {
            auto task = std::move (*it);
            runningSpectrograms.erase (it);
            task->cancelAndWait();
            finishSpectrogramTask (*task);
            return true;
        }
    }

    for (auto it = queuedSpectrograms.begin(); it != queuedSpectrograms.end(); ++it)
    {
        if ((*it)->getRegionSequence() == sequence)
        {
            queuedSpectrograms.erase (it);
            return true;
        }
    }

    return false;
}

void ZanticDocumentController::cancelAllSpectrograms()
{
    // Emptied first, so that nothing waiting can start while the running tasks are being stopped.
    queuedSpectrograms.clear();

    while (! runningSpectrograms.empty())
    {
        auto task = std::move (runningSpectrograms.back());
        runningSpectrograms.pop_back();
        task->cancelAndWait();
        finishSpectrogramTask (*task);
    }
}

void ZanticDocumentController::cancelSpectrogramsOfSequence (const juce::ARARegionSequence* sequence)
{
    queuedSpectrograms.erase (std::remove_if (queuedSpectrograms.begin(), queuedSpectrograms.end(),
                                              [sequence] (const auto& task) { return task->getRegionSequence() == sequence; }),
                              queuedSpectrograms.end());

    // Each call removes one task, so this repeats until none of the sequence is left.
    while (cancelSpectrogramForTrack (sequence)) {}
}

void ZanticDocumentController::queueSpectrogramsOfSource (juce::ARAAudioSource* source)
{
    // Regions that share a source and a sequence end up in one task, because the later requests
    // find the first one.
    for (auto* modification : source->getAudioModifications())
        for (auto* region : modification->getPlaybackRegions())
            queueSpectrogram (region->getRegionSequence(), region);
}

//==============================================================================
void ZanticDocumentController::analyseTrackSpectrogram (juce::String trackKey)
{
    // A null region asks for the whole track.
    for (auto* sequence : findRegionSequencesForTrack (trackKey))
        queueSpectrogram (sequence, nullptr);
}

void ZanticDocumentController::analyseRegionSpectrogram (juce::String trackKey, juce::String regionKey)
{
    if (! hasEditor())
        return;

    if (auto* region = identityMap.resolveRegion (regionKey.toStdString(), trackKey, false))
        queueSpectrogram (region->getRegionSequence(), region);
}
