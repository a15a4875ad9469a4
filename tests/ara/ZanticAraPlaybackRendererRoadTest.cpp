/*
 * Takes a two-track song through analysis, editing, storing, reopening and rendering, and compares
 * the samples with audio and notes worked out separately. AnalysedProject does the slow part once
 * and keeps the archive, the notes as text and the note layer it heard. Each test then builds a
 * new Project under other ids, restores the whole or a shortened archive into it, binds an
 * instance and waits for prepared audio before it renders. The expected output is hostAudio, plus
 * loneNotes where notes are on, and loneNotes needs the block sizes that render returned.
 */
#include "ara/AraTrackTable.h"
#include "core/StoredAnalysisResults.h"
#include "ara/ZanticAraPlaybackRenderer.h"
#include "core/ZanticPluginProcessor.h"
#include "model/Identifiers.h"
#include "support/ara/SimulatedRenderThread.h"

#include "ara/AraArchiveTestSupport.h"
#include "ara/AraPlaybackFixture.h"
#include "common/AsyncWait.h"
#include "common/DrumLoopWav.h"

#include <gtest/gtest.h>

#include <map>

using namespace zantic::ara;
using zantic::ara::testing::SimulatedAraHost;
using zantic::ara::testing::SimulatedArchive;
using zantic::ara::testing::SimulatedAudioAccess;
using zantic::ara::testing::SimulatedRenderThread;

