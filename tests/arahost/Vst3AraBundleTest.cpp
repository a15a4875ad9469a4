/*
 * Takes a real ARA plug-in bundle through the steps of a host, from loading and binding to
 * analysis, archiving and offline rendering, and checks what comes back. A global test environment
 * loads the bundle and initialises its ARA factory once, and the tests reach both through the
 * shared pointer `loaded`. OneTrackDocument wraps one document controller: build() makes its
 * objects, waitForNotes() pumps the run loop until the analysis is done, and reading or storing
 * comes after that. The assert callback gathers API violations in a shared list, which the fixture
 * empties before a test and turns into failures after it.
 */
#include "arahost/MemoryAraHost.h"
#include "arahost/Vst3AraBundle.h"
#include "arahost/Vst3AraInstance.h"
#include "arahost/Vst3HostRunLoop.h"

#include <ARA_Library/Debug/ARADebug.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

using namespace zantic::arahost;

namespace
{
// The environment variable and the macro share one name; the macro's path is the fallback, also
// when the variable is set but empty.
std::string bundlePath()
{
    // Another bundle can stand in for ours while developing the host side.
    if (const auto* path = std::getenv ("ZANTIC_ARA_TEST_BUNDLE"); path != nullptr && *path != 0)
        return path;

    return ZANTIC_ARA_TEST_BUNDLE;
}

// Held for each access to apiViolations, so a callback arriving on another thread cannot clash
// with the fixture reading or clearing the list.
std::mutex violationsLock;
std::vector<std::string> apiViolations;

void recordViolation (ARA::ARAAssertCategory category, const void*, const char* diagnosis)
{
    // A null diagnosis becomes empty text, since a std::string cannot be built from a null
    // pointer. Category 2 with "bad ref" is stored as "2: bad ref".
    const std::lock_guard<std::mutex> lock (violationsLock);
    apiViolations.push_back (std::to_string (category) + ": " + (diagnosis != nullptr ? diagnosis : ""));
}

// ARA takes the address of this function pointer, not the pointer itself, so it has to be a
// variable that outlives every use by the plug-in.
ARA::ARAAssertFunction assertFunction = &recordViolation;

/** The bundle is loaded, and its factory initialised, once for all tests, as a host does. */
struct LoadedBundle final : ::testing::Environment
{
    std::unique_ptr<Vst3AraBundle> bundle;
    // Declared after the bundle, so that even without TearDown() it would be destroyed first,
    // while the plug-in's code is still loaded.
    std::unique_ptr<Vst3AraInstance> firstInstance;
    // Set once the factory has been initialised; TearDown() uninitialises only then, and the
    // fixture fails its tests without it.
    bool araInitialised = false;

    void SetUp() override
    {
        // Comes before the bundle is loaded, so that assertions on the host side reach
        // recordViolation from the first call on.
        ARA::ARASetExternalAssertReference (&assertFunction);
        bundle = std::make_unique<Vst3AraBundle> (bundlePath());

        // As a DAW does, one instance exists before any document: with a document controller
        // made first, JUCE 8.0.8's VST3 wrapper here was seen to wait forever in createInstance
        // for a message queue that was gone.
        firstInstance = bundle->createInstance();

        // Goes on only when ARA 2.0 final lies within the factory's range of API generations. A
        // bundle that failed to load gives a null factory and skips the block; the fixture then
        // reports why.
        if (const auto* factory = bundle->getARAFactory();
            factory != nullptr && factory->lowestSupportedApiGeneration <= ARA::kARAAPIGeneration_2_0_Final
            && factory->highestSupportedApiGeneration >= ARA::kARAAPIGeneration_2_0_Final)
        {
            const ARA::ARAInterfaceConfiguration configuration { sizeof (ARA::ARAInterfaceConfiguration),
                                                                 ARA::kARAAPIGeneration_2_0_Final, &assertFunction };
            factory->initializeARAWithConfiguration (&configuration);
            araInitialised = true;
        }
    }

