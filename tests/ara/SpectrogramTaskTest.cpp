/*
 * Runs SpectrogramTask on tracks in a simulated host whose document controller comes from
 * createARAFactory. Each test adds regions with synthetic audio, builds a task for the track,
 * calls prepareReaders and then startAnalysis, and looks at the layers or at their absence.
 * Failures, cancellation and blocked sources are injected through the host's audio access. Layers
 * are judged by name, length, colour and the alpha of their picture. The fixture's destructor then
 * shuts the host down and requires that no breach was counted.
 */
#include "core/SpectrogramTask.h"
#include "ara/ZanticDocumentController.h"
#include "support/ara/SimulatedAraHost.h"

#include "common/AsyncWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace zantic::ara;
using zantic::ara::testing::SimulatedAraHost;
using zantic::ara::testing::SimulatedAudioAccess;

namespace
{
// Fills one channel and copies it to the others. The length is rounded to whole samples, so 0.25 s
// at 22,050 Hz, or 5,512.5, becomes 5,513.
SimulatedAudioAccess::Samples sine (double hz, double sampleRate, double seconds, int channels = 1)
{
    std::vector<float> channel ((size_t) std::llround (seconds * sampleRate));

    for (size_t i = 0; i < channel.size(); ++i)
        channel[i] = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / sampleRate);

    return SimulatedAudioAccess::Samples ((size_t) channels, channel);
}

/** The largest alpha of the picture's columns in [from, to) seconds. */
int maxAlpha (const SpectrogramGaborator& layer, double from, double to)
{
    const auto image = layer.getImage();
    const juce::Image::BitmapData bitmap (*image, juce::Image::BitmapData::readOnly);
    int most = 0;

    // The end is clipped to the picture's width, as a layer may be shorter than the time asked
    // for. A range without columns gives 0, the same as a transparent one.
    for (int x = layer.columnAt (from); x < std::min (bitmap.width, layer.columnAt (to)); ++x)
        for (int y = 0; y < bitmap.height; ++y)
            most = std::max (most, (int) bitmap.getPixelColour (x, y).getAlpha());

    return most;
}

struct SpectrogramTaskTest  : ::testing::Test
{
    SimulatedAraHost host { { true, true, true, true, createARAFactory() } };
    juce::ARAMusicalContext* context = host.addMusicalContext ("song", { { 0.0, 0.0 }, { 2.0, 4.0 } });
    juce::ARARegionSequence* track = nullptr;

    // Held reads are released first so that shutDown does not meet a reader stuck in the host.
    // Breaches are counted after shutDown, so that teardown is covered too; tasks are locals of
    // the test bodies and are gone by then.
    ~SpectrogramTaskTest() override
    {
        host.getAudioAccess().holdReads (false);
        host.shutDown();
        EXPECT_EQ (host.getBreaches().total(), 0) << host.getBreaches().describe();
    }

    // Builds source, modification and region inside one host edit and returns the region. The
    // region lasts 0.5 s whatever the length of its source, and repeated calls put their regions
    // on the same track.
    juce::ARAPlaybackRegion* addRegion (const std::string& name, double sampleRate, SimulatedAudioAccess::Samples samples, double start)
    {
        juce::ARAPlaybackRegion* region = nullptr;

        host.edit ([&]
        {
            // The first call makes the track; later ones reuse it, so one task sees the regions
            // together.
            if (track == nullptr)
                track = host.addRegionSequence ("Drums", context, ARA::ARAColor { 0.0f, 0.5f, 1.0f });

            auto* source = host.addAudioSource (name, sampleRate, std::move (samples));
            region = host.addPlaybackRegion (host.addAudioModification (source, name + "-m"), track, { start, 0.5 });
        });

        return region;
    }

    // False means the wait ran out, so callers assert on it before they touch the results.
    static bool finishes (SpectrogramTask& task)
    {
        return zantic::test::waitUntil ([&] { return task.isFinished(); }, 60000);
    }
};
} // namespace

