#pragma once

#include "analysis/AudioToMidiTask_NonAra.h"
#include "analysis/NonAraSpectrogramTask.h"
#include "core/GlobalState.h"
#include "model/LambdaTimer.h"
#include "model/PitchModel.h"
#include "model/PitchModelDocControllerCallbacks.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

/** A captured clip: a WAV file in the capture folder placed on the host's time line. */
struct AudioClip
{
    juce::String name;    // file name without folder
    double start = 0.0;   // seconds on the host's time line
    double end = 0.0;     // start plus the clip's length, seconds
};

/** The document state of a plug-in instance in a host without ARA: the tracks and their
    captured clips, the non-ARA song model, and the analyses of the clips.

    Owned by the processor; made by makeNonAraGlobalState. Clips enter through addCapturedClip,
    which places them in the note model; the note model then asks for their analysis through
    the controller callbacks. At most one audio-to-MIDI task and five spectrogram tasks run at a
    time, further requests wait in order; a 200 ms timer collects finished tasks and files their
    results into the note model. Message thread only; the tasks run on pool threads and are
    touched only before their start, after their end, or after they were cancelled and waited for.
*/
class NonAraGlobalState  : public GlobalState,
                           public PitchModelDocControllerCallbacks,
                           public PitchModel::Listener
{
public:
    using ClipList = std::vector<std::shared_ptr<AudioClip>>;
    using TrackTable = std::map<juce::String, ClipList>;
    using AudioToMidiTaskList = std::vector<std::unique_ptr<AudioToMidiTask_NonAra>>;
    using SpectrogramTaskList = std::vector<std::unique_ptr<NonAraSpectrogramTask>>;

    /** Shows a warning to the user: title (already translated) and message. */
    using WarningSink = std::function<void (const juce::String& title, const juce::String& message)>;

    /** Everything an audio-to-MIDI task is made from. */
    struct AudioToMidiRequest
    {
        juce::String trackKey;
        juce::StringArray clipFiles;
        bool wholeTrack = false;
        juce::String algorithmName;
        const InstrumentSettings* instrumentSettings = nullptr;   // none for drums
        float sensitivity = 0.5f;
        PitchModel::Thresholds thresholds {};
    };

    using AudioToMidiTaskFactory = std::function<std::unique_ptr<AudioToMidiTask_NonAra> (const AudioToMidiRequest&)>;
    using SpectrogramTaskFactory = std::function<std::unique_ptr<NonAraSpectrogramTask> (const NonAraSpectrogramTask::Settings&)>;

    NonAraGlobalState();
    /** Stops every analysis (announcing each running one as finished) before it leaves the
        note model. */
    ~NonAraGlobalState() override;

    //==============================================================================
    // Tracks and clips
    /** Gives a non-empty key a clip list and a note-model group where it has none; the clips
        of a known track stay. */
    void ensureTrack (const juce::String& trackKey);
    /** Removes every track, its group, clips, results and waiting analysis: a restored state
        replaces the whole document rather than adding to it. Running analysis ends as usual
        and its results are dropped at the poll. */
    void clearDocument();
    /** Appends the clip to the track (making its list, without a group, when needed) and places
        its region in the note model; a clip name already on the track changes nothing. A name
        that is not a plain file name (a folder part, "." or "..") is refused with a log line:
        false. */
    bool addCapturedClip (const juce::String& trackKey, const juce::String& clipName,
                          double startSeconds, double lengthSeconds);
    /** Track key + "|" + clip name for each clip, in the order they were added. */
    std::vector<juce::String> getClipKeys (const juce::String& trackKey) const;
    std::shared_ptr<AudioClip> findCapturedClip (const juce::String& trackKey, const juce::String& clipName) const;
    /** Stores one clip's results in the note model; origin as PitchModel::SetResults. */
    void applyRestoredResults (const juce::String& clipName, const juce::String& trackKey,
                               std::shared_ptr<AAudioToPitch::OutputResults> results, int origin);

    const TrackTable& getTracks() const noexcept   { return tracks; }

    //==============================================================================
    // Capture problems
    /** What went wrong in one take of a capture (written only in part, gaps of silence, ...). */
    struct CaptureReport
    {
        juce::String trackKey;
        juce::String clipName;   // empty when the take left no file
        juce::String message;
    };

    /** Writes the problem into this document's log and keeps it for the editor to show. */
    void reportCaptureProblem (const CaptureReport& report);
    /** Every problem reported since the document was made, oldest first. */
    const std::vector<CaptureReport>& getCaptureReports() const noexcept   { return captureReports; }

    //==============================================================================
    // Analysis
    /** An empty clip name means every clip of the track. */
    void requestAudioToMidi (const juce::String& trackKey, const juce::String& clipName);
    void requestSpectrogram (const juce::String& trackKey, const juce::String& clipName);
    void startNextAudioToMidiTask();
    void startNextSpectrogramTask();
    /** The polling timer's work: files the results of finished tasks and starts waiting ones. */
    void pollAnalysis();
    void takeAudioToMidiResults();
    void takeSpectrogramResults();

    /** Empty names match any task of the track; an empty clip name with an algorithm name
        matches only a whole-track task. */
    AudioToMidiTask_NonAra* findRunningAudioToMidiTask (const juce::String& trackKey, const juce::String& clipName,
                                                        const juce::String& algorithmName) const;
    AudioToMidiTask_NonAra* findQueuedAudioToMidiTask (const juce::String& trackKey, const juce::String& clipName,
                                                       const juce::String& algorithmName) const;
    NonAraSpectrogramTask* findRunningSpectrogramTask (const juce::String& trackKey, const juce::String& clipName) const;

    /** Stops the track's running audio-to-MIDI task (waiting for it), drops its results and
        starts the next waiting one. */
    bool cancelRunningAudioToMidi (const juce::String& trackKey);
    void cancelAllAudioToMidi();
    /** Stops the track's first running spectrogram task (a waiting one takes its place), or else
        deletes its first queued one. */
    bool cancelSpectrogram (const juce::String& trackKey);

    void notifyAudioToMidiFinished (const AudioToMidiTask_NonAra& task);
    void notifySpectrogramFinished (const NonAraSpectrogramTask& task);

    const AudioToMidiTaskList& getRunningAudioToMidiTasks() const noexcept   { return runningAudioToMidi; }
    const AudioToMidiTaskList& getQueuedAudioToMidiTasks() const noexcept    { return queuedAudioToMidi; }
    const SpectrogramTaskList& getRunningSpectrogramTasks() const noexcept   { return runningSpectrogram; }
    const SpectrogramTaskList& getQueuedSpectrogramTasks() const noexcept    { return queuedSpectrogram; }
    bool isPolling() const                                                   { return pollTimer.isTimerRunning(); }

    //==============================================================================
    // Seams: where warnings go and how tasks are made. The defaults show a message box and
    // make the real tasks.
    void setWarningSink (WarningSink sink);
    void setAudioToMidiTaskFactory (AudioToMidiTaskFactory factory);
    void setSpectrogramTaskFactory (SpectrogramTaskFactory factory);

    //==============================================================================
    // PitchModelDocControllerCallbacks
    void analyseTrackNotes (juce::String trackKey) override;
    void analyseRegionNotes (juce::String trackKey, juce::String regionKey) override;
    void analyseTrackSpectrogram (juce::String trackKey) override;
    void analyseRegionSpectrogram (juce::String trackKey, juce::String regionKey) override;
    std::vector<juce::String> getRegionKeys (juce::String trackKey) override;
    /** Whether an audio-to-MIDI task of the track runs or waits; spectrograms do not count. */
    bool isAnalysing (juce::String trackKey) override;
    /** Takes are captured over one another: the later one is what the host plays there. */
    bool laterRegionsCoverEarlier() const override   { return true; }

    // PitchModel::Listener
    void groupRemoved (juce::String trackKey) override;
    void regionPlaced (const juce::String&, const juce::String&, double, double) override {}
    void regionRemoved (const juce::String& trackKey, const juce::String& regionKey) override;

private:
    //==============================================================================
    /** The files of the clip, or of every clip of the track; empty when a file is missing (the
        user was warned with the message). */
    bool collectClipFiles (const juce::String& trackKey, const juce::String& clipName,
                           const juce::String& missingMessage, juce::StringArray& files);
    std::vector<std::unique_ptr<juce::AudioFormatReader>> openReaders (const juce::StringArray& files);
    void storeAudioToMidiResults (const AudioToMidiTask_NonAra& task);
    void startPolling();
    juce::uint32 getNoteColour() const;

    AudioToMidiTaskList runningAudioToMidi;
    AudioToMidiTaskList queuedAudioToMidi;
    SpectrogramTaskList runningSpectrogram;
    SpectrogramTaskList queuedSpectrogram;
    LambdaTimer pollTimer { [this] { pollAnalysis(); } };
    TrackTable tracks;
    std::vector<CaptureReport> captureReports;

    WarningSink warningSink;
    AudioToMidiTaskFactory audioToMidiTaskFactory;
    SpectrogramTaskFactory spectrogramTaskFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NonAraGlobalState)
};

/** The non-ARA document state, with its song model installed and linked to its note model. */
std::unique_ptr<NonAraGlobalState> makeNonAraGlobalState();
