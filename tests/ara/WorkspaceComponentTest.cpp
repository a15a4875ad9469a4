/*
 * Checks which lanes WorkspaceComponent shows for an ARA document and how it follows the host. The
 * fixture binds an instance as editor view, wraps that view in an AraDocumentView and hands it to
 * a workspace that a test builds when it is ready. From there the tests set the editing track by
 * label, hide, remove or select through the host, and compare lanes, headers, bounds and the calls
 * a recording note row received. Lane changes asked for during a host edit wait for its end,
 * except that a removed track loses its lane at once.
 */
#include "editor/WorkspaceComponent.h"

#include "analysis/WaveformCache.h"
#include "common/RecordingNoteRow.h"
#include "common/UiTestKit.h"
#include "ara/AraDocumentView.h"
#include "editor/PlayHeadState.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "model/SongDataModelAra.h"

#include "ara/AraDocumentFixture.h"
#include "ara/AraTestSupport.h"

#include <gtest/gtest.h>

using namespace zantic::ara;
using namespace zantic::test;

namespace
{
// The cast is unchecked and relies on the document's controller making its sequences as
// ZanticAraRegionSequence. The result is compared by address with what a lane shows.
RegionSequenceInterface* viewOf (juce::ARARegionSequence* track)
{
    return &static_cast<ZanticAraRegionSequence*> (track)->asInterface();
}
} // namespace

/** An ARA workspace of 1024 x 544 in the simulated host's document, seen through the editor
    view the host bound to an instance: tracks "Drums" (a region at 1..3 s) and "Bass". */
class WorkspaceComponentTest  : public ::testing::Test
{
protected:
    WorkspaceComponentTest()
    {
        instance = d.host.addInstance (std::make_unique<TestInstance>());
        // The editor view role has to be bound before getEditorView is used below, since the view
        // comes with that role.
        d.host.bind (instance, ARA::kARAEditorViewRole);
        d.host.extensionOf (instance)->getEditorView()->setEditorOpen (true);   // what the instance's editor window does
        // Made while the document has no tracks yet, so the tracks below reach it as changes to a
        // live document.
        documentView = std::make_unique<AraDocumentView> (d.controller, *d.host.extensionOf (instance)->getEditorView());
        drums = d.addTrack ("Drums");
        bass = d.addTrack ("Bass");
        d.host.edit ([&] { d.addRegion (drums, 1.0, "M", 2.0); });
    }

    // The look and feel is detached while the workspace still exists. The workspace goes next
    // because it was built on a reference to documentView.
    ~WorkspaceComponentTest() override
    {
        if (workspace != nullptr)
            workspace->setLookAndFeel (nullptr);

        workspace.reset();
        documentView.reset();
    }

    // Kept out of the constructor so that a test can first put the host in some state, such as a
    // time selection. An empty factory gives the real note row.
    void build (const NoteRowFactory& factory)
    {
        workspace = std::make_unique<WorkspaceComponent> (*documentView, playHead, viewModel, d.controller.pitchModel,
                                                          *d.controller.getSongModel(), d.controller.settings,
                                                          *d.controller.waveformCache, commands, undo, d.controller.keyboardState,
                                                          factory);
        workspace->setLookAndFeel (laf.get());
        workspace->setBounds (0, 0, 1024, 544);
        workspace->setVisible (true);
    }

    void buildRecording()   { build (makeRecordingNoteRow (calls)); }

    // Tracks are chosen by this label, so the tests take it from the model instead of repeating
    // the name.
    static juce::String labelOf (juce::ARARegionSequence* track)   { return viewOf (track)->getTrackLabel(); }

    /** The sequence the workspace's only lane shows, or null without a lane. */
    RegionSequenceInterface* laneSequence() const
    {
        if (workspace->getNumLanes() == 0)
            return nullptr;

        EXPECT_EQ (workspace->getNumLanes(), 1);
        // Header and lane of one index must belong to the same sequence.
        EXPECT_EQ (workspace->getLaneHeader (0)->getRegionSequence(), workspace->getLane (0)->getRegionSequence());
        return workspace->getLane (0)->getRegionSequence();
    }

