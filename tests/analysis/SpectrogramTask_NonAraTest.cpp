/*
 * Runs the background spectrogram task on readers held in memory and checks the layers it leaves
 * in getResults(). MemoryReader takes the place of a clip file and can fail, throw, call back or
 * count its reads. File names and readers are matched by position, and each clip's result keeps
 * that position, as null when no layer could be made. A run goes from setReaders() to
 * startAnalysis(), and the results are looked at only once the task has ended, whether by itself
 * or through cancelAndWait().
 */
#include "analysis/SpectrogramTask_NonAra.h"

#include "analysis/SpectrogramGaborator.h"

#include "common/AsyncWait.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
    /** Serves a buffer as a clip file would; can fail from a position on, throw, or report its
        reads. */
    struct MemoryReader  : juce::AudioFormatReader
    {
        // There is no stream behind the reader, hence the nullptr. claimedLength lets it report
        // more samples than it holds; a negative value means the real length.
        MemoryReader (juce::AudioBuffer<float> audio, double rate, int64_t claimedLength = -1)
            : juce::AudioFormatReader (nullptr, "memory"), data (std::move (audio))
        {
            sampleRate = rate;
            numChannels = (unsigned int) data.getNumChannels();
            lengthInSamples = claimedLength >= 0 ? claimedLength : data.getNumSamples();
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int count) override
        {
            // Counted before anything can fail, so refused and throwing reads are included.
            reads += 1;

            // Runs on the thread that reads, so a callback that waits holds up the task and not
            // the test.
            if (onRead)
                onRead();

            if (throwOnRead)
                throw std::runtime_error ("disk gone");

            // A block reaching past failFrom is refused whole, with nothing written, even if its
            // first samples lie before that point.
            if (failFrom >= 0 && start + count > failFrom)
                return false;

            // Null entries in dest are channels the caller doesn't want.
            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    for (int i = 0; i < count; ++i)
                    {
                        const auto p = start + i;
                        // JUCE passes int pointers even for float data; usesFloatingPointData
                        // tells it that the buffers hold floats. Positions past the end of the
                        // data read as zero.
                        reinterpret_cast<float*> (dest[c])[destOffset + i] = p < data.getNumSamples() ? data.getSample (c, (int) p) : 0.0f;
                    }

            return true;
        }

        juce::AudioBuffer<float> data;
        int64_t failFrom = -1;
        bool throwOnRead = false;
        std::function<void()> onRead;
        // Atomic because the task's thread counts while the test's thread reads.
        std::atomic<int> reads { 0 };
    };

    juce::AudioBuffer<float> tone (double hz, double seconds, double rate, int channels = 2)
    {
        // Rounded, not truncated: 24001.0 / 48000.0 * 48000.0 may land just under 24001 and would
        // lose a sample.
        juce::AudioBuffer<float> b (channels, (int) std::lround (seconds * rate));

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate)));

        return b;
    }

    NonAraSpectrogramTask::Settings settingsFor (juce::StringArray files)
    {
        NonAraSpectrogramTask::Settings s;
        s.trackKey = "track1";
        s.clipFiles = std::move (files);
        // This name, not the track key, is what the layer names begin with, as in
        // "Drums|one.wav:spec".
        s.name = "Drums";
        s.colour = 0xff20c0ff;
        return s;
    }

    // Takes raw pointers so that a test can keep one to set failures or read counters, and because
    // an initializer list cannot hand over unique_ptrs. Ownership passes to the task, so a kept
    // pointer is good only while the task holds the reader. A null entry stays null.
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readersOf (std::vector<MemoryReader*> readers)
    {
        std::vector<std::unique_ptr<juce::AudioFormatReader>> owned;

        for (auto* r : readers)
            owned.emplace_back (r);

        return owned;
    }

    /** Runs to the end (or fails the test after a minute). */
    void runToEnd (SpectrogramTask_NonAra& task)
    {
        task.startAnalysis();
        // A failed ASSERT leaves only this helper, not the calling test, so the tests check the
        // number of results themselves before using them.
        ASSERT_TRUE (zantic::test::waitUntil ([&task] { return task.isFinished(); }, 60000));
    }

    // Only for a clip that has a layer, since a null result would be dereferenced. An index out of
    // range or another layer type throws.
    const SpectrogramGaborator& layerAt (const SpectrogramTask_NonAra& task, size_t i)
    {
        return dynamic_cast<const SpectrogramGaborator&> (*task.getResults().at (i));
    }

    int brightestNote (const SpectrogramBase& layer, int column)
    {
        const auto& image = *layer.getImage();
        int best = 0;

        // On a tie the topmost row stays, so an empty column gives the highest note.
        for (int r = 1; r < image.getHeight(); ++r)
            if (image.getPixelAt (column, r).getAlpha() > image.getPixelAt (column, best).getAlpha())
                best = r;

        return layer.getRowNotes()[(size_t) best];
    }
}