namespace
{
constexpr double rate = 48000.0;
constexpr int songLength = 276000;   // 5.75 s: every region and silence after the last

/** The plug-in's rock loop at the source's rate, with a faint sweep on top so that a misplaced
    sample shows even where the drums are quiet. */
SimulatedAudioAccess::Samples drumTake (double seconds, double sourceRate, float seed)
{
    const auto file = juce::File::createTempFile (".wav");
    const auto written = zantic::test::writeDrumLoopWav (file, seconds, sourceRate);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (written ? formats.createReaderFor (file) : nullptr);

    if (reader == nullptr)
    {
        file.deleteFile();
        ADD_FAILURE() << "no drum loop";
        return {};
    }

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer (2, length);
    reader->read (&buffer, 0, length, 0, true, true);
    // The reader holds the file open, and some platforms refuse to delete an open file, so the
    // reader has to go first.
    reader.reset();
    file.deleteFile();

    // The sweep gives the result its shape, two channels of length samples. The loop below then
    // overwrites each sample with the drum value plus 5 % of the sweep: a drum sample of 0.5 over
    // a sweep sample of 0.2 becomes 0.51.
    auto samples = zantic::test::sweepSamples (2, length, seed);

    for (size_t c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            samples[c][(size_t) i] = buffer.getSample ((int) c, i) + 0.05f * samples[c][(size_t) i];

    return samples;
}

struct Takes
{
    // hostAudio reads 144000 samples of this take, which is 3 s at 48 kHz, so a shorter one would
    // be read past its end.
    SimulatedAudioAccess::Samples recording = drumTake (3.0, 48000.0, 0.0f);   // cut in two on "Kit"
    SimulatedAudioAccess::Samples loop = drumTake (2.0, 44100.0, 2.0f);        // resampled on "Perc"
};

/** One host project of the song, in one document. As the musician left it: "Kit" plays one
    48 kHz recording cut at 1.25 s (head: song 0 - 1.25 s, tail: 1.25 - 3 s, tail orange),
    "Perc" a 44.1 kHz loop from its 0.25 s at song 4 s for 1.5 s. Each project has its own
    persistent ids (the suffix), as a reopened project's objects may. */
struct Project
{
    explicit Project (const Takes& t, std::string s)  : takes (t), suffix (std::move (s)) {}

    ~Project()
    {
        // The editor was created by an instance that the host holds, and JUCE wants an editor gone
        // before its processor. The breaches are counted after the shutdown, so that those made
        // while the document is taken apart are included.
        editor.reset();
        host.shutDown();
        EXPECT_EQ (host.getBreaches().total(), 0) << host.getBreaches().describe();
    }

    const Takes& takes;
    const std::string suffix;
    // Has to stay ahead of controller and context, because members are initialised in the order of
    // their declaration and both are obtained from the host.
    SimulatedAraHost host { { true, true, true, true, createARAFactory() } };
    ZanticDocumentController& controller = *host.getSpecialisation<ZanticDocumentController>();
    juce::ARAMusicalContext* context = host.addMusicalContext ("song", { { 0.0, 0.0 }, { 2.0, 4.0 } });
    ZanticAraAudioSource* recording = nullptr;
    ZanticAraAudioSource* loop = nullptr;
    juce::ARARegionSequence* kit = nullptr;
    juce::ARARegionSequence* perc = nullptr;
    juce::ARAPlaybackRegion* head = nullptr;
    juce::ARAPlaybackRegion* tail = nullptr;
    juce::ARAPlaybackRegion* fill = nullptr;
    juce::AudioProcessor* instance = nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    static constexpr ARA::ARAColor orange { 1.0f, 0.5f, 0.0f };

    // Copies the pointers as they are now, so a call before the regions were added yields nulls.
    // bind goes through this list and must therefore come after the edit that creates the regions.
    std::vector<juce::ARAPlaybackRegion*> regions() const   { return { head, tail, fill }; }

    void addSources()
    {
        recording = static_cast<ZanticAraAudioSource*> (host.addAudioSource ("R" + suffix, 48000.0, takes.recording));
        loop = static_cast<ZanticAraAudioSource*> (host.addAudioSource ("L" + suffix, 44100.0, takes.loop));
    }

    /** The project as the musician left it, made in the open edit cycle. */
    void buildAsLeft()
    {
        addSources();
        auto* recordingTake = host.addAudioModification (recording, "MR" + suffix);
        kit = host.addRegionSequence ("Kit", context);
        perc = host.addRegionSequence ("Perc", context);
        head = host.addPlaybackRegion (recordingTake, kit, { 0.0, 1.25, 0.0 });
        // The numbers are song start, length and start in the source. The tail begins at 1.25 s in
        // both, exactly where the head ends, so the two regions play 0 to 3 s of the recording
        // without a gap.
        SimulatedAraHost::RegionSpec tailSpec { 1.25, 1.75, 1.25 };
        tailSpec.colour = orange;
        tail = host.addPlaybackRegion (recordingTake, kit, tailSpec);
        fill = host.addPlaybackRegion (host.addAudioModification (loop, "ML" + suffix), perc, { 4.0, 1.5, 0.25 });
    }

    /** The host reopens the project from an archive of the first project (no suffix), in the
        edit cycle that builds it, mapping that project's ids to this one's. */
    void reopen (const SimulatedArchive& archive)
    {
        // The first id of each pair is the one in the archive, the second that of the object built
        // here. With the suffix "-cut", what was stored for "MR" goes to "MR-cut".
        zantic::ara::testing::SimulatedAraHost::RestoreFilter filter;
        filter.audioSourceIDs = { { "R", "R" + suffix }, { "L", "L" + suffix } };
        filter.audioModificationIDs = { { "MR", "MR" + suffix }, { "ML", "ML" + suffix } };

        host.edit ([&]
        {
            buildAsLeft();
            host.restoreArchive (archive, &filter);
        });
    }

    void bind (ARA::ARAPlugInInstanceRoleFlags roles)
    {
        instance = host.addInstance (std::make_unique<ZanticPluginProcessor>());
        host.bind (instance, roles);

        for (auto* region : regions())
            host.assignToPlaybackRenderer (instance, region);
    }

    // Waits for the loop only once the recording is ready; false means that one of the two was not
    // prepared. hostAudio reads the loop's playback cache, so the tests wait here before they call
    // it.
    bool waitForPreparedAudio()
    {
        using zantic::test::AraPlaybackDocument;
        return AraPlaybackDocument::waitForPreparation (recording) && AraPlaybackDocument::waitForPreparation (loop);
    }

    PitchModel& model()                             { return controller.pitchModel; }
    int group (juce::ARARegionSequence* track)            { return model().FindGroup (getAraTrackLabel (track)); }
    void setPlayMidi (bool on)                      { for (auto* t : { kit, perc }) model().SetPlayMidi (group (t), on); }

    struct Rendered
    {
        juce::AudioBuffer<float> output;
        std::vector<int> blockSizes;
    };

    /** The song as the host renders it: realtime in blocks of 1 to 512 samples, offline of 64 to 512. */
    Rendered render (SimulatedRenderThread::Mode mode, juce::uint32 seed = 3)
    {
        SimulatedRenderThread thread (*instance, mode, rate, 512, seed);
        const auto realtime = mode == SimulatedRenderThread::Mode::realtime;
        EXPECT_TRUE (thread.renderAndWait ({ 0, songLength, true, realtime ? 1 : 64, 512 }));
        auto outputs = thread.takeOutputs();
        auto sizes = thread.takeBlockSizes();

        // Without output the result is an empty buffer. firstDifference then returns 0 against the
        // full song instead of -1, so a render that produced nothing cannot pass as equal.
        if (outputs.empty() || sizes.empty())
            return {};

        return { std::move (outputs.front()), std::move (sizes.front()) };
    }

    /** The host's own audio over the song: each region's samples at its song position, the
        44.1 kHz region as one continuous render from its start. */
    juce::AudioBuffer<float> hostAudio (bool withKit = true)
    {
        juce::AudioBuffer<float> expected (2, songLength);
        expected.clear();

        if (withKit)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 144000; ++i)   // head and tail: one piece of the recording
                    expected.setSample (ch, i, takes.recording[(size_t) ch][(size_t) i]);

        const int fillStart = 192000, fillLength = 72000;
        // A separate player over the loop's playback cache serves as the reference. It renders the
        // 72000 samples in one call, which keeps block edges out of the expected result.
        ResidentRegionPlayer reference (loop->getPlaybackCache(), 44100.0, 2, loop->getSampleCount(), rate, fillLength);
        juce::AudioBuffer<float> resampled (2, fillLength);
        reference.getReader().strict = true;
        // The fill starts 0.25 s into the loop, which is sample 11025 at 44.1 kHz or 12000 at the
        // song's rate. The last argument leads from the song position to that second figure: 12000
        // - 192000 = -180000.
        reference.seekTo (11025, fillStart, 12000 - fillStart);
        EXPECT_TRUE (reference.render (juce::AudioSourceChannelInfo (resampled)));

        for (int ch = 0; ch < 2; ++ch)
            expected.copyFrom (ch, fillStart, resampled, ch, 0, fillLength);

        return expected;
    }

    /** The notes of the regions played by a lone MIDI renderer per track, in the host's blocks
        (the sampler starts notes less than 32 samples apart together, so blocks matter). */
    juce::AudioBuffer<float> loneNotes (const std::vector<juce::ARAPlaybackRegion*>& played, const std::vector<int>& blockSizes)
    {
        juce::AudioBuffer<float> out (2, songLength);
        out.clear();

        for (auto* track : { kit, perc })
        {
            const auto label = getAraTrackLabel (track);
            ZanticMidiRenderer lone (&model(), &controller.synthFactory, [label] (const juce::String& t) { return t == label; });
            lone.getPlayer().prepareToPlay (512, rate);

            // Only the regions in played that lie on this track are loaded. The test with cut
            // archives passes just those that were read whole, and the others then have to stay
            // silent.
            for (auto* region : played)
                if (region->getRegionSequence() == track)
                    lone.addRegionTrack (juce::String (controller.resultKeyForRegion (region)));

            lone.syncTrackSettings (label);
            juce::AudioBuffer<float> block (2, 512);
            int done = 0;

            for (const auto size : blockSizes)
            {
                // The view shares the memory of block, limited to this block's size, and holds the
                // previous notes until it is cleared. Sizes above 512 would not fit.
                juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, size);
                view.clear();
                lone.renderNotes (view, done / rate);

                for (int ch = 0; ch < 2; ++ch)
                    out.addFrom (ch, done, view, ch, 0, size);

                done += size;
            }

            EXPECT_EQ (done, songLength);
        }

        return out;
    }
};

