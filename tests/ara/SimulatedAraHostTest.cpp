/*
 * Exercises a simulated ARA host that serves samples and counts breaches of the ARA contract by
 * kind, with AraAudioReader as its client. Reads that the host was told to fail must leave the
 * count at zero, while deliberate misuse must raise the matching kind. The later tests bind
 * plug-in instances to the document controller and follow teardown: a reader left open, instances
 * that must go before their controller, and removed regions that must leave renderers and views.
 * The order the breach cases upset is access on, reader made, samples read, reader closed, access
 * off.
 */
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/ara/SimulatedAraHost.h"
#include "ara/AraAudioReader.h"

#include "ara/AraTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zantic::ara;
using zantic::ara::testing::ContractBreaches;
using zantic::ara::testing::SimulatedAraHost;

namespace
{
/** A host with one stereo source of 1,000 samples, its sample access on. */
struct HostWithLoop
{
    // Declared before source, whose initialiser already calls into the host.
    SimulatedAraHost host;
    juce::ARAAudioSource* source = host.addAudioSource ("loop", 48000.0, zantic::test::rampSamples (2, 1000));

    // Resizes out to two channels of count samples first, so the raw pointers handed to the reader
    // have room for the whole read. Two buffers match the stereo source; a source with more
    // channels would need more of them.
    bool read (const AraAudioReader& reader, int start, int count, std::vector<std::vector<float>>& out)
    {
        out.assign (2, std::vector<float> ((size_t) count));
        void* buffers[] = { out[0].data(), out[1].data() };
        return reader.readAudioSamples (start, count, buffers);
    }
};

// HostWithLoop stays free of gtest so that the breach table can build further hosts of its own
// beside the fixture's.
struct SimulatedAraHostTest  : ::testing::Test, HostWithLoop {};
} // namespace

TEST_F (SimulatedAraHostTest, ServesTheSamplesAndFailsReadsOnDemand)
{
    AraAudioReader reader (source, false);
    ASSERT_TRUE (reader.isValid());
    std::vector<std::vector<float>> out;

    ASSERT_TRUE (read (reader, 500, 10, out));
    // The ramp is the channel number plus the position over 1,000: position 500 on channel 0 gives
    // 0.5, and position 509 on channel 1 gives 1 + 0.509.
    EXPECT_FLOAT_EQ (out[0][0], 0.5f);
    EXPECT_FLOAT_EQ (out[1][9], 1.509f);

    // The budget of one failure is used up by the next read, so the same read succeeds the second
    // time.
    host.getAudioAccess().failNextReads (1);
    EXPECT_FALSE (read (reader, 0, 10, out));
    EXPECT_TRUE (read (reader, 0, 10, out));

    // The predicate picks failures by the read's start position, so 800 passes and 900 fails.
    host.getAudioAccess().setReadFailure (source->getHostRef(), [] (ARA::ARASamplePosition start, ARA::ARASampleCount) { return start >= 900; });
    EXPECT_TRUE (read (reader, 800, 10, out));
    EXPECT_FALSE (read (reader, 900, 10, out));

    // A failure the host was asked for is the host's doing and must not count against the reader.
    EXPECT_EQ (host.getBreaches().total(), 0) << host.getBreaches().describe();
}