//==============================================================================
TEST_F (SpectrogramTaskTest, AWholeTrackGivesOneLayerPerRegionInOrderAtTheAnalysisRate)
{
    auto* first = addRegion ("kick", 44100.0, sine (440.0, 44100.0, 1.0, 2), 0.0);
    addRegion ("snare", 48000.0, sine (880.0, 48000.0, 0.5), 1.0);
    addRegion ("hat", 22050.0, sine (440.0, 22050.0, 0.25), 2.0);

    SpectrogramTask task (track, nullptr, "Drums", 0xff00ff00);
    ASSERT_EQ (task.getSources().size(), 3u);
    EXPECT_EQ (task.getSources().front(), first);
    // Measured as a difference, because other parts of the plug-in may hold readers on the same
    // sources.
    const auto readersBefore = host.getAudioAccess().getNumOpenReaders();
    ASSERT_TRUE (task.prepareReaders());
    EXPECT_EQ (host.getAudioAccess().getNumOpenReaders(), readersBefore + 3) << "one reader per job, held by the task";

    task.startAnalysis();
    ASSERT_TRUE (finishes (task));
    ASSERT_EQ (task.getResults().size(), 3u);

    struct Expected { const char* name; int samples; };
    // The lengths follow the whole source, not the 0.5 s region: 1 s, 0.5 s and 0.25 s at 48 kHz.
    // The hat's 5,513 samples at 22,050 Hz come to about 12,001, which is why the check below
    // allows a difference of 2.
    const Expected expected[] = { { "Drums|kick:spec", 48000 }, { "Drums|snare:spec", 24000 }, { "Drums|hat:spec", 12000 } };

    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        const auto& layer = task.getResults()[i];
        ASSERT_NE (layer, nullptr);
        EXPECT_EQ (layer->getName(), juce::String (expected[i].name));
        EXPECT_EQ (layer->getSampleRate(), 48000.0) << "every source is analysed at 48 kHz";
        EXPECT_NEAR (layer->getNumSamples(), expected[i].samples, 2);
        // The track's colour { 0, 0.5, 1 } becomes 00, 80, ff and wins over the 0xff00ff00 passed
        // to the task.
        EXPECT_EQ (layer->getColour(), 0xff0080ffu) << "the track's colour";
        // The first 0.25 s is the stretch that even the shortest source covers.
        EXPECT_GT (maxAlpha (*layer, 0.0, 0.25), 0);
    }
}

TEST_F (SpectrogramTaskTest, AFailedReadLeavesTheRestSilentAndASilentSourceIsTransparent)
{
    auto* failing = addRegion ("failing", 48000.0, sine (440.0, 48000.0, 2.0), 0.0);
    addRegion ("silent", 48000.0, SimulatedAudioAccess::Samples (1, std::vector<float> (48000, 0.0f)), 1.0);

    // The host fails every read from the second second on.
    host.getAudioAccess().setReadFailure (failing->getAudioModification()->getAudioSource()->getHostRef(),
                                          [] (ARA::ARASamplePosition start, ARA::ARASampleCount) { return start >= 48000; });

    // The failure rule is in place before the task exists, so it applies from the first read on.
    SpectrogramTask task (track, nullptr, "Drums", 0xff00ff00);
    ASSERT_TRUE (task.prepareReaders());
    task.startAnalysis();
    ASSERT_TRUE (finishes (task));
    ASSERT_EQ (task.getResults().size(), 2u);

    const auto& partial = task.getResults()[0];
    ASSERT_NE (partial, nullptr) << "the layer is made all the same";
    // The length stays that of the full 2 s source, although its second half could not be read.
    EXPECT_NEAR (partial->getNumSamples(), 96000, 2);
    EXPECT_GT (maxAlpha (*partial, 0.2, 0.8), 128);
    // Both windows keep clear of the 1 s mark, where a read begun earlier may still succeed and
    // the analysis blurs the edge. With a peak of 200 in the tone, the rest would have to stay
    // below 50.
    EXPECT_LT (maxAlpha (*partial, 1.5, 2.0), maxAlpha (*partial, 0.2, 0.8) / 4) << "silence after the failure";

    const auto& silent = task.getResults()[1];
    ASSERT_NE (silent, nullptr);
    EXPECT_EQ (maxAlpha (*silent, 0.0, 1.0), 0);
}

