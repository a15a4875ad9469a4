/*
 * Keeps the captured clips of a document without ARA and runs note and spectrogram analyses over
 * their files. A request turns a track key and an optional clip name into a task that waits in a
 * queue; on starting it gets its file readers and moves to the running list. pollAnalysis collects
 * ended tasks, copies their results into the pitch model and starts waiting work. The clip lists
 * in tracks decide whether a result still has a home, so whatever belongs to a removed clip is
 * dropped. Cancelling waits for the task, reports it as finished and lets the next one start.
 */
#include "core/NonAraGlobalState.h"

#include "analysis/CaptureClipFile.h"
#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/SongModelNonAra.h"

#include <algorithm>

namespace
{
    // Started and finished notifications must carry the same name, or a listener could not pair
    // them.
    const juce::String audioToMidiJob ("AudioToMidi");
    const juce::String spectrogramJob ("Spectrogram");

    /** A clip's file name from a path, cut after the last "/" or "\". */
    juce::String fileNameOf (const juce::String& path)
    {
        // lastIndexOfChar gives -1 when the character is missing, so the + 1 makes both cases
        // work: "/cap/a.wav" is cut from index 5 to "a.wav", and a bare "a.wav" from index 0 stays
        // whole.
        return path.substring (juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1);
    }

    // Compares the file part of each path with a bare name, upper and lower case kept apart.
    bool listsFile (const juce::StringArray& files, const juce::String& name)
    {
        for (const auto& f : files)
            if (fileNameOf (f) == name)
                return true;

        return false;
    }

    // Destroys the task along with its entry, so nothing may use the pointer afterwards; callers
    // send their notifications first.
    template <typename TaskList, typename Task>
    void eraseTask (TaskList& list, const Task* task)
    {
        list.erase (std::remove_if (list.begin(), list.end(), [task] (const auto& t) { return t.get() == task; }), list.end());
    }
} // namespace

//==============================================================================
NonAraGlobalState::NonAraGlobalState()
    : warningSink ([this] (const juce::String& title, const juce::String& message) { showWarning (title, message); }),
      spectrogramTaskFactory (makeSpectrogramTask_NonAra)
{
    audioToMidiTaskFactory = [this] (const AudioToMidiRequest& r)
    {
        // The threshold pointer leads into the request, which is gone once requestAudioToMidi
        // returns, so a task may not keep that pointer for its run.
        return std::make_unique<AudioToMidiTask_NonAra> (r.trackKey, r.clipFiles, r.wholeTrack, r.algorithmName,
                                                         formatManager, juce::String(), r.sensitivity, r.thresholds.data());
    };

    songModel = std::make_unique<SongModelNonAra>();
    // The model now calls back into this object in two ways, as document callbacks and as
    // listener; the destructor has to undo both.
    pitchModel.SetDocControllerCallbacks (this);
    pitchModel.addListener (this);
}

NonAraGlobalState::~NonAraGlobalState()
{
    // Stopped first, so no poll can start or collect tasks while they are being cancelled.
    pollTimer.stopTimer();
    cancelAllAudioToMidi();

    // Must be empty before the loop: cancelSpectrogram starts the next waiting task after each
    // cancel, and the loop would have to cancel those as well.
    queuedSpectrogram.clear();

    // Each pass removes one running task, though not always the last one if a track has several.
    // The break ends the loop should a cancel find nothing, which would otherwise spin forever.
    while (! runningSpectrogram.empty())
        if (! cancelSpectrogram (runningSpectrogram.back()->getTrackKey()))
            break;

    // Only after the cancels, because these still report their finished jobs through the model.
    pitchModel.removeListener (this);
    pitchModel.SetDocControllerCallbacks (nullptr);
    juce::Logger::writeToLog ("NonAra Controller closing");
}

std::unique_ptr<NonAraGlobalState> makeNonAraGlobalState()
{
    return std::make_unique<NonAraGlobalState>();
}

