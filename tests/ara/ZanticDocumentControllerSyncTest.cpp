/*
 * Checks that notes, mix settings and track identities from an ARA archive land on the right
 * tracks and regions of a live document. One test sends a whole simulated song through two store
 * and restore passes, each time into a document with other persistent ids, and compares text
 * descriptions of the note model. The other tests mostly restore archives written by hand into
 * small fixture documents, each pinning down a rule for matching archived results or groups. A
 * listener counts track list notifications, and hosts are shut down before their breaches are
 * read, so a breach during teardown fails the test as well.
 */
#include "ara/AraArchiveTestSupport.h"
#include "ara/AraDocumentFixture.h"

#include "model/Identifiers.h"

#include <gtest/gtest.h>

using namespace zantic;
using namespace zantic::test;
using zantic::ara::testing::SimulatedArchive;

namespace
{
struct TrackListCounter  : PitchModel::Listener
{
    void trackListChanged() override   { ++count; }
    int count = 0;
};

/** A host project as a musician builds it: two takes, tracks "Drums", "drums" and an unnamed one,
    the unnamed track's region split in two. Every project of a test is the same song, but each
    has its own persistent ids (the suffix), as a reloaded project's objects may. */
struct Project
{
    // Must stay the first member: the controller reference and the musical context below are both
    // taken from the host while the project is being constructed.
    ara::testing::SimulatedAraHost host { { true, true, true, true, createARAFactory() } };
    ZanticDocumentController& controller = *host.getSpecialisation<ZanticDocumentController>();
    juce::ARAMusicalContext* context = host.addMusicalContext ("song", { { 0.0, 0.0 }, { 2.0, 4.0 } });
    TrackListCounter trackLists;
    std::string suffix;
    std::vector<ZanticAraRegionSequence*> tracks;
    // Both ways of building give the same order: the region on "Drums", the one on "drums", then
    // the two halves on the unnamed track. The tests pair regions with their notes by this index.
    std::vector<juce::ARAPlaybackRegion*> regions;

    // The counter listens before build() runs, so its count covers the building of the document as
    // well as a restore in the same edit.
    explicit Project (std::string s)  : suffix (std::move (s))   { controller.pitchModel.addListener (&trackLists); }

    ~Project()
    {
        // The counter is destroyed before the host and its controller, so it has to be
        // unregistered here; the notifications of the shutdown no longer reach it.
        controller.pitchModel.removeListener (&trackLists);
        host.shutDown();
        EXPECT_EQ (host.getBreaches().total(), 0) << host.getBreaches().describe();
    }

    /** splitInEdit: the unnamed track's region is made whole, then cut in two in a later edit. */
    void build (bool splitInEdit)
    {
        // build() may itself be called inside an outer edit, as the reloaded projects do, so this
        // edit has to nest.
        host.edit ([&]
        {
            auto* a = host.addAudioSource ("A" + suffix, 1000.0, rampSamples (1, 20000));
            auto* b = host.addAudioSource ("B" + suffix, 1000.0, rampSamples (1, 20000));
            auto* ma = host.addAudioModification (a, "MA" + suffix);
            auto* mb = host.addAudioModification (b, "MB" + suffix);

            // An empty optional means that the host gives no name at all, which is not the same as
            // an empty name. The creation order also matters: "Drums" comes first, so it is
            // "drums" that becomes the later namesake.
            for (auto name : { std::optional<std::string> ("Drums"), std::optional<std::string> ("drums"), std::optional<std::string>() })
                tracks.push_back (static_cast<ZanticAraRegionSequence*> (host.addRegionSequence (name, context)));

            // This region and the next share a modification and a start time, so only their track
            // can tell their results apart.
            regions.push_back (host.addPlaybackRegion (ma, tracks[0], { 0.0, 4.0 }));
            regions.push_back (host.addPlaybackRegion (ma, tracks[1], { 0.0, 4.0 }));
            // With splitInEdit the region first covers 8.0 to 12.0 and is later cut to 8.0 to
            // 10.0. Otherwise it has its final length at once and the second half follows
            // directly.
            regions.push_back (host.addPlaybackRegion (mb, tracks[2], { 8.0, splitInEdit ? 4.0 : 2.0 }));

            if (! splitInEdit)
                regions.push_back (host.addPlaybackRegion (mb, tracks[2], { 10.0, 2.0, 2.0 }));
        });

        if (splitInEdit)
        {
            host.edit ([&]
            {
                auto shorter = host.propertiesOf (regions[2]);
                // Both durations shrink together. A region whose playback and modification lengths
                // differ would ask for time stretching, which the plug-in's factory does not
                // offer.
                shorter.durationInPlaybackTime = 2.0;
                shorter.durationInModificationTime = 2.0;
                host.updatePlaybackRegion (regions[2], shorter);
                // The second half takes up the source at 2.0, where the shortened first half
                // stops, so the two together still play what the whole region played.
                regions.push_back (host.addPlaybackRegion (regions[2]->getAudioModification(), tracks[2], { 10.0, 2.0, 2.0 }));
            });
        }
    }

