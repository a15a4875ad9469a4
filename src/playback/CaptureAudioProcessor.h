#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <semaphore.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** Records the audio passing through the plug-in into a 16-bit WAV file.

    The audio thread copies each block into a 10-second ring and posts a semaphore: it takes no
    lock, allocates nothing and never touches the file. The "CaptureWriterThread" moves the
    ring's contents into the WAV writer. Nothing is lost silently, and the file keeps time with
    the song: samples that find the ring full are counted as dropped and the file holds exactly
    as much silence in their place (the capture reports its gaps), and a write error (a full
    disk, a vanished folder) ends the recording, keeps what was written as a valid WAV and is
    reported. The header is kept current about once a second,
    so the file stays readable up to then if the host dies mid-take.

    Message thread: prepare (while idle), startRecording, stopRecording. Audio thread: push.
    Owned by the non-ARA renderer.
*/
class CaptureAudioProcessor
{
public:
    /** Opens the stream the WAV file is written to; tests put a failing or stalling one here. */
    using StreamFactory = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;

    explicit CaptureAudioProcessor (StreamFactory streamFactory = {});
    ~CaptureAudioProcessor();

    /** Sizes the ring for ten seconds; ignored while recording. */
    void prepare (double sampleRate, int numChannels);

    /** Opens the file and starts recording; does nothing (and succeeds) while recording. Fails
        when the file cannot be opened or the processor was prepared without channels or rate. */
    juce::Result startRecording (const juce::File& file);

    /** Audio thread. */
    void push (const juce::AudioBuffer<float>& block) noexcept;

    /** Completes the file and returns its path; empty when no recording was open. */
    juce::String stopRecording();

    /** Blocks are accepted (false again after a write error). */
    bool isRecording() const noexcept             { return recording.load(); }
    /** A file is open, from a successful start until stop. */
    bool isCaptureOpen() const noexcept           { return writer != nullptr; }
    /** Samples per channel that went into the ring in this recording. */
    int64_t getSamplesWritten() const noexcept    { return samplesWritten.load(); }
    /** Samples per channel the file holds, the silence of its gaps included: the length of the
        capture. Final after stopRecording. */
    int64_t getSamplesInFile() const noexcept     { return samplesInFile.load(); }
    /** Samples per channel that found the ring full; the file holds silence in their place. */
    int64_t getDroppedSamples() const noexcept    { return droppedSamples.load(); }
    /** The file being written, from a successful start until stop; none otherwise. Message thread. */
    juce::File getOutputFile() const              { return isCaptureOpen() ? juce::File (outputPath) : juce::File(); }
    /** Empty unless writing the file failed in this recording. */
    juce::String getWriteError() const;
    double getSampleRate() const noexcept         { return sampleRate; }
    int getNumChannels() const noexcept           { return ring.getNumChannels(); }

    static constexpr int ringSeconds = 10;
    static constexpr int drainChunk = 8192;
    /** Gaps that can wait for the writer at once; while all are taken, whole blocks join the
        newest gap. */
    static constexpr int gapSlots = 256;

private:
    class CaptureWriterThread  : public juce::Thread
    {
    public:
        explicit CaptureWriterThread (CaptureAudioProcessor& p)   : juce::Thread ("CaptureWriterThread"), owner (p) {}
        void run() override;

    private:
        CaptureAudioProcessor& owner;
    };

    /** Silence owed to the file: `length` samples after the first `at` samples of the ring. */
    struct Gap
    {
        int64_t at = 0, length = 0;
    };

    StreamFactory streamFactory;
    std::atomic<bool> recording { false };
    double sampleRate = 44100.0;
    std::atomic<int64_t> samplesWritten { 0 }, droppedSamples { 0 }, samplesInFile { 0 };
    juce::AudioBuffer<float> ring;
    // The ring is written and read only through these, taken when it is sized: the buffer's own
    // accessors keep a "cleared" flag that both threads would touch.
    std::vector<float*> ringChannels;
    std::unique_ptr<juce::AbstractFifo> fifo;
    sem_t dataReady;
    juce::String outputPath;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::atomic<bool> writeFailed { false };
    int64_t samplesInHeader = 0;        // the writer thread's, once started
    juce::AudioBuffer<float> scratch;   // the writer thread's; sized at start
    std::array<Gap, gapSlots + 1> gaps;
    juce::AbstractFifo gapFifo { gapSlots + 1 };   // an AbstractFifo of N holds N - 1
    Gap openGap;                 // the audio thread's: still growing, published before the next sample
    int64_t samplesTaken = 0;    // the writer thread's: ring samples taken in this recording
    int64_t silenceWritten = 0;  // the writer thread's
    CaptureWriterThread thread { *this };

    bool publishGap (const Gap&) noexcept;
    bool writeSilence (int64_t numSamples);
    void drain();
    void updateHeader();
    void failWriting();
    void stopThread();

    JUCE_DECLARE_NON_COPYABLE (CaptureAudioProcessor)
};
