/*
 * Turns requests for note analysis into tasks, runs them one at a time and hands their notes to
 * the note model. A request joins the queue unless a task already covers it; the first queued task
 * whose sources can all be read moves to the running list and starts the poll timer. The timer and
 * the host's own poll collect what has finished, copy the notes onto each region of the track that
 * plays the source, and start the next task. Starting and collecting both stand still while the
 * host edits. Every path that removes a running task also sends the note model the finish notice
 * that answers its start notice.
 */
#include "ara/ZanticDocumentController.h"

#include "ara/AraTrackTable.h"
#include "ara/ZanticAraAudioSource.h"
#include "model/Identifiers.h"

#include <algorithm>


namespace
{
// The start and the finish notice carry this same name, so that the note model can match them.
const juce::String audioToMidiJob { "AudioToMidi" };

bool sameAlgorithm (const std::string& a, const std::string& b)
{
    return juce::String (a).equalsIgnoreCase (juce::String (b));
}

/** Whether the task already does what a request for (region, algorithm) of its sequence asks. */
bool covers (const AudioToMidiTask& task, const juce::ARARegionSequence* sequence, const juce::ARAPlaybackRegion* region, const std::string& algorithm)
{
    // Two sequences may share a track key, so the sequence itself is compared, not its label.
    if (task.getRegionSequence() != sequence)
        return false;

    // An empty algorithm in the request means that any will do.
    if (! algorithm.empty() && ! sameAlgorithm (algorithm, task.getAlgorithmName()))
        return false;

    // Results go to every region of the track on the same source, so a task for one region also
    // covers its neighbours: with regions A and B both on source S, a task for A answers a request
    // for B. A whole-track request that names an algorithm is covered only by a whole-track task,
    // while one without an algorithm accepts any task of the sequence.
    return (region == nullptr && algorithm.empty())
        || task.getPlaybackRegion() == nullptr
        || task.getPlaybackRegion() == region
        || (region != nullptr && task.hasJobOn (region->getAudioModification()->getAudioSource()));
}
} // namespace

//==============================================================================
bool ZanticDocumentController::isHostEditing() noexcept
{
    return getDocumentController()->isHostEditingDocument();
}

// False also for a null source, since the cast then gives null. Access alone is not enough: the
// analysis reader must exist too, and the source must not be parked in the undo history.
bool ZanticDocumentController::canRead (const juce::ARAAudioSource* source) const noexcept
{
    auto* own = dynamic_cast<const ZanticAraAudioSource*> (source);
    return own != nullptr && own->isSampleAccessEnabled() && ! own->isDeactivatedForUndoHistory() && own->getAnalysisReader() != nullptr;
}

// The pointer is borrowed: the list owns the task, and it dies when it leaves the list.
AudioToMidiTask* ZanticDocumentController::findRunningAudioToMidiTask (const juce::ARARegionSequence* sequence, const juce::ARAPlaybackRegion* region,
                                                                       const std::string& algorithm) const
{
    for (const auto& task : runningAudioToMidi)
        if (covers (*task, sequence, region, algorithm))
            return task.get();

    return nullptr;
}

AudioToMidiTask* ZanticDocumentController::findQueuedAudioToMidiTask (const juce::ARARegionSequence* sequence, const juce::ARAPlaybackRegion* region,
                                                                      const std::string& algorithm) const
{
    for (const auto& task : queuedAudioToMidi)
        if (covers (*task, sequence, region, algorithm))
            return task.get();

    return nullptr;
}

// Looks across all sequences, because one source can be played by several tracks.
bool ZanticDocumentController::hasAudioToMidiWorkOn (const juce::ARAAudioSource* source) const
{
    const auto onSource = [source] (const auto& task) { return task->hasJobOn (source); };
    return std::any_of (runningAudioToMidi.begin(), runningAudioToMidi.end(), onSource)
        || std::any_of (queuedAudioToMidi.begin(), queuedAudioToMidi.end(), onSource);
}

