#include "playback/CaptureAudioProcessor.h"

#include "common/AllocationTracker.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** A file stream that can refuse writes past a size (a full disk) or hold writes until released
    (a stalled disk). */
class TestStream  : public juce::OutputStream
{
public:
    struct Control
    {
        int64_t sizeLimit = std::numeric_limits<int64_t>::max();
        std::atomic<bool> stall { false };
        juce::WaitableEvent release { true }, stalled { true };
    };

    TestStream (const juce::File& file, Control& c)   : inner (file), control (c)
    {
        inner.setPosition (0);
        inner.truncate();
    }

    void flush() override                          { inner.flush(); }
    bool setPosition (juce::int64 p) override      { return inner.setPosition (p); }
    juce::int64 getPosition() override             { return inner.getPosition(); }

    bool write (const void* data, size_t n) override
    {
        if (control.stall.load())
        {
            control.stalled.signal();
            control.release.wait (-1);
        }

        if (inner.getPosition() + (int64_t) n > control.sizeLimit)
            return false;

        return inner.write (data, n);
    }

private:
    juce::FileOutputStream inner;
    Control& control;
};

struct CaptureAudioProcessorTest  : ::testing::Test
{
    zantic::test::ScopedTempFolder temp;   // per process: ctest runs these cases side by side
    const juce::File& folder = temp.folder;
    TestStream::Control control;

    CaptureAudioProcessor::StreamFactory testStreams()
    {
        return [this] (const juce::File& f) -> std::unique_ptr<juce::OutputStream> { return std::make_unique<TestStream> (f, control); };
    }

    /** Audio exactly representable in 16 bits, different on every channel and sample. */
    static juce::AudioBuffer<float> signal (int channels, int numSamples, int seed)
    {
        juce::AudioBuffer<float> b (channels, numSamples);
        juce::Random random (seed);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (ch, i, (float) (random.nextInt (64000) - 32000) / 32768.0f);
        return b;
    }

    static void pushInBlocks (CaptureAudioProcessor& capture, const juce::AudioBuffer<float>& audio,
                              std::function<int()> nextBlockSize)
    {
        for (int done = 0; done < audio.getNumSamples();)
        {
            const auto n = std::min (nextBlockSize(), audio.getNumSamples() - done);
            juce::AudioBuffer<float> block (const_cast<float* const*> (audio.getArrayOfReadPointers()),
                                            audio.getNumChannels(), done, n);
            capture.push (block);
            done += n;
        }
    }

    static std::unique_ptr<juce::AudioFormatReader> read (const juce::String& path)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (juce::File (path)), true));
    }

    /** Largest difference between the file and the start of the audio. */
    static float difference (juce::AudioFormatReader& reader, const juce::AudioBuffer<float>& audio)
    {
        juce::AudioBuffer<float> back ((int) reader.numChannels, (int) reader.lengthInSamples);
        reader.read (&back, 0, (int) reader.lengthInSamples, 0, true, true);
        float worst = 0.0f;
        for (int ch = 0; ch < back.getNumChannels(); ++ch)
            for (int i = 0; i < back.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (back.getSample (ch, i) - audio.getSample (ch, i)));
        return worst;
    }
};
} // namespace

TEST_F (CaptureAudioProcessorTest, AHostSessionOfRandomBlocksIsWrittenSampleForSample)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        CaptureAudioProcessor capture;
        capture.prepare (44100.0, channels);
        const auto file = folder.getChildFile ("session" + juce::String (channels) + ".wav");
        ASSERT_TRUE (capture.startRecording (file).wasOk());
        EXPECT_TRUE (capture.isRecording());

        const auto audio = signal (channels, 3 * 44100 + 17, channels);
        juce::Random random (7);
        pushInBlocks (capture, audio, [&] { return 1 + random.nextInt (2048); });

        EXPECT_EQ (capture.stopRecording(), file.getFullPathName());
        EXPECT_FALSE (capture.isRecording());
        EXPECT_EQ (capture.getSamplesWritten(), audio.getNumSamples());
        EXPECT_EQ (capture.getSamplesInFile(), audio.getNumSamples());
        EXPECT_EQ (capture.getDroppedSamples(), 0);
        EXPECT_TRUE (capture.getWriteError().isEmpty());

        auto reader = read (file.getFullPathName());
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 16u);
        EXPECT_EQ (reader->numChannels, (unsigned int) channels);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        ASSERT_EQ (reader->lengthInSamples, audio.getNumSamples());
        EXPECT_LT (difference (*reader, audio), 1.5f / 32768.0f);   // within one 16-bit step of rounding
    }
}

