/*
 * Checks how the waveform cache follows a host audio source through its life: scanning, changed
 * properties or content, sample access going off and on, undo deactivation and destruction. Every
 * test runs twice, over a simulated source and over a captured clip, and drives both through the
 * same ScriptedAudioSource interface. SetUp attaches the host audio to the cache and registers one
 * viewer, which starts the scan in the background. Tests therefore wait for progress before they
 * look at peaks, while the effects of host calls are checked right after the call.
 */
#include "analysis/WaveformCache.h"

#include "common/AsyncWait.h"
#include "common/CapturedClipAudioSource.h"
#include "common/MemoryAudioReader.h"
#include "common/TestHome.h"
#include "core/NonAraGlobalState.h"

#include <gtest/gtest.h>

using zantic::test::ScriptedAudioSource;

namespace
{
    // Ten blocks of 32,768 samples, 327,680 in all or about 6.83 s at 48 kHz. The read counts and
    // the halfway point used below depend on it being a whole number of blocks.
    constexpr int length = 10 * 32768;

    enum class Kind { simulated, capturedClip };
}

/** The cache over one host audio source: a simulated one serving memory, or a captured clip of
    a real non-ARA document state read from its WAV file. One viewer keeps the source active. */
class WaveformCacheTest  : public ::testing::TestWithParam<Kind>
{
protected:
    // A failed assertion in here skips the test body but not TearDown, which is why TearDown
    // checks its pointers for null.
    void SetUp() override
    {
        const auto signal = zantic::test::makeTestSignal (2, length);

        if (GetParam() == Kind::simulated)
        {
            audioSource = std::make_unique<zantic::test::SimulatedAudioSource> ("Kit", signal, 48000.0);
        }
        else
        {
            state = makeNonAraGlobalState();
            const auto captures = temp.folder.getChildFile ("captures");
            ASSERT_TRUE (captures.createDirectory());
            state->settings.SetCaptureFolder (captures.getFullPathName());

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (captures.getChildFile ("take.wav")),
                                                                                  48000.0, 2, 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            writer->writeFromAudioSampleBuffer (signal, 0, length);
            // Destroying the writer completes the header and closes the file; the clip added next
            // has to find a finished WAV.
            writer.reset();

            // A track without a group: the clip asks for no analysis.
            state->addCapturedClip ("drums", "take.wav", 0.0, length / 48000.0);
            audioSource = std::make_unique<zantic::test::CapturedClipAudioSource> (*state, "drums", "take.wav");
        }

        cache = std::make_unique<WaveformCache>();
        cache->attachHostAudio (*audioSource);
        source = cache->findSource (*audioSource);
        ASSERT_NE (source, nullptr);
        source->setViewerState (1, std::nullopt);
    }

    void TearDown() override
    {
        if (source != nullptr)
            source->setViewerState (-1, std::nullopt);

        // The order matters. The source and the cache go first, so that the counts below show
        // whether they closed their readers and kept to the host's rules. The audio source goes
        // before the state because a captured clip refers to it.
        source.reset();
        cache.reset();

        if (audioSource != nullptr)
        {
            EXPECT_EQ (audioSource->getNumOpenReaders(), 0);
            EXPECT_EQ (audioSource->getNumContractBreaches(), 0);
        }

        audioSource.reset();
        state.reset();
    }

    bool waitForSamplesReady (juce::int64 samples)
    {
        return zantic::test::waitUntil ([this, samples] { return source->getState().samplesReady >= samples; });
    }

    bool waitForCompleteScan()
    {
        // Both conditions come from one snapshot of the state. The rebuilding flag keeps a re-read
        // after a content change from counting as finished too early. A source of length 0 counts
        // as complete.
        return zantic::test::waitUntil ([this] { const auto s = source->getState(); return s.samplesReady >= s.lengthInSamples && ! s.rebuilding; });
    }

    // True only if there is at least one channel and none of its four points is empty. Without the
    // last check, a result with no channels would pass the loops and count as having peaks.
    bool hasPeaksAt (double startSeconds, double endSeconds)
    {
        zantic::waveform::DetailRequestHandle handle;
        const auto result = source->readPeaks (handle, startSeconds, endSeconds, 4);

        for (const auto& channel : result.channels)
            for (const auto& point : channel)
                if (point.isEmpty())
                    return false;

        return ! result.channels.empty();
    }

    // Declared first and so destroyed last: the folder holds the captured WAV and must outlast
    // everything that may read it.
    zantic::test::ScopedTempFolder temp;
    std::unique_ptr<NonAraGlobalState> state;
    std::unique_ptr<ScriptedAudioSource> audioSource;
    std::unique_ptr<WaveformCache> cache;
    std::shared_ptr<zantic::waveform::Source> source;
};

TEST_P (WaveformCacheTest, ReadsTheHostAudioIntoPeaks)
{
    ASSERT_TRUE (waitForCompleteScan());
    const auto state = source->getState();
    EXPECT_EQ (state.sampleRate, 48000.0);
    EXPECT_EQ (state.numChannels, 2);
    EXPECT_EQ (state.lengthInSamples, length);
    EXPECT_TRUE (hasPeaksAt (0.0, length / 48000.0));
    EXPECT_EQ (cache->getNumSources(), 1);
    // Asking to create a source that is already there must return the same object, not a second
    // one.
    EXPECT_EQ (cache->getOrCreateSource (*audioSource), source);
}