void NonAraGlobalState::setWarningSink (WarningSink sink)                         { warningSink = std::move (sink); }
void NonAraGlobalState::setAudioToMidiTaskFactory (AudioToMidiTaskFactory factory) { audioToMidiTaskFactory = std::move (factory); }
void NonAraGlobalState::setSpectrogramTaskFactory (SpectrogramTaskFactory factory) { spectrogramTaskFactory = std::move (factory); }

//==============================================================================
void NonAraGlobalState::ensureTrack (const juce::String& trackKey)
{
    if (trackKey.isEmpty())
        return;

    // A track made by addCapturedClip alone has clips but no group yet: it gets one here.
    tracks[trackKey];

    // FindGroup is negative for an unknown key. A group that exists is left untouched, so calling
    // this again for the same track is harmless.
    if (pitchModel.FindGroup (trackKey) < 0)
        pitchModel.AddGroup (trackKey, trackKey, lookAndFeel->findColour (ZanticLookAndFeel::accentColourId));
}

bool NonAraGlobalState::addCapturedClip (const juce::String& trackKey, const juce::String& clipName,
                                         double startSeconds, double lengthSeconds)
{
    // A clip is a file of the capture folder: a folder part would lead its analysis elsewhere.
    if (! CaptureClipFile::isPlainFileName (clipName))
    {
        juce::Logger::writeToLog ("Captured clip refused: " + clipName.quoted() + " is not a plain file name");
        return false;
    }

    // Makes the track entry if there is none yet, without a group in the model; ensureTrack adds
    // that.
    auto& clips = tracks[trackKey];

    // A name already listed counts as success, but the first clip keeps its times and the new ones
    // are ignored.
    for (const auto& clip : clips)
        if (clip->name == clipName)
            return true;

    // The clip stores start and end, not the length: a start of 2 s and a length of 3 s give 2 to
    // 5 on the song's time line, and 0 to 3 within the file.
    clips.push_back (std::make_shared<AudioClip> (AudioClip { clipName, startSeconds, startSeconds + lengthSeconds }));
    pitchModel.SetRegion (trackKey, clipName, startSeconds, startSeconds + lengthSeconds, 0.0, lengthSeconds);
    return true;
}

void NonAraGlobalState::reportCaptureProblem (const CaptureReport& report)
{
    // Into this document's own log: another document's may be the process's current one.
    const auto line = "Capture of track '" + report.trackKey + "'"
                    + (report.clipName.isNotEmpty() ? " into " + report.clipName : juce::String()) + ": " + report.message;

    if (logger != nullptr)
        logger->logMessage (line);
    else
        juce::Logger::writeToLog (line);

    captureReports.push_back (report);
}

std::vector<juce::String> NonAraGlobalState::getClipKeys (const juce::String& trackKey) const
{
    std::vector<juce::String> keys;
    const auto it = tracks.find (trackKey);

    // Each key joins track and clip name with a bar, which collectClipFiles splits again. An
    // unknown track gives an empty list.
    if (it != tracks.end())
        for (const auto& clip : it->second)
            keys.push_back (trackKey + "|" + clip->name);

    return keys;
}

// Shares ownership, so the caller's clip stays valid even if the track drops it. Null means that
// the track or the clip is gone, which the result code takes as a reason to discard.
std::shared_ptr<AudioClip> NonAraGlobalState::findCapturedClip (const juce::String& trackKey, const juce::String& clipName) const
{
    const auto it = tracks.find (trackKey);

    if (it != tracks.end())
        for (const auto& clip : it->second)
            if (clip->name == clipName)
                return clip;

    return {};
}

void NonAraGlobalState::applyRestoredResults (const juce::String& clipName, const juce::String& trackKey,
                                              std::shared_ptr<AAudioToPitch::OutputResults> results, int origin)
{
    pitchModel.SetResults ({ clipName.toStdString(), trackKey.toStdString(), 1, 0 }, std::move (results), origin);
}