    void TearDown() override
    {
        // ARA is shut down first, while the factory and the code behind it are still in memory;
        // the instance and then the bundle follow.
        if (araInitialised)
            bundle->getARAFactory()->uninitializeARA();

        firstInstance.reset();
        bundle.reset();
    }
};

// Runs during static initialisation and merely registers the environment; GoogleTest calls SetUp()
// later, and owns and deletes the object. The cast is needed because the registration returns the
// base type.
LoadedBundle* const loaded = static_cast<LoadedBundle*> (::testing::AddGlobalTestEnvironment (new LoadedBundle));

struct Note
{
    int pitch;
    double startSeconds;
};

/** One ARA document of the plug-in with one track: a musical context, a region sequence, one
    audio source served from memory, its modification and one playback region. */
class OneTrackDocument
{
public:
    // Keeps its own copy of the audio. If the plug-in returns no controller, `controller` stays
    // null, so callers must check isValid() before build() or getController().
    OneTrackDocument (const MemoryAudio& audioToServe, double regionStartSeconds)
        : audio (audioToServe), regionStart (regionStartSeconds)
    {
        const ARA::ARADocumentProperties documentProperties { sizeof (ARA::ARADocumentProperties), "Drum test" };
        const auto* instance = getFactory()->createDocumentControllerWithDocument (&host.getHostInstance(), &documentProperties);

        if (instance != nullptr)
            controller = std::make_unique<ARA::Host::DocumentController> (instance);
    }

    ~OneTrackDocument()
    {
        if (controller == nullptr)
            return;

        // A document controller may only go once the host has taken its objects away.
        if (region != nullptr)
        {
            // Access to the samples is withdrawn before the edit cycle that destroys the source,
            // so the plug-in has stopped reading from it by then.
            controller->enableAudioSourceSamplesAccess (source, false);
            controller->beginEditing();
            // The reverse of the order in build(): each object goes before those it refers to, so
            // the region goes before its modification, sequence and context.
            controller->destroyPlaybackRegion (region);
            controller->destroyAudioModification (modification);
            controller->destroyAudioSource (source);
            controller->destroyRegionSequence (sequence);
            controller->destroyMusicalContext (context);
            controller->endEditing();
        }

        // Also reached when build() was never called, since the plug-in's controller has to be
        // ended even for an empty document.
        controller->destroyDocumentController();
    }

    static const ARA::ARAFactory* getFactory() { return loaded->bundle->getARAFactory(); }

    bool isValid() const { return controller != nullptr; }
    ARA::Host::DocumentController& getController() { return *controller; }
    ARA::ARAPlaybackRegionRef getRegion() const { return region; }
    MemoryAraHost& getHost() { return host; }
    // Song time at which the region ends: 88200 samples at 44100 Hz with a region start of 2.0
    // give 4.0.
    double getRegionEndSeconds() const { return regionStart + (double) audio.getNumSamples() / audio.sampleRate; }