TEST_P (WaveformCacheTest, APropertyUpdateKeepingTheFormatDoesNotReset)
{
    ASSERT_TRUE (waitForCompleteScan());
    const auto counter = source->getState().changeCounter;

    // Only the name differs from what SetUp gave, so the samples already scanned still hold.
    auto properties = ScriptedAudioSource::Properties { "Renamed", 48000.0, 2, length };
    audioSource->updateProperties (properties);
    EXPECT_EQ (source->getState().changeCounter, counter);
    EXPECT_EQ (source->getState().samplesReady, length);
    EXPECT_TRUE (source->hasReader());
    EXPECT_EQ (audioSource->getNumReadersCreated(), 1);

    // A new length starts again, with a new reader.
    properties.sampleCount = length / 2;
    audioSource->updateProperties (properties);
    EXPECT_EQ (source->getState().lengthInSamples, length / 2);
    EXPECT_EQ (audioSource->getNumReadersCreated(), 2);
    EXPECT_TRUE (waitForCompleteScan());
}

TEST_P (WaveformCacheTest, AContentUpdateThatKeepsTheSignalDoesNothing)
{
    ASSERT_TRUE (waitForCompleteScan());
    const auto counter = source->getState().changeCounter;
    const auto reads = audioSource->getNumReads();

    // The flags name what stays the same, so with both set there is nothing to read again. The
    // call further down leaves out the signal flag, which reports changed samples.
    audioSource->changeContent (AudioSourceInterface::signalScopeRemainsUnchanged | AudioSourceInterface::notesScopeRemainsUnchanged);
    EXPECT_FALSE (source->getState().rebuilding);
    EXPECT_EQ (source->getState().changeCounter, counter);

    // Changed samples are read again after the hold.
    audioSource->changeContent (AudioSourceInterface::notesScopeRemainsUnchanged);
    EXPECT_TRUE (source->getState().rebuilding);
    ASSERT_TRUE (waitForCompleteScan());
    // A full pass over ten blocks takes at least ten reads; more are allowed, since a read may be
    // split or repeated.
    EXPECT_GE (audioSource->getNumReads(), reads + 10);
}

TEST_P (WaveformCacheTest, AccessOffKeepsThePeaksAndAccessOnResumesWithoutAReset)
{
    // The host fails reads past the middle, so the pass stops there.
    audioSource->failReadsFrom = length / 2;
    // Rounds the halfway point down to a whole block. Here it is 163,840, exactly five blocks.
    ASSERT_TRUE (waitForSamplesReady (length / 2 / 32768 * 32768));

    audioSource->enableSampleAccess (false);
    EXPECT_FALSE (source->hasReader());
    const auto stopped = source->getState();
    EXPECT_LT (stopped.samplesReady, length);
    // The first two blocks, well within the five that are ready.
    EXPECT_TRUE (hasPeaksAt (0.0, 2.0 * 32768 / 48000.0));

    audioSource->failReadsFrom = -1;
    audioSource->enableSampleAccess (true);
    EXPECT_TRUE (source->hasReader());
    EXPECT_EQ (audioSource->getNumReadersCreated(), 2);
    EXPECT_GE (source->getState().samplesReady, stopped.samplesReady);   // a reset would start from 0
    ASSERT_TRUE (waitForCompleteScan());
    EXPECT_TRUE (hasPeaksAt (0.0, length / 48000.0));
}

TEST_P (WaveformCacheTest, UndoDeactivationFreesThePeaks)
{
    ASSERT_TRUE (waitForCompleteScan());
    EXPECT_GT (source->getPeakBytes(), 0);

    // Unlike switching access off, this gives up the peaks as well as the reader, although the
    // viewer is still registered.
    audioSource->deactivateForUndoHistory (true);
    EXPECT_FALSE (source->isActive());
    EXPECT_FALSE (source->hasReader());
    EXPECT_EQ (source->getPeakBytes(), 0);
    EXPECT_FALSE (hasPeaksAt (0.0, 1.0));

    // Brought back by an undo: the viewer still looks, so it computes again.
    audioSource->deactivateForUndoHistory (false);
    EXPECT_TRUE (source->isActive());
    EXPECT_TRUE (source->hasReader());
    ASSERT_TRUE (waitForCompleteScan());
    EXPECT_TRUE (hasPeaksAt (0.0, length / 48000.0));
}

TEST_P (WaveformCacheTest, DestructionLeavesAHeldSourceEmptyAndOutOfTheMap)
{
    ASSERT_TRUE (waitForCompleteScan());

    // The test still holds the source, so it must survive as an empty shell. The audioSource
    // object itself stays until TearDown, so it can still be used to look up the map.
    audioSource->destroy();
    const auto state = source->getState();
    EXPECT_EQ (state.sampleRate, 0.0);
    EXPECT_EQ (state.numChannels, 0);
    EXPECT_EQ (state.lengthInSamples, 0);
    EXPECT_FALSE (source->hasReader());
    EXPECT_EQ (cache->findSource (*audioSource), nullptr);
    EXPECT_EQ (cache->getNumSources(), 0);
}

TEST_P (WaveformCacheTest, SourcesHeldPastTheCacheStayAliveWithoutReaders)
{
    // There is no wait for the scan, so the cache may go while blocks are still being read, and
    // even then no reader may stay open. TearDown later removes the viewer from a source whose
    // cache is gone.
    cache.reset();
    EXPECT_FALSE (source->hasReader());
    EXPECT_EQ (audioSource->getNumOpenReaders(), 0);

    // Still answering, from whatever was computed.
    EXPECT_EQ (source->getState().numChannels, 2);
}

INSTANTIATE_TEST_SUITE_P (HostSources, WaveformCacheTest, ::testing::Values (Kind::simulated, Kind::capturedClip),
                          [] (const auto& info) { return info.param == Kind::simulated ? "Simulated" : "CapturedClip"; });