/** The first sample where the two differ by more than the tolerance, or -1. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance)
{
    // Goes through the overlap in song order, so the result is the earliest difference on either
    // channel. Equal samples with unequal lengths give the shorter length: 100 against 80 samples
    // returns 80.
    for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (std::abs (a.getSample (ch, i) - b.getSample (ch, i)) > tolerance)
                return i;

    return a.getNumSamples() == b.getNumSamples() ? -1 : std::min (a.getNumSamples(), b.getNumSamples());
}

juce::AudioBuffer<float> minus (juce::AudioBuffer<float> a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        a.addFrom (ch, 0, b, ch, 0, std::min (a.getNumSamples(), b.getNumSamples()), -1.0f);

    return a;
}

/** The project as first recorded ("Drums": the recording whole, cut in a later edit; "Perc" at
    3.5 s), analysed by the plug-in, then edited by the musician: "Drums" renamed "Kit", the
    fill moved to 4 s, the tail coloured; notes played on both tracks, "Perc" at half volume.
    Stored with what it plays. */
struct AnalysedProject
{
    Takes takes;
    SimulatedArchive archive;
    std::map<std::string, std::string> notesByRegion;   // "head", "tail", "fill"
    juce::AudioBuffer<float> noteLayer;                  // what its own renderer played of the notes, offline
    std::vector<int> noteLayerBlocks;                    // in blocks of these sizes