    /** Creates the track's objects inside an edit cycle; with an archive, restores them from it
        in the same cycle, as a host does when it opens a song. */
    void build (MemoryArchive* archive = nullptr)
    {
        controller->beginEditing();

        // Objects are made in order of dependence, since each call needs the references returned
        // before it: the sequence names the context, the modification its source, and the region
        // all of the others.
        const ARA::ARAMusicalContextProperties contextProperties { sizeof (ARA::ARAMusicalContextProperties), "Song", 0, nullptr };
        context = controller->createMusicalContext (hostRef<ARA::ARAMusicalContextHostRef> (1), &contextProperties);

        const ARA::ARARegionSequenceProperties sequenceProperties { sizeof (ARA::ARARegionSequenceProperties), "Drums", 0, context, nullptr };
        sequence = controller->createRegionSequence (hostRef<ARA::ARARegionSequenceHostRef> (2), &sequenceProperties);

        // The persistent IDs here and in the modification are the same in every document of this
        // class. That is how the plug-in matches archived state to the newly made objects when
        // build() restores an archive.
        const ARA::ARAAudioSourceProperties sourceProperties { sizeof (ARA::ARAAudioSourceProperties), "drum-loop", "drum-loop-source",
                                                               audio.getNumSamples(), audio.sampleRate, (ARA::ARAChannelCount) audio.channels.size(),
                                                               ARA::kARAFalse, ARA::kARAChannelArrangementUndefined, nullptr };
        source = controller->createAudioSource (host.addAudio (audio), &sourceProperties);

        const ARA::ARAAudioModificationProperties modificationProperties { sizeof (ARA::ARAAudioModificationProperties), "drum-loop", "drum-loop-modification" };
        modification = controller->createAudioModification (source, hostRef<ARA::ARAAudioModificationHostRef> (3), &modificationProperties);

        const auto durationSeconds = (double) audio.getNumSamples() / audio.sampleRate;
        // The region covers the whole modification from 0.0, with the same duration in source time
        // and song time, so the material is moved to regionStart but not stretched.
        const ARA::ARAPlaybackRegionProperties regionProperties { sizeof (ARA::ARAPlaybackRegionProperties), ARA::kARAPlaybackTransformationNoChanges,
                                                                  0.0, durationSeconds, regionStart, durationSeconds,
                                                                  context, sequence, "drum-loop", nullptr };
        region = controller->createPlaybackRegion (modification, hostRef<ARA::ARAPlaybackRegionHostRef> (4), &regionProperties);

        if (archive != nullptr)
            restoredFromArchive = controller->restoreObjectsFromArchive (MemoryAraHost::toReaderRef (*archive), nullptr);

        controller->endEditing();
        // Until access is granted the plug-in cannot read samples, so this has to come before the
        // analysis request below.
        controller->enableAudioSourceSamplesAccess (source, true);

        // A plug-in need not analyse before a host asks it to.
        const auto* analysable = getFactory()->analyzeableContentTypes;
        // With a count of zero the search range is empty and no analysis is requested. The request
        // itself returns without the results; waitForNotes() waits for them.
        const auto count = getFactory()->analyzeableContentTypesCount;
        const ARA::ARAContentType notes[] = { ARA::kARAContentTypeNotes };

        if (std::find (analysable, analysable + count, notes[0]) != analysable + count)
            controller->requestAudioSourceContentAnalysis (source, 1, notes);
    }

    /** Lets the plug-in's notifications through, and serves its messages as a host's message
        thread does, until the region's notes are available. */
    bool waitForNotes (std::chrono::seconds limit = std::chrono::seconds (120))
    {
        // A steady clock keeps the limit right even if the system time is changed during the wait.
        const auto until = std::chrono::steady_clock::now() + limit;

        while (std::chrono::steady_clock::now() < until)
        {
            // Prompts the plug-in to deliver the model changes it has queued for the host.
            controller->notifyModelUpdates();

            // Both conditions are needed: an analysis that is no longer incomplete does not by
            // itself mean that the region offers notes.
            if (! controller->isAudioSourceContentAnalysisIncomplete (source, ARA::kARAContentTypeNotes)
                && controller->isPlaybackRegionContentAvailable (region, ARA::kARAContentTypeNotes))
                return true;

            // The analysis depends on the plug-in's timers, which run on this thread; a plain
            // sleep here would stall it until the limit.
            loaded->bundle->getRunLoop().pump (std::chrono::milliseconds (10));
        }

        return false;
    }

    // Returns an empty list when the plug-in gives no reader, so callers check the size before
    // using an element.
    std::vector<Note> readRegionNotes()
    {
        std::vector<Note> notes;
        const auto reader = controller->createPlaybackRegionContentReader (region, ARA::kARAContentTypeNotes, nullptr);

        if (reader == nullptr)
            return notes;

        for (ARA::ARAInt32 i = 0; i < controller->getContentReaderEventCount (reader); ++i)
        {
            // The event data belongs to the reader, so its values are copied out before the next
            // event is fetched and before the reader is destroyed.
            const auto* note = static_cast<const ARA::ARAContentNote*> (controller->getContentReaderDataForEvent (reader, i));
            notes.push_back ({ note->pitchNumber, note->startPosition });
        }

        controller->destroyContentReader (reader);
        return notes;
    }

    bool store (MemoryArchive& archive)
    {
        // Labels the archive with the ID of the format this factory writes. The null filter below
        // stores the whole document rather than a selection.
        archive.documentArchiveID = getFactory()->documentArchiveID;
        return controller->storeObjectsToArchive (MemoryAraHost::toWriterRef (archive), nullptr);
    }

