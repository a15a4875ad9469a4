/*
 * Drives the drum algorithm through load and process with a fake host, then checks both the result
 * and how the host was called. The fixture reads the echo model's bytes, builds an algorithm with
 * no external model path and hands it those bytes; load ("drums") must succeed before process can
 * return a result. RecordingCallbacks keeps the begin and end counts, the progress values and the
 * reads, so a test can tell where a job stopped: 0.1 follows the read, 0.2 the step that brings
 * the audio to the model's rate, and 0.9 the inference.
 */
#include "analysis/DrumProcessingAlgorithm.h"

#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
    juce::File fixtureModel (const char* name)
    {
        return juce::File (ZANTIC_TEST_FIXTURES).getChildFile ("models").getChildFile (name);
    }

    /** Records how the algorithm drives the callbacks; serves a quiet tone on every channel. */
    struct RecordingCallbacks  : ZanticAnalysisCallbacks
    {
        int begins = 0, ends = 0;
        std::vector<float> progress;
        std::vector<std::pair<int64_t, int64_t>> reads;
        // Makes readSamples report failure, although the read is still recorded and the buffers
        // are still filled.
        bool failReads = false;
        // The host's own cancel flag, which the job polls through isCancelled. It is separate from
        // the algorithm's cancel().
        bool cancelled = false;
        // Must match the channel count given to process: readSamples writes to this many buffers,
        // and a higher number would index past the pointers it was handed.
        int channels = 1;
        // Runs inside setProgress, on the job's own call path, so a test can act at an exact stage
        // of the job.
        std::function<void (float)> onProgress;

        void begin() override       { ++begins; }
        void end() override         { ++ends; }
        bool isCancelled() override { return cancelled; }

        void setProgress (float p) override
        {
            // Stored before the hook runs, so the value that triggers a cancel is still in the
            // record.
            progress.push_back (p);

            if (onProgress)
                onProgress (p);
        }

        bool readSamples (int64_t start, int64_t count, float* const* buffers) override
        {
            reads.emplace_back (start, count);

            // The phase depends on start + i, so the tone carries on without a jump when a clip is
            // read in several blocks.
            for (int c = 0; c < channels; ++c)
                for (int64_t i = 0; i < count; ++i)
                    buffers[c][i] = 0.1f * (float) std::sin (0.05 * (double) (start + i));

            return ! failReads;
        }
    };
}

/** The algorithm on the echo fixture model, handed in as the embedded model. */
struct DrumProcessingAlgorithmTest  : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (fixtureModel ("echo_frames.onnx").loadFileAsData (model));
        algorithm = makeDrumProcessingAlgorithm ({}, 0.5f, nullptr);
        algorithm->setEmbeddedModel (model.getData(), model.getSize());
    }

    // Declared before the algorithm and so destroyed after it: the bytes passed by pointer in
    // SetUp stay valid for the algorithm's whole life.
    juce::MemoryBlock model;
    std::unique_ptr<DrumProcessingAlgorithm> algorithm;
    RecordingCallbacks callbacks;
};

TEST_F (DrumProcessingAlgorithmTest, IsNamedDrumsAndLoadsOnlyThatName)
{
    EXPECT_EQ (algorithm->getName(), "drums");
    EXPECT_EQ (algorithm->getIdentifier(), "com.harlune.zantic.algorithm.drums");

    zantic::test::ScopedLogCapture log;
    // The name match is case-sensitive, and a refused name must leave the algorithm not ready even
    // though a usable model is already set.
    EXPECT_FALSE (algorithm->load ("Drums"));
    EXPECT_TRUE (log.getLines().contains ("DrumProcessingAlgorithm cannot load algorithm: Drums"));
    EXPECT_FALSE (algorithm->isReady());

    EXPECT_TRUE (algorithm->load ("drums"));
    EXPECT_TRUE (algorithm->isReady());
}

TEST_F (DrumProcessingAlgorithmTest, FallsBackToTheEmbeddedModel)
{
    // A null message demands that nothing at all is logged, which is stricter than leaving the log
    // unchecked.
    struct Case { const char* what; juce::String path; bool embedded; bool loads; const char* message; };
    const Case cases[] = {
        { "missing file is skipped silently",    "/nonexistent/model.onnx",                          true,  true,  nullptr },
        { "a folder is skipped",                 juce::File (ZANTIC_TEST_FIXTURES).getFullPathName(), true,  true,  nullptr },
        { "a file with another digest falls back", fixtureModel ("echo_frames.onnx").getFullPathName(), true, true,
          "Drum ONNX model hash does not match the decoder contract: " },
        { "nothing to load",                     {},                                                  false, false,
          "No valid external or embedded drum ONNX model was available" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Built anew for each case, so a model loaded by one case cannot make the next one pass.
        auto a = makeDrumProcessingAlgorithm (c.path, 0.5f, nullptr);

        if (c.embedded)
            a->setEmbeddedModel (model.getData(), model.getSize());

        zantic::test::ScopedLogCapture log;
        // The digest case has to log and still load: the external file is refused, yet the same
        // bytes are accepted when they come as the embedded model.
        EXPECT_EQ (a->load ("drums"), c.loads);

        if (c.message != nullptr)
            EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains (c.message)) << log.getLines().joinIntoString ("\n");
        else
            EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");
    }
}