    AnalysedProject()
    {
        // Lives only as long as the constructor runs, so this project is closed before a test
        // reopens its archive.
        Project p (takes, "");

        p.host.edit ([&]
        {
            p.addSources();
            auto* recordingTake = p.host.addAudioModification (p.recording, "MR");
            p.kit = p.host.addRegionSequence ("Drums", p.context, ARA::ARAColor { 0.2f, 0.4f, 1.0f });
            p.perc = p.host.addRegionSequence ("Perc", p.context);
            p.head = p.host.addPlaybackRegion (recordingTake, p.kit, { 0.0, 3.0, 0.0 });
            p.fill = p.host.addPlaybackRegion (p.host.addAudioModification (p.loop, "ML"), p.perc, { 3.5, 1.5, 0.25 });
        });

        p.host.edit ([&]
        {
            // Both lengths shrink together, since in ARA a playback length that differs from the
            // length in the modification stands for time stretching.
            auto shorter = p.host.propertiesOf (p.head);
            shorter.durationInPlaybackTime = 1.25;
            shorter.durationInModificationTime = 1.25;
            p.host.updatePlaybackRegion (p.head, shorter);
            p.tail = p.host.addPlaybackRegion (p.head->getAudioModification(), p.kit, { 1.25, 1.75, 1.25 });
        });

        p.bind ((ARA::ARAPlugInInstanceRoleFlags) (ARA::kARAPlaybackRendererRole | ARA::kARAEditorViewRole));
        p.editor.reset (p.instance->createEditor());
        p.controller.analyseTrackNotes ("Drums");
        p.controller.analyseTrackNotes ("Perc");

        // Polls the controller on each try, then asks for empty task lists and for results on all
        // three regions. Empty lists alone would also hold for an analysis that ended without
        // giving a region its notes.
        const auto analysed = [&]
        {
            p.controller.pollAnalysis();
            const auto regions = p.regions();
            return p.controller.getRunningAudioToMidiTasks().empty() && p.controller.getQueuedAudioToMidiTasks().empty()
                && std::all_of (regions.begin(), regions.end(), [&] (auto* r) { return p.controller.getResultsForRegion (r) != nullptr; });
        };

        // After two minutes the constructor gives up and leaves archive empty. Both tests stop on
        // that: one asserts that the archive has bytes, the other that it has three entries.
        if (! zantic::test::waitUntil (analysed, 120000))
        {
            ADD_FAILURE() << "the analysis did not finish";
            return;
        }

        p.host.edit ([&]
        {
            p.host.renameRegionSequence (p.kit, "Kit");
            p.host.movePlaybackRegion (p.fill, 4.0);
            p.host.setPlaybackRegionColour (p.tail, Project::orange);
        });

        // Comes after the rename, because group looks for the track's present label.
        p.setPlayMidi (true);
        p.model().SetMidiVol (p.group (p.perc), 0.5f);

        const std::pair<const char*, juce::ARAPlaybackRegion*> named[] = { { "head", p.head }, { "tail", p.tail }, { "fill", p.fill } };

        for (const auto& [name, region] : named)
        {
            notesByRegion[name] = zantic::test::notesText (p.controller.getResultsForRegion (region));
            EXPECT_NE (notesByRegion[name], "empty") << name << ": the analysis found drums";
        }

        if (! p.waitForPreparedAudio())
            ADD_FAILURE() << "the host audio was not prepared";

        // The render holds host audio and notes together, and taking the host audio away leaves
        // the note layer. That subtraction rounds, so the layer is later compared with a tolerance
        // of 1.0e-5 and not exactly.
        auto rendered = p.render (SimulatedRenderThread::Mode::offline);
        noteLayer = minus (std::move (rendered.output), p.hostAudio());
        noteLayerBlocks = std::move (rendered.blockSizes);

        const auto stored = p.host.storeArchive();
        EXPECT_TRUE (stored.succeeded);
        archive = stored.archive;
    }
};