//==============================================================================
void NonAraGlobalState::analyseTrackNotes (juce::String trackKey)                               { requestAudioToMidi (trackKey, {}); }
// Both request methods read an empty clip name as the whole track, which is how the track versions
// call them.
void NonAraGlobalState::analyseRegionNotes (juce::String trackKey, juce::String regionKey)      { requestAudioToMidi (trackKey, regionKey); }
void NonAraGlobalState::analyseTrackSpectrogram (juce::String trackKey)                         { requestSpectrogram (trackKey, {}); }
void NonAraGlobalState::analyseRegionSpectrogram (juce::String trackKey, juce::String regionKey) { requestSpectrogram (trackKey, regionKey); }
std::vector<juce::String> NonAraGlobalState::getRegionKeys (juce::String trackKey)              { return getClipKeys (trackKey); }

bool NonAraGlobalState::isAnalysing (juce::String trackKey)
{
    // With neither clip nor algorithm given, a task for a single clip of the track counts as well.
    // Spectrogram work does not.
    return findRunningAudioToMidiTask (trackKey, {}, {}) != nullptr
        || findQueuedAudioToMidiTask (trackKey, {}, {}) != nullptr;
}

void NonAraGlobalState::clearDocument()
{
    // The keys are copied before anything is removed, since each removal changes the very lists
    // they come from. Both sources are needed: a track made by addCapturedClip alone has no group
    // in the model.
    juce::StringArray keys;

    for (int i = 0; i < pitchModel.GetNumGroups(); ++i)
        keys.addIfNotAlreadyThere (pitchModel.GetGroupName (i));

    for (const auto& [key, clips] : tracks)
        keys.addIfNotAlreadyThere (key);

    // Each removal tells groupRemoved, which drops the track and its waiting work.
    for (const auto& key : keys)
    {
        pitchModel.ForgetResults (key);
        pitchModel.RemoveGroup (key);
    }

    // Covers whatever the removals above did not reach. Running tasks are left to end; with no
    // clips and groups, their results find no place.
    tracks.clear();
    queuedAudioToMidi.clear();
    queuedSpectrogram.clear();
}

void NonAraGlobalState::groupRemoved (juce::String trackKey)
{
    // This is also what discards a running spectrogram: its layers need a clip from
    // findCapturedClip, which now finds none. Running notes fail earlier, at the missing group.
    tracks.erase (trackKey);

    // A running task ends as usual and its results are discarded at the poll.
    const auto ofTrack = [&] (const auto& task) { return task->getTrackKey() == trackKey; };
    queuedAudioToMidi.erase (std::remove_if (queuedAudioToMidi.begin(), queuedAudioToMidi.end(), ofTrack), queuedAudioToMidi.end());
    queuedSpectrogram.erase (std::remove_if (queuedSpectrogram.begin(), queuedSpectrogram.end(), ofTrack), queuedSpectrogram.end());
}

void NonAraGlobalState::regionRemoved (const juce::String& trackKey, const juce::String& regionKey)
{
    const auto it = tracks.find (trackKey);

    if (it != tracks.end())
        it->second.erase (std::remove_if (it->second.begin(), it->second.end(),
                                          [&] (const auto& clip) { return clip->name == regionKey; }),
                          it->second.end());

    // Waiting work for this clip alone goes; a task that also covers other clips still runs.
    const auto onlyThisClip = [&] (const auto& task)
    {
        // A waiting task over a.wav and b.wav survives the removal of a.wav. Its result for a.wav
        // is then skipped when stored, as the clip is no longer listed.
        const auto& files = task->getClipFiles();
        return task->getTrackKey() == trackKey && files.size() == 1 && fileNameOf (files[0]) == regionKey;
    };

    queuedAudioToMidi.erase (std::remove_if (queuedAudioToMidi.begin(), queuedAudioToMidi.end(), onlyThisClip), queuedAudioToMidi.end());
    queuedSpectrogram.erase (std::remove_if (queuedSpectrogram.begin(), queuedSpectrogram.end(), onlyThisClip), queuedSpectrogram.end());
}