TEST (DrumProcessingAlgorithm, FactoryClampsSensitivityAndTakesOnlyValidThresholds)
{
    // NaN needs a row of its own because it compares false with both limits, so a plain clamp
    // would hand it back unchanged; the factory must give 0 instead.
    struct Case { const char* what; float sensitivity, expected; };
    const Case cases[] = {
        { "inside",    0.3f,  0.3f },
        { "above",     1.7f,  1.0f },
        { "below",    -0.5f,  0.0f },
        { "NaN",       std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (makeDrumProcessingAlgorithm ({}, c.sensitivity, nullptr)->getSensitivity(), c.expected);
    }

    std::array<float, numDrumClasses> custom { 0.5f, 0.6f, 0.7f, 0.8f, 0.5f, 0.6f, 0.7f, 0.8f, 0.95f };
    EXPECT_EQ (makeDrumProcessingAlgorithm ({}, 0.5f, custom.data())->getThresholds(), custom);

    // One zero entry makes the factory drop the whole custom set for the defaults, rather than
    // replace that entry alone.
    custom[3] = 0.0f;
    EXPECT_EQ (makeDrumProcessingAlgorithm ({}, 0.5f, custom.data())->getThresholds(), getDefaultDrumThresholds());
    EXPECT_FALSE (makeDrumProcessingAlgorithm ({}, 0.5f, nullptr)->isReady());
}

TEST_F (DrumProcessingAlgorithmTest, RefusesToStartWithoutAModelOrWithBadArguments)
{
    EXPECT_EQ (algorithm->process (&callbacks, 0, 5000, 44100.0, 1), nullptr);   // not loaded yet
    ASSERT_TRUE (algorithm->load ("drums"));

    struct Case { const char* what; int64_t start, count; double rate; int32_t channels; };
    const Case cases[] = {
        { "rate 0",        0, 5000, 0.0,     1 },
        { "no channels",   0, 5000, 44100.0, 0 },
        { "negative start", -1, 5000, 44100.0, 1 },
        { "no samples",    0, 0,    44100.0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (algorithm->process (&callbacks, c.start, c.count, c.rate, c.channels), nullptr);
    }

    EXPECT_EQ (algorithm->process (nullptr, 0, 5000, 44100.0, 1), nullptr);
    // Covers the refused calls above, including the one before load. A refusal comes before begin,
    // whereas a job that fails later still calls both begin and end.
    EXPECT_EQ (callbacks.begins, 0);
    EXPECT_TRUE (callbacks.reads.empty());
}

TEST_F (DrumProcessingAlgorithmTest, ResamplesToTheModelRateAndReportsProgress)
{
    ASSERT_TRUE (algorithm->load ("drums"));

    // An expectedFrames of 0 stands for a null result. Otherwise it is the length at 44.1 kHz in
    // hops of 512, rounded up: (2049 + 511) / 512 = 5 and (3000 + 511) / 512 = 6 in integer
    // division.
    struct Case { const char* what; double rate; int64_t count; int32_t channels; int expectedFrames; std::vector<float> progress; };
    const Case cases[] = {
        { "48 kHz x 2230 gives 2049 samples, just enough", 48000.0, 2230, 2, 5, { 0.1f, 0.2f, 0.9f } },
        { "96 kHz x 4000 gives 1838 samples, too few",     96000.0, 4000, 1, 0, { 0.1f, 0.2f } },
        { "44.1 kHz is taken as it is",                    44100.0, 3000, 3, 6, { 0.1f, 0.2f, 0.9f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Fresh callbacks restart the counts for each case, while the loaded algorithm is reused,
        // so the job that is too short must not spoil the one after it.
        RecordingCallbacks cb;
        cb.channels = c.channels;
        const auto result = algorithm->process (&cb, 100, c.count, c.rate, c.channels);

        EXPECT_EQ (cb.begins, 1);
        EXPECT_EQ (cb.ends, 1);
        EXPECT_EQ (cb.progress, c.progress);
        // The start of 100 shows that the clip's offset reaches the host, and that each of these
        // short clips is asked for in one read.
        EXPECT_EQ (cb.reads.front(), std::make_pair ((int64_t) 100, c.count));

        if (c.expectedFrames == 0)
        {
            EXPECT_EQ (result, nullptr);
            continue;
        }

        ASSERT_NE (result, nullptr);
        EXPECT_EQ (result->activations.at ("onset")->getNumColumns(), c.expectedFrames);
        EXPECT_TRUE (result->isDrums);
    }
}

TEST_F (DrumProcessingAlgorithmTest, FailedOrOverlongReadsEndTheJob)
{
    ASSERT_TRUE (algorithm->load ("drums"));

    callbacks.failReads = true;
    // Progress stays empty because 0.1 is reported only after a read that succeeded; end must
    // still follow begin.
    EXPECT_EQ (algorithm->process (&callbacks, 0, 20000, 44100.0, 1), nullptr);
    EXPECT_EQ (callbacks.begins, 1);
    EXPECT_EQ (callbacks.ends, 1);
    EXPECT_TRUE (callbacks.progress.empty());

    RecordingCallbacks longJob;
    zantic::test::ScopedLogCapture log;
    // The length is checked after begin but before any audio is asked for, so the begin and end
    // pair is seen without a read.
    EXPECT_EQ (algorithm->process (&longJob, 0, 268435456, 44100.0, 1), nullptr);
    EXPECT_TRUE (log.getLines().contains ("Drum analysis skipped: audio is too long (268435456 samples)"));
    EXPECT_EQ (longJob.begins, 1);
    EXPECT_EQ (longJob.ends, 1);
    EXPECT_TRUE (longJob.reads.empty());

    // Short at its own rate, too long at the model's: a file that claims a rate of 1 Hz.
    RecordingCallbacks slowJob;
    // 50000 samples at 1 Hz become 50000 * 44100 = 2205000000 at the model's rate. That is more
    // than a signed 32-bit integer holds, so the product needs a wider type before it is compared
    // with the limit.
    EXPECT_EQ (algorithm->process (&slowJob, 0, 50000, 1.0, 1), nullptr);
    EXPECT_TRUE (log.getLines().contains ("Drum analysis skipped: audio is too long (2205000000 samples)"));
    EXPECT_TRUE (slowJob.reads.empty());
}

TEST_F (DrumProcessingAlgorithmTest, CancelStopsInferenceNowAndForEveryLaterJob)
{
    ASSERT_TRUE (algorithm->load ("drums"));

    // Cancel lands between reading and inference: the runtime's terminate flag fails the run.
    callbacks.onProgress = [this] (float p) { if (p == 0.2f) algorithm->cancel(); };
    zantic::test::ScopedLogCapture log;
    EXPECT_EQ (algorithm->process (&callbacks, 0, 5000, 44100.0, 1), nullptr);
    EXPECT_EQ (callbacks.ends, 1);
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Drum ONNX inference failed: "));

    RecordingCallbacks later;
    // A new job does not reset the algorithm's cancel: even with fresh callbacks it gets as far as
    // 0.2 and then ends without a result.
    EXPECT_EQ (algorithm->process (&later, 0, 5000, 44100.0, 1), nullptr);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ (later.progress, (std::vector<float> { 0.1f, 0.2f }));
}

TEST_F (DrumProcessingAlgorithmTest, AJobCancelledWhileItsAudioIsPreparedEndsBeforeInference)
{
    ASSERT_TRUE (algorithm->load ("drums"));

    // The task cancels between the read and the resampling; the job used to run on to a result.
    callbacks.onProgress = [this] (float p) { if (p == 0.1f) callbacks.cancelled = true; };
    // The input is at 48 kHz so that there is resampling to do. The missing 0.2 shows that the
    // host's flag is looked at again after the read.
    EXPECT_EQ (algorithm->process (&callbacks, 0, 5000, 48000.0, 1), nullptr);
    EXPECT_EQ (callbacks.progress, (std::vector<float> { 0.1f }));
    EXPECT_EQ (callbacks.ends, 1);
}

TEST (DrumProcessingAlgorithm, CancelBeforeLoadingDoesNothing)
{
    auto algorithm = makeDrumProcessingAlgorithm ({}, 0.5f, nullptr);
    // With no model loaded, cancel leaves no lasting mark, unlike a cancel during a job: the load
    // and the process call below must both succeed.
    algorithm->cancel();

    juce::MemoryBlock model;
    ASSERT_TRUE (fixtureModel ("echo_frames.onnx").loadFileAsData (model));
    algorithm->setEmbeddedModel (model.getData(), model.getSize());
    ASSERT_TRUE (algorithm->load ("drums"));

    RecordingCallbacks callbacks;
    EXPECT_NE (algorithm->process (&callbacks, 0, 5000, 44100.0, 1), nullptr);
}