//==============================================================================
bool ZanticDocumentController::queueAudioToMidi (juce::ARARegionSequence* sequence, juce::ARAPlaybackRegion* region)
{
    // Only queues; the caller has to follow with startNextAudioToMidiTask to get it running.
    if (sequence == nullptr)
        return false;

    const auto label = getAraTrackLabel (sequence);
    const auto group = pitchModel.FindGroup (label);

    // A negative index means that the note model has no track under this label, so there is
    // nowhere to put results.
    if (group < 0)
        return false;

    const auto algorithm = pitchModel.GetGroupString (group, IDs::PitchAlgoName).toStdString();
    // Limited to this sequence whatever the predicate says, so other tracks keep their place in
    // the queue.
    const auto eraseQueued = [&] (auto&& predicate)
    {
        queuedAudioToMidi.erase (std::remove_if (queuedAudioToMidi.begin(), queuedAudioToMidi.end(),
                                                 [&] (const auto& task) { return task->getRegionSequence() == sequence && predicate (*task); }),
                                 queuedAudioToMidi.end());
    };

    // A track now analysed with another algorithm no longer wants what was queued for it.
    eraseQueued ([&] (const AudioToMidiTask& task) { return ! sameAlgorithm (task.getAlgorithmName(), algorithm); });

    // A running task with another algorithm does not count as covering, so the new request waits
    // behind it; the old task's results are then discarded when they are collected.
    if (findRunningAudioToMidiTask (sequence, region, algorithm) != nullptr || findQueuedAudioToMidiTask (sequence, region, algorithm) != nullptr)
        return false;

    // The whole track replaces the regions queued for it.
    if (region == nullptr)
        eraseQueued ([&] (const AudioToMidiTask& task) { return task.getPlaybackRegion() != nullptr && sameAlgorithm (task.getAlgorithmName(), algorithm); });

    // A local copy, so that the pointer passed to the constructor below stays valid for the whole
    // call.
    const auto thresholds = pitchModel.GetDrumThresholds (group);
    auto task = std::make_unique<AudioToMidiTask> (sequence, region, algorithm, juce::String(), pitchModel.GetNoteStart (group), thresholds.data());

    // Nothing to analyse, for instance no source behind the request: such a task could never be
    // started, as the start asks for at least one job.
    if (task->getJobs().empty())
        return false;

    queuedAudioToMidi.push_back (std::move (task));
    return true;
}

void ZanticDocumentController::startNextAudioToMidiTask()
{
    // A running task blocks the start; the queue is looked at again when that task has been
    // collected.
    if (! runningAudioToMidi.empty() || queuedAudioToMidi.empty() || isHostEditing())
        return;

    auto next = queuedAudioToMidi.end();

    for (auto it = queuedAudioToMidi.begin(); it != queuedAudioToMidi.end(); ++it)
    {
        auto& task = **it;
        // Jobs are built again on each attempt, so that the check and the analysis go by the
        // track's present regions rather than those at queueing time.
        task.buildJobs();
        const auto& jobs = task.getJobs();

        // One unreadable source holds back its whole task but not the queue: with A unreadable and
        // B readable behind it, B starts and A keeps its place in front.
        if (! jobs.empty() && std::all_of (jobs.begin(), jobs.end(), [this] (const auto& job) { return canRead (job.source); }))
        {
            next = it;
            break;
        }
    }

    // Sources without sample access, or without a reader yet: they are tried again later.
    if (next == queuedAudioToMidi.end())
        return;

    // The task is moved out before its emptied slot is erased; erasing first would delete it.
    runningAudioToMidi.push_back (std::move (*next));
    queuedAudioToMidi.erase (next);

    auto& task = *runningAudioToMidi.back();
    task.startAnalysis();

    if (auto* sequence = task.getRegionSequence())
        pitchModel.NotifyAnalysisJobStarted (audioToMidiJob, getAraTrackLabel (sequence));

    // The timer runs until pollAnalysis finds all four lists empty.
    pollTimer.startTimer (200);
}

void ZanticDocumentController::pollAnalysis()
{
    takeAudioToMidiResults();
    takeSpectrogramResults();

    // Queued tasks keep the timer going even when nothing runs.
    if (runningAudioToMidi.empty() && queuedAudioToMidi.empty() && runningSpectrograms.empty() && queuedSpectrograms.empty())
        pollTimer.stopTimer();
}

void ZanticDocumentController::willDestroyDocument (juce::ARADocument*)
{
    // A host may end the document with objects left in it; they go without a word after this,
    // so no task may still read their audio or name their tracks.
    pollTimer.stopTimer();
    cancelAllAudioToMidi();
    cancelAllSpectrograms();
}

// Collecting here, before the host's poll is answered, lets the change notices for new notes go
// out with this same poll.
void ZanticDocumentController::willNotifyModelUpdates (juce::ARADocument*)
{
    if (! isHostEditing())
    {
        takeAudioToMidiResults();
        takeSpectrogramResults();
    }
}