    // Counts header components among the workspace's children rather than asking for the number of
    // lanes, so a header left behind by a removed lane would show up.
    int laneHeadersShown() const
    {
        auto n = 0;

        for (auto* child : workspace->getChildren())
            n += dynamic_cast<AudioTrackHeaderAra*> (child) != nullptr ? 1 : 0;

        return n;
    }

    std::shared_ptr<ZanticLookAndFeel> laf = GetSharedLookAndFeel();
    AraDocument d;
    juce::AudioProcessor* instance = nullptr;
    std::unique_ptr<AraDocumentView> documentView;
    juce::ARARegionSequence* drums = nullptr;
    juce::ARARegionSequence* bass = nullptr;
    PlayHeadState playHead;
    ViewModel viewModel { &playHead };
    juce::UndoManager undo;
    juce::ApplicationCommandManager commands;
    NoteRowCalls calls;
    // Declared last and so destroyed first: it is built on references to the members above. For
    // the same reason viewModel follows the playHead it points to.
    std::unique_ptr<WorkspaceComponent> workspace;
};

TEST_F (WorkspaceComponentTest, OnlyTheEditingTrackGetsALaneAndItsHeader)
{
    buildRecording();
    EXPECT_EQ (laneSequence(), nullptr);
    // With no lane the view keeps the height of one, 80, and has room for its hint.
    EXPECT_EQ (workspace->getWaveformsView().getBounds().getHeight(), 80);
    EXPECT_EQ (workspace->getWaveformsView().getEmptyText(), "Select a track to edit");

    struct Step { const char* what; juce::String track; RegionSequenceInterface* lane; };
    const Step steps[] = {
        { "drums",           labelOf (drums), viewOf (drums) },
        { "bass",            labelOf (bass),  viewOf (bass) },
        { "no such track",   "Keys",          nullptr },
        { "drums again",     labelOf (drums), viewOf (drums) },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        workspace->setEditingTrack (step.track, {});
        EXPECT_EQ (laneSequence(), step.lane);
        EXPECT_EQ (laneHeadersShown(), step.lane != nullptr ? 1 : 0);
        EXPECT_EQ (calls.calls.back(), "SetTrack " + step.track);
    }

    // Header and lane widths, 146 + 866, leave 12 of the 1,024 pixels free. The lane's y is 0
    // where the header's is 35 because its bounds are relative to the waveforms view.
    EXPECT_EQ (workspace->getLaneHeader (0)->getBounds(), juce::Rectangle<int> (0, 35, 146, 80));
    EXPECT_EQ (workspace->getLane (0)->getBounds(), juce::Rectangle<int> (0, 0, 866, 80));
    EXPECT_EQ (viewModel.GetSongRange(), juce::Range<double> (0.0, 4.0)) << "the drums' region ends at 3 s";

    workspace->setEditingTrack (labelOf (drums), "M~1.00");
    // The group is selected after any change of track, so it is the last call recorded.
    EXPECT_EQ (calls.calls.back(), "SelectGroup M~1.00");
}

TEST_F (WorkspaceComponentTest, HidingAndShowingTheEditingTrackRemovesAndRestoresItsLane)
{
    buildRecording();
    workspace->setEditingTrack (labelOf (drums), {});
    auto* lane = workspace->getLane (0);

    d.host.hideRegionSequences (instance, {});
    // Comparing addresses shows that the lane is the same object and was not made anew.
    EXPECT_EQ (workspace->getLane (0), lane) << "an empty hide list after an empty one rebuilds nothing";

    d.host.hideRegionSequences (instance, { bass });
    EXPECT_EQ (laneSequence(), viewOf (drums));

    d.host.hideRegionSequences (instance, { drums });
    EXPECT_EQ (laneSequence(), nullptr);
    EXPECT_EQ (laneHeadersShown(), 0);

    // The workspace remembers the editing track while it is hidden, so no second setEditingTrack
    // is needed.
    d.host.hideRegionSequences (instance, {});
    EXPECT_EQ (laneSequence(), viewOf (drums));
    EXPECT_EQ (laneHeadersShown(), 1);
}

