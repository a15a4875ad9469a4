/*
 * Exercises how a document is stored to an archive and restored from one, using a simulated host
 * so that the bytes, progress reports and failures can be controlled. Stores go through the host
 * and are compared byte by byte or parsed back, while restores mostly start from archives built by
 * hand in a chosen version and layout. A restore first leaves clips and a track tree pending in
 * the controller, and the end of the edit cycle applies them, so the tests look at the pending
 * state before that point. Damaged input is expected to count as restored, with whatever was read
 * whole before the damage kept.
 */
#include "ara/AraArchiveTestSupport.h"
#include "ara/AraDocumentFixture.h"
#include "common/HostileXml.h"
#include "common/ScopedLogCapture.h"

#include "model/Identifiers.h"

#include <gtest/gtest.h>

#include <random>

using namespace zantic;
using namespace zantic::test;
using zantic::ara::testing::SimulatedArchive;

namespace
{
/** One document on a simulated host, with helpers to give regions results as the analysis would. */
struct ZanticDocumentControllerArchiveTest  : ::testing::Test
{
    // The document must be declared before the reference below, because members are initialised in
    // declaration order and the reference is taken from it.
    AraDocument doc;
    ZanticDocumentController& controller = doc.controller;

    ~ZanticDocumentControllerArchiveTest() override
    {
        // The host is shut down before the breaches are counted, so calls it objects to during
        // teardown fail the test as well. Every test in this fixture gets this check without
        // asking for it.
        doc.host.shutDown();
        EXPECT_EQ (doc.host.getBreaches().total(), 0) << doc.host.getBreaches().describe();
    }

    void giveResults (juce::ARAPlaybackRegion* region, const std::vector<std::pair<int, float>>& hits)
    {
        const auto label = doc.key (region->getRegionSequence());
        controller.pitchModel.SetResults ({ doc.identity (region), label, 1, 0 },
                                          drumResults (hits, region->getStartInPlaybackTime(), region->getDurationInPlaybackTime()),
                                          PitchModel::freshResults);
    }

    std::vector<std::string> pendingClips() const
    {
        std::vector<std::string> clips;

        for (const auto& c : controller.getPendingRestoredClips())
            clips.push_back (c.clipKey + " " + c.trackName.toStdString() + " " + c.trackReference.toStdString() + " " + notesText (c.results));

        return clips;
    }

    // What a restore left behind, copied out so it can still be checked after the edit cycle has
    // ended and the controller has moved on.
    struct Restored
    {
        bool restored = false;
        std::vector<std::string> clips;
        juce::ValueTree tree;
        std::vector<float> progress;
    };

    /** A restore inside an edit cycle, with what it left pending looked at before the end of the
        cycle applies it. */
    Restored restoreAndLook (const SimulatedArchive& archive, const zantic::ara::testing::SimulatedAraHost::RestoreFilter* filter = nullptr)
    {
        // The order matters: the restore has to lie between beginEditing and endEditing, and the
        // pending clips and tree have to be read before endEditing. With no filter, a null pointer
        // is passed on and the whole archive is restored.
        auto& archiving = doc.host.getArchiving();
        Restored result;
        doc.host.beginEditing();
        const auto reader = archiving.beginRestore (archive);
        result.restored = doc.host.getHostDocumentController().restoreObjectsFromArchive (reader, filter != nullptr ? filter->get() : nullptr);
        archiving.endRestore();
        result.clips = pendingClips();
        // A ValueTree is a handle to shared data, so only a deep copy is independent of what the
        // end of the cycle does with the pending tree.
        result.tree = controller.getPendingRestoredTree().createCopy();
        result.progress = archiving.getUnarchivingProgress();
        doc.host.endEditing();
        return result;
    }

    /** A document of three modifications with two analysed regions each, on two tracks. Names
        and identifiers are not ASCII, so damage can cut or corrupt multi-byte characters. */
    void makeThreeModifications()
    {
        // The two names contain UTF-8 sequences of two, three and four bytes, so a cut or an
        // overwritten byte can land inside sequences of each length.
        auto* drums = doc.addTrack ("Schlagzeug \xC3\xBC\xE2\x80\x93 \xF0\x9F\xA5\x81");
        auto* perc = doc.addTrack ("\xD0\x9F\xD0\xB5\xD1\x80\xD0\xBA");

        for (int m = 0; m < 3; ++m)
        {
            // Both regions of a round use the same id and so belong to one modification. For m = 2
            // they start at 20.0 on the first track and at 24.0 on the second, which gives six
            // regions in total.
            const auto id = "Aufnahme-\xC3\xA4" + std::to_string (m);
            giveResults (doc.addRegion (drums, m * 10.0, id, 2.0), { { 36, (float) m } });
            giveResults (doc.addRegion (perc, m * 10.0 + 4.0, id, 2.0), { { 38, (float) m } });
        }
    }
};

const std::string treeXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PitchViewer><PitchGroup GroupName=\"Drums\"/></PitchViewer>";
} // namespace