TEST_F (CaptureAudioProcessorTest, StartStopAndUnusableSetups)
{
    CaptureAudioProcessor capture;

    // Not prepared: no channels, nothing starts, and a stop names no file.
    EXPECT_TRUE (capture.startRecording (folder.getChildFile ("a.wav")).failed());
    EXPECT_FALSE (capture.isRecording());
    EXPECT_TRUE (capture.stopRecording().isEmpty());

    // A file that cannot be opened gives a failure, not a nameless recording.
    capture.prepare (48000.0, 2);
    EXPECT_TRUE (capture.startRecording (folder.getChildFile ("missing/sub/b.wav")).failed());
    EXPECT_FALSE (capture.isCaptureOpen());
    EXPECT_TRUE (capture.stopRecording().isEmpty());

    // Stop right after start: a complete WAV file without samples.
    const auto first = folder.getChildFile ("c.wav");
    ASSERT_TRUE (capture.startRecording (first).wasOk());
    EXPECT_TRUE (capture.startRecording (folder.getChildFile ("d.wav")).wasOk());   // already recording: no change
    EXPECT_FALSE (folder.getChildFile ("d.wav").exists());
    EXPECT_EQ (capture.stopRecording(), first.getFullPathName());
    auto reader = read (first.getFullPathName());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 0);

    // A mono block into a stereo capture fills the first channel.
    const auto second = folder.getChildFile ("e.wav");
    ASSERT_TRUE (capture.startRecording (second).wasOk());
    const auto mono = signal (1, 1000, 3);
    capture.push (mono);
    capture.stopRecording();
    reader = read (second.getFullPathName());
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, 1000);
    juce::AudioBuffer<float> back (2, 1000);
    reader->read (&back, 0, 1000, 0, true, true);
    EXPECT_NEAR (back.getSample (0, 500), mono.getSample (0, 500), 1.5f / 32768.0f);
    EXPECT_EQ (back.getMagnitude (1, 0, 1000), 0.0f);
}

// Dropped audio used to shorten the file, so everything after a gap sounded early against the song.
TEST_F (CaptureAudioProcessorTest, AStalledWriterLeavesSilenceWhereAudioWasDroppedAndTheFileKeepsTime)
{
    CaptureAudioProcessor capture (testStreams());
    capture.prepare (1000.0, 1);   // a ring of 10,000 samples, 9,999 usable
    const auto file = folder.getChildFile ("stalled.wav");
    ASSERT_TRUE (capture.startRecording (file).wasOk());

    control.stall = true;
    const auto audio = signal (1, 12000, 5);
    bool first = true;
    pushInBlocks (capture, audio, [&]
    {
        // The writer takes the first block out of the ring and then hangs on the disk.
        if (! std::exchange (first, false))
            control.stalled.wait (-1);
        return 100;
    });

    const auto written = capture.getSamplesWritten();
    EXPECT_EQ (written, 100 + 9999);
    EXPECT_EQ (capture.getDroppedSamples(), 12000 - written);

    // The disk comes back; once the writer caught up, more audio fits again.
    control.stall = false;
    control.release.signal();
    for (int waited = 0; waited < 10000 && capture.getSamplesInFile() < written; waited += 5)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    const auto later = signal (1, 3000, 6);
    pushInBlocks (capture, later, [] { return 100; });
    EXPECT_EQ (capture.getDroppedSamples(), 12000 - written);

    // Then the writer stalls for good, and the take ends while audio is still being dropped.
    control.stall = true;
    control.release.reset();
    const auto last = signal (1, 20000, 7);
    pushInBlocks (capture, last, [] { return 500; });
    const auto droppedAtEnd = capture.getDroppedSamples() - (12000 - written);
    EXPECT_GT (droppedAtEnd, 0);
    control.stall = false;
    control.release.signal();
    capture.stopRecording();

    const auto total = 12000 + 3000 + 20000;
    EXPECT_EQ (capture.getSamplesInFile(), total);
    auto reader = read (file.getFullPathName());
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, total) << "as long as the audio that was played";

    juce::AudioBuffer<float> back (1, total);
    reader->read (&back, 0, total, 0, true, true);
    const auto tolerance = 1.5f / 32768.0f;
    const auto lastKept = (int) (20000 - droppedAtEnd);

    for (int i = 0; i < total; ++i)
    {
        const auto expected = i < written         ? audio.getSample (0, i)
                            : i < 12000           ? 0.0f                                       // the gap
                            : i < 15000           ? later.getSample (0, i - 12000)
                            : i < 15000 + lastKept ? last.getSample (0, i - 15000)
                                                   : 0.0f;                                     // dropped at the end
        ASSERT_NEAR (back.getSample (0, i), expected, tolerance) << "sample " << i;
    }
}