//==============================================================================
void ZanticDocumentController::takeAudioToMidiResults()
{
    // Regions and sources may be half changed during an edit cycle; finished tasks simply stay in
    // the list until a later call.
    if (isHostEditing())
        return;

    bool removed = false;

    for (size_t i = 0; i < runningAudioToMidi.size();)
    {
        if (! runningAudioToMidi[i]->isFinished())
        {
            ++i;
            continue;
        }

        // Out of the list first: the note model's listeners run while the results are stored.
        auto task = std::move (runningAudioToMidi[i]);
        runningAudioToMidi.erase (runningAudioToMidi.begin() + (std::ptrdiff_t) i);

        const auto label = task->getRegionSequence() != nullptr ? getAraTrackLabel (task->getRegionSequence()) : juce::String();
        const auto group = pitchModel.FindGroup (label);
        // The algorithm is checked again because the track may have been switched to another one
        // while the task ran. A track that no longer exists under the label fails too.
        const auto matches = group >= 0 && sameAlgorithm (pitchModel.GetGroupString (group, IDs::PitchAlgoName).toStdString(), task->getAlgorithmName());

        if (! task->isCancelled())
        {
            if (matches)
                storeAudioToMidiResults (*task, label);
            else
                juce::Logger::writeToLog ("Discarding stale audio-to-MIDI results for track '" + label + "' from algorithm '"
                                          + juce::String (task->getAlgorithmName()) + "'");
        }

        // Hosts that asked for the analysis wait for word on the source before they ask whether it is done.
        if (! task->isCancelled())
        {
            // Several jobs can share a source, but each source is reported once per task. This
            // happens for discarded results as well, as the waiting host needs an answer either
            // way.
            std::vector<juce::ARAAudioSource*> told;

            for (const auto& job : task->getJobs())
            {
                if (std::find (told.begin(), told.end(), job.source) != told.end())
                    continue;

                told.push_back (job.source);
                getDocumentController()->notifyAudioSourceContentChanged (job.source,
                                                                          juce::ARAContentUpdateScopes::notesAreAffected());
            }
        }

        // Sent after storing, so that whoever reacts to the finish already finds the notes in the
        // model. Cancelled tasks get it too.
        finishAudioToMidiTask (*task);
        removed = true;
    }

    // Only after the loop, so that the list being walked does not grow under it.
    if (removed)
        startNextAudioToMidiTask();
}

