/*
 * Runs the transcription task on a small drum loop written to a temporary folder, and checks its
 * results, the samples it reads, cancelling and the matching of file names. A test builds a task
 * from a list of paths, calls openReaders before startAnalysis, then polls isFinished for up to 60
 * seconds and looks at the results. ObservedTask hooks two callbacks of the run, so that a test
 * can act while a job is current or cancel when inference is about to start.
 */
#include "analysis/AudioToMidiTask_NonAra.h"

#include "common/AsyncWait.h"
#include "common/ScopedLogCapture.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    juce::File fixtureModel (const char* name)
    {
        return juce::File (ZANTIC_TEST_FIXTURES).getChildFile ("models").getChildFile (name);
    }

    /** A stereo 16-bit loop of decaying noise bursts (kick-like low thump plus a click) every quarter second. */
    void writeDrumLoop (const juce::File& file, double seconds, double rate = 44100.0)
    {
        const auto length = (int) (seconds * rate);
        juce::AudioBuffer<float> buffer (2, length);
        // The fixed seed gives the same noise, and so the same file, on every run.
        juce::Random random (7);

        for (int i = 0; i < length; ++i)
        {
            // Time restarts every 0.25 s, so 1.5 s hold six bursts. The envelope has fallen to exp
            // (-7.5), about 0.0006, when the next one starts.
            const auto t = std::fmod ((double) i / rate, 0.25);
            const auto envelope = std::exp (-t * 30.0);
            const auto thump = std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t);
            // The weights 0.7 and 0.3 add up to 1, so the value stays within 0.6 and does not clip
            // in 16 bits.
            const auto value = (float) (0.6 * envelope * (0.7 * thump + 0.3 * (random.nextDouble() * 2.0 - 1.0)));
            buffer.setSample (0, i, value);
            // The right channel is quieter than the left, so swapped channels would show in a
            // comparison.
            buffer.setSample (1, i, 0.8f * value);
        }

        // A JUCE file output stream appends to an existing file, so an old one has to go first.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        ASSERT_NE (stream, nullptr);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer now owns the stream and deletes it. Without the release it would be deleted
        // twice.
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, length));
    }

    /** Tells the test when the run has read its audio and is about to run inference. */
    struct ObservedTask  : AudioToMidiTask_NonAra
    {
        using AudioToMidiTask_NonAra::AudioToMidiTask_NonAra;

        void setProgress (float p) override
        {
            if (p >= 0.2f)
                inferenceDue = true;
        }

        void begin() override
        {
            // Calling an empty std::function throws, and most tests set no callback.
            if (onBegin)
                onBegin();
        }

        // Atomic because the test polls it while the run sets it.
        std::atomic<bool> inferenceDue { false };
        std::function<void()> onBegin;
        bool readOk = false;
    };
}

struct AudioToMidiTask_NonAraTest  : ::testing::Test
{
    void SetUp() override
    {
        formats.registerBasicFormats();
        folder = temp.folder;
        loop = folder.getChildFile ("Zantic_loop.wav");
        // Fatal assertions in here leave only the helper, but GoogleTest then skips the test body
        // too.
        writeDrumLoop (loop, 1.5);
    }

    zantic::test::ScopedTempFolder temp;
    juce::AudioFormatManager formats;
    juce::File folder, loop;
};

TEST_F (AudioToMidiTask_NonAraTest, TranscribesClipsAndLeavesNullResultsForMissingOrUnreadableOnes)
{
    const auto missing = folder.getChildFile ("gone.wav");
    const auto notAudio = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("this is not audio"));

    // Captures from before openReaders, so lines logged there or during the run are both seen.
    zantic::test::ScopedLogCapture log;
    AudioToMidiTask_NonAra task ("track|1", { missing.getFullPathName(), notAudio.getFullPathName(), loop.getFullPathName() },
                                 true, "drums", formats, {}, 0.5f, nullptr);
    // Two of the three paths cannot be opened, which makes the call fail, yet the run below still
    // transcribes the third.
    EXPECT_FALSE (task.openReaders());
    EXPECT_TRUE (task.isFinished()) << "a task that never started counts as finished";

    task.startAnalysis();
    ASSERT_TRUE (zantic::test::waitUntil ([&] { return task.isFinished(); }, 60000));

    const auto& results = task.getResults();
    // Results keep the order of the paths, with a null entry holding the place of each failed
    // clip.
    ASSERT_EQ (results.size(), 3u);
    EXPECT_EQ (results[0], nullptr);
    EXPECT_EQ (results[1], nullptr);
    ASSERT_NE (results[2], nullptr);
    EXPECT_TRUE (results[2]->isDrums);
    EXPECT_NE (results[2]->notes, nullptr);
    EXPECT_NEAR (results[2]->duration, 1.5, 0.01);
    EXPECT_TRUE (results[2]->activations.count ("onset") == 1);

    const auto lines = log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("missing or unreadable: '" + missing.getFullPathName() + "'"));
    EXPECT_TRUE (lines.contains ("missing or unreadable: '" + notAudio.getFullPathName() + "'"));
}