/** Made once: the analysis is the slow part, and both tests start from the same archive. */
const AnalysedProject& analysedProject()
{
    // A static in a function is built on the first call, so the analysis runs in whichever test
    // comes first, and its failures are reported there.
    static const AnalysedProject analysed;
    return analysed;
}

std::map<std::string, std::string> notesOf (Project& p)
{
    return { { "head", zantic::test::notesText (p.controller.getResultsForRegion (p.head)) },
             { "tail", zantic::test::notesText (p.controller.getResultsForRegion (p.tail)) },
             { "fill", zantic::test::notesText (p.controller.getResultsForRegion (p.fill)) } };
}

/** Where the parts of a stored archive end: the document's tree, then each region's entry. */
struct ArchiveLayout
{
    struct Entry { juce::String modificationId, clipKey; size_t end = 0; };

    size_t treeEnd = 0;
    std::vector<Entry> entries;

    static ArchiveLayout of (const SimulatedArchive& archive)
    {
        ArchiveLayout layout;
        juce::MemoryInputStream in (archive.bytes.data(), archive.bytes.size(), false);
        in.readInt();   // version
        in.readInt();   // document data follows
        in.readString();
        // The tree ends before the count of modifications. The bytes of that count and of a
        // modification's ids therefore fall into the span of the region entry that follows them.
        layout.treeEnd = (size_t) in.getPosition();

        for (auto m = in.readInt64(); m > 0 && ! in.isExhausted(); --m)
        {
            const auto modificationId = in.readString();
            in.readString();   // its source

            for (auto r = in.readInt(); r > 0; --r)
            {
                in.readString();   // region name
                const auto clipKey = in.readString();
                in.readString();   // track name
                in.readString();   // track reference
                EXPECT_NE (readNoteResults (in, 8), nullptr);
                layout.entries.push_back ({ modificationId, clipKey, (size_t) in.getPosition() });
            }
        }

        // The last entry must end at the last byte, which shows that the reads above kept step
        // with the stored fields.
        EXPECT_EQ (layout.entries.empty() ? 0 : layout.entries.back().end, archive.bytes.size());
        return layout;
    }

    /** The project's regions whose entries end within the first numBytes. */
    std::vector<juce::ARAPlaybackRegion*> regionsReadWhole (Project& p, size_t numBytes) const
    {
        // The archive holds the first project's keys, each starting with its modification id, so
        // the suffix is inserted right behind that id: a key starting with "MR" becomes one
        // starting with "MR-cut", the rest unchanged. An entry that ends exactly at numBytes still
        // counts as whole.
        std::vector<juce::ARAPlaybackRegion*> whole;

        for (const auto& e : entries)
            for (auto* region : p.regions())
                if (e.end <= numBytes
                    && p.controller.makeClipCacheKey (region)
                           == e.modificationId + juce::String (p.suffix) + e.clipKey.substring (e.modificationId.length()))
                    whole.push_back (region);

        return whole;
    }
};
} // namespace

