/*
 * Checks how an editor's editing track and loop range are kept in a ValueTree and found again in
 * an ARA document. A Scene holds the document, the view of one instance and the tree; saving
 * writes several clues about the track, and restoring picks a label from the tracks visible in
 * that view. Between the two, the tests rename tracks, delete clues or open other windows, so that
 * a particular clue or fallback has to decide. The loop range is read from the tree in the same
 * way, with the host's selection and then a fixed range behind it.
 */
#include "editor/ZanticAraEditorState.h"

#include "ara/AraDocumentView.h"
#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"

#include "ara/AraDocumentFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zantic::ara;
using zantic::test::AraDocument;

namespace
{
// The track must not be null and must be one of the controller's own, because the cast is
// unchecked. The interface returned is part of the track and lives no longer than it does.
RegionSequenceInterface* viewOf (juce::ARARegionSequence* track)   { return &static_cast<ZanticAraRegionSequence*> (track)->asInterface(); }

/** A document seen through the editor view of one instance (no window of its own), with the
    windows of other instances opened as a case needs them. */
struct Scene
{
    // Declared first, so it is destroyed last: the view and the windows below depend on its
    // controller and its host.
    AraDocument d;
    // Owned by the host; the first is the instance whose view is own.
    std::vector<juce::AudioProcessor*> instances;
    std::unique_ptr<AraDocumentView> own;
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    juce::ValueTree tree { "ui" };

    Scene()
    {
        instances.push_back (d.host.addInstance (std::make_unique<zantic::test::TestInstance>()));
        // The editor view fetched below exists because of this binding, so the order of the two
        // lines matters.
        d.host.bind (instances.front(), ARA::kARAEditorViewRole);
        own = std::make_unique<AraDocumentView> (d.controller, *d.host.extensionOf (instances.front())->getEditorView());
    }

    ~Scene()
    {
        // The windows go first, since JUCE wants an editor deleted before its processor and the
        // processors belong to the host in d.
        editors.clear();
        own.reset();
    }

    /** Another window on the document, editing the track (its view's own choice replaced). */
    ZanticEditor* openEditor (const juce::String& trackKey)
    {
        auto* p = d.host.addInstance (std::make_unique<ZanticPluginProcessor>());
        d.host.bind (p, ARA::kARAEditorViewRole);
        instances.push_back (p);
        // The caller owns what createEditor returns, so the window is kept here and stays open
        // until the Scene ends.
        editors.emplace_back (p->createEditor());
        auto* editor = static_cast<ZanticEditor*> (editors.back().get());
        // From now on this track counts as taken when the view under test looks for a free one.
        editor->setEditingTrackKey (trackKey);
        return editor;
    }

    DocumentViewInterface& document() const       { return *own; }

    std::vector<RegionSequenceInterface*> visible() const
    {
        auto all = document().getRegionSequences();
        const auto hidden = document().getHiddenRegionSequences();
        // remove_if keeps the order of what remains, so the "first free track" is the first in
        // document order. With Drums and Bass in the document and Drums hidden, Bass alone is
        // returned.
        all.erase (std::remove_if (all.begin(), all.end(), [&] (auto* s) { return std::find (hidden.begin(), hidden.end(), s) != hidden.end(); }),
                   all.end());
        return all;
    }

    /** Saves as the view does when it edits the track: the key, then the track's clues. */
    void saveEditing (juce::ARARegionSequence* track)
    {
        // The label is written here because saveTrackKeys is expected to add just the other clues.
        // Without a track the label is empty and null is passed on.
        tree.setProperty ("editingTrack", track != nullptr ? viewOf (track)->getTrackLabel() : juce::String(), nullptr);
        ZanticAraEditorState (tree, document()).saveTrackKeys (track != nullptr ? viewOf (track) : nullptr);
    }

    juce::String restore()
    {
        // A new state object is made for restoring, so nothing but the tree carries over from the
        // save.
        ZanticAraEditorState state (tree, document());
        return state.chooseEditingTrack (visible());
    }

    juce::String label (juce::ARARegionSequence* track)   { return viewOf (track)->getTrackLabel(); }
};
} // namespace