TEST_F (AudioToMidiTask_NonAraTest, ReadsFixedPointClipsAsFloatFromTheCurrentJob)
{
    ObservedTask task ("track|1", { loop.getFullPathName() }, false, "drums", formats, {}, 0.5f, nullptr);
    ASSERT_TRUE (task.openReaders());

    std::vector<float> left (4096), right (4096);
    float* buffers[] = { left.data(), right.data() };
    EXPECT_FALSE (task.readSamples (1000, 4096, buffers)) << "no job is current before the run";

    // Set before the start, as begin is called during the run. The same read that failed above
    // must now succeed.
    task.onBegin = [&] { task.readOk = task.readSamples (1000, 4096, buffers); };
    task.startAnalysis();
    ASSERT_TRUE (zantic::test::waitUntil ([&] { return task.isFinished(); }, 60000));
    EXPECT_TRUE (task.readOk);

    std::unique_ptr<juce::AudioFormatReader> reference (formats.createReaderFor (loop));
    ASSERT_NE (reference, nullptr);
    juce::AudioBuffer<float> expected (2, 4096);
    ASSERT_TRUE (reference->read (&expected, 0, 4096, 1000, true, true));

    for (int i = 0; i < 4096; i += 97)
    {
        SCOPED_TRACE (i);
        // One 16-bit step is about 3.1e-5, so this tolerance does not let a sample pass that is
        // off by a single step.
        EXPECT_NEAR (left[(size_t) i], expected.getSample (0, i), 1.0e-6f);
        EXPECT_NEAR (right[(size_t) i], expected.getSample (1, i), 1.0e-6f);
    }

    EXPECT_GT (expected.getMagnitude (0, 0, 4096), 0.1f) << "the compared block holds sound";
}

TEST_F (AudioToMidiTask_NonAraTest, CancelMidJobStopsInferenceThroughTheTerminateFlag)
{
    juce::MemoryBlock slowModel;
    ASSERT_TRUE (fixtureModel ("slow_loop.onnx").loadFileAsData (slowModel));

    zantic::test::ScopedLogCapture log;
    ObservedTask task ("track|1", { loop.getFullPathName(), loop.getFullPathName() }, true, "drums", formats, {}, 0.5f, nullptr);
    task.getAlgorithm().setEmbeddedModel (slowModel.getData(), slowModel.getSize());
    ASSERT_TRUE (task.openReaders());

    task.startAnalysis();
    // Cancelling earlier could end the run before inference, and the log line expected below would
    // not appear.
    ASSERT_TRUE (zantic::test::waitUntil ([&] { return task.inferenceDue.load(); }, 60000));
    task.cancelAndWait();

    EXPECT_TRUE (task.isFinished());
    EXPECT_TRUE (task.isCancelled());
    // Neither of the two clips leaves an entry, not even a null one.
    EXPECT_TRUE (task.getResults().empty());
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Drum ONNX inference failed: "));
}

TEST_F (AudioToMidiTask_NonAraTest, CancellingATaskThatNeverStartedReturnsAtOnceAndKeepsItStopped)
{
    AudioToMidiTask_NonAra task ("track|1", { loop.getFullPathName() }, true, "drums", formats, {}, 0.5f, nullptr);
    ASSERT_TRUE (task.openReaders());

    task.cancelAndWait();
    EXPECT_FALSE (task.hasStarted());
    EXPECT_TRUE (task.isFinished());

    task.startAnalysis();
    EXPECT_FALSE (task.hasStarted()) << "a cancelled task cannot be started again";
    // Cancelling again after the refused start must return as well.
    task.cancelAndWait();
    EXPECT_TRUE (task.getResults().empty());
}

TEST_F (AudioToMidiTask_NonAraTest, IncludesFileComparesTheNameAfterTheLastSeparator)
{
    // The paths need not exist, because readers are not opened here. Both kinds of separator count
    // on every platform.
    AudioToMidiTask_NonAra task ("track|1", { "C:\\Captures\\take1.wav", "plain.wav", "/home/u/Music/take2.wav" }, true, "drums", formats, {}, 0.5f, nullptr);

    struct Case { const char* name; bool expected; };
    // The argument is compared whole with the last part of each path, so one that holds a folder
    // does not match, and case matters.
    const Case cases[] = { { "take1.wav", true }, { "Take1.wav", false }, { "plain.wav", true }, { "Captures\\take1.wav", false },
                           { "take2.wav", true }, { "Music/take2.wav", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (task.includesFile (c.name), c.expected);
    }
}