    /** What the host maps when it restores an archive of the other project into this one. */
    zantic::ara::testing::SimulatedAraHost::RestoreFilter filterFrom (const Project& other) const
    {
        zantic::ara::testing::SimulatedAraHost::RestoreFilter filter;
        // Each pair runs from the id in the archive to the id in this project, for example "A" to
        // "A-reloaded". Swapping the two would leave the archived objects without a counterpart.
        filter.audioSourceIDs = { { "A" + other.suffix, "A" + suffix }, { "B" + other.suffix, "B" + suffix } };
        filter.audioModificationIDs = { { "MA" + other.suffix, "MA" + suffix }, { "MB" + other.suffix, "MB" + suffix } };
        return filter;
    }

    // Searches by the track's label instead of its bare name, because the label of a namesake also
    // carries its identity.
    int group (juce::ARARegionSequence* track)   { return controller.pitchModel.FindGroup (getAraTrackLabel (track)); }

    /** Per track: display name, view and mix settings, and the notes of each region. (Keys of
        namesakes hold the identity the track had when it got its key, so they are left out.) */
    std::string describe()
    {
        auto& model = controller.pitchModel;
        std::string text;

        for (auto* track : tracks)
        {
            const auto index = group (track);
            // Values are written with two decimals, so 1.5 reads "1.50" and a tiny rounding
            // difference from the archive need not spoil the comparison.
            text += model.GetGroupString (index, IDs::StemDisplayName).toStdString()
                  + " midi " + std::to_string (model.GetGroupBool (index, IDs::PlayMidi))
                  + " vol " + juce::String (model.GetGroupFloat (index, IDs::MidiVol), 2).toStdString()
                  + " pan " + juce::String (model.GetGroupFloat (index, IDs::AudioPlayPan), 2).toStdString()
                  + " audio " + juce::String (model.GetGroupFloat (index, IDs::AudioPlayVol), 2).toStdString() + ":";

            // Goes through the controller's own lookup from region to results, so a result stored
            // under a key that its region no longer has does not show up in the text.
            for (auto* region : track->getPlaybackRegions())
                text += " [" + notesText (controller.getResultsForRegion (region)) + "]";

            text += "\n";
        }

        return text;
    }
};
} // namespace

