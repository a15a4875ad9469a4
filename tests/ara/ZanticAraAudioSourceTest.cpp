/*
 * Runs an audio source of a simulated ARA document through what a host can do to it, and checks
 * the notifications, the readers it holds and the samples they return. The changes go through
 * d.host, which also counts breaches of the protocol, and the tests end by expecting that count to
 * be 0. A ReaderKeeper listens the way a client of the source would and turns what it hears into
 * strings, so that the order can be compared as one list. readsRamp checks sample contents against
 * a known ramp.
 */
#include "ara/ZanticAraAudioSource.h"

#include "ara/AraDocumentFixture.h"
#include "common/AsyncWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zantic::ara;
using zantic::test::AraDocument;

namespace
{
/** Hears the source the way the waveform cache does, and keeps a reader of its own that it
    gives up when access ends. */
struct ReaderKeeper  : AudioSourceInterface::Listener
{
    std::vector<std::string> events;
    std::unique_ptr<AudioSourceInterface::Reader> reader;

    void willUpdateAudioSourceProperties (AudioSourceInterface* s, const AudioSourceInterface::Properties& p) override
    {
        // The left number is read from the source and the right one from the new properties, so
        // "willUpdate 1->2" shows that the call came while the source still had its old channel
        // count.
        events.push_back ("willUpdate " + std::to_string (s->getChannelCount()) + "->" + std::to_string (p.channelCount));
    }
    void didUpdateAudioSourceProperties (AudioSourceInterface* s) override   { events.push_back ("didUpdate " + std::to_string (s->getChannelCount())); }
    void doUpdateAudioSourceContent (AudioSourceInterface*, int flags) override   { events.push_back ("content " + std::to_string (flags)); }
    void willEnableAudioSourceSamplesAccess (AudioSourceInterface*, bool on) override
    {
        events.push_back (on ? "willEnable" : "willDisable");

        // The reader goes in the "will" call, while access still exists; waiting for didDisable
        // would leave it open past the end of the access.
        if (! on)
            reader.reset();
    }
    void didEnableAudioSourceSamplesAccess (AudioSourceInterface* s, bool on) override
    {
        events.push_back (on ? "didEnable" : "didDisable");

        // The new reader waits for the "did" call, because createReader gives null as long as
        // access is off.
        if (on)
            reader = s->createReader();
    }
    void willDeactivateAudioSourceForUndoHistory (AudioSourceInterface*, bool off) override   { events.push_back (off ? "willDeactivate" : "willReactivate"); }
    void didDeactivateAudioSourceForUndoHistory (AudioSourceInterface*, bool off) override    { events.push_back (off ? "didDeactivate" : "didReactivate"); }
    void willDestroyAudioSource (AudioSourceInterface*) override                               { events.push_back ("willDestroy"); reader.reset(); }
};

// Channel c must hold c + position / length, where length is that of the whole source and not of
// the part read. With length 4000, sample 8 of channel 1 has to be 1 + 8 / 4000 = 1.002.
bool readsRamp (AudioSourceInterface::Reader& reader, int channels, int length, int start, int count)
{
    std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> ((size_t) count));
    std::vector<float*> destinations;

    // The pointers stay valid because out is not resized after this.
    for (auto& c : out)
        destinations.push_back (c.data());

    if (! reader.readSamples (start, count, destinations.data()))
        return false;

    // The comparison is exact, so a sample that is off by one bit fails, as does one from a wrong
    // channel or position.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < count; ++i)
            if (out[(size_t) c][(size_t) i] != (float) c + (float) (start + i) / (float) length)
                return false;

    return true;
}
} // namespace

TEST (ZanticAraAudioSource, ShowsTheHostsSourceAndItsNotificationsInTheHostsOrder)
{
    AraDocument d;
    // The cast is unchecked and relies on the document's controller making its sources as
    // ZanticAraAudioSource.
    auto* own = static_cast<ZanticAraAudioSource*> (d.source);
    auto& source = own->asInterface();
    EXPECT_EQ (ZanticAraAudioSource::fromInterface (&source), own);

    EXPECT_EQ (source.getName(), "take");
    EXPECT_EQ (source.getSampleRate(), 1000.0);
    EXPECT_EQ (source.getChannelCount(), 1);
    EXPECT_EQ (source.getSampleCount(), 10000);
    ASSERT_TRUE (source.isSampleAccessEnabled());

    ReaderKeeper keeper;
    keeper.reader = source.createReader();
    ASSERT_NE (keeper.reader, nullptr);
    // Reads samples 9990 to 9999, right up to the end of the source.
    EXPECT_TRUE (readsRamp (*keeper.reader, 1, 10000, 9990, 10));
    // The first reader was made by hand before listening starts, so the recorded events begin with
    // the replacement below.
    source.addListener (&keeper);

    d.host.replaceAudioSourceSamples (d.source, 1000.0, zantic::test::rampSamples (2, 4000));
    // This is another reader than the one made above: the replacement withdraws access, which
    // drops the old one, and gives it back, which makes the new one.
    ASSERT_NE (keeper.reader, nullptr);
    EXPECT_TRUE (readsRamp (*keeper.reader, 2, 4000, 0, 16)) << "a new reader reads the new samples";
    d.host.enableSampleAccess (d.source, false);
    EXPECT_EQ (source.createReader(), nullptr);
    d.host.enableSampleAccess (d.source, true);
    d.host.deactivateAudioSourceForUndo (d.source, true);
    d.host.deactivateAudioSourceForUndo (d.source, false);
    d.host.removeAudioSource (d.source);

    // The lines follow the host's actions: replacing the samples, access off and on, undo history
    // off and on, removal. 31 & ~1 is 30, so the content entry reads "content 30". Taking the
    // source out of use for the undo history brings no access events, while removing it withdraws
    // access before willDestroy.
    EXPECT_EQ (keeper.events, (std::vector<std::string> {
        "willDisable", "didDisable", "willUpdate 1->2", "didUpdate 2", "content " + std::to_string (31 & ~1), "willEnable", "didEnable",
        "willDisable", "didDisable", "willEnable", "didEnable",
        "willDeactivate", "didDeactivate", "willReactivate", "didReactivate",
        "willDisable", "didDisable", "willDestroy" }));
    EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
}