//==============================================================================
TEST_F (ZanticDocumentControllerArchiveTest, AnEmptyDocumentStoresVersionFlagTreeAndNoModifications)
{
    const auto stored = doc.host.storeArchive();
    ASSERT_TRUE (stored.succeeded);

    const auto xml = controller.pitchModel.GetState().createXml()->toString();
    // The expected bytes are spelled out by hand instead of with the archive helpers, which pins
    // the format itself: a 32-bit version, a 32-bit document data flag, the tree text with its
    // terminating zero, and a 64-bit modification count.
    juce::MemoryOutputStream expected;
    expected.writeInt (8);
    expected.writeInt (1);
    expected.writeString (xml);
    expected.writeInt64 (0);

    EXPECT_EQ (stored.archive.bytes, std::vector<uint8_t> ((const uint8_t*) expected.getData(), (const uint8_t*) expected.getData() + expected.getDataSize()));
    EXPECT_EQ (stored.archive.documentArchiveID, "com.Harlune.ZanticDrums.aradocumentarchive.1.0.1");
    // With no modifications there are no intermediate steps to report, so the final 1.0 is the
    // only progress value.
    EXPECT_EQ (doc.host.getArchiving().getArchivingProgress(), std::vector<float> { 1.0f });
    EXPECT_NE (xml.indexOf ("\r\n"), -1) << "the default text format ends lines with CR LF";
}

TEST_F (ZanticDocumentControllerArchiveTest, AStoreWritesEachRegionWithResultsUnderItsModification)
{
    auto* drums = doc.addTrack ("Drums");
    // A restore drops "|" from track names, as "Dr|ums" coming back as "Drums" shows in the
    // version test below. A name made only of that character would leave nothing to identify the
    // track, hence the track key in its place.
    auto* bar = doc.addTrack ("|");
    auto* named = doc.host.addPlaybackRegion (doc.host.addAudioModification (doc.source, "M1"), drums,
                                              [] { ara::testing::SimulatedAraHost::RegionSpec s { 0.0, 1.0 }; s.name = "Verse"; return s; }());
    // No name is set here, while the next region has a name that is set but empty. The store has
    // to tell the two apart: the first becomes "no name", the second stays "".
    auto* unnamedRegion = doc.host.addPlaybackRegion (doc.findModification ("M1"), drums, { 2.0, 1.0 });
    auto* emptyName = doc.host.addPlaybackRegion (doc.findModification ("M1"), bar, [] { ara::testing::SimulatedAraHost::RegionSpec s { 4.0, 1.0 }; s.name = ""; return s; }());
    auto* withoutResults = doc.addRegion (drums, 6.0, "M2");

    giveResults (named, { { 36, 0.5f } });
    giveResults (unnamedRegion, { { 38, 0.25f } });
    giveResults (emptyName, { { 42, 0.75f } });
    // Plants a reference from an earlier store on a region that has no results. A successful store
    // of the whole document has to remove it, because the new archive holds no clip it could point
    // to.
    controller.setCachedClipRef (withoutResults, "M2~6.00", "ara-track:old");

    const auto stored = doc.host.storeArchive();
    ASSERT_TRUE (stored.succeeded);
    const auto read = StoredArchive::read (stored.archive, true);
    ASSERT_TRUE (read.whole);
    ASSERT_EQ (read.modifications.size(), 2u);

    const auto& m1 = read.modifications[0];
    EXPECT_EQ (m1.id, "M1");
    EXPECT_EQ (m1.sourceId, "take");
    ASSERT_EQ (m1.regions.size(), 3u);

    const auto drumsRef = "ara-track:" + drums->trackIdentity.toStdString();
    EXPECT_EQ (m1.regions[0].name, "Verse");
    EXPECT_EQ (m1.regions[1].name, "no name") << "a region without a host name";
    EXPECT_EQ (m1.regions[2].name, "") << "an empty host name stays empty";
    EXPECT_EQ (m1.regions[0].trackName, "Drums");
    EXPECT_EQ (m1.regions[2].trackName, doc.key (bar)) << "a track called \"|\" is written under its track key";
    EXPECT_EQ (m1.regions[0].reference, drumsRef);
    EXPECT_EQ (m1.regions[0].clipKey, doc.clipKey (named));
    EXPECT_EQ (notesText (m1.regions[1].results), "38@0.25");

    // M2 keeps its entry in the archive although nothing is written below it, so it also counts as
    // one of the two progress steps: 0/2, 1/2 and the final 1.
    EXPECT_TRUE (read.modifications[1].regions.empty()) << "a region without results is left out";
    EXPECT_EQ (controller.getCachedClipRefs().count (withoutResults), 0u);
    ASSERT_EQ (controller.getCachedClipRefs().count (named), 1u);
    EXPECT_EQ (controller.getCachedClipRefs().at (named).second.toStdString(), drumsRef);

    EXPECT_EQ (doc.host.getArchiving().getArchivingProgress(), (std::vector<float> { 0.0f, 0.5f, 1.0f }));
}