//==============================================================================
TEST (ZanticDocumentControllerSync, AProjectComesBackWithEveryTrackAndRegionUnderNewIdentities)
{
    Project first ("");
    // This project cuts its region in a later edit, while the two reloaded ones are built with
    // both halves at once. Equal descriptions therefore also show that the editing history of a
    // region does not matter.
    first.build (true);
    auto& model = first.controller.pitchModel;

    // One list for each entry of regions, in the same order. The last hit, at 2.3, lies in the
    // source range of the second half, 2.0 to 4.0, and not within 0.0 to 2.0.
    const std::vector<std::vector<std::pair<int, float>>> hits { { { 36, 0.5f }, { 38, 1.0f } }, { { 42, 0.25f } }, { { 36, 0.1f } }, { { 49, 2.3f } } };

    for (size_t i = 0; i < first.regions.size(); ++i)
    {
        auto* region = first.regions[i];
        model.SetResults ({ first.controller.getIdentityMap().identityOf (region), getAraTrackLabel (region->getRegionSequence()).toStdString(), 1, 0 },
                          drumResults (hits[i], region->getStartInPlaybackTime(), region->getDurationInPlaybackTime(),
                                       region->getStartInAudioModificationTime()),
                          PitchModel::freshResults);
    }

    // The three tracks get different settings, so a group restored to the wrong track, such as
    // "Drums" and "drums" changing places, alters the description.
    model.SetMidiVol (first.group (first.tracks[0]), 1.5f);
    model.SetAudioPlayPan (first.group (first.tracks[0]), -0.5f);
    model.SetPlayMidi (first.group (first.tracks[1]), true);
    model.SetAudioPlayVol (first.group (first.tracks[2]), 0.5f);
    const auto described = first.describe();

    const auto stored = first.host.storeArchive();
    ASSERT_TRUE (stored.succeeded);
    // The whole list is compared, so an additional or repeated progress report fails too. The
    // three values are exact as floats and need no tolerance.
    EXPECT_EQ (first.host.getArchiving().getArchivingProgress(), (std::vector<float> { 0.0f, 0.5f, 1.0f }));

    // The host reloads the project: new objects, new persistent ids, the archive restored in the
    // edit cycle that builds the document.
    Project second ("-reloaded");
    // The filter can be made before the project is built, since it depends on the two suffixes
    // alone.
    const auto filter = second.filterFrom (first);
    second.host.edit ([&]
    {
        // Building comes first: the restore needs the sources, modifications and tracks to exist
        // before it can match anything to them.
        second.build (false);
        EXPECT_TRUE (second.host.restoreArchive (stored.archive, &filter));
    });

    EXPECT_EQ (second.describe(), described);
    // Three tracks were added and an archive was restored, yet the outer edit reports the track
    // list once for all of it.
    EXPECT_EQ (second.trackLists.count, 1);

    for (size_t i = 0; i < first.tracks.size(); ++i)
        EXPECT_EQ (second.tracks[i]->trackIdentity, first.tracks[i]->trackIdentity) << "track " << i << " adopts its archived identity";

    for (auto* region : second.regions)
    {
        const auto results = second.controller.getResultsForRegion (region);
        ASSERT_NE (results, nullptr);
        EXPECT_DOUBLE_EQ (results->songStart, region->getStartInPlaybackTime());
    }

    // Stored again and restored into a third document: the same note model.
    const auto again = second.host.storeArchive();
    ASSERT_TRUE (again.succeeded);
    Project third ("-third");
    // Maps from the second project's ids, such as "A-reloaded", because the archive now comes from
    // there. The result is still compared with the first project's description, so a loss in
    // either pass shows.
    const auto thirdFilter = third.filterFrom (second);
    third.host.edit ([&]
    {
        third.build (false);
        EXPECT_TRUE (third.host.restoreArchive (again.archive, &thirdFilter));
    });

    EXPECT_EQ (third.describe(), described);
}

//==============================================================================
namespace
{
/** One document of the shared fixture, with archives written by hand. */
struct ZanticDocumentControllerSyncTest  : ::testing::Test
{
    // Declared before the controller reference, which is bound to a member of this document.
    AraDocument doc;
    ZanticDocumentController& controller = doc.controller;
    TrackListCounter trackLists;

    ZanticDocumentControllerSyncTest()   { controller.pitchModel.addListener (&trackLists); }

    ~ZanticDocumentControllerSyncTest() override
    {
        controller.pitchModel.removeListener (&trackLists);
        doc.host.shutDown();
        EXPECT_EQ (doc.host.getBreaches().total(), 0) << doc.host.getBreaches().describe();
    }

    void restore (const ArchiveWriter& writer, bool withDocument = true)
    {
        zantic::ara::testing::SimulatedAraHost::RestoreFilter filter;
        filter.documentData = withDocument;

        // The ids have not changed here, so each modification maps to itself. The list is taken at
        // the time of the call, so a test has to add its regions before it restores.
        for (auto* m : doc.source->getAudioModifications())
            filter.audioModificationIDs.emplace_back (m->getPersistentID(), m->getPersistentID());

        // Drops the notifications from setting up tracks and regions, so that a test sees those of
        // the restore alone.
        trackLists.count = 0;
        ASSERT_TRUE (doc.host.restoreArchive (writer.write(), &filter));
    }

    std::string notesOf (juce::ARAPlaybackRegion* region)   { return notesText (controller.getResultsForRegion (region)); }

    static ArchiveWriter::Region clip (std::string key, std::string track, std::string reference, std::vector<std::pair<int, float>> hits)
    {
        return { "r", std::move (key), std::move (track), std::move (reference), drumResults (hits) };
    }
};
} // namespace

TEST_F (ZanticDocumentControllerSyncTest, AnEditCycleWithoutARestoreChangesNothing)
{
    doc.addRegion (doc.addTrack ("Drums"), 0.0);
    // A deep copy is needed: a ValueTree is a handle to shared data, so a plain copy would change
    // along with the state and the comparison would always succeed.
    const auto before = controller.pitchModel.GetState().createCopy();
    trackLists.count = 0;
    doc.host.edit ([] {});
    EXPECT_EQ (trackLists.count, 0);
    EXPECT_TRUE (controller.pitchModel.GetState().isEquivalentTo (before));
}