//==============================================================================
TEST (SpectrogramTask_NonAra, ThreeClipsGiveThreeLayersInClipOrderKeyedByFileName)
{
    // The last path uses backslashes and the second has a space; both must still be cut down to
    // the bare file name.
    SpectrogramTask_NonAra task (settingsFor ({ "/captures/one.wav", "/captures/take 2.wav", "C:\\old\\three.wav" }));
    task.setReaders (readersOf ({ new MemoryReader (tone (200.0, 0.5, 48000.0), 48000.0),
                                  new MemoryReader (tone (400.0, 1.0, 48000.0, 1), 48000.0),
                                  new MemoryReader (tone (800.0, 0.25, 48000.0), 48000.0) }));
    runToEnd (task);

    ASSERT_EQ (task.getResults().size(), 3u);
    const char* keys[] = { "Drums|one.wav:spec", "Drums|take 2.wav:spec", "Drums|three.wav:spec" };
    // Whole steps of 512 samples: 24000 give 46, 48000 give 93 and 12000 give 23.
    const int widths[] = { 46, 93, 23 };

    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (keys[i]);
        const auto& layer = layerAt (task, i);
        EXPECT_EQ (layer.getName(), keys[i]);
        EXPECT_EQ (layer.getColour(), 0xff20c0ffu);
        EXPECT_EQ (layer.getImage()->getWidth(), widths[i]);
    }

    EXPECT_EQ (brightestNote (layerAt (task, 1), 46), 67) << "400 Hz lies between G4 and G#4, nearer G";
}

TEST (SpectrogramTask_NonAra, A44kHzClipIsResampledTo48kHzAnd48kHzOneIsNot)
{
    SpectrogramTask_NonAra task (settingsFor ({ "/c/a.wav", "/c/b.wav" }));
    // The second clip has 24001 samples, a count that would show if a 48 kHz clip were changed in
    // length.
    task.setReaders (readersOf ({ new MemoryReader (tone (1000.0, 0.5, 44100.0), 44100.0),
                                  new MemoryReader (tone (1000.0, 24001.0 / 48000.0, 48000.0), 48000.0) }));
    runToEnd (task);

    ASSERT_EQ (task.getResults().size(), 2u);
    const auto& resampled = layerAt (task, 0);
    const auto& native = layerAt (task, 1);

    // 22050 * 48000 / 44100 is 24000.
    EXPECT_EQ (resampled.getNumSamples(), 24000) << "22050 samples at 44.1 kHz";
    EXPECT_EQ (native.getNumSamples(), 24001);
    EXPECT_DOUBLE_EQ (resampled.getSampleRate(), 48000.0);

    // 1 kHz is MIDI 83.2; read as 48 kHz without resampling it would be 1088 Hz, MIDI 84.7.
    EXPECT_EQ (brightestNote (resampled, 23), 83);
    EXPECT_EQ (brightestNote (native, 23), 83);
}