TEST_F (SimulatedAraHostTest, CountsEveryBreachOfTheReaderContract)
{
    struct Case
    {
        const char* what;
        ContractBreaches::Kind kind;
        // Takes the host as a parameter rather than capturing the fixture's, so the loop below can
        // give a fresh one to each case.
        std::function<void (HostWithLoop&)> breach;
    };

    const Case cases[] = {
        { "a read beyond the source", ContractBreaches::readOutsideSource, [] (HostWithLoop& t)
          {
              AraAudioReader reader (t.source, false);
              std::vector<std::vector<float>> out;
              // 995 + 10 = 1,005 runs five samples past the end, and the read must fail as a
              // whole.
              EXPECT_FALSE (t.read (reader, 995, 10, out));
          } },
        { "a reader kept while access ends", ContractBreaches::readerLeftOpen, [] (HostWithLoop& t)
          {
              // The reader lives to the end of the lambda, so it is still open when access goes
              // off on the next statement.
              AraAudioReader reader (t.source, false);
              t.host.enableSampleAccess (t.source, false);
          } },
        { "a read while access is off", ContractBreaches::readWithoutSampleAccess, [] (HostWithLoop& t)
          {
              // This also leaves a reader open while access ends, so more than one kind of breach
              // can be counted here.
              AraAudioReader reader (t.source, false);
              t.host.enableSampleAccess (t.source, false);
              std::vector<std::vector<float>> out;
              EXPECT_FALSE (t.read (reader, 0, 10, out));
          } },
        { "a reader asked for while access is off", ContractBreaches::readerMadeWithoutAccess, [] (HostWithLoop& t)
          {
              t.host.enableSampleAccess (t.source, false);
              EXPECT_FALSE (AraAudioReader (t.source, false).isValid());
          } },
        { "a notification about a destroyed region", ContractBreaches::notificationAboutDestroyedObject, [] (HostWithLoop& t)
          {
              auto* context = t.host.addMusicalContext ("song", {});
              auto* region = t.host.addPlaybackRegion (t.host.addAudioModification (t.source, "M"), t.host.addRegionSequence ("Drums", context), {});
              // The ref is taken while the region exists, because the pointer must not be used
              // once the region is removed.
              const auto ref = region->getHostRef();
              t.host.removePlaybackRegion (region);
              t.host.getModelUpdates().notifyPlaybackRegionContentChanged (ref, nullptr, 0);
          } },
        { "one reader on two threads at once", ContractBreaches::readerUsedConcurrently, [] (HostWithLoop& t)
          {
              AraAudioReader reader (t.source, false);
              // Parks the first thread's read inside the host, which makes the overlap certain
              // instead of a matter of timing.
              t.host.getAudioAccess().holdReads (true);
              std::thread first ([&] { std::vector<std::vector<float>> out; t.read (reader, 0, 10, out); });
              ASSERT_TRUE (t.host.getAudioAccess().waitForHeldRead (5000));
              std::vector<std::vector<float>> out;
              EXPECT_FALSE (t.read (reader, 0, 10, out));
              // The held read has to be released before the join, which would otherwise wait for a
              // thread that cannot finish.
              t.host.getAudioAccess().holdReads (false);
              first.join();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostWithLoop t;
        c.breach (t);
        // Looks at the case's own kind and accepts more than one, since a single misuse may be
        // noticed at several points.
        EXPECT_GE (t.host.getBreaches().count (c.kind), 1) << t.host.getBreaches().describe();
    }
}

TEST_F (SimulatedAraHostTest, ADocumentControllerLeftWithAReaderIsABreach)
{
    // Made through the controller, closed on the host's side: an AraAudioReader would close
    // itself through the controller that shutDown destroys.
    const auto reader = host.getDocumentController().getHostAudioAccessController()->createAudioReaderForSource (source->getHostRef(), false);
    ASSERT_NE (reader, nullptr);
    host.shutDown();
    EXPECT_EQ (host.getBreaches().count (ContractBreaches::readerLeftOpen), 3) << "when access ended, the source went and the controller went";
    // The reader was made by hand, so the test closes it by hand; the host's audio access is still
    // usable after shutDown.
    host.getAudioAccess().destroyAudioReader (reader);
}

TEST_F (SimulatedAraHostTest, BindsInstancesInAnySubsetOfRolesAndDestroysThemBeforeTheController)
{
    std::vector<std::string> endings;

    // The three role flags are single bits, so counting from 0 to their union visits the 8
    // subsets, the empty one included.
    for (int roles = 0; roles <= (ARA::kARAPlaybackRendererRole | ARA::kARAEditorRendererRole | ARA::kARAEditorViewRole); ++roles)
    {
        SCOPED_TRACE (roles);
        auto instance = std::make_unique<zantic::test::TestInstance>();
        // Runs as the instance is destroyed and notes whether its controller still has a document.
        // It captures endings by reference, so shutDown must destroy the instances while this test
        // body is still running.
        instance->onDestroy = [&endings, roles] (zantic::test::TestInstance& i)
        {
            endings.push_back (std::to_string (roles) + (i.getDocumentController() != nullptr && i.getDocumentController()->getDocument() != nullptr ? " bound" : " orphan"));
        };

        // The host takes ownership; the raw pointer stays usable until shutDown.
        auto* added = host.addInstance (std::move (instance));
        host.bind (added, (ARA::ARAPlugInInstanceRoleFlags) roles);

        auto* extension = host.extensionOf (added);
        EXPECT_TRUE (extension->isBoundToARA());
        EXPECT_EQ (extension->isPlaybackRenderer(), (roles & ARA::kARAPlaybackRendererRole) != 0);
        EXPECT_EQ (extension->isEditorRenderer(), (roles & ARA::kARAEditorRendererRole) != 0);
        EXPECT_EQ (extension->isEditorView(), (roles & ARA::kARAEditorViewRole) != 0);
    }

    // A given role bit is set in half of the 8 subsets, hence 4 of each.
    EXPECT_EQ (host.getDocumentController().getPlaybackRenderers().size(), 4u);
    EXPECT_EQ (host.getDocumentController().getEditorViews().size(), 4u);

    host.shutDown();
    ASSERT_EQ (endings.size(), 8u);

    for (const auto& ending : endings)
        EXPECT_NE (ending.find ("bound"), std::string::npos) << ending;
}

TEST_F (SimulatedAraHostTest, AssignedRegionsLeaveTheRenderersBeforeTheyGo)
{
    auto* context = host.addMusicalContext ("song", {});
    auto* sequence = host.addRegionSequence ("Drums", context);
    auto* region = host.addPlaybackRegion (host.addAudioModification (source, "M"), sequence, { 0.0, 0.01 });

    auto* instance = host.addInstance (std::make_unique<zantic::test::TestInstance>());
    host.bind (instance, (ARA::ARAPlugInInstanceRoleFlags) (ARA::kARAPlaybackRendererRole | ARA::kARAEditorRendererRole | ARA::kARAEditorViewRole));
    host.assignToPlaybackRenderer (instance, region);
    host.assignToEditorRenderer (instance, region);
    host.assignToEditorRenderer (instance, sequence);
    host.setSelection (instance, { { region }, { sequence }, ARA::ARAContentTimeRange { 1.0, 2.0 } });
    host.hideRegionSequences (instance, { sequence });

    auto* extension = host.extensionOf (instance);
    // Shows that the assignment took effect, so the empty lists below mean something.
    EXPECT_EQ (extension->getPlaybackRenderer()->getPlaybackRegions().size(), 1u);

    // Removing the sequence must take its region along, out of the renderers, the selection and
    // the hidden list, though neither was unassigned first.
    host.removeRegionSequence (sequence);
    EXPECT_TRUE (extension->getPlaybackRenderer()->getPlaybackRegions().empty());
    EXPECT_TRUE (extension->getEditorRenderer()->getPlaybackRegions().empty());
    EXPECT_TRUE (extension->getEditorRenderer()->getRegionSequences().empty());
    EXPECT_TRUE (extension->getEditorView()->getViewSelection().getPlaybackRegions().empty());
    EXPECT_TRUE (extension->getEditorView()->getHiddenRegionSequences().empty());
}