TEST_F (ZanticDocumentControllerSyncTest, ResultsWithoutATreeFindTheirRegionsThroughCurrentTrackIdentities)
{
    auto* drums = doc.addTrack ("Drums");
    auto* perc = doc.addTrack ("Perc");
    auto* onDrums = doc.addRegion (drums, 0.0);
    auto* onPerc = doc.addRegion (perc, 0.0);
    // Planted by hand to see whether a restore without document data clears the table.
    controller.getRestoredTrackIdentities()["kept"] = drums;

    ArchiveWriter writer;
    // Both clips have the same key and a track name that no track bears, so the identity in the
    // reference is all that separates them. They are listed with "Perc" first, so matching by
    // position would swap 38 and 36.
    writer.modifications = { { "M", "take", { clip ("M~0.00", "Renamed", "ara-track:" + perc->trackIdentity.toStdString(), { { 38, 0.5f } }),
                                              clip ("M~0.00", "Renamed", "ara-track:" + drums->trackIdentity.toStdString(), { { 36, 0.5f } }) } } };
    restore (writer, false);

    EXPECT_EQ (notesOf (onDrums), "36@0.50");
    EXPECT_EQ (notesOf (onPerc), "38@0.50");
    EXPECT_EQ (controller.getRestoredTrackIdentities().count ("kept"), 1u) << "a pass without a tree leaves them";
    EXPECT_EQ (trackLists.count, 1);
}

