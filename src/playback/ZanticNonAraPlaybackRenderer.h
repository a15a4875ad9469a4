#pragma once

#include "editor/PlayHeadState.h"
#include "playback/CaptureAudioProcessor.h"
#include "playback/PlayHeadSnapshotLog.h"
#include "playback/ZanticMidiAudition.h"
#include "playback/ZanticMidiRenderer.h"

#include <atomic>
#include <memory>
#include <vector>

/** One take of a capture: the WAV file, where on the song it began and how long it is. */
struct CaptureTake
{
    juce::File file;
    /** Song seconds of the first captured sample (below 0 in a count-in); -1 when the host never played. */
    double start = 0.0;
    /** The host played while the take was armed: only then is the file a clip. */
    bool hostPlayed = false;
    /** Seconds of audio in the file, the silence of its gaps included. */
    double length = 0.0;
    /** Seconds of audio that could not be written in time: the file holds silence there. */
    double droppedSeconds = 0.0;
    /** Empty unless writing the file failed (the file then holds what came before). */
    juce::String error;
};

/** What a capture left: its last take, and before it the takes that a change of the host's
    sample rate or channel count ended (each file keeps one format), in the order recorded. */
struct CaptureResult  : CaptureTake
{
    std::vector<CaptureTake> earlierTakes;
};

/** All the audio work of a processor outside ARA: while capture is armed and the host plays it
    records the input and the host's bar grid; otherwise, while the host plays, it applies the
    current track's audio settings and plays its notes; in every block the note audition is added.

    Message thread: construction, capture, current track, notifications. Audio thread (as the host
    calls it): prepareToPlay, processBlock, releaseResources. Owned by the processor.
*/
class alignas (64) ZanticNonAraPlaybackRenderer  : public PitchModel::Listener
{
public:
    ZanticNonAraPlaybackRenderer (SynthFactory* factory, PitchModel& model, juce::MidiKeyboardState& keyboard);
    ~ZanticNonAraPlaybackRenderer() override;

    void prepareToPlay (double sampleRate, int blockSize, int numChannels);
    void processBlock (juce::AudioBuffer<float>& buffer, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                       PlayHeadState& playHead) noexcept;
    /** Releases the note player and the audition; a capture keeps running. */
    void releaseResources();

    /** Arms a capture into the file; it records from the next playing block. Fails when the file
        cannot be written, and nothing is armed then. Does nothing while a capture runs. When the
        host prepares another sample rate or channel count during the capture, the take ends
        (its file complete) and the capture goes on in a new file beside it ("<name>_2.wav"...). */
    juce::Result startCapture (const juce::File& file);
    /** Ends the capture; an empty file when none was running. */
    CaptureResult stopCapture();
    bool isCapturing() const noexcept   { return capturing.load(); }
    /** Opens the streams capture files are written to; tests put a failing one here. Message
        thread, while no capture runs. */
    void setCaptureStreamFactory (CaptureAudioProcessor::StreamFactory factory);
    /** Null until the first prepareToPlay or capture. */
    CaptureAudioProcessor* getCaptureProcessor() noexcept   { return capture.get(); }
    const std::vector<PlayHeadSnapshot>& getCapturedSnapshots() const noexcept   { return snapshotLog.getDrained(); }

    /** Audio thread, while a capture records: logs the block's position where it changed. */
    void logPlayHeadSnapshot (const juce::AudioPlayHead::PositionInfo& position, int64_t samplesCapturedBeforeBlock) noexcept
    {
        snapshotLog.log (position, samplesCapturedBeforeBlock);
    }
    /** Message thread; also every 10 s while a capture runs. */
    void drainPlayHeadSnapshots()   { snapshotLog.drain(); }

    /** Another track brings its own clips into the player and takes the previous track's out. */
    void setCurrentTrack (const juce::String& trackKey);
    juce::String getCurrentTrack() const;

    ZanticMidiRenderer& getMidiRenderer() noexcept   { return midiRenderer; }
    ZanticMidiAudition& getAudition() noexcept       { return audition; }
    /** Null until the first prepare or capture. */
    const CaptureAudioProcessor* getCaptureProcessor() const noexcept   { return capture.get(); }

    //==============================================================================
    void groupAdded (juce::String trackKey, const juce::String& displayName, juce::Colour colour,
                     bool showSpectrogram, bool showNotes, bool showMidi, juce::String algorithm, juce::String profile,
                     bool playAudio, bool playMidi, float midiVolume, float midiPan, float audioVolume, float audioPan) override;
    void regionPlaced (const juce::String& track, const juce::String& region, double songStart, double songEnd) override;
    void regionRemoved (const juce::String& track, const juce::String& region) override;
    void groupRemoved (juce::String trackKey) override;

private:
    std::shared_ptr<const juce::String> currentTrack;   // swapped atomically
    PitchModel* model;   // not owned
    ZanticMidiRenderer midiRenderer;
    ZanticMidiAudition audition;
    juce::AudioBuffer<float> auditionScratch;
    CaptureAudioProcessor::StreamFactory captureStreamFactory;
    std::unique_ptr<CaptureAudioProcessor> capture;
    std::atomic<double> captureStart { 0.0 };
    std::atomic<bool> captureStarted { false };
    // The start was read from the host's beat position in a count-in, which hosts round; the
    // first block with a sample position sets it to the sample.
    bool captureStartFromBeats = false;
    double sampleRate = 0.0;
    std::atomic<bool> capturing { false };
    // Until a current track with settings exists there is nothing to play, and silencing the host's
    // audio would only mute the channel the plug-in sits on.
    std::atomic<bool> hasTrackSettings { false };
    PlayHeadSnapshotLog snapshotLog;
    juce::File firstTakeFile;
    std::vector<CaptureTake> earlierTakes;

    /** Completes the capture processor's file and says what it holds. */
    CaptureTake finishTake();
    void continueInNewTake (double sampleRate, int numChannels);
    /** Audio thread: once the count-in that started the capture is over, the start that the
        block's sample position and the samples captured before it give. */
    void anchorCaptureStart (const juce::AudioPlayHead::PositionInfo&, int64_t samplesBefore) noexcept;

    bool isCurrent (const juce::String& trackKey) const   { return trackKey == getCurrentTrack(); }

    JUCE_DECLARE_NON_COPYABLE (ZanticNonAraPlaybackRenderer)
};