    // Also false when build() was given no archive.
    bool wasRestored() const { return restoredFromArchive; }

private:
    MemoryAudio audio;
    double regionStart;
    // Declared before the controller, so it is destroyed after it: the controller was created with
    // a pointer to this host's instance.
    MemoryAraHost host;
    std::unique_ptr<ARA::Host::DocumentController> controller;
    ARA::ARAMusicalContextRef context = nullptr;
    ARA::ARARegionSequenceRef sequence = nullptr;
    ARA::ARAAudioSourceRef source = nullptr;
    ARA::ARAAudioModificationRef modification = nullptr;
    // Also tells the destructor whether build() has made objects that must be taken away.
    ARA::ARAPlaybackRegionRef region = nullptr;
    bool restoredFromArchive = false;

    // The plug-in hands these back in notifications this host does not tell apart.
    template <typename Ref>
    static Ref hostRef (std::uintptr_t id) { return reinterpret_cast<Ref> (id); }
};

struct Vst3AraBundleTest : ::testing::Test
{
    MemoryAudio drumLoop = readPcm16Wav (std::string (ZANTIC_TEST_FIXTURES) + "/ara/drum-loop.wav");

    void SetUp() override
    {
        // A fatal failure here keeps GoogleTest from running the test body, which is why the
        // bodies use the bundle and its factory without checking them again.
        ASSERT_TRUE (loaded->bundle->isLoaded()) << loaded->bundle->getError();
        ASSERT_TRUE (loaded->araInitialised) << "the bundle offers no ARA 2 factory";
        ASSERT_GT (drumLoop.getNumSamples(), 0) << "the drum loop fixture did not load";
        const std::lock_guard<std::mutex> lock (violationsLock);
        apiViolations.clear();
    }

    // Runs after the locals of the test body are gone, so violations raised while a document is
    // being destroyed count too.
    void TearDown() override
    {
        const std::lock_guard<std::mutex> lock (violationsLock);

        for (const auto& violation : apiViolations)
            ADD_FAILURE() << "ARA API violation: " << violation;
    }
};
} // namespace

TEST_F (Vst3AraBundleTest, EveryInstanceReportsTheFactoryOfTheMainFactoryClass)
{
    const auto* factory = loaded->bundle->getARAFactory();
    EXPECT_STRNE (factory->factoryID, "");
    EXPECT_STRNE (factory->plugInName, "");
    EXPECT_STRNE (factory->informationURL, "");
    EXPECT_STRNE (factory->documentArchiveID, "");

    const auto instance = loaded->bundle->createInstance();
    ASSERT_NE (instance, nullptr);
    const auto* entryFactory = instance->getEntryFactory();
    ASSERT_NE (entryFactory, nullptr);
    // Compares the text of the IDs, not the pointers, so two factory structs with the same ID
    // pass.
    EXPECT_STREQ (entryFactory->factoryID, factory->factoryID);
}

TEST_F (Vst3AraBundleTest, BindingGivesTheInterfacesOfTheAssignedRolesOnly)
{
    struct Case { const char* what; ARA::ARAPlugInInstanceRoleFlags roles; bool playback, editorRenderer, editorView; };
    const Case cases[] = {
        { "playback renderer",    ARA::kARAPlaybackRendererRole,                               true,  false, false },
        { "editor renderer",      ARA::kARAEditorRendererRole,                                 false, true,  false },
        { "editor view",          ARA::kARAEditorViewRole,                                     false, false, true  },
        { "all three",            ARA::kARAPlaybackRendererRole | ARA::kARAEditorRendererRole
                                      | ARA::kARAEditorViewRole,                               true,  true,  true  },
    };

    OneTrackDocument document (drumLoop, 0.0);
    ASSERT_TRUE (document.isValid());
    document.build();
    const auto route = loaded->bundle->getRoute();
    ASSERT_EQ (route.factory, loaded->bundle->getARAFactory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The holder lives for one pass of the loop, so each instance is gone before the next is
        // bound, and all are gone before the document.
        const auto bound = route.bindInstance (document.getController().getRef(), c.roles);
        ASSERT_NE (bound.extension, nullptr);
        EXPECT_EQ (bound.extension->playbackRendererInterface != nullptr, c.playback);
        EXPECT_EQ (bound.extension->editorRendererInterface != nullptr, c.editorRenderer);
        EXPECT_EQ (bound.extension->editorViewInterface != nullptr, c.editorView);
    }
}