TEST (SpectrogramTask_NonAra, AReaderFailingHalfwayGivesTheLayerOfTheAudioUpToTheFailedBlockAndSilenceAfterIt)
{
    const auto audio = tone (1000.0, 1.0, 48000.0);
    // The test counts on reads of 8192 samples: the fourth block starts at 24576.
    const int failedBlockStart = 3 * 8192;
    auto* failing = new MemoryReader (audio, 48000.0);
    // The failure point is 24676, inside the fourth block. That block is lost whole, including the
    // 100 samples before the failure point.
    failing->failFrom = failedBlockStart + 100;

    // The reference clip is the same tone silenced from the start of the failed block, so both
    // pictures must match pixel for pixel.
    auto cut = audio;
    cut.clear (failedBlockStart, cut.getNumSamples() - failedBlockStart);

    SpectrogramTask_NonAra task (settingsFor ({ "/c/failing.wav", "/c/cut.wav" }));
    task.setReaders (readersOf ({ failing, new MemoryReader (cut, 48000.0) }));
    runToEnd (task);

    ASSERT_EQ (task.getResults().size(), 2u);
    const auto& image = *layerAt (task, 0).getImage();
    const auto& expected = *layerAt (task, 1).getImage();
    // The picture keeps its full width; a failed read does not shorten the clip.
    ASSERT_EQ (image.getWidth(), 93);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << ", " << y;

    // The tone's own band rings for a few columns after the cut (column 48), then nothing.
    int toneRow = 0;

    // The tone's row is found in column 40, which lies before the cut at 24576 / 512 = 48.
    for (int y = 1; y < image.getHeight(); ++y)
        if (image.getPixelAt (40, y).getAlpha() > image.getPixelAt (40, toneRow).getAlpha())
            toneRow = y;

    EXPECT_EQ (layerAt (task, 0).getRowNotes()[(size_t) toneRow], 83);
    EXPECT_GT (image.getPixelAt (40, toneRow).getAlpha(), 200);
    // Column 80 is 32 columns, about a third of a second, after the cut, so the ringing must be
    // over.
    EXPECT_EQ (image.getPixelAt (80, toneRow).getAlpha(), 0);
}

TEST (SpectrogramTask_NonAra, CancellingDuringTheSecondClipLeavesNoResultsAndReadsNoFurther)
{
    auto* first = new MemoryReader (tone (300.0, 0.5, 48000.0), 48000.0);
    auto* second = new MemoryReader (tone (300.0, 2.0, 48000.0), 48000.0);
    auto* third = new MemoryReader (tone (300.0, 0.5, 48000.0), 48000.0);

    SpectrogramTask_NonAra task (settingsFor ({ "/c/1.wav", "/c/2.wav", "/c/3.wav" }));
    std::atomic<bool> secondStarted { false };

    // The second clip's first read waits until the task has been cancelled.
    second->onRead = [&]
    {
        // exchange returns false only the first time, so just the first read waits. The time limit
        // keeps a broken cancel from hanging the test.
        if (! secondStarted.exchange (true))
            zantic::test::waitUntil ([&task] { return task.isCancelled(); }, 10000);
    };

    task.setReaders (readersOf ({ first, second, third }));
    task.startAnalysis();
    // Cancelling only after this point makes sure that the task is inside the second clip's first
    // read.
    ASSERT_TRUE (zantic::test::waitUntil ([&] { return secondStarted.load(); }, 60000));

    // The cancelled state must be visible before the wait for the end begins, because the blocked
    // read is released only by isCancelled().
    task.cancelAndWait();

    EXPECT_TRUE (task.isFinished());
    EXPECT_TRUE (task.isCancelled());
    // The first clip was already done, but its layer is dropped too.
    EXPECT_TRUE (task.getResults().empty());
    // The two-second clip has 96000 samples and would need twelve blocks of 8192.
    EXPECT_EQ (second->reads.load(), 1) << "the read stops at the next block";
    EXPECT_EQ (third->reads.load(), 0);
}

TEST (SpectrogramTask_NonAra, ASourceOverTheLengthLimitGivesNoLayerAndALogLine)
{
    const auto limit = (int64_t) (SpectrogramJob::maxSourceSeconds * 44100.0);
    // Only a tenth of a second is held in memory; the claimed length alone goes one sample over
    // the limit.
    auto* tooLong = new MemoryReader (tone (300.0, 0.1, 44100.0), 44100.0, limit + 1);
    auto* shortClip = new MemoryReader (tone (300.0, 0.1, 44100.0), 44100.0);

    // Must exist before the run starts, or the line would be missed.
    zantic::test::ScopedLogCapture log;
    SpectrogramTask_NonAra task (settingsFor ({ "/c/long.wav", "/c/short.wav" }));
    task.setReaders (readersOf ({ tooLong, shortClip }));
    runToEnd (task);

    ASSERT_EQ (task.getResults().size(), 2u);
    EXPECT_EQ (task.getResults()[0], nullptr);
    EXPECT_NE (task.getResults()[1], nullptr) << "the next clip still gets its layer";
    EXPECT_EQ (tooLong->reads.load(), 0) << "refused before anything is read";
    // One sample over the limit vanishes in rounding, which is why the message shows 1200.0 s
    // against a limit of 1200 s.
    EXPECT_TRUE (log.getLines().contains ("Spectrogram skipped for Drums|long.wav:spec: the audio is too long (1200.0 s, the limit is 1200 s)"))
        << log.getLines().joinIntoString ("\n");
}