//==============================================================================
namespace
{
    // Returns the first task of the track that covers the request, or null. The list keeps
    // ownership, so the pointer holds only until the task is erased.
    template <typename TaskList>
    typename TaskList::value_type::element_type* findAudioToMidi (const TaskList& list, const juce::String& trackKey,
                                                                  const juce::String& clipName, const juce::String& algorithmName)
    {
        for (const auto& task : list)
        {
            if (task->getTrackKey() != trackKey)
                continue;

            // An empty algorithm name accepts any algorithm; otherwise case is ignored, as in the
            // other comparisons of algorithm names here.
            if (algorithmName.isNotEmpty() && ! task->getAlgorithmName().equalsIgnoreCase (algorithmName))
                continue;

            // With a clip name, any task that includes the file will do, whole-track ones too.
            // Without one, a given algorithm asks for a whole-track task, while no algorithm
            // accepts any. So a task for a.wav alone answers a request for a.wav and isAnalysing,
            // but does not stand in the way of a whole-track request.
            if (clipName.isNotEmpty() ? task->includesFile (clipName)
                                      : (task->isWholeTrack() || algorithmName.isEmpty()))
                return task.get();
        }

        return nullptr;
    }
} // namespace

AudioToMidiTask_NonAra* NonAraGlobalState::findRunningAudioToMidiTask (const juce::String& trackKey, const juce::String& clipName,
                                                                       const juce::String& algorithmName) const
{
    return findAudioToMidi (runningAudioToMidi, trackKey, clipName, algorithmName);
}

AudioToMidiTask_NonAra* NonAraGlobalState::findQueuedAudioToMidiTask (const juce::String& trackKey, const juce::String& clipName,
                                                                      const juce::String& algorithmName) const
{
    return findAudioToMidi (queuedAudioToMidi, trackKey, clipName, algorithmName);
}

NonAraSpectrogramTask* NonAraGlobalState::findRunningSpectrogramTask (const juce::String& trackKey, const juce::String& clipName) const
{
    // Without a clip name any running task of the track matches, which cancelSpectrogram uses to
    // find its victim.
    for (const auto& task : runningSpectrogram)
        if (task->getTrackKey() == trackKey && (clipName.isEmpty() || listsFile (task->getClipFiles(), clipName)))
            return task.get();

    return nullptr;
}

//==============================================================================
bool NonAraGlobalState::collectClipFiles (const juce::String& trackKey, const juce::String& clipName,
                                          const juce::String& missingMessage, juce::StringArray& files)
{
    // Fills files with full paths in clip order. False means a file was missing, and files may
    // then hold the paths found before it, so the caller must give up. A track without clips
    // yields true and an empty list, which callers check separately.
    const auto folder = settings.GetCaptureFolder();
    juce::StringArray names;

    if (clipName.isNotEmpty())
    {
        names.add (clipName);
    }
    else
    {
        for (const auto& key : getClipKeys (trackKey))
        {
            // "Drums|take1.wav" splits into two tokens and the second is the clip. A key that
            // splits into any other number is left out.
            const auto tokens = juce::StringArray::fromTokens (key, "|", "");

            if (tokens.size() == 2)
                names.add (tokens[1]);
        }
    }

    for (const auto& name : names)
    {
        // Only the name's file part counts, so a stored name cannot lead out of the capture folder.
        const auto file = CaptureClipFile::resolve (folder, name);

        // The first missing file ends the whole request with a single warning, however many others
        // are missing too.
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        {
            if (warningSink)
                warningSink (juce::translate ("Capture Audio file not found"), missingMessage);

            return false;
        }

        files.add (file.getFullPathName());
    }

    return true;
}