//==============================================================================
TEST (ZanticAraPlaybackRenderer, AnAnalysedAndEditedProjectReopenedFromItsArchivePlaysItsAudioExactlyAndItsNotesOnTheRenamedTrack)
{
    const auto& analysed = analysedProject();
    ASSERT_FALSE (analysed.archive.bytes.empty());

    Project p (analysed.takes, "-reopened");
    p.reopen (analysed.archive);
    p.bind (ARA::kARAPlaybackRendererRole);
    ASSERT_TRUE (p.waitForPreparedAudio());

    EXPECT_EQ (notesOf (p), analysed.notesByRegion) << "each region's notes, the renamed track's and the moved region's too";

    // The fill was analysed at 3.5 s and moved to 4 s before storing, so its results must now
    // start at 4 s.
    for (auto* region : p.regions())
    {
        const auto results = p.controller.getResultsForRegion (region);
        ASSERT_NE (results, nullptr);
        EXPECT_DOUBLE_EQ (results->songStart, region->getStartInPlaybackTime());
    }

    EXPECT_TRUE (p.model().GetGroupBool (p.group (p.kit), IDs::PlayMidi));
    EXPECT_TRUE (p.model().GetGroupBool (p.group (p.perc), IDs::PlayMidi));
    EXPECT_FLOAT_EQ (p.model().GetGroupFloat (p.group (p.perc), IDs::MidiVol), 0.5f);

    {
        // Prepares the instance, since the schedule has no entries before that. The enclosing
        // block ends this thread object before render creates its own on the same instance.
        SimulatedRenderThread prepared (*p.instance, SimulatedRenderThread::Mode::realtime, rate, 512);
        auto* renderer = dynamic_cast<ZanticAraPlaybackRenderer*> (p.host.extensionOf (p.instance)->getPlaybackRenderer());
        ASSERT_NE (renderer, nullptr);
        const auto& schedule = renderer->getSchedule();
        const auto tailEntry = std::find_if (schedule.begin(), schedule.end(), [&] (const auto& e) { return e.region == p.tail; });
        ASSERT_NE (tailEntry, schedule.end());
        EXPECT_EQ (tailEntry->predecessor, renderer->getResidentPlayer (p.head)) << "the tail continues the head";
    }

    const auto hostAudio = p.hostAudio();
    // Uses the block sizes of the first project's offline render, because the comparison with its
    // note layer only holds on the same block boundaries.
    const auto notes = p.loneNotes (p.regions(), analysed.noteLayerBlocks);
    // Without these two checks one silent note layer could equal another and the comparison would
    // prove nothing. The spans are Kit's 0 to 3 s and Perc's 4 to 5.5 s.
    ASSERT_GT (notes.getMagnitude (0, 0, 144000), 0.01f) << "Kit's notes";
    ASSERT_GT (notes.getMagnitude (0, 192000, 72000), 0.01f) << "Perc's notes";
    EXPECT_EQ (firstDifference (notes, analysed.noteLayer, 1.0e-5f), -1) << "the notes sound as they did before the project was closed";

    using Mode = SimulatedRenderThread::Mode;
    struct Case { const char* what; bool playMidi, kitAudio; Mode mode; };
    const Case cases[] = {
        { "notes off, realtime blocks of random sizes", false, true, Mode::realtime },
        { "notes off, offline",                         false, true, Mode::offline },
        { "notes on, realtime blocks of random sizes",  true, true, Mode::realtime },
        { "notes on, offline",                          true, true, Mode::offline },
        { "Kit's audio off silences only its audio",    true, false, Mode::offline },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.setPlayMidi (c.playMidi);
        p.model().SetPlayAudio (p.group (p.kit), c.kitAudio);
        const auto rendered = p.render (c.mode);
        const auto& output = rendered.output;
        auto expected = c.kitAudio ? hostAudio : p.hostAudio (false);

        if (c.playMidi)
        {
            const auto layer = p.loneNotes (p.regions(), rendered.blockSizes);

            for (int ch = 0; ch < 2; ++ch)
                expected.addFrom (ch, 0, layer, ch, 0, songLength);
        }

        // Host audio alone must match exactly, hence the tolerance of zero. Adding notes rounds,
        // and the order of the additions may differ from the renderer's, so those cases are
        // allowed 1.0e-5.
        const auto at = firstDifference (output, expected, c.playMidi ? 1.0e-5f : 0.0f);
        EXPECT_EQ (at, -1) << output.getSample (0, std::max (at, 0)) << " instead of " << expected.getSample (0, std::max (at, 0));

        if (! c.playMidi)
        {
            EXPECT_EQ (output.getMagnitude (144000, 48000), 0.0f) << "silence between the tracks' regions";
            EXPECT_EQ (output.getMagnitude (264000, songLength - 264000), 0.0f) << "silence after the last region";

            // Sample 60000 is the cut at 1.25 s. The step from the sample before it must equal the
            // recording's own step, which a fade or a restart at the cut would change.
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (output.getSample (ch, 60000) - output.getSample (ch, 59999),
                           analysed.takes.recording[(size_t) ch][60000] - analysed.takes.recording[(size_t) ch][59999])
                    << "the cut steps only as the recording does";
        }
    }
}