TEST (ZanticAraAudioSource, HoldsItsTwoHostReadersOnlyWhileTheHostAllowsReading)
{
    AraDocument d;
    auto* own = static_cast<ZanticAraAudioSource*> (d.source);
    const auto readers = [&] { return (own->getAnalysisReader() != nullptr ? 1 : 0) + (own->getPlaybackReader() != nullptr ? 1 : 0); };
    const auto ref = d.source->getHostRef();

    // The host's count also holds the waveform cache's own reader.
    struct Step { const char* what; std::function<void()> act; int readers, hostReaders; };
    // The steps run in order on one document, and each starts from the state the one before left
    // behind. In the third, access comes and goes within a single edit, and no reader may be left
    // over from it.
    const Step steps[] = {
        { "access given when the source was made", [] {}, 2, 3 },
        { "access withdrawn", [&] { d.host.enableSampleAccess (d.source, false); }, 0, 0 },
        { "access withdrawn during an edit", [&] { d.host.edit ([&] { d.host.enableSampleAccess (d.source, true); d.host.enableSampleAccess (d.source, false); }); }, 0, 0 },
        { "access given back", [&] { d.host.enableSampleAccess (d.source, true); }, 2, 3 },
        { "kept only for the undo history", [&] { d.host.deactivateAudioSourceForUndo (d.source, true); }, 0, 0 },
        { "in use again", [&] { d.host.deactivateAudioSourceForUndo (d.source, false); }, 2, 3 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        EXPECT_EQ (readers(), step.readers);
        // The host's own count also catches a reader that the source no longer hands out but has
        // not closed.
        EXPECT_EQ (d.host.getAudioAccess().getNumOpenReaders (ref), step.hostReaders);
    }

    // Shutting down first lets the count include breaches made during the teardown.
    d.host.shutDown();
    EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
}

TEST (ZanticAraAudioSource, OtherThreadsReadHostAudioWhileTheHostEditsTheDocument)
{
    AraDocument d;
    auto* second = static_cast<ZanticAraAudioSource*> (d.host.addAudioSource ("room", 1000.0, zantic::test::rampSamples (2, 8000)));
    auto* first = static_cast<ZanticAraAudioSource*> (d.source);
    auto waveformReader = second->asInterface().createReader();
    ASSERT_NE (waveformReader, nullptr);

    std::atomic<bool> running { true };
    // Several threads add to failures, so it is atomic; its final value is read after they have
    // been joined.
    std::atomic<int> failures { 0 }, blocksWithLock { 0 };
    std::vector<std::thread> threads;

    // The analysis reads one source, a preparation worker another, the waveform worker through
    // its own reader; a renderer tries the lock on every block.
    threads.emplace_back ([&] { while (running) failures += readsRamp (*waveformReader, 2, 8000, 100, 64) ? 0 : 1; });
    threads.emplace_back ([&]
    {
        std::vector<float> out (256);
        void* buffers[] = { out.data() };

        while (running)
            failures += first->getAnalysisReader()->readAudioSamples (1000, 256, buffers) ? 0 : 1;
    });
    threads.emplace_back ([&]
    {
        std::vector<float> left (128), right (128);
        // One pointer per channel of the two-channel source. The block covers samples 7000 to 7127
        // of 8000, and just the return value is checked here; contents are checked by the thread
        // that calls readsRamp.
        void* buffers[] = { left.data(), right.data() };

        while (running)
            failures += second->getPlaybackReader()->readAudioSamples (7000, 128, buffers) ? 0 : 1;
    });
    threads.emplace_back ([&]
    {
        while (running)
            blocksWithLock += d.controller.getProcessingLock().isLocked() ? 1 : 0;
    });

    auto* track = d.addTrack ("Drums");

    for (int i = 0; i < 40; ++i)
    {
        // A region is added, the track renamed and the region moved in one edit cycle, so the
        // readers meet many short edits. For i = 3 the region starts at 1.5 and is moved to 1.6.
        d.host.edit ([&]
        {
            auto* region = d.addRegion (track, i * 0.5, i % 2 == 0 ? "M" : "N", 0.25);
            d.host.renameRegionSequence (track, "Drums " + std::to_string (i));
            d.host.movePlaybackRegion (region, i * 0.5 + 0.1);
        });
    }

    EXPECT_TRUE (zantic::test::waitUntil ([&] { return blocksWithLock.load() > 0; })) << "the lock is free between edits";
    // A loaded machine may not have run the readers yet.
    EXPECT_TRUE (zantic::test::waitUntil ([&] { return d.host.getAudioAccess().getNumReads() > 3; }));
    // The loops use the source's readers without checking them for null, so they have to be
    // stopped and joined before the host shuts down and those readers go.
    running = false;

    for (auto& t : threads)
        t.join();

    // This reader belongs to the test and has to be given up before the host takes the source
    // down.
    waveformReader.reset();
    EXPECT_EQ (failures.load(), 0);
    EXPECT_GT (d.host.getAudioAccess().getNumReads(), 3);
    d.host.shutDown();
    EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
}