std::vector<std::unique_ptr<juce::AudioFormatReader>> NonAraGlobalState::openReaders (const juce::StringArray& files)
{
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;

    for (const auto& path : files)
    {
        auto reader = CaptureClipFile::openReader (formatManager, juce::File (path));

        if (reader == nullptr)
            juce::Logger::writeToLog ("Captured clip could not be opened for analysis: '" + path + "'");

        // A null reader is added as well, so that reader i still belongs to file i.
        readers.push_back (std::move (reader));
    }

    return readers;
}

void NonAraGlobalState::requestAudioToMidi (const juce::String& trackKey, const juce::String& clipName)
{
    // The algorithm, sensitivity and thresholds come from the group, so without one there is
    // nothing to run.
    const auto group = pitchModel.FindGroup (trackKey);

    if (group < 0)
        return;

    const auto algorithmName = pitchModel.GetGroupString (group, IDs::PitchAlgoName);

    // Waiting tasks for another algorithm than the group's current one would only have their
    // results discarded as stale at the poll, so they go before they cost any time.
    queuedAudioToMidi.erase (std::remove_if (queuedAudioToMidi.begin(), queuedAudioToMidi.end(), [&] (const auto& task)
    {
        return task->getTrackKey() == trackKey && ! task->getAlgorithmName().equalsIgnoreCase (algorithmName);
    }), queuedAudioToMidi.end());

    // Work that already covers this request, running or waiting, is not queued twice.
    if (findRunningAudioToMidiTask (trackKey, clipName, algorithmName) != nullptr
        || findQueuedAudioToMidiTask (trackKey, clipName, algorithmName) != nullptr)
        return;

    if (clipName.isEmpty())
    {
        // The whole-track task will cover every clip, so waiting single-clip tasks of the same
        // algorithm are redundant. One that is already running goes on.
        queuedAudioToMidi.erase (std::remove_if (queuedAudioToMidi.begin(), queuedAudioToMidi.end(), [&] (const auto& task)
        {
            return task->getTrackKey() == trackKey && ! task->isWholeTrack()
                && task->getAlgorithmName().equalsIgnoreCase (algorithmName);
        }), queuedAudioToMidi.end());
    }

    AudioToMidiRequest request;
    request.trackKey = trackKey;
    request.wholeTrack = clipName.isEmpty();
    request.algorithmName = algorithmName;
    request.instrumentSettings = IsDrumsAlgorithm (algorithmName) ? nullptr
                                                                  : pitchModel.GetInstrumentSettings (algorithmName.toStdString());
    request.sensitivity = pitchModel.GetGroupFloat (group, IDs::NoteStart);
    request.thresholds = pitchModel.GetDrumThresholds (group);

    if (! collectClipFiles (trackKey, clipName,
                            "The original Captured audio file is not found, you need to re-capture the audio to in order to compute midi.",
                            request.clipFiles))
        return;

    // A track without clips ends here without a warning, as no file is missing.
    if (request.clipFiles.isEmpty())
        return;

    // A factory may return null to decline, and then nothing is queued. Otherwise the task starts
    // at once if no other is running.
    if (auto task = audioToMidiTaskFactory (request))
    {
        queuedAudioToMidi.push_back (std::move (task));
        startNextAudioToMidiTask();
    }
}

void NonAraGlobalState::requestSpectrogram (const juce::String& trackKey, const juce::String& clipName)
{
    if (findRunningSpectrogramTask (trackKey, clipName) != nullptr)
        return;

    const auto group = pitchModel.FindGroup (trackKey);

    if (group < 0)
        return;

    // Filled from the group and the settings as they are now; the task keeps this colour while it
    // waits, but the layer gets the current one when its result is taken.
    NonAraSpectrogramTask::Settings request;
    request.formatManager = &formatManager;
    request.trackKey = trackKey;
    request.name = pitchModel.GetGroupString (group, IDs::GroupName);
    request.colour = getNoteColour();

    if (! collectClipFiles (trackKey, clipName,
                            "The original Captured audio file is not found, you need to re-capture the audio to show the spectrogram.",
                            request.clipFiles))
        return;

    if (request.clipFiles.isEmpty() || ! spectrogramTaskFactory)
        return;

    if (auto task = spectrogramTaskFactory (request))
    {
        queuedSpectrogram.push_back (std::move (task));
        startNextSpectrogramTask();
    }
}