TEST (ZanticAraPlaybackRenderer, AProjectReopenedFromACutArchivePlaysWhatWasReadWholeAndNothingElse)
{
    const auto& analysed = analysedProject();
    const auto layout = ArchiveLayout::of (analysed.archive);
    ASSERT_EQ (layout.entries.size(), 3u);

    // One cut at random inside the tree and inside each region's entry.
    juce::Random random (65);
    std::vector<size_t> cuts;
    size_t from = 0;

    for (const auto end : { layout.treeEnd, layout.entries[0].end, layout.entries[1].end, layout.entries[2].end })
    {
        // nextInt returns 0 up to one less than the span, so a cut stays short of the part's end.
        // A part from 100 to 160 is cut at 100 to 159, and a cut at 100 keeps the previous part
        // whole and nothing of this one.
        cuts.push_back (from + (size_t) random.nextInt ((int) (end - from)));
        from = end;
    }

    for (const auto cut : cuts)
    {
        SCOPED_TRACE ("cut at " + std::to_string (cut) + " of " + std::to_string (analysed.archive.bytes.size()));
        Project p (analysed.takes, "-cut");
        p.reopen (analysed.archive.cutAt (cut));
        p.bind (ARA::kARAPlaybackRendererRole);
        ASSERT_TRUE (p.waitForPreparedAudio());

        const auto whole = layout.regionsReadWhole (p, cut);
        const auto notes = notesOf (p);
        const std::pair<const char*, juce::ARAPlaybackRegion*> named[] = { { "head", p.head }, { "tail", p.tail }, { "fill", p.fill } };

        for (const auto& [name, region] : named)
        {
            if (std::find (whole.begin(), whole.end(), region) != whole.end())
                EXPECT_EQ (notes.at (name), analysed.notesByRegion.at (name)) << name;
            else
                EXPECT_EQ (p.controller.getResultsForRegion (region), nullptr) << name << " was not read whole";
        }

        // Switched on here, so the outcome does not hinge on whether the cut archive still held
        // this setting. loneNotes works from the same model as the plug-in, so whatever mix was
        // restored applies to both.
        p.setPlayMidi (true);
        const auto rendered = p.render (SimulatedRenderThread::Mode::offline);
        // The host's regions and samples are rebuilt by buildAsLeft and do not come from the
        // archive, so the full host audio is expected wherever the cut falls.
        auto expected = p.hostAudio();
        const auto wholeNotes = p.loneNotes (whole, rendered.blockSizes);

        for (int ch = 0; ch < 2; ++ch)
            expected.addFrom (ch, 0, wholeNotes, ch, 0, songLength);

        EXPECT_EQ (firstDifference (rendered.output, expected, 1.0e-5f), -1);
    }
}