TEST_F (CaptureAudioProcessorTest, AFullDiskEndsTheRecordingAndKeepsAValidFile)
{
    CaptureAudioProcessor capture (testStreams());
    capture.prepare (1000.0, 1);
    control.sizeLimit = 3000;   // about 1,400 samples of 16 bits after the header
    const auto file = folder.getChildFile ("full.wav");
    ASSERT_TRUE (capture.startRecording (file).wasOk());

    const auto audio = signal (1, 6000, 9);

    for (int done = 0; done < audio.getNumSamples() && capture.isRecording(); done += 500)
    {
        juce::AudioBuffer<float> block (const_cast<float* const*> (audio.getArrayOfReadPointers()), 1, done, 500);
        capture.push (block);

        // Each block reaches the file before the next comes, so the limit falls inside a write
        // after some audio was kept, however late a loaded machine runs the writer.
        for (int waited = 0; waited < 10000 && capture.isRecording() && capture.getSamplesInFile() < done + 500; waited += 5)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    // On a loaded machine the writer may meet the limit only after the last block.
    for (int waited = 0; waited < 10000 && capture.isRecording(); waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_FALSE (capture.isRecording());
    EXPECT_TRUE (capture.isCaptureOpen());
    EXPECT_FALSE (capture.getWriteError().isEmpty());

    EXPECT_EQ (capture.stopRecording(), file.getFullPathName());
    const auto inFile = capture.getSamplesInFile();
    EXPECT_GT (inFile, 0);
    EXPECT_LT (inFile, 1500);

    auto reader = read (file.getFullPathName());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ ((int64_t) reader->lengthInSamples, inFile);
    EXPECT_LT (difference (*reader, audio), 1.5f / 32768.0f);
}

TEST_F (CaptureAudioProcessorTest, PushingAllocatesNothing)
{
    CaptureAudioProcessor capture;
    capture.prepare (48000.0, 2);
    ASSERT_TRUE (capture.startRecording (folder.getChildFile ("quiet.wav")).wasOk());
    const auto audio = signal (2, 512, 11);

    size_t allocations = 0;
    {
        zantic::test::ScopedAllocationTracker counter;
        for (int i = 0; i < 200; ++i)
            capture.push (audio);
        allocations = counter.count();
    }

    capture.stopRecording();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (capture.getSamplesInFile(), 200 * 512);
}

TEST_F (CaptureAudioProcessorTest, AChannelTheBlockLacksIsSilentAfterTheRingHasWrapped)
{
    CaptureAudioProcessor capture;
    capture.prepare (1000.0, 2);   // a ring of 10,000 samples
    const auto file = folder.getChildFile ("wrapped.wav");
    ASSERT_TRUE (capture.startRecording (file).wasOk());

    const auto stereo = signal (2, 9500, 13);
    pushInBlocks (capture, stereo, [] { return 500; });
    while (capture.getSamplesInFile() < capture.getSamplesWritten())
        juce::Thread::sleep (1);

    const auto mono = signal (1, 9500, 14);   // fits the emptied ring
    pushInBlocks (capture, mono, [] { return 500; });
    capture.stopRecording();

    auto reader = read (file.getFullPathName());
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, 19000);
    juce::AudioBuffer<float> back (2, 9500);
    reader->read (&back, 0, 9500, 9500, true, true);
    EXPECT_EQ (back.getMagnitude (1, 0, 9500), 0.0f);   // not the stereo audio of ten seconds before
    EXPECT_NEAR (back.getSample (0, 7000), mono.getSample (0, 7000), 1.5f / 32768.0f);
}

TEST_F (CaptureAudioProcessorTest, TheFileIsReadableMidTakeAsIfTheHostHadDied)
{
    CaptureAudioProcessor capture;
    capture.prepare (1000.0, 2);
    const auto file = folder.getChildFile ("midtake.wav");
    ASSERT_TRUE (capture.startRecording (file).wasOk());

    const auto audio = signal (2, 3200, 17);

    /** Waits for the header to cover the first `length` samples, then checks them, still recording. */
    const auto readableUpTo = [&] (int length)
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        for (int waited = 0; waited < 10000; waited += 20)
        {
            reader = read (file.getFullPathName());
            if (reader != nullptr && reader->lengthInSamples == length)
                break;
            juce::Thread::sleep (20);
        }

        EXPECT_TRUE (capture.isRecording());
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, length);
        EXPECT_LT (difference (*reader, audio), 1.5f / 32768.0f);
    };

    // More than the header's interval, written in one go; then less than it, followed by silence
    // from the host, which only the quiet second brings into the header.
    juce::AudioBuffer<float> first (const_cast<float* const*> (audio.getArrayOfReadPointers()), 2, 0, 2500);
    pushInBlocks (capture, first, [] { return 250; });
    readableUpTo (2500);

    juce::AudioBuffer<float> second (const_cast<float* const*> (audio.getArrayOfReadPointers()), 2, 2500, 700);
    capture.push (second);
    readableUpTo (3200);

    capture.stopRecording();
    auto reader = read (file.getFullPathName());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 3200);
}