void NonAraGlobalState::startNextAudioToMidiTask()
{
    // Note analyses run one at a time across all tracks. The queue moves on when a task is
    // collected or cancelled.
    if (! runningAudioToMidi.empty() || queuedAudioToMidi.empty())
        return;

    // A clip that cannot be opened ends in an empty result and a log line, so one bad file
    // never holds up the analyses queued behind it.
    auto& next = *queuedAudioToMidi.front();
    // Readers are opened only now, so tasks still waiting hold no files open.
    next.setReaders (openReaders (next.getClipFiles()));

    // Moving the pointer leaves a null entry at the front, which the erase removes before anyone
    // searches the queue.
    runningAudioToMidi.push_back (std::move (queuedAudioToMidi.front()));
    queuedAudioToMidi.erase (queuedAudioToMidi.begin());

    auto& task = *runningAudioToMidi.back();
    task.startAnalysis();
    // The task is in the running list by now, so a listener that asks isAnalysing gets true.
    pitchModel.NotifyAnalysisJobStarted (audioToMidiJob, task.getTrackKey());
    startPolling();
}

void NonAraGlobalState::startNextSpectrogramTask()
{
    // Up to five spectrograms run side by side, and each call starts at most one.
    if (runningSpectrogram.size() >= 5 || queuedSpectrogram.empty())
        return;

    auto& next = *queuedSpectrogram.front();
    next.setReaders (openReaders (next.getClipFiles()));
    pitchModel.NotifyAnalysisJobStarted (spectrogramJob, next.getTrackKey());

    runningSpectrogram.push_back (std::move (queuedSpectrogram.front()));
    queuedSpectrogram.erase (queuedSpectrogram.begin());

    runningSpectrogram.back()->startAnalysis();
    startPolling();
}

void NonAraGlobalState::startPolling()
{
    // In milliseconds. Calling this while the timer runs merely restarts the interval.
    pollTimer.startTimer (200);
}

juce::uint32 NonAraGlobalState::getNoteColour() const
{
    return (juce::uint32) settings.GetMidiNoteColor().getHexValue32();
}

//==============================================================================
void NonAraGlobalState::pollAnalysis()
{
    takeAudioToMidiResults();
    takeSpectrogramResults();
}

void NonAraGlobalState::takeAudioToMidiResults()
{
    // Gathered first, because erasing from the running list inside the loop over it would
    // invalidate the iteration.
    std::vector<AudioToMidiTask_NonAra*> finished;

    for (const auto& task : runningAudioToMidi)
        if (task->isFinished())
            finished.push_back (task.get());

    for (auto* task : finished)
    {
        const auto group = pitchModel.FindGroup (task->getTrackKey());
        // Results count only if the group still exists and still uses the algorithm the task ran
        // with. Switching the algorithm during a run therefore makes its results stale.
        const auto current = group >= 0
                          && pitchModel.GetGroupString (group, IDs::PitchAlgoName).equalsIgnoreCase (task->getAlgorithmName());

        if (! task->isCancelled())
        {
            if (current)
                storeAudioToMidiResults (*task);
            else
                juce::Logger::writeToLog ("Discarding stale audio-to-MIDI results for track '" + task->getTrackKey()
                                          + "' from algorithm '" + task->getAlgorithmName() + "'");
        }

        // Every ended task is reported, whether stored, stale or cancelled, so that listeners see
        // an end for each start. It must happen before the erase, which destroys the task.
        notifyAudioToMidiFinished (*task);
        eraseTask (runningAudioToMidi, task);
    }

    if (! finished.empty())
        startNextAudioToMidiTask();
}