void ZanticDocumentController::storeAudioToMidiResults (AudioToMidiTask& task, const juce::String& label)
{
    auto& results = task.getResults();
    const auto& jobs = task.getJobs();
    auto* controller = getDocumentController();

    for (size_t j = 0; j < results.size() && j < jobs.size(); ++j)
    {
        // Takes the result out of the task; from here it serves as the template for the copies and
        // is released at the end of this round.
        const auto result = std::exchange (results[j], nullptr);

        if (result == nullptr || result->notes == nullptr)
            continue;

        // An entry that exists but holds null counts as missing.
        const auto has = [&] (const char* name)
        {
            const auto it = result->activations.find (name);
            return it != result->activations.end() && it->second != nullptr;
        };

        // Drum results need both onset and velocity, others need note; a result without them is
        // skipped and the regions keep what they had.
        if (result->isDrums ? ! (has ("onset") && has ("velocity")) : ! has ("note"))
            continue;

        // In seconds, added to both ends of a note. Outside drums a note from 1.000 to 1.500
        // becomes 0.952 to 1.452, and a start at 0.030 is held at 0 instead of going negative.
        const auto offset = result->isDrums ? 0.0 : -0.048;
        const auto noteCount = result->notes->notes.size();

        for (auto* region : regionsOfSequenceInSource (task.getRegionSequence(), jobs[j].source))
        {
            auto copy = std::make_shared<AAudioToPitch::OutputResults>();

            // The activation data is shared by all copies; only the notes below are duplicated.
            for (const auto* name : { "onset", "velocity", "note" })
                if (const auto it = result->activations.find (name); it != result->activations.end())
                    copy->activations[name] = it->second;

            // Two ranges are kept: where the region sits in the song and which part of the audio
            // it plays. An unstretched region of 4 s at song time 10 that begins 2 s into the
            // audio gets 10 to 14 and 2 to 6.
            copy->songStart = region->getStartInPlaybackTime();
            copy->songEnd = copy->songStart + region->getDurationInPlaybackTime();
            copy->sourceStart = region->getStartInAudioModificationTime();
            copy->sourceEnd = copy->sourceStart + region->getDurationInAudioModificationTime();

            // The region's own colour wins, then its sequence's; with neither, the accent colour
            // is used below.
            const ARA::ARAColor* colour = static_cast<const ARA::ARAColor*> (region->getColor()) != nullptr ? static_cast<const ARA::ARAColor*> (region->getColor())
                               : region->getRegionSequence() != nullptr ? static_cast<const ARA::ARAColor*> (region->getRegionSequence()->getColor()) : nullptr;
            // Stored as a signed number, so opaque colours come out negative: opaque red,
            // 0xFFFF0000, is -65536.
            copy->noteColour = (int32_t) ensureVisibleColour (colour != nullptr ? juce::Colour::fromFloatRGBA (colour->r, colour->g, colour->b, 1.0f)
                                                                                : getAccentColour()).getARGB();

            copy->copyAnalysisSettingsFrom (*result);

            copy->notes = std::make_shared<NoteEventList>();
            copy->notes->notes.reserve (noteCount);
            {
                const NoteEventList::ScopedLock lock (*result->notes);

                for (const auto& note : result->notes->notes)
                {
                    // Each region owns its notes, so changing them in one region leaves the others
                    // on the same source alone.
                    auto moved = std::make_unique<NoteEvent> (*note);
                    moved->startTime = std::max (0.0f, (float) (note->startTime + offset));
                    moved->endTime = std::max (0.0f, (float) (note->endTime + offset));
                    copy->notes->notes.push_back (std::move (moved));
                }
            }
            // The notes were added straight to the vector, so the index has to be built from them
            // before the copy is handed on.
            copy->notes->RebuildEndIndex();

            const auto identity = identityMap.identityOf (region);
            applyRegionResults (identity, label.toStdString(), copy, PitchModel::freshResults, {});

            // Only for whole-track tasks; the key is the track label and the region's identity
            // joined by "|".
            if (task.getPlaybackRegion() == nullptr)
                pitchModel.NotifyRegionResultsStored (label + "|" + juce::String (identity));

            controller->notifyAudioModificationContentChanged (region->getAudioModification(), juce::ARAContentUpdateScopes::everythingIsAffected());
            controller->notifyPlaybackRegionContentChanged (region, juce::ARAContentUpdateScopes::notesAreAffected());
        }
    }
}

void ZanticDocumentController::finishAudioToMidiTask (AudioToMidiTask& task)
{
    // Mirrors the start, where a task without a sequence sent no notice either.
    if (auto* sequence = task.getRegionSequence())
        pitchModel.NotifyAnalysisJobFinished (audioToMidiJob, getAraTrackLabel (sequence));
}

//==============================================================================
void ZanticDocumentController::cancelAudioToMidiForSource (const juce::ARAAudioSource* source, std::vector<SequenceAndRegion>* cancelled)
{
    // Running tasks only; queued ones on the source are left to the caller. The index stays put
    // after an erase, because the next task has moved into that slot.
    for (size_t i = 0; i < runningAudioToMidi.size();)
    {
        if (! runningAudioToMidi[i]->hasJobOn (source))
        {
            ++i;
            continue;
        }

        auto task = std::move (runningAudioToMidi[i]);
        runningAudioToMidi.erase (runningAudioToMidi.begin() + (std::ptrdiff_t) i);
        // Already out of the list, so a lookup can't return a task that is ending.
        task->cancelAndWait();

        if (cancelled != nullptr)
        {
            const SequenceAndRegion pair { task->getRegionSequence(), task->getPlaybackRegion() };

            // The list may arrive with entries in it, and a pair is added only once, so that the
            // caller doesn't repeat a request.
            if (std::find (cancelled->begin(), cancelled->end(), pair) == cancelled->end())
                cancelled->push_back (pair);
        }

        finishAudioToMidiTask (*task);
    }
}

// Removes at most one task per call and returns right after the erase, which invalidates the
// iterator. To clear a sequence, call it until it returns false.
bool ZanticDocumentController::cancelAudioToMidiForTrack (const juce::ARARegionSequence* sequence)
{
    for (auto it = runningAudioToMidi.begin(); it != runningAudioToMidi.end(); ++it)
    {
        if ((*it)->getRegionSequence() == sequence)
        {
            auto task = std::move (*it);
            runningAudioToMidi.erase (it);
            task->cancelAndWait();
            finishAudioToMidiTask (*task);
            return true;
        }
    }

    for (auto it = queuedAudioToMidi.begin(); it != queuedAudioToMidi.end(); ++it)
    {
        if ((*it)->getRegionSequence() == sequence)
        {
            // No finish notice here: a queued task never announced a start.
            queuedAudioToMidi.erase (it);
            return true;
        }
    }

    return false;
}