TEST_F (Vst3AraBundleTest, TheLivePlugInServesItsMessagesFromTheHostRunLoop)
{
    // Offered no run loop, the plug-in ran its timers on a thread of its own, racing these calls.
    auto& runLoop = loaded->bundle->getRunLoop();
    ASSERT_GT (runLoop.getNumEventHandlers() + runLoop.getNumTimers(), 0u);

    OneTrackDocument document (drumLoop, 0.0);
    ASSERT_TRUE (document.isValid());
    document.build();

    // The analysis polls for its results on the plug-in's timer, which waits for this thread.
    ASSERT_TRUE (runLoop.waitForWork (std::chrono::seconds (60)));
    // Nothing has been pumped since the wait above, so the work found there must still be pending.
    EXPECT_TRUE (runLoop.waitForWork());
    EXPECT_GT (runLoop.pump(), 0);
    EXPECT_TRUE (document.waitForNotes());
}

TEST (Vst3AraBundle, AFileThatIsNoVst3BundleFailsWithAReason)
{
    struct Case { const char* what; std::string path; };
    // The cases fail at different stages: no file to open, a system library that loads but has no
    // VST3 entry, and a folder without a binary at the expected place.
    const Case cases[] = {
        { "missing file",          "/nonexistent/Nothing.vst3/Contents/x86_64-linux/Nothing.so" },
        { "library of no plug-in", "libm.so.6" },
        { "empty bundle folder",   ZANTIC_TEST_FIXTURES },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Vst3AraBundle bundle (c.path);
        EXPECT_FALSE (bundle.isLoaded());
        EXPECT_NE (bundle.getError().find (bundle.getBinaryPath()), std::string::npos) << bundle.getError();
        EXPECT_EQ (bundle.getARAFactory(), nullptr);
        EXPECT_EQ (bundle.createInstance(), nullptr);
    }
}

TEST (Vst3AraBundle, FindsTheBinaryInsideABundleFolder)
{
    EXPECT_EQ (Vst3AraBundle::binaryInsideBundle ("/a/Zantic Drums.vst3"), "/a/Zantic Drums.vst3/Contents/x86_64-linux/Zantic Drums.so");
    // A trailing slash must not end up in the name taken from the folder, which would otherwise be
    // empty.
    EXPECT_EQ (Vst3AraBundle::binaryInsideBundle ("/a/B.vst3/"), "/a/B.vst3/Contents/x86_64-linux/B.so");
}

TEST_F (Vst3AraBundleTest, AnalysesADrumSourceIntoNotesInSongTime)
{
    // A start other than zero tells song time from source time: a hit 0.5 s into the loop must be
    // reported at 8.5.
    constexpr double regionStart = 8.0;
    OneTrackDocument document (drumLoop, regionStart);
    ASSERT_TRUE (document.isValid());
    document.build();
    ASSERT_TRUE (document.waitForNotes());

    const auto notes = document.readRegionNotes();
    // Eight kick and snare hits in two bars, at least.
    ASSERT_GE (notes.size(), 8u);

    for (const auto& note : notes)
    {
        EXPECT_GE (note.startSeconds, regionStart - 0.05);
        EXPECT_LT (note.startSeconds, document.getRegionEndSeconds());
        EXPECT_GE (note.pitch, 27);
        EXPECT_LE (note.pitch, 87);
    }

    // The loop starts with a kick on its first sample.
    auto earliest = notes.front().startSeconds;

    // Searches for the earliest note, as the reader's order is not taken for granted.
    for (const auto& note : notes)
        earliest = std::min (earliest, note.startSeconds);

    EXPECT_NEAR (earliest, regionStart, 0.05);
}