TEST_F (ZanticDocumentControllerSyncTest, RegionResultsAreMatchedAsTheArchiveDescribesThem)
{
    struct Case
    {
        const char* what;
        std::vector<std::optional<std::string>> trackNames;
        // The first number is an index into trackNames; several regions may name the same track.
        std::vector<std::pair<size_t, double>> regions;   // track, start
        std::vector<ArchiveWriter::Region> clips;
        std::vector<std::string> expected;                // notes per region
    };

    // In the first case the clip for "drums" comes first in the archive but belongs to the second
    // region, hence 36 before 38. In the last case the region's key is "M~0.00", so the clip for
    // "M~5.00" finds nothing and the region reads "none".
    const Case cases[] = {
        { "namesakes in two letter cases, matched by exact name",
          { "Drums", "drums" }, { { 0, 0.0 }, { 1, 0.0 } },
          { clip ("M~0.00~zantic-clip:1:2", "drums", "drums", { { 38, 0.5f } }), clip ("M~0.00~zantic-clip:0:2", "Drums", "Drums", { { 36, 0.5f } }) },
          { "36@0.50", "38@0.50" } },
        { "an unnamed track's result spread over the unnamed tracks as copies",
          { std::nullopt, std::nullopt }, { { 0, 0.0 }, { 1, 0.0 } },
          { clip ("M~0.00", "", "no name", { { 42, 0.5f } }) },
          { "42@0.50", "42@0.50" } },
        { "the later of two equal clip keys wins",
          { "Drums" }, { { 0, 0.0 } },
          { clip ("M~0.00", "Drums", "Drums", { { 36, 0.5f } }), clip ("M~0.00", "Drums", "Drums", { { 38, 0.5f } }) },
          { "38@0.50" } },
        { "a result whose key names no region is dropped",
          { "Drums" }, { { 0, 0.0 } },
          { clip ("M~5.00", "Drums", "Drums", { { 36, 0.5f } }) },
          { "none" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own document, so no track or result is left over for the next one. It
        // also has to be shut down and checked here, because the fixture looks after its own
        // document only.
        AraDocument fresh;
        std::vector<juce::ARARegionSequence*> tracks;
        std::vector<juce::ARAPlaybackRegion*> regions;

        for (const auto& name : c.trackNames)
            tracks.push_back (fresh.addTrack (name));

        for (const auto& [track, start] : c.regions)
            regions.push_back (fresh.addRegion (tracks[track], start));

        ArchiveWriter writer;
        writer.version = 7;
        writer.modifications = { { "M", "take", c.clips } };

        zantic::ara::testing::SimulatedAraHost::RestoreFilter filter;
        filter.documentData = false;
        filter.audioModificationIDs = { { "M", "M" } };
        ASSERT_TRUE (fresh.host.restoreArchive (writer.write(), &filter));

        std::vector<std::string> notes;
        // Collects the addresses of the results, since equal text cannot show whether two regions
        // share one object.
        std::set<const void*> distinct;

        for (auto* region : regions)
        {
            const auto results = fresh.controller.getResultsForRegion (region);
            notes.push_back (notesText (results));

            if (results != nullptr)
                distinct.insert (results.get());
        }

        EXPECT_EQ (notes, c.expected);
        EXPECT_EQ (distinct.size(), (size_t) std::count_if (notes.begin(), notes.end(), [] (const std::string& n) { return n != "none"; }))
            << "every region holds its own results";

        fresh.host.shutDown();
        EXPECT_EQ (fresh.host.getBreaches().total(), 0) << fresh.host.getBreaches().describe();
    }
}

TEST_F (ZanticDocumentControllerSyncTest, TwoRegionsOfOneTrackWithOneIdentityGetTheirOwnKeys)
{
    auto* drums = doc.addTrack ("Drums");
    auto* first = doc.addRegion (drums, 0.0);
    auto* second = doc.addRegion (drums, 0.0);
    // The test depends on this clash: same modification, same start and same track give both
    // regions one identity before the restore.
    ASSERT_EQ (doc.identity (first), doc.identity (second));

    ArchiveWriter writer;
    writer.version = 7;
    writer.modifications = { { "M", "take", { clip ("M~0.00~zantic-clip:0:2", "Drums", "Drums", { { 36, 0.5f } }),
                                              clip ("M~0.00~zantic-clip:1:2", "Drums", "Drums", { { 38, 0.5f } }) } } };
    restore (writer, false);

    EXPECT_EQ (doc.identity (first), "M~0.00");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The first region keeps the plain key, and what follows the prefix in the second is left
    // open.
    EXPECT_EQ (doc.identity (second).rfind ("M~0.00~zantic-clip:r:", 0), 0u) << doc.identity (second);
    EXPECT_EQ (notesOf (first), "36@0.50");
    EXPECT_EQ (notesOf (second), "38@0.50");
}

TEST_F (ZanticDocumentControllerSyncTest, ArchivedGroupsComeBackOnTheirTracks)
{
    auto* drums = doc.addTrack ("Drums");
    auto* perc = doc.addTrack ("perc");
    auto* bass = doc.addTrack ("Bass");
    auto* region = doc.addRegion (drums, 0.0);
    doc.addRegion (bass, 2.0);
    // The archived name "Perc" differs from "perc" in its case, so the order 1 set here is what
    // links the track to its archived group.
    doc.host.setRegionSequenceOrder (perc, 1);
    auto& model = controller.pitchModel;
    // Set before the restore, so that a restore which resets groups missing from the archive would
    // be noticed.
    model.SetMidiVol (model.FindGroup ("Bass"), 1.75f);

    // "Drums" is an older group without track metadata (matched by name); "Perc" has no regions
    // and is matched by its order; the archive says nothing of "Bass".
    ArchiveWriter writer;
    writer.treeXml = "<PitchViewer>"
                     "<PitchGroup GroupName=\"Drums\" MidiVol=\"1.25\"/>"
                     "<PitchGroup GroupName=\"Perc\" MidiVol=\"0.5\" araTrackName=\"Perc\" araTrackIdentity=\"0123456789abcdef0123456789abcdef\" araTrackOrder=\"1\"/>"
                     "</PitchViewer>";
    writer.modifications = { { "M", "take", { clip ("M~0.00", "Drums", "Drums", { { 36, 0.5f } }) } } };
    restore (writer);

    EXPECT_FLOAT_EQ (model.GetGroupFloat (model.FindGroup ("Drums"), IDs::MidiVol), 1.25f);
    EXPECT_FLOAT_EQ (model.GetGroupFloat (model.FindGroup (getAraTrackLabel (perc)), IDs::MidiVol), 0.5f);
    // The display name stays the one the host gives, while the volume above and the identity below
    // come from the archived group.
    EXPECT_EQ (model.GetGroupString (model.FindGroup (getAraTrackLabel (perc)), IDs::StemDisplayName), "perc");
    EXPECT_EQ (perc->trackIdentity, "0123456789abcdef0123456789abcdef");
    EXPECT_FLOAT_EQ (model.GetGroupFloat (model.FindGroup ("Bass"), IDs::MidiVol), 1.75f) << "a track the archive does not know keeps its settings";
    EXPECT_EQ (notesOf (region), "36@0.50");
    EXPECT_EQ (trackLists.count, 1);
}