void ZanticDocumentController::cancelAllAudioToMidi()
{
    queuedAudioToMidi.clear();

    // Each round removes at least one running task, since the sequence asked for is taken from the
    // list itself; that is what ends the loop.
    while (! runningAudioToMidi.empty())
        cancelAudioToMidiForTrack (runningAudioToMidi.back()->getRegionSequence());
}

// All work on the source is gathered and removed before anything is queued again; otherwise the
// old tasks would count as covering the new requests and block them.
void ZanticDocumentController::invalidateSourceAnalysis (juce::ARAAudioSource* source)
{
    std::vector<SequenceAndRegion> again;
    cancelAudioToMidiForSource (source, &again);

    for (auto it = queuedAudioToMidi.begin(); it != queuedAudioToMidi.end();)
    {
        if (! (*it)->hasJobOn (source))
        {
            ++it;
            continue;
        }

        const SequenceAndRegion pair { (*it)->getRegionSequence(), (*it)->getPlaybackRegion() };

        if (std::find (again.begin(), again.end(), pair) == again.end())
            again.push_back (pair);

        it = queuedAudioToMidi.erase (it);
    }

    const auto spectrogramsCancelled = cancelSpectrogramForSource (source);

    // Overlapping requests sort themselves out: once the whole track is queued again, a later
    // entry for one of its regions is found covered and adds nothing.
    for (const auto& [sequence, region] : again)
        if (queueAudioToMidi (sequence, region))
            startNextAudioToMidiTask();

    if (spectrogramsCancelled)
        queueSpectrogramsOfSource (source);
}

// Leaves running tasks alone; cancelAudioToMidiForSource deals with those.
void ZanticDocumentController::dropQueuedAudioToMidi (const juce::ARAAudioSource* source)
{
    queuedAudioToMidi.erase (std::remove_if (queuedAudioToMidi.begin(), queuedAudioToMidi.end(),
                                             [source] (const auto& task) { return task->hasJobOn (source); }),
                             queuedAudioToMidi.end());
}

void ZanticDocumentController::cancelAudioToMidiOfSequence (const juce::ARARegionSequence* sequence)
{
    queuedAudioToMidi.erase (std::remove_if (queuedAudioToMidi.begin(), queuedAudioToMidi.end(),
                                             [sequence] (const auto& task) { return task->getRegionSequence() == sequence; }),
                             queuedAudioToMidi.end());

    // With the queue already cleared of this sequence, each round ends one running task, until
    // none is left to use the sequence.
    while (cancelAudioToMidiForTrack (sequence)) {}
}

// Works source by source, so a task may go on with one source while another still has no access.
void ZanticDocumentController::resumeReadableSources()
{
    for (const auto& task : runningAudioToMidi)
        for (const auto& job : task->getJobs())
            if (canRead (job.source))
                task->resumeSource (job.source);
}

//==============================================================================
void ZanticDocumentController::analyseTrackNotes (juce::String trackKey)
{
    // Without a registered editor the request is dropped, not kept for later.
    if (! hasEditor())
        return;

    // Several sequences can carry the same track key; each gets its own task, and those that can't
    // start yet wait in the queue.
    for (auto* sequence : findRegionSequencesForTrack (trackKey))
        if (queueAudioToMidi (sequence, nullptr))
            startNextAudioToMidiTask();
}

void ZanticDocumentController::analyseRegionNotes (juce::String trackKey, juce::String regionKey)
{
    if (! hasEditor())
        return;

    // The sequence comes from the region found, not from the track key. A key that resolves to no
    // region does nothing.
    if (auto* region = identityMap.resolveRegion (regionKey.toStdString(), trackKey, false))
        if (queueAudioToMidi (region->getRegionSequence(), region))
            startNextAudioToMidiTask();
}

bool ZanticDocumentController::isAnalysing (juce::String trackKey)
{
    // No region and no algorithm is the widest question: any task of the sequence counts, also one
    // for a single region or one still waiting.
    for (auto* sequence : findRegionSequencesForTrack (trackKey))
        if (findRunningAudioToMidiTask (sequence, nullptr, {}) != nullptr || findQueuedAudioToMidiTask (sequence, nullptr, {}) != nullptr)
            return true;

    return false;
}