TEST_F (Vst3AraBundleTest, AStoredArchiveBringsBackTheNotesWithoutTheAudio)
{
    MemoryArchive archive;
    std::vector<Note> analysed;
    {
        // The inner scope destroys this document before the restored one is made, so only the
        // archive and the list of notes carry over.
        OneTrackDocument document (drumLoop, 2.0);
        ASSERT_TRUE (document.isValid());
        document.build();
        ASSERT_TRUE (document.waitForNotes());
        analysed = document.readRegionNotes();
        ASSERT_FALSE (analysed.empty());
        ASSERT_TRUE (document.store (archive));
    }
    ASSERT_FALSE (archive.bytes.empty());

    // The restored song's audio is silence: notes can only come from the archive.
    auto silence = drumLoop;

    for (auto& channel : silence.channels)
        std::fill (channel.begin(), channel.end(), 0.0f);

    OneTrackDocument restored (silence, 2.0);
    ASSERT_TRUE (restored.isValid());
    restored.build (&archive);
    ASSERT_TRUE (restored.wasRestored());
    ASSERT_TRUE (restored.waitForNotes());

    const auto notes = restored.readRegionNotes();
    // Fatal on a mismatch, because the loop below uses one index for both lists. It also expects
    // the same order of notes.
    ASSERT_EQ (notes.size(), analysed.size());

    for (size_t i = 0; i < notes.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (notes[i].pitch, analysed[i].pitch);
        EXPECT_NEAR (notes[i].startSeconds, analysed[i].startSeconds, 1.0e-9);
    }
}

TEST_F (Vst3AraBundleTest, ABoundPlaybackRendererPlaysOnlyWhereItsRegionLies)
{
    constexpr double rate = 44100.0, regionStart = 2.0;
    constexpr int blockSize = 512;
    OneTrackDocument document (drumLoop, regionStart);
    ASSERT_TRUE (document.isValid());
    document.build();

    auto bound = loaded->bundle->getRoute().bindInstance (document.getController().getRef(), ARA::kARAPlaybackRendererRole);
    ASSERT_NE (bound.extension, nullptr);
    ASSERT_NE (bound.extension->playbackRendererInterface, nullptr);
    ARA::Host::PlaybackRenderer renderer (bound.extension);
    // The region is assigned before rendering starts and removed after it has stopped, so the
    // renderer's regions do not change while it plays.
    renderer.addPlaybackRegion (document.getRegion());

    // Offline, as a bounce: the renderer may wait for audio it is still copying from the host.
    // The output has the recording's channel count, which every renderer can play unconverted.
    const auto numChannels = (int) drumLoop.channels.size();
    ASSERT_TRUE (bound.instance->startRendering (rate, blockSize, numChannels, true));
    std::vector<std::vector<float>> output ((size_t) numChannels, std::vector<float> (blockSize));
    std::vector<float*> channels;

    for (auto& channel : output)
        channels.push_back (channel.data());

    double peakBefore = 0.0, peakWithin = 0.0;
    bool allFinite = true;
    // The loop runs in whole blocks and may pass this end: for 176400 samples the last block
    // starts at 176128 and runs to 176640.
    const auto end = (std::int64_t) (document.getRegionEndSeconds() * rate);

    for (std::int64_t position = 0; position < end; position += blockSize)
    {
        // Cleared for each block, so that sound left from the previous block is not measured again
        // if the renderer writes nothing.
        for (auto& channel : output)
            std::fill (channel.begin(), channel.end(), 0.0f);

        ASSERT_TRUE (bound.instance->render (channels.data(), blockSize, position, true));

        for (const auto& channel : output)
            for (int i = 0; i < blockSize; ++i)
            {
                // Time is worked out per sample because a block can straddle the region's start:
                // position 88064 with i = 136 is sample 88200, exactly 2.0 s.
                const auto seconds = (double) (position + i) / rate;
                const auto level = (double) std::abs (channel[(size_t) i]);
                // Checked apart from the peaks, since std::max keeps the old peak when the level
                // is NaN and would hide it.
                allFinite = allFinite && std::isfinite (channel[(size_t) i]);

                // Samples from 1.9 s up to 2.0 s count towards neither peak, which leaves room for
                // a slightly early onset.
                if (seconds < regionStart - 0.1)
                    peakBefore = std::max (peakBefore, level);
                else if (seconds >= regionStart)
                    peakWithin = std::max (peakWithin, level);
            }
    }

    bound.instance->stopRendering();
    renderer.removePlaybackRegion (document.getRegion());
    EXPECT_TRUE (allFinite);
    // Exactly zero, not just quiet: the renderer must add nothing ahead of its region.
    EXPECT_EQ (peakBefore, 0.0);
    EXPECT_GT (peakWithin, 0.05);
}