void NonAraGlobalState::storeAudioToMidiResults (const AudioToMidiTask_NonAra& task)
{
    const auto& trackKey = task.getTrackKey();
    const auto& results = task.getResults();
    const auto& files = task.getClipFiles();

    // Result i belongs to file i. The loop stops at the shorter list, so a run that ended early
    // stores what it has.
    for (size_t i = 0; i < results.size() && (int) i < files.size(); ++i)
    {
        const auto& result = results[i];
        const auto fileName = fileNameOf (files[(int) i]);

        // One bad or silent file is logged and passed over; the others of the same run are still
        // stored.
        if (result == nullptr || result->activations.empty() || result->notes == nullptr)
        {
            juce::Logger::writeToLog ("Audio to MIDI analysis completed but results are empty for track: " + trackKey
                                      + ", audio file: " + fileName);
            continue;
        }

        // The clip may have been removed while the task ran, and its result then goes without a
        // log line.
        const auto clip = findCapturedClip (trackKey, fileName);

        if (clip == nullptr)
            continue;

        // A fresh object rather than the task's own, so that only the activations picked below are
        // kept, along with this document's times and colour.
        auto stored = std::make_shared<AAudioToPitch::OutputResults>();

        if (result->isDrums)
        {
            const auto onset = result->activations.find ("onset");
            const auto velocity = result->activations.find ("velocity");

            // Both are required; with only one of them the clip keeps whatever results it had.
            if (onset == result->activations.end() || velocity == result->activations.end())
            {
                juce::Logger::writeToLog ("Drum analysis did not return onset and velocity activations for: " + fileName);
                continue;
            }

            stored->activations["onset"] = onset->second;
            stored->activations["velocity"] = velocity->second;
        }
        else
        {
            const auto note = result->activations.find ("note");

            if (note == result->activations.end())
            {
                juce::Logger::writeToLog ("Pitch analysis did not return note activations for: " + fileName);
                continue;
            }

            stored->activations["note"] = note->second;
        }

        // Times come from the clip as it is now. A clip from 10 to 14 s gets the song range 10 to
        // 14 and the source range 0 to 4.
        stored->songStart = clip->start;
        stored->songEnd = clip->end;
        stored->sourceStart = 0.0;
        stored->sourceEnd = clip->end - clip->start;
        stored->noteColour = (int32_t) getNoteColour();
        stored->copyAnalysisSettingsFrom (*result);
        stored->notes = std::make_shared<NoteEventList>();

        std::vector<std::unique_ptr<NoteEvent>> copies;
        {
            // Held only while the notes are copied; the scope ends before they are inserted into
            // the new list.
            const NoteEventList::ScopedLock lock (*result->notes);
            // Pitched notes move 0.048 s earlier, drum notes stay. Neither end may fall below 0: a
            // pitched note from 0.03 to 0.5 s becomes 0 to 0.452.
            const auto shift = result->isDrums ? 0.0f : -0.048f;

            for (const auto& note : result->notes->notes)
            {
                if (note == nullptr)
                    continue;

                auto copy = std::make_unique<NoteEvent> (*note);
                copy->startTime = juce::jmax (0.0f, copy->startTime + shift);
                copy->endTime = juce::jmax (0.0f, copy->endTime + shift);
                copies.push_back (std::move (copy));
            }
        }

        // Only logged: the result is stored even without notes, so its activations still reach the
        // model.
        if (copies.empty())
            juce::Logger::writeToLog ("Audio to MIDI analysis completed but no note events were generated for track: " + trackKey
                                      + ", audio file: " + fileName);

        for (auto& copy : copies)
            stored->notes->Insert (std::move (copy));

        applyRestoredResults (fileName, trackKey, stored, PitchModel::freshResults);

        // Only whole-track runs report each stored region, with the same "track|clip" key that
        // getClipKeys builds.
        if (task.isWholeTrack())
            pitchModel.NotifyRegionResultsStored (trackKey + "|" + fileName);
    }
}