TEST_F (WorkspaceComponentTest, ARebuildAskedDuringAHostEditRunsAtItsEnd)
{
    buildRecording();
    d.host.beginEditing();
    workspace->setEditingTrack (labelOf (drums), {});
    EXPECT_EQ (laneSequence(), nullptr);
    // Tells a postponed rebuild from one that was done and found no track to show.
    EXPECT_FALSE (workspace->areLanesCurrent());

    d.host.endEditing();
    EXPECT_EQ (laneSequence(), viewOf (drums));
    EXPECT_TRUE (workspace->areLanesCurrent());
}

TEST_F (WorkspaceComponentTest, RemovingTheEditingTrackMidEditTakesLaneAndHeaderAtOnce)
{
    buildRecording();
    workspace->setEditingTrack (labelOf (drums), {});
    ASSERT_EQ (laneSequence(), viewOf (drums));

    d.host.beginEditing();
    d.host.removeRegionSequence (drums);
    // This cannot wait for endEditing, as the lane would go on referring to a sequence the host
    // has removed.
    EXPECT_EQ (workspace->getNumLanes(), 0) << "the lane goes while the host still edits";
    EXPECT_EQ (laneHeadersShown(), 0) << "and its header with it";
    EXPECT_EQ (workspace->getWaveformsView().getNumChildComponents(), 0);

    d.host.endEditing();
    // Lets queued updates run, to show that none of them brings the lane back.
    dispatchPendingMessages();
    EXPECT_EQ (workspace->getNumLanes(), 0);

    // A track of that name added later gets the lane again.
    auto* again = d.addTrack ("Drums");
    // No setEditingTrack was called again: the choice is kept by label and outlives the sequence.
    EXPECT_EQ (laneSequence(), viewOf (again));
}

TEST_F (WorkspaceComponentTest, TheHostsTimeSelectionSetsTheFirstVisibleRange)
{
    zantic::ara::testing::SimulatedAraHost::Selection selection;
    selection.timeRange = ARA::ARAContentTimeRange { 2.0, 3.0 };
    // Set before the workspace is built, so it is read as a starting state and not received as a
    // change.
    d.host.setSelection (instance, selection);
    buildRecording();
    // The host gives a start and a duration: 2 s plus 3 s ends at 5 s.
    EXPECT_EQ (viewModel.GetVisibleRange(), juce::Range<double> (2.0, 5.0));
}

TEST_F (WorkspaceComponentTest, TheRealNoteRowSitsUnderTheLaneOfTheEditingTrack)
{
    build ({});
    workspace->setEditingTrack (labelOf (drums), {});
    viewModel.SetVisibleRange (0.0, 4.0);
    const auto image = saveSnapshot (*workspace, "WorkspaceComponent", "drums-lane");
    // The row starts right under the lane, 35 + 80 = 115, and shares its left edge and width. 115
    // + 417 = 532 leaves 12 of the 544 pixels below.
    EXPECT_EQ (workspace->getNoteEditor().GetComponent().getBounds(), juce::Rectangle<int> (146, 115, 866, 417));
    // Four seconds over 866 pixels is about 216 a second, so the probe lies just past 2 s, inside
    // the region, and halfway down the 80 pixel lane.
    EXPECT_FALSE (near (pixelAt (image, 146 + 2 * 216 + 10, 35 + 40), juce::Colour (0xff555555)))
        << "the region at 1..3 s covers the lane's middle";
}