TEST_F (ZanticDocumentControllerArchiveTest, APartialStoreWithoutDocumentDataGoesStraightToTheCount)
{
    auto* drums = doc.addTrack ("Drums");
    auto* region = doc.addRegion (drums, 0.0, "M1");
    doc.addRegion (drums, 4.0, "M2");
    giveResults (region, { { 36, 0.5f } });

    // Leaves out the document data and picks one of two modifications. The archive then has
    // neither flag nor tree, and the count follows the version directly, so the reader must be
    // told which layout to expect.
    zantic::ara::testing::SimulatedAraHost::StoreFilter filter;
    filter.documentData = false;
    filter.audioModificationsToStore = { doc.findModification ("M1") };

    const auto stored = doc.host.storeArchive (&filter);
    ASSERT_TRUE (stored.succeeded);
    const auto read = StoredArchive::read (stored.archive, false);
    EXPECT_TRUE (read.whole);
    EXPECT_EQ (read.version, 8);
    ASSERT_EQ (read.modifications.size(), 1u);
    EXPECT_EQ (read.modifications[0].id, "M1");
}

TEST_F (ZanticDocumentControllerArchiveTest, TheTrackTreeDescribesEveryTrackWithoutChangingTheNoteModel)
{
    auto* drums = doc.addTrack ("Drums");
    auto* stored = doc.addRegion (drums, 0.0, "M1");
    auto* elsewhere = doc.addRegion (drums, 4.0, "M2");
    giveResults (stored, { { 36, 0.5f } });
    giveResults (elsewhere, { { 38, 0.5f } });
    // This region is not part of the store below, so its clip lives in an older archive. The tree
    // must keep pointing at that older key instead of the key the region would get now.
    controller.setCachedClipRef (elsewhere, "OLD~4.00", "ara-track:old");
    controller.pitchModel.SetMidiVol (controller.pitchModel.FindGroup ("Drums"), 1.5f);

    // The copy is needed for the comparison to mean anything: a plain handle would share its data
    // with the model and would always match it.
    const auto before = controller.pitchModel.GetState().createCopy();

    zantic::ara::testing::SimulatedAraHost::StoreFilter filter;
    // Only the choice of modifications is narrowed. The document data stays switched on, so the
    // tree is written and still describes the regions of M2.
    filter.audioModificationsToStore = { doc.findModification ("M1") };
    const auto archive = doc.host.storeArchive (&filter);
    ASSERT_TRUE (archive.succeeded);

    EXPECT_TRUE (controller.pitchModel.GetState().isEquivalentTo (before)) << "the store works on a copy";

    const auto tree = juce::ValueTree::fromXml (StoredArchive::read (archive.archive, true).treeXml);
    // Groups sit in the stored tree at the same index as in the note model, so the model's group
    // index can be used to find the child.
    const auto group = tree.getChild (controller.pitchModel.FindGroup ("Drums"));
    EXPECT_EQ (group["araTrackName"].toString(), "Drums");
    EXPECT_EQ (group["araTrackIdentity"].toString(), drums->trackIdentity);
    EXPECT_FLOAT_EQ ((float) group[IDs::MidiVol], 1.5f);

    const auto regions = group.getChildWithName ("araTrackRegions");
    ASSERT_EQ (regions.getNumChildren(), 2);
    EXPECT_EQ (regions.getChild (0)["cachedId"].toString().toStdString(), doc.clipKey (stored)) << "stored here: its own key";
    EXPECT_EQ (regions.getChild (1)["cachedId"].toString(), "OLD~4.00") << "stored elsewhere: where it was stored last";
    EXPECT_EQ (regions.getChild (1)["modification"].toString(), "M2");
}

TEST_F (ZanticDocumentControllerArchiveTest, AWriterFailingAtAnyByteFailsTheStoreAndKeepsTheCachedReferences)
{
    makeThreeModifications();
    // Any region with results will do: a successful store writes its reference anew, so a value
    // planted here shows whether a failed store touched the cache.
    auto* anyRegion = doc.source->getAudioModifications().front()->getPlaybackRegions().front();
    const auto whole = doc.host.storeArchive();
    ASSERT_TRUE (whole.succeeded);

    for (size_t failAt = 0; failAt < whole.archive.bytes.size(); ++failAt)
    {
        // The successful store above, which supplies the archive's length, has already filled the
        // cache. Planting a recognisable value in each round makes a partly applied update visible
        // even when the write fails near the last byte.
        controller.setCachedClipRef (anyRegion, "BEFORE", "ara-track:before");
        // Held by value, so the later comparison is with the state before the store and not with
        // the live map.
        const auto refsBefore = controller.getCachedClipRefs();
        doc.host.getArchiving().failWriteAtByte = failAt;
        const auto stored = doc.host.storeArchive();

        ASSERT_FALSE (stored.succeeded) << "write failing at byte " << failAt;
        ASSERT_EQ (controller.getCachedClipRefs(), refsBefore) << "write failing at byte " << failAt;
        // Even a failed store has to finish its progress at 1.0.
        ASSERT_EQ (doc.host.getArchiving().getArchivingProgress().back(), 1.0f);
    }

    doc.host.getArchiving().failWriteAtByte.reset();
}