TEST (SpectrogramTask_NonAra, AFailureInsideTheRunGivesNoLayerForThatClipAndALogLine)
{
    auto* throwing = new MemoryReader (tone (300.0, 0.5, 48000.0), 48000.0);
    throwing->throwOnRead = true;

    zantic::test::ScopedLogCapture log;
    SpectrogramTask_NonAra task (settingsFor ({ "/c/bad.wav", "/c/missing.wav", "/c/good.wav" }));
    // The null reader is a clip without audio to read. It must take up its place in the results,
    // or the good clip would move to index 1.
    task.setReaders (readersOf ({ throwing, nullptr, new MemoryReader (tone (300.0, 0.5, 48000.0), 48000.0) }));
    runToEnd (task);

    ASSERT_EQ (task.getResults().size(), 3u);
    EXPECT_EQ (task.getResults()[0], nullptr);
    EXPECT_EQ (task.getResults()[1], nullptr);
    EXPECT_NE (task.getResults()[2], nullptr);
    // The line ends with the text of the exception thrown by the reader.
    EXPECT_TRUE (log.getLines().contains ("Spectrogram failed for Drums|bad.wav:spec: disk gone")) << log.getLines().joinIntoString ("\n");
}

TEST (SpectrogramTask_NonAra, CancelAndWaitOnATaskThatNeverStartedReturnsAtOnce)
{
    SpectrogramTask_NonAra task (settingsFor ({ "/c/a.wav" }));
    task.setReaders (readersOf ({ new MemoryReader (tone (300.0, 0.5, 48000.0), 48000.0) }));

    task.cancelAndWait();
    // A start after a cancel must not run the clip: the task counts as finished and has no
    // results.
    task.startAnalysis();

    EXPECT_TRUE (task.isFinished());
    EXPECT_TRUE (task.getResults().empty());
}

TEST (SpectrogramTask_NonAra, FiveTasksRunningAtOnceGiveTheLayersOneTaskGives)
{
    // At 44.1 kHz the clips also go through resampling, so that step is part of the comparison.
    const auto audio = tone (150.0, 3.0, 44100.0);
    auto single = std::make_unique<SpectrogramTask_NonAra> (settingsFor ({ "/c/a.wav" }));
    single->setReaders (readersOf ({ new MemoryReader (audio, 44100.0) }));
    runToEnd (*single);
    ASSERT_EQ (single->getResults().size(), 1u);
    // Refers to a picture owned by the first task's layer, so that task has to stay alive until
    // the last comparison.
    const auto& expected = *single->getResults()[0]->getImage();

    std::vector<std::unique_ptr<SpectrogramTask_NonAra>> tasks;

    for (int i = 0; i < 5; ++i)
    {
        tasks.push_back (std::make_unique<SpectrogramTask_NonAra> (settingsFor ({ "/c/a.wav", "/c/b.wav" })));
        tasks.back()->setReaders (readersOf ({ new MemoryReader (audio, 44100.0), new MemoryReader (audio, 44100.0) }));
    }

    // All five are started before any is waited for, so that their runs can overlap.
    for (auto& t : tasks)
        t->startAnalysis();

    for (auto& t : tasks)
    {
        // Allows twice the time of a single run, since five tasks share the machine.
        ASSERT_TRUE (zantic::test::waitUntil ([&t] { return t->isFinished(); }, 120000));
        ASSERT_EQ (t->getResults().size(), 2u);

        // Ten layers in all, two from each task, must equal the single task's picture byte for
        // byte.
        for (const auto& layer : t->getResults())
        {
            const juce::Image::BitmapData a (expected, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (*layer->getImage(), juce::Image::BitmapData::readOnly);
            ASSERT_EQ (a.height, b.height);
            ASSERT_EQ (a.lineStride, b.lineStride);
            EXPECT_EQ (std::memcmp (a.data, b.data, (size_t) (a.lineStride * a.height)), 0);
        }
    }
}