TEST_F (SpectrogramTaskTest, CancellingDuringTheSecondOfThreeSourcesLeavesNoResultsAndStopsReading)
{
    addRegion ("one", 48000.0, sine (440.0, 48000.0, 0.5), 0.0);
    // At 4 s this source is much longer than its neighbours, which leaves plenty still to read
    // when the cancel comes.
    auto* second = addRegion ("two", 48000.0, sine (440.0, 48000.0, 4.0), 1.0);
    addRegion ("three", 48000.0, sine (440.0, 48000.0, 0.5), 2.0);

    SpectrogramTask task (track, nullptr, "Drums", 0xff00ff00);
    std::atomic<bool> reached { false };
    std::atomic<int> readsAfterCancel { 0 };

    // The second source's first read waits inside the host until the task is cancelled.
    host.getAudioAccess().setReadFailure (second->getAudioModification()->getAudioSource()->getHostRef(),
                                          [&] (ARA::ARASamplePosition, ARA::ARASampleCount)
                                          {
                                              // The playback preparation's workers read the source
                                              // too, even while the host shuts down after this body
                                              // has gone: theirs fail without touching its locals.
                                              if (juce::Thread::getCurrentThread() != nullptr)
                                                  return false;

                                              // Tested before the wait: the first read arrives
                                              // with the task uncancelled and is not counted,
                                              // while one that starts after the cancel is.
                                              if (task.isCancelled())
                                                  ++readsAfterCancel;

                                              reached = true;

                                              // Ends only through the cancel, so cancelAndWait has
                                              // to raise the flag before it waits, or the two
                                              // would block each other.
                                              while (! task.isCancelled())
                                                  std::this_thread::sleep_for (std::chrono::milliseconds (1));

                                              // The read itself succeeds, so it is the cancel and
                                              // not a failure that stops the task.
                                              return false;
                                          });

    ASSERT_TRUE (task.prepareReaders());
    task.startAnalysis();
    ASSERT_TRUE (zantic::test::waitUntil ([&] { return reached.load(); }, 60000));

    task.cancelAndWait();
    EXPECT_TRUE (task.isFinished());
    // Nothing is kept for the first source either, even if it was finished by then.
    EXPECT_TRUE (task.getResults().empty());
    EXPECT_EQ (readsAfterCancel.load(), 0) << "the read in flight was the last";
}

TEST_F (SpectrogramTaskTest, NothingIsPreparedWhileASourceCannotBeRead)
{
    auto* region = addRegion ("one", 48000.0, sine (440.0, 48000.0, 0.5), 0.0);
    addRegion ("two", 48000.0, sine (440.0, 48000.0, 0.5), 1.0);
    // Just the first of the two sources gets blocked; the other stays readable, yet the task must
    // refuse as a whole.
    auto* source = region->getAudioModification()->getAudioSource();

    // Called with true to put the obstacle up and with false to take it away, so the next case
    // starts from a readable source.
    struct Case { const char* what; std::function<void (bool)> block; };
    const Case cases[] = {
        { "no sample access",      [&] (bool on) { host.enableSampleAccess (source, ! on); } },
        { "deactivated for undo",  [&] (bool on) { host.deactivateAudioSourceForUndo (source, on); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.block (true);
        SpectrogramTask task (track, nullptr, "Drums", 0xff00ff00);
        // Taken after the block, which may close readers itself and would otherwise upset the
        // comparison.
        const auto readersBefore = host.getAudioAccess().getNumOpenReaders();
        EXPECT_FALSE (task.prepareReaders());
        EXPECT_EQ (host.getAudioAccess().getNumOpenReaders(), readersBefore) << "no reader of the other source either";
        // Starting after a failed prepareReaders must do nothing.
        task.startAnalysis();
        EXPECT_FALSE (task.hasStarted());
        c.block (false);
    }
}