//==============================================================================
TEST_F (ZanticDocumentControllerArchiveTest, EveryArchiveVersionIsReadInItsOwnLayout)
{
    doc.addRegion (doc.addTrack ("Drums"), 0.0, "M");

    // One archive version with what a restore should make of it: whether the tree is read, and
    // which track reference the first clip ends up with.
    struct Case { int version; bool documentData; bool treeRead; std::string reference; };
    // Below version 3 no tree is read, versions 3 and 4 have one even without document data, and
    // from 5 on it depends on the document data. Versions below 8 use the track name as the
    // reference, while 8 and up use the stored one. Version 9 is read in the layout of 8, and -1
    // like the oldest versions.
    const Case cases[] = {
        { 1, true, false, "Drums" },  { 2, true, false, "Drums" },
        { 3, true, true, "Drums" },   { 3, false, true, "Drums" },
        { 4, true, true, "Drums" },   { 4, false, true, "Drums" },
        { 5, true, true, "Drums" },   { 5, false, false, "Drums" },
        { 6, true, true, "Drums" },   { 7, true, true, "Drums" },   { 7, false, false, "Drums" },
        { 8, true, true, "ara-track:abc" },  { 8, false, false, "ara-track:abc" },
        { 9, true, true, "ara-track:abc" },  { -1, true, false, "Drums" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("version " + std::to_string (c.version) + (c.documentData ? " with" : " without") + " document data");

        ArchiveWriter writer;
        writer.version = c.version;

        // Versions 5 and up carry the tree only when the store had document data, as the restore expects.
        if (c.version >= 3 && (c.version <= 4 || c.documentData))
            writer.treeXml = treeXml;

        // The first track name checks that "|" is removed, the second that an empty name becomes
        // "no name". Both regions carry the same stored reference, so it is visible whether a
        // version uses it or falls back to the name.
        writer.modifications = { { "M", "take", { { "region", "M~0.00", "Dr|ums", "ara-track:abc", drumResults ({ { 36, 0.5f } }) },
                                                  { "region", "M~1.00", "", "ara-track:abc", drumResults ({ { 38, 1.0f } }) } } } };

        zantic::ara::testing::SimulatedAraHost::RestoreFilter filter;
        filter.documentData = c.documentData;
        // Maps archived modification ids to the ids in the current document. Here both are the
        // same, and the region added at the top makes "M" exist.
        filter.audioModificationIDs = { { "M", "M" } };

        ScopedLogCapture log;
        const auto result = restoreAndLook (writer.write(), &filter);
        EXPECT_TRUE (result.restored);
        // Besides the clips, the missing log line shows that the archive was read to its end.
        // Reading a field too many or too few would shift everything that follows.
        EXPECT_FALSE (log.getLines().contains ("Incomplete ARA archive; keeping successfully read data.")) << log.getLines().joinIntoString ("\n");

        const auto emptyReference = c.version >= 8 ? std::string ("ara-track:abc") : std::string ("no name");
        EXPECT_EQ (result.clips, (std::vector<std::string> { "M~0.00 Drums " + c.reference + " 36@0.50",
                                                              "M~1.00 no name " + emptyReference + " 38@1.00" }));
        EXPECT_EQ (result.tree.isValid(), c.treeRead);
        EXPECT_EQ (result.progress, (std::vector<float> { 0.0f, 1.0f }));
    }
}

TEST_F (ZanticDocumentControllerArchiveTest, RestoredRegionIdsFollowTheModificationsCurrentId)
{
    ArchiveWriter writer;
    // The four regions cover the different ways an id can relate to its modification: matching it,
    // differing from it, standing without the attribute, and belonging to a modification the
    // filter does not map.
    writer.treeXml = "<PitchViewer><PitchGroup GroupName=\"Drums\" araTrackName=\"Drums\"><araTrackRegions>"
                     "<region id=\"OLD~0.00\" modification=\"OLD\" cachedId=\"OLD~0.00\" cachedTrack=\"ara-track:x\"/>"
                     "<region id=\"other~1.00\" modification=\"OLD\"/>"
                     "<region id=\"OLD~2.00~zantic-clip:0:2\"/>"
                     "<region id=\"GONE~3.00\" modification=\"GONE\"/>"
                     "</araTrackRegions></PitchGroup></PitchViewer>";
    // The second clip key starts with "x~" although it is stored under OLD, and GONE has no
    // mapping. Only the first clip can be moved to the new id, by exchanging the part before the
    // first "~": "OLD~0.00" becomes "NEW~0.00".
    writer.modifications = { { "OLD", "take", { { "r", "OLD~0.00", "Drums", "ara-track:x", drumResults ({ { 36, 0.5f } }) },
                                                { "r", "x~1.00", "Drums", "ara-track:x", drumResults ({ { 38, 0.5f } }) } } },
                             { "GONE", "take", { { "r", "GONE~3.00", "Drums", "ara-track:x", drumResults ({ { 42, 0.5f } }) } } } };

    doc.host.addAudioModification (doc.source, "NEW");
    zantic::ara::testing::SimulatedAraHost::RestoreFilter filter;
    filter.audioModificationIDs = { { "OLD", "NEW" } };

    auto& archiving = doc.host.getArchiving();
    // The steps are written out here because the rewritten tree and the map of restored ids are
    // checked inside the edit cycle, before its end applies what is pending.
    doc.host.beginEditing();
    const auto archive = writer.write();
    const auto reader = archiving.beginRestore (archive);
    ASSERT_TRUE (doc.host.getHostDocumentController().restoreObjectsFromArchive (reader, filter.get()));
    archiving.endRestore();

    const auto regions = controller.getPendingRestoredTree().getChild (0).getChildWithName ("araTrackRegions");
    EXPECT_EQ (regions.getChild (0)["id"].toString(), "NEW~0.00");
    EXPECT_EQ (regions.getChild (0)["cachedId"].toString(), "NEW~0.00");
    EXPECT_EQ (regions.getChild (0)["modification"].toString(), "NEW");
    EXPECT_EQ (regions.getChild (1)["id"].toString(), "other~1.00") << "an id of another modification keeps its text";
    EXPECT_EQ (regions.getChild (1)["modification"].toString(), "NEW");
    EXPECT_EQ (regions.getChild (2)["id"].toString(), "NEW~2.00~zantic-clip:0:2") << "without \"modification\", the id names it";
    EXPECT_EQ (regions.getChild (3)["id"].toString(), "GONE~3.00") << "an unmapped modification is left alone";

    EXPECT_EQ (pendingClips(), (std::vector<std::string> { "NEW~0.00 Drums ara-track:x 36@0.50" }))
        << "a key outside its modification and an unmapped modification are dropped";
    EXPECT_EQ (controller.getRestoredModificationIds(), (std::map<juce::String, juce::String> { { "OLD", "NEW" } }));
    doc.host.endEditing();
}

TEST_F (ZanticDocumentControllerArchiveTest, ABlockBrokenInTheSecondRegionOfTheThirdModificationKeepsWhatCameBefore)
{
    ArchiveWriter writer;

    for (int m = 0; m < 3; ++m)
    {
        const auto id = "M" + std::to_string (m);
        doc.host.addAudioModification (doc.source, id);
        // The last field marks a region whose block is broken, which is set only for the second
        // region of M2. Two clips each from M0 and M1 plus the first of M2 make the five that are
        // expected.
        writer.modifications.push_back ({ id, "take", { { "r", id + "~0.00", "Drums", "ara-track:x", drumResults ({ { 36, (float) m } }) },
                                                        { "r", id + "~1.00", "Drums", "ara-track:x", drumResults ({ { 38, (float) m } }), m == 2 } } });
    }

    zantic::ara::testing::SimulatedAraHost::RestoreFilter filter;
    filter.documentData = false;
    filter.audioModificationIDs = { { "M0", "M0" }, { "M1", "M1" }, { "M2", "M2" } };

    ScopedLogCapture log;
    const auto result = restoreAndLook (writer.write(), &filter);
    EXPECT_TRUE (result.restored) << "the host is told it worked";
    ASSERT_EQ (result.clips.size(), 5u);
    EXPECT_EQ (result.clips.back(), "M2~0.00 Drums ara-track:x 36@2.00");
    EXPECT_TRUE (log.getLines().contains ("Incomplete ARA archive; keeping successfully read data."));
    // A modification's step is reported only after its block has been read. The step of 2/3 is
    // therefore missing for the broken third one, while the final 1 is still reported.
    EXPECT_EQ (result.progress, (std::vector<float> { 0.0f, 1.0f / 3.0f, 1.0f }));
}

TEST_F (ZanticDocumentControllerArchiveTest, AnEmptyOrVersionZeroArchiveCountsAsRestoredWithNothingRead)
{
    // No bytes at all, version 0, and version 8 with just four bytes after it, which is too short
    // for the 64-bit modification count.
    for (const auto& bytes : { std::vector<uint8_t> {}, std::vector<uint8_t> { 0, 0, 0, 0, 0, 0, 0, 0 }, std::vector<uint8_t> { 8, 0, 0, 0, 0, 0, 0, 0 } })
    {
        SCOPED_TRACE (std::to_string (bytes.size()) + " bytes");
        ScopedLogCapture log;
        // The id has to be one the host accepts, otherwise the archive would be turned away before
        // its bytes are read.
        SimulatedArchive archive { ZanticDocumentController::compatibleDocumentArchiveID, bytes };
        EXPECT_TRUE (doc.host.restoreArchive (archive));
        EXPECT_TRUE (log.getLines().contains ("Incomplete ARA archive; keeping successfully read data."));
        EXPECT_TRUE (doc.host.getArchiving().getUnarchivingProgress().empty()) << "no progress before the version is known";
    }
}

TEST_F (ZanticDocumentControllerArchiveTest, TheHostOffersOnlyArchivesOfTheFactorysIds)
{
    auto archive = ArchiveWriter().write();
    EXPECT_TRUE (doc.host.isArchiveIdAccepted ("com.Harlune.ZanticDrums.aradocumentarchive.1.0.1"));
    EXPECT_TRUE (doc.host.isArchiveIdAccepted ("com.Harlune.ZanticDrums.aradocumentarchive.1.0.0"));
    archive.documentArchiveID = "com.Harlune.ZanticDrums.aradocumentarchive.2.0.0";
    EXPECT_FALSE (doc.host.restoreArchive (archive));
    // The refusal rests on the id alone: not one byte of the archive was requested.
    EXPECT_EQ (doc.host.getArchiving().getNumReads(), 0);
}

//==============================================================================
TEST_F (ZanticDocumentControllerArchiveTest, DamagedArchivesNeverCrashHangOrThrowAndKeepWhatWasReadWhole)
{
    makeThreeModifications();
    const auto whole = doc.host.storeArchive();
    ASSERT_TRUE (whole.succeeded);
    const auto numRegions = 6u;

    // Reduces a restore to whether the host was told it worked and how many clips were left
    // pending, the two facts the damage loops compare.
    const auto restore = [this] (const SimulatedArchive& archive, const zantic::ara::testing::SimulatedAraHost::RestoreFilter* filter = nullptr)
    {
        const auto result = restoreAndLook (archive, filter);
        return std::make_pair (result.restored, result.clips.size());
    };

    // The undamaged archive must give all six clips, or the limits checked below would prove
    // nothing.
    ASSERT_EQ (restore (whole.archive), std::make_pair (true, (size_t) numRegions));

    size_t previous = 0;

    for (size_t cut = 0; cut < whole.archive.bytes.size(); ++cut)
    {
        const auto [restored, clips] = restore (whole.archive.cutAt (cut));
        ASSERT_TRUE (restored) << "cut at " << cut;
        // Fewer than six even when only the final byte is missing, because that byte still belongs
        // to the last region. The count may also never fall as the cut moves towards the end.
        ASSERT_LT (clips, numRegions) << "cut at " << cut;
        ASSERT_GE (clips, previous) << "a longer archive keeps at least as much, cut at " << cut;
        previous = clips;
    }

    // The fixed seed repeats the same damage in every run, so the index in a failure message is
    // enough to find the archive again.
    std::mt19937 random (63);

    // Kept small enough for the sanitizer builds: scripts/fuzz mutates archives at length.
    for (int i = 0; i < 2000; ++i)
    {
        auto fuzzed = whole.archive;
        // Between one and eight bytes are changed. The clip count is not checked here, since a
        // random byte can hit a count, a name or the results; only the report to the host is
        // fixed.
        const auto changes = 1 + random() % 8;

        for (size_t c = 0; c < changes; ++c)
            fuzzed.bytes[random() % fuzzed.bytes.size()] = (uint8_t) random();

        ASSERT_TRUE (restore (fuzzed).first) << "fuzzed archive " << i;
    }

    // One invalid sequence written over, or into, each byte, the kinds taking turns: where it
    // lands in a name, the clip is left out; nothing reads or writes past the text.
    const std::string invalidSequences[] = { "\xC0\x80", "\x80", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80" };

    for (size_t at = 0; at < whole.archive.bytes.size(); ++at)
    {
        // With five kinds, byte 7 gets the third one, a lead byte without its continuation. Trying
        // one kind per position keeps the number of restores proportional to the archive's size.
        const auto& sequence = invalidSequences[at % std::size (invalidSequences)];
        auto over = whole.archive;
        for (size_t k = 0; k < sequence.size() && at + k < over.bytes.size(); ++k)
        {
            over.bytes[at + k] = (uint8_t) sequence[k];
        }

        // Overwriting keeps the length, whereas inserting moves all later bytes back, so the
        // fields behind that position are read from shifted data.
        auto into = whole.archive;
        into.bytes.insert (into.bytes.begin() + (std::ptrdiff_t) at, sequence.begin(), sequence.end());

        for (const auto* damaged : { &over, &into })
        {
            const auto [restored, clips] = restore (*damaged);
            ASSERT_TRUE (restored) << "invalid sequence at " << at;
            ASSERT_LE (clips, numRegions) << "invalid sequence at " << at;
        }
    }

    // Archives without document data, as a partial store writes them.
    zantic::ara::testing::SimulatedAraHost::RestoreFilter withoutDocument;
    withoutDocument.documentData = false;
    // The literal is split before the "0" because a hexadecimal escape takes in every hex digit
    // that follows it, so the digit would otherwise become part of the escape. The filter maps the
    // short archived id M0 to a modification that exists in this document.
    withoutDocument.audioModificationIDs = { { "M0", "Aufnahme-\xC3\xA4" "0" } };

    // A prepared archive and the number of clips that should survive it. The archive is built by a
    // function when its turn comes, so the large ones are not all held in memory at once. The flag
    // chooses between a restore of everything and one without document data.
    struct Hostile { const char* what; std::function<SimulatedArchive()> make; bool withDocument; size_t keeps; };
    const auto countAt = [&] (int64_t count)
    {
        ArchiveWriter writer;
        writer.modifications = { { "M0", "take", { { "r", "M0~0.00", "Drums", "ara-track:x", drumResults ({ { 36, 0.5f } }) } } } };
        auto archive = writer.write();
        // Without document data the modification count comes right after the four version bytes.
        // The patch leaves the real content alone, so the count no longer agrees with the single
        // entry behind it.
        std::memcpy (archive.bytes.data() + 4, &count, 8);
        return archive;
    };
    const auto regionCount = [&] (int32_t count)
    {
        ArchiveWriter writer;
        writer.modifications = { { "M0", "take", {} } };
        auto archive = writer.write();
        // Skips the version (4), the modification count (8), "M0" with its zero (3) and "take"
        // with its zero (5), which puts the region count at byte 20. The offset must change with
        // either name.
        std::memcpy (archive.bytes.data() + 4 + 8 + 3 + 5, &count, 4);
        return archive;
    };
    const auto deepTree = [] (int depth)
    {
        ArchiveWriter writer;
        std::string xml;

        for (int i = 0; i < depth; ++i)
            xml += "<a>";

        // The elements are opened and not closed, so the depth equals the number of tags. The
        // modification carries the document's own id because this archive is restored without a
        // filter that could map it.
        writer.treeXml = xml;
        writer.modifications = { { "Aufnahme-\xC3\xA4" "0", "take", { { "r", "Aufnahme-\xC3\xA4" "0~0.00", "Drums", "ara-track:x", drumResults ({ { 36, 0.5f } }) } } } };
        return writer.write();
    };

    const auto treeHolding = [] (const std::string& content)
    {
        ArchiveWriter writer;
        writer.treeXml = "<PitchViewer>" + content + "</PitchViewer>";
        writer.modifications = { { "Aufnahme-\xC3\xA4" "0", "take", { { "r", "Aufnahme-\xC3\xA4" "0~0.00", "Drums", "ara-track:x", drumResults ({ { 36, 0.5f } }) } } } };
        return writer.write();
    };

    // A false count must neither allocate nor loop by its value; reading stops where the data
    // does. With a count of 2 and one entry, that entry is kept. In the nested case the tree is
    // lost but the clip behind it is still read.
    std::vector<Hostile> hostile = {
        { "modification count 2^63 - 1", [&] { return countAt (std::numeric_limits<int64_t>::max()); }, false, 0 },
        { "modification count -5", [&] { return countAt (-5); }, false, 0 },
        { "modification count 2 with one entry", [&] { return countAt (2); }, false, 1 },
        { "region count 2^31 - 1", [&] { return regionCount (std::numeric_limits<int32_t>::max()); }, false, 0 },
        { "region count -1", [&] { return regionCount (-1); }, false, 0 },
        { "tree nested 1,000,000 deep", [&] { return deepTree (1000000); }, true, 1 },
    };

    // Regression: a depth check that ended tags and processing instructions where JUCE's parser
    // does not let these through, and the restore overflowed the host's stack.
    for (const auto& h : zantic::test::deepElementsPastACount (200000))
        hostile.push_back ({ h.what, [&, text = h.text] { return treeHolding (text); }, true, 1 });

    for (const auto& h : hostile)
    {
        SCOPED_TRACE (h.what);
        // A null filter asks for everything, including the tree, and is used just for the cases
        // that carry one. The others have no tree in the archive and need the filter that says so.
        const auto result = restoreAndLook (h.make(), h.withDocument ? nullptr : &withoutDocument);
        EXPECT_TRUE (result.restored);
        EXPECT_EQ (result.clips.size(), h.keeps);
        EXPECT_FALSE (result.tree.isValid()) << "deep text is refused as text that does not parse";
    }
}

// Regression: archived names went to JUCE's string functions unchecked, and a name that was not
// UTF-8 made the tree parser and the track-name handling read and write past it.
TEST_F (ZanticDocumentControllerArchiveTest, ClipsWhoseNamesAreNotUtf8AreLeftOutAndWholeOnesKept)
{
    doc.addRegion (doc.addTrack ("Drums"), 0.0, "M0");

    zantic::ara::testing::SimulatedAraHost::RestoreFilter withoutDocument;
    withoutDocument.documentData = false;
    withoutDocument.audioModificationIDs = { { "M0", "M0" } };

    using Region = ArchiveWriter::Region;
    // The intact clip stands last in each case and has its own note, 38, so finding it afterwards
    // shows that reading went on correctly past a rejected name.
    const auto good = Region { "r", "M0~1.00", "Dr\xC3\xBCms", "ara-track:x", drumResults ({ { 38, 0.5f } }) };
    // Fills in the results, so the table can leave them empty and show nothing but the names that
    // differ.
    const auto damagedRegion = [&] (Region r) { r.results = drumResults ({ { 36, 0.5f } }); return r; };

    struct Case { const char* what; std::vector<Region> regions; std::optional<std::string> tree; size_t keeps; bool treeKept; };
    // Each of the four texts of a region is damaged in turn: region name, clip key, track name and
    // reference. The tree cases check that the tree and the clips are judged separately. An entity
    // that refers to itself has no finite expansion, so that tree has to be refused.
    const Case cases[] = {
        { "whole names",                        { damagedRegion ({ "r", "M0~0.00", "Dr\xC3\xBCms", "ara-track:x", {} }), good }, std::nullopt, 2, false },
        { "track name with an overlong NUL",    { damagedRegion ({ "r", "M0~0.00", "Dr\xC0\x80ms", "ara-track:x", {} }), good }, std::nullopt, 1, false },
        { "clip key with a stray continuation", { damagedRegion ({ "r", "M0~0.00\x80", "Drums", "ara-track:x", {} }), good }, std::nullopt, 1, false },
        { "region name with a surrogate",       { damagedRegion ({ "\xED\xA0\x80", "M0~0.00", "Drums", "ara-track:x", {} }), good }, std::nullopt, 1, false },
        { "reference past U+10FFFF",            { damagedRegion ({ "r", "M0~0.00", "Drums", "ara-track:\xF4\x90\x80\x80", {} }), good }, std::nullopt, 1, false },
        { "track name with a lead byte before ASCII", { damagedRegion ({ "r", "M0~0.00", "Dr\xC3ms", "ara-track:x", {} }), good }, std::nullopt, 1, false },
        { "tree with a lead byte before ASCII", { good }, "<PitchViewer><PitchGroup GroupName=\"Dr\xC3ms\"/></PitchViewer>", 1, false },
        { "tree with non-ASCII names",          { good }, "<PitchViewer><PitchGroup GroupName=\"Dr\xC3\xBCms\"/></PitchViewer>", 1, true },
        { "tree declaring an entity made of itself", { good }, "<!DOCTYPE PitchViewer [<!ENTITY x \"&&x;\">]><PitchViewer><PitchGroup GroupName=\"&x;\"/></PitchViewer>", 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ArchiveWriter writer;
        writer.treeXml = c.tree;
        writer.modifications = { { "M0", "take", c.regions } };

        // The filter must match the layout that was written: a case with a tree is read with
        // document data, a case without one goes straight to the modification count.
        zantic::ara::testing::SimulatedAraHost::RestoreFilter withDocument = withoutDocument;
        withDocument.documentData = true;

        ScopedLogCapture log;
        const auto result = restoreAndLook (writer.write(), c.tree.has_value() ? &withDocument : &withoutDocument);

        EXPECT_TRUE (result.restored);
        EXPECT_EQ (result.clips.size(), c.keeps);
        EXPECT_EQ (result.tree.isValid(), c.treeKept);

        // Something counts as damaged when a clip was dropped or a tree that was present was
        // refused. A case without a tree also expects an invalid tree, but nothing was lost there,
        // so the log must stay empty; otherwise it holds exactly one line.
        const auto damaged = c.keeps < c.regions.size() || (c.tree.has_value() && ! c.treeKept);
        EXPECT_EQ (log.getLines().size(), damaged ? 1 : 0) << log.getLines().joinIntoString ("\n");

        if (c.keeps > 0)
        {
            EXPECT_NE (result.clips.back().find ("M0~1.00 Dr\xC3\xBCms ara-track:x 38@0.50"), std::string::npos) << result.clips.back();
        }
    }
}