TEST (ZanticAraEditorState, SavesTheClipKeyIdentityNameFlagsAndOrderOfTheEditingTrack)
{
    // editing is an index into names, or -1 for no editing track; withRegion therefore needs an
    // index of 0 or more.
    struct Case { const char* what; std::vector<std::string> names; int editing; bool withRegion, duplicate, exactDuplicate; };
    const Case cases[] = {
        { "a name of its own", { "Bass", "Drums" }, 1, true, false, false },
        { "a name shared ignoring case", { "Drums", "drums" }, 1, true, true, false },
        { "a name shared exactly", { "Drums", "Drums" }, 0, true, true, true },
        { "a track without regions", { "Drums" }, 0, false, false, false },
        { "no editing track", { "Drums", "drums" }, -1, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scene s;
        std::vector<juce::ARARegionSequence*> tracks;

        for (const auto& name : c.names)
            tracks.push_back (s.d.addTrack (name));

        auto* editing = c.editing >= 0 ? tracks[(size_t) c.editing] : nullptr;
        auto* region = c.withRegion ? s.d.addRegion (editing, 2.0) : nullptr;
        s.saveEditing (editing);

        // A property that is not in the tree reads as an empty string, so these checks accept a
        // missing clue as well as an empty one.
        EXPECT_EQ (s.tree["editingRegionID"].toString().toStdString(), region != nullptr ? s.d.clipKey (region) : "");
        EXPECT_EQ (s.tree["editingTrackIdentity"].toString(),
                   editing != nullptr ? static_cast<ZanticAraRegionSequence*> (editing)->trackIdentity : juce::String());
        EXPECT_EQ (s.tree["editingTrackIdentity"].toString().length(), editing != nullptr ? 32 : 0);
        // Drums beside drums sets this flag but not the exact one; two tracks named Drums set
        // both. Without an editing track both stay false even though the names collide.
        EXPECT_EQ ((bool) s.tree["editingTrackDuplicate"], c.duplicate);
        EXPECT_EQ ((bool) s.tree["editingTrackExactDuplicate"], c.exactDuplicate);
        EXPECT_EQ (s.tree["editingTrackLabel"].toString().toStdString(), editing != nullptr ? c.names[(size_t) c.editing] : "");
        // A missing property would read as 0, so the -1 has to be written even when there is no
        // editing track.
        EXPECT_EQ ((int) s.tree["editingTrackOrder"], editing != nullptr ? editing->getOrderIndex() : -1);
    }
}

TEST (ZanticAraEditorState, FindsTheSavedTrackAgainByTheFirstClueThatStillHolds)
{
    struct Case
    {
        const char* what;
        /** Builds the document, saves, changes it as the host would; returns the expected track. */
        std::function<juce::ARARegionSequence* (Scene&)> setUp;
    };

    // The cases walk down the clues: identity, clip key of the region, order with name, label,
    // then the host's selection and the first free track. A case for a later clue deletes the
    // earlier ones, makes them out of date or does not write them at all.
    const Case cases[] = {
        { "renamed by the host: found by identity, under its new label",
          [] (Scene& s) {
              auto* drums = s.d.addTrack ("Drums");
              s.d.addTrack ("Bass");
              s.saveEditing (drums);
              // The saved label "Drums" now matches no track, and the result must be the new
              // label, "Kit".
              s.d.host.renameRegionSequence (drums, "Kit");
              return drums;
          } },
        { "no stored identity, renamed: the saved region's clip key finds its track",
          [] (Scene& s) {
              s.d.addTrack ("Bass");
              auto* perc = s.d.addTrack ("Perc");
              s.d.addRegion (perc, 3.0);
              s.saveEditing (perc);
              s.tree.removeProperty ("editingTrackIdentity", nullptr);
              // With the identity deleted and the saved name out of date, the clip key of the
              // region is left to lead to the track.
              s.d.host.renameRegionSequence (perc, "Percussion");
              return perc;
          } },
        { "Drums and drums, no identity: the region counts only on the track named exactly so",
          [] (Scene& s) {
              auto* upper = s.d.addTrack ("Drums");
              auto* lower = s.d.addTrack ("drums");
              // Both regions are added with the same arguments, so just their tracks set them
              // apart.
              s.d.addRegion (upper, 1.0);
              s.d.addRegion (lower, 1.0);
              s.saveEditing (lower);
              // These two flags together say that the name is shared when case is ignored but is
              // unique as written, which is why comparing it exactly is enough to pick lower.
              EXPECT_TRUE ((bool) s.tree["editingTrackDuplicate"]);
              EXPECT_FALSE ((bool) s.tree["editingTrackExactDuplicate"]);
              s.tree.removeProperty ("editingTrackIdentity", nullptr);
              // A label left in place could find the track directly and hide whether the region
              // does.
              s.tree.setProperty ("editingTrack", "", nullptr);
              return lower;
          } },
        { "two tracks named Drums, no identity: the position in the clip key decides",
          [] (Scene& s) {
              auto* first = s.d.addTrack ("Drums");
              auto* second = s.d.addTrack ("Drums");
              s.d.addRegion (first, 1.0);
              s.d.addRegion (second, 1.0);
              s.saveEditing (second);
              // Here even the exact name fits both tracks, so it cannot decide and the position
              // has to.
              EXPECT_TRUE ((bool) s.tree["editingTrackExactDuplicate"]);
              s.tree.removeProperty ("editingTrackIdentity", nullptr);
              s.tree.setProperty ("editingTrack", "", nullptr);
              return second;
          } },
        { "no identity and no region: order and name find it although the label changed",
          [] (Scene& s) {
              s.d.addTrack ("Bass");
              auto* drums = s.d.addTrack ("Drums");
              s.saveEditing (drums);
              s.tree.removeProperty ("editingTrackIdentity", nullptr);
              // No track has this label, but the stored order and name still describe the second
              // track.
              s.tree.setProperty ("editingTrack", "Drums [ARA 0123]", nullptr);
              return drums;
          } },
        { "a state of the other view (a label only), in another letter case",
          [] (Scene& s) {
              s.d.addTrack ("Bass");
              auto* drums = s.d.addTrack ("Drums");
              // Drums is expected although the case differs and a "|" stands in the middle, so the
              // comparison has to disregard both.
              s.tree.setProperty ("editingTrack", "dru|ms", nullptr);
              return drums;
          } },
        { "nothing matches, the host selected a track: that one",
          [] (Scene& s) {
              s.d.addTrack ("Bass");
              auto* perc = s.d.addTrack ("Perc");
              s.tree.setProperty ("editingTrack", "Gone", nullptr);
              // The selection is made in the first instance, the one whose view is being restored.
              s.d.host.setSelection (s.instances.front(), zantic::ara::testing::SimulatedAraHost::Selection { {}, { perc }, {} });
              return perc;
          } },
        { "nothing matches, the selected track is open in another editor: the first free one",
          [] (Scene& s) {
              auto* bass = s.d.addTrack ("Bass");
              auto* perc = s.d.addTrack ("Perc");
              s.openEditor ("Bass");
              s.openEditor ("Perc");
              s.d.host.setSelection (s.instances.front(), zantic::ara::testing::SimulatedAraHost::Selection { {}, { perc }, {} });
              // Added after both windows were opened, so it is the one track no editor shows. The
              // selected Perc is passed over because it is taken.
              auto* drums = s.d.addTrack ("Drums");
              (void) bass;
              return drums;
          } },
        { "nothing matches and nothing selected: the first track no other editor shows",
          [] (Scene& s) {
              s.d.addTrack ("Bass");
              auto* perc = s.d.addTrack ("Perc");
              s.openEditor ("Bass");
              return perc;
          } },
        { "every track taken: no editing track",
          [] (Scene& s) {
              s.d.addTrack ("Bass");
              // The single track is in use, so the expected result is an empty key and not a track
              // shared by two editors.
              s.openEditor ("Bass");
              return (juce::ARARegionSequence*) nullptr;
          } },
        { "the saved track is hidden: another one",
          [] (Scene& s) {
              auto* drums = s.d.addTrack ("Drums");
              auto* bass = s.d.addTrack ("Bass");
              s.saveEditing (drums);
              s.openEditor ("Drums");
              // Hidden in the view under test, so visible() leaves Drums out. Its saved identity
              // still exists in the document but must not bring it back.
              s.d.host.hideRegionSequences (s.instances.front(), { drums });
              return bass;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scene s;
        auto* expected = c.setUp (s);
        // The expected label is read after setUp has run, so a renamed track is compared under its
        // new name.
        EXPECT_EQ (s.restore(), expected != nullptr ? s.label (expected) : juce::String());
    }
}

TEST (ZanticAraEditorState, AnIdentityNotFoundYetStaysPendingAndIsKeptInTheTree)
{
    Scene s;
    auto* drums = s.d.addTrack ("Drums");
    s.tree.setProperty ("editingTrackIdentity", "0123456789abcdef0123456789abcdef", nullptr);

    ZanticAraEditorState state (s.tree, s.document());
    // No track has the saved identity, so the first free track is used for now and the identity is
    // remembered as pending.
    EXPECT_EQ (state.chooseEditingTrack (s.visible()), "Drums");
    EXPECT_EQ (state.getPendingTrackIdentity(), "0123456789abcdef0123456789abcdef");

    // Saving Drums would otherwise put its own identity in the tree, and the track that was really
    // saved could not be recognised when it turns up later.
    state.saveTrackKeys (viewOf (drums));
    EXPECT_EQ (s.tree["editingTrackIdentity"].toString(), "0123456789abcdef0123456789abcdef") << "a save keeps it while it is pending";
    // A search that finds nothing returns null and leaves the identity pending, so it can be
    // repeated.
    EXPECT_EQ (state.takePendingTrack(), nullptr);

    static_cast<ZanticAraRegionSequence*> (drums)->trackIdentity = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ (state.takePendingTrack(), viewOf (drums)) << "the document has the track now";
    // Once the track has been handed over nothing is pending any more.
    EXPECT_EQ (state.getPendingTrackIdentity(), "");
}

TEST (ZanticAraEditorState, ALoopMissingOrEmptyBecomesTheHostsSelectionElseFourSeconds)
{
    struct Case { const char* what; juce::var loop; std::optional<ARA::ARAContentTimeRange> selected; juce::Range<float> expected; };
    // The text is start and end, while a selection is start and duration: 3.0 with 2.5 becomes 3.0
    // to 5.5. The first number is the exact value of the float nearest to 1234.5678, so it reads
    // back unchanged. A written loop wins over the selection if its end lies after its start;
    // "7|7" and "9|2" do not qualify. A negative duration counts as 0, which gives 3.0 to 3.0 and
    // not the four-second range.
    const Case cases[] = {
        { "written in full", "1234.5677490234375|1240.25", std::nullopt, { 1234.5678f, 1240.25f } },
        { "an older six-digit state", "1234.57|1240", ARA::ARAContentTimeRange { 3.0, 2.5 }, { 1234.57f, 1240.0f } },
        { "missing: the host's selection", {}, ARA::ARAContentTimeRange { 3.0, 2.5 }, { 3.0f, 5.5f } },
        { "a selection of negative length: none long at its start", "", ARA::ARAContentTimeRange { 3.0, -1.0 }, { 3.0f, 3.0f } },
        { "empty without a selection", "7|7", std::nullopt, { 0.0f, 4.0f } },
        { "an end before the start", "9|2", std::nullopt, { 0.0f, 4.0f } },
        { "garbage and infinities", "x|inf", std::nullopt, { 0.0f, 4.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scene s;
        s.d.addTrack ("Drums");

        if (c.selected)
            s.d.host.setSelection (s.instances.front(), zantic::ara::testing::SimulatedAraHost::Selection { {}, {}, c.selected });

        // A void value leaves the property out altogether, unlike the empty string, which is
        // written.
        if (! c.loop.isVoid())
            s.tree.setProperty ("loopRange", c.loop, nullptr);

        EXPECT_EQ (ZanticAraEditorState (s.tree, s.document()).readLoopRange(), c.expected);
    }
}