void NonAraGlobalState::takeSpectrogramResults()
{
    std::vector<NonAraSpectrogramTask*> finished;

    for (const auto& task : runningSpectrogram)
        if (task->isFinished())
            finished.push_back (task.get());

    for (auto* task : finished)
    {
        // A cancelled task stores nothing, yet it is still reported and erased below.
        if (! task->isCancelled())
        {
            const auto& layers = task->getResults();
            const auto& files = task->getClipFiles();

            for (size_t i = 0; i < layers.size() && (int) i < files.size(); ++i)
            {
                const auto& layer = layers[i];

                if (layer == nullptr)
                    continue;

                // As with notes, a layer whose clip has been removed meanwhile is dropped.
                if (const auto clip = findCapturedClip (task->getTrackKey(), fileNameOf (files[(int) i])))
                {
                    // Position and colour are set at this point and not when the task was made, so
                    // they match the clip and the settings of this moment.
                    layer->setSongRange (clip->start, clip->end);
                    layer->setSourceRange (0.0, clip->end - clip->start);
                    layer->setColour (getNoteColour());
                    pitchModel.SetSpectrogramForKey (layer->getName(), layer);
                }
            }
        }

        notifySpectrogramFinished (*task);
        eraseTask (runningSpectrogram, task);
    }

    if (! finished.empty())
        startNextSpectrogramTask();
}

//==============================================================================
bool NonAraGlobalState::cancelRunningAudioToMidi (const juce::String& trackKey)
{
    // Takes whichever running task the track has, for any clip or algorithm. Waiting tasks of the
    // track stay queued and may start next.
    auto* task = findRunningAudioToMidiTask (trackKey, {}, {});

    if (task == nullptr)
        return false;

    // Sets the cancel flag, stops the inference through its terminate flag, waits, drops the results.
    task->cancelAndWait();
    // Reported here because the task leaves the running list, where the poll would have found it.
    notifyAudioToMidiFinished (*task);
    eraseTask (runningAudioToMidi, task);

    // A poll starts waiting work only after a task finished there, which this one never will.
    startNextAudioToMidiTask();
    return true;
}

void NonAraGlobalState::cancelAllAudioToMidi()
{
    // Emptied first, as each cancel below would otherwise start the next waiting task.
    queuedAudioToMidi.clear();

    while (! runningAudioToMidi.empty())
        if (! cancelRunningAudioToMidi (runningAudioToMidi.back()->getTrackKey()))
            break;
}

bool NonAraGlobalState::cancelSpectrogram (const juce::String& trackKey)
{
    // One call ends one task, a running one before a waiting one.
    if (auto* task = findRunningSpectrogramTask (trackKey, {}))
    {
        task->cancelAndWait();
        notifySpectrogramFinished (*task);
        eraseTask (runningSpectrogram, task);
        startNextSpectrogramTask();
        return true;
    }

    const auto queued = std::find_if (queuedSpectrogram.begin(), queuedSpectrogram.end(),
                                      [&] (const auto& t) { return t->getTrackKey() == trackKey; });

    if (queued == queuedSpectrogram.end())
        return false;

    // No finished notification: a waiting task was never announced as started.
    queuedSpectrogram.erase (queued);
    return true;
}

void NonAraGlobalState::notifyAudioToMidiFinished (const AudioToMidiTask_NonAra& task)
{
    pitchModel.NotifyAnalysisJobFinished (audioToMidiJob, task.getTrackKey());
}

void NonAraGlobalState::notifySpectrogramFinished (const NonAraSpectrogramTask& task)
{
    pitchModel.NotifyAnalysisJobFinished (spectrogramJob, task.getTrackKey());
}
