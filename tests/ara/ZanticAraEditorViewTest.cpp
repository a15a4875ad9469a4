/*
 * Drives real editor windows on a simulated host's document and checks which track, region, time
 * range and loop they end up with after selections, renames, removals and reopening. AraViewScene
 * holds the document and its windows, and the tests act on the host and then read the view, its
 * frame and its processor. Tracks are added before a window opens, because the view picks its
 * editing track while it opens. What outlives a window lies in two places: the processor's UI
 * state, written as the view closes, and the controller's settings, which the windows of one
 * document share.
 */
#include "editor/ZanticAraEditorView.h"

#include "common/AsyncWait.h"
#include "common/UiTestKit.h"
#include "ara/ZanticAraPlaybackRegion.h"
#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"
#include "editor/ToolbarComboItems.h"
#include "lookandfeel/DrumTheme.h"
#include "model/SongDataModelAra.h"
#include "noteeditor/NoteEditor.h"

#include "ara/AraDocumentFixture.h"
#include "noteeditor/NoteEditorTestKit.h"

#include <gtest/gtest.h>

#include <deque>

using namespace zantic::ara;
using zantic::test::AraDocument;
using zantic::test::makeDrumResults;

namespace
{
// The cast is unchecked and relies on the plug-in's own controller having created the track. Tests
// compare the returned address, so it stands for the track's identity as the view sees it.
RegionSequenceInterface* viewOf (juce::ARARegionSequence* track)   { return &static_cast<ZanticAraRegionSequence*> (track)->asInterface(); }
PlaybackRegionInterface* viewOf (juce::ARAPlaybackRegion* region)  { return &static_cast<ZanticAraPlaybackRegion*> (region)->asInterface(); }

/** Drum results of a region with a few hits in its first 1.5 s, as the analysis would store them. */
std::shared_ptr<AAudioToPitch::OutputResults> drumResults (double songStart, double songEnd)
{
    // Source times: the region starts at the source's start.
    return makeDrumResults ({ { 0.25f, 36, 0.9f }, { 0.5f, 38, 0.9f }, { 0.75f, 42, 0.9f }, { 1.0f, 36, 0.9f }, { 1.5f, 46, 0.9f } },
                            songStart, songEnd);
}
} // namespace

/** A simulated host's document with plug-in editor windows open on it, each showing its ARA
    view with the real note editor. Following the host's selection starts switched on. */
struct AraViewScene
{
    // Only the editor is owned here. The processor was handed to the simulated host, so its
    // pointer is good only as long as the host keeps the instance.
    struct Window
    {
        ZanticPluginProcessor* processor = nullptr;
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        // Needs an open window: once close() has reset the editor there is nothing to dereference,
        // and view() goes through here too.
        ZanticEditor& frame() const               { return *static_cast<ZanticEditor*> (editor.get()); }
        ZanticAraEditorView& view() const         { return *dynamic_cast<ZanticAraEditorView*> (frame().getView()); }
    };

    AraDocument d;
    // A deque, since tests keep the reference from one open() while calling it again: adding at
    // the end leaves references to earlier windows valid, which a growing vector would not.
    std::deque<Window> windows;

    AraViewScene()    { d.controller.settings.SetValueAndSave ("FollowDawSelection", true); }
    // The windows go while the document still exists, because a closing view writes into the UI
    // state of a processor that was given to d.host.
    ~AraViewScene()
    {
        for (auto& w : windows)
            close (w);
    }

    /** A new instance bound as editor view; its window opens unless asked not to. */
    Window& open (bool openWindow = true)
    {
        Window w;
        w.processor = static_cast<ZanticPluginProcessor*> (d.host.addInstance (std::make_unique<ZanticPluginProcessor>()));
        // The role comes before the window, because reopen() asserts that the editor it creates
        // shows the ARA view.
        d.host.bind (w.processor, ARA::kARAEditorViewRole);
        // From here on the scene holds the window, so the code below uses the stored element and
        // no longer the moved-from local.
        windows.push_back (std::move (w));

        if (openWindow)
            reopen (windows.back());

        return windows.back();
    }

    /** The window saves its view's state as it closes. */
    void close (Window& w)    { w.editor.reset(); }

    // Close the window first. createEditor() runs before reset() lets an old editor go, so an
    // editor still open would save its state too late for the new one to restore it.
    void reopen (Window& w)
    {
        w.editor.reset (w.processor->createEditor());
        // A failed assertion returns from this function only: the window is left without its size
        // and the calling test carries on.
        ASSERT_NE (dynamic_cast<ZanticAraEditorView*> (w.frame().getView()), nullptr) << "an editor view of the document shows the ARA view";
        w.editor->setSize (1024, 600);
    }

    // A selection lists playback regions first, then tracks, then an optional time range, so { {},
    // { bass }, {} } selects one track and nothing else.
    void select (Window& w, zantic::ara::testing::SimulatedAraHost::Selection selection)   { d.host.setSelection (w.processor, selection); }

    // Stores results without running an analysis. They span exactly the region's playback range
    // and are filed under the region's identity and the track's key, so the track must already
    // have its final name.
    void addResults (juce::ARARegionSequence* track, juce::ARAPlaybackRegion* region)
    {
        const auto range = viewOf (region)->getPlaybackRange();
        d.controller.pitchModel.SetResults ({ d.identity (region), d.key (track), 1, 0 }, drumResults (range.getStart(), range.getEnd()),
                                            PitchModel::restoredResults);
    }

    static NoteEditor& noteEditorOf (ZanticAraEditorView& view)   { return *dynamic_cast<NoteEditor*> (view.getNoteEditor()); }
};

// The scene is inherited so that tests can call open() and select() directly, and gtest builds a
// new one for each test. The restore test below makes its own scenes instead, as it needs one per
// case.
class ZanticAraEditorViewTest  : public ::testing::Test,
                                 protected AraViewScene
{
};

TEST_F (ZanticAraEditorViewTest, TheTrackChooserTellsNamesAlikeApartByTheirPlaceAndKeepsTheLabelsAsKeys)
{
    auto* upper = d.addTrack ("Drums");
    d.addTrack ("Bass");
    auto* lower = d.addTrack ("drums");
    // Order index 2 is shown to the user as track 3. Only names that have a namesake, ignoring
    // case, get the place added, so Bass stays plain.
    d.host.setRegionSequenceOrder (lower, 2);
    auto& w = open();

    auto& box = w.view().getToolbar().getTrackChooser()->comboBox;
    juce::StringArray texts;

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    EXPECT_TRUE (texts.contains ("Drums (track 1)")) << texts.joinIntoString (", ");
    EXPECT_TRUE (texts.contains ("drums (track 3)")) << texts.joinIntoString (", ");
    EXPECT_TRUE (texts.contains ("Bass"));
    EXPECT_EQ (w.view().getEditingTrack(), d.key (upper).c_str()) << "the first free track";
    // With the bare name as its key, the second track would differ from the first one's only by
    // case.
    EXPECT_NE (d.key (lower), "drums") << "the labels differ although the names match ignoring case";
}

TEST_F (ZanticAraEditorViewTest, OnlyTheActiveEditorFollowsANewHostSelection)
{
    auto* drums = d.addTrack ("Drums");
    auto* bass = d.addTrack ("Bass");
    auto& a = open();
    // The second window opens while the first shows Drums, so it has to settle on Bass.
    auto& b = open();
    EXPECT_EQ (a.view().getEditingTrack(), "Drums");
    EXPECT_EQ (b.view().getEditingTrack(), "Bass") << "the first track no other editor shows";

    // Activity is set by hand, so the outcome does not depend on which window was opened last.
    d.controller.editorRegistry.setActiveEditor (&a.frame());
    // Each window is offered the track that the other one started with. A follow in the wrong
    // window would therefore show at once: b would go from Bass to Drums.
    select (a, { {}, { bass }, {} });
    select (b, { {}, { drums }, {} });
    EXPECT_EQ (a.view().getEditingTrack(), "Bass");
    EXPECT_EQ (b.view().getEditingTrack(), "Bass") << "not the active editor: it keeps its track";
    // The processor holds the host's track object and the frame holds the track's key. Both have
    // to move along with the view, or they would describe different tracks.
    EXPECT_EQ (a.processor->getEditingRegionSequence(), bass);
    EXPECT_EQ (a.frame().getEditingTrackKey(), "Bass");
}

TEST_F (ZanticAraEditorViewTest, FollowingOffShowsTheLastSelectedRegionFollowingOnTheFirst)
{
    auto* drums = d.addTrack ("Drums");
    auto* bass = d.addTrack ("Bass");
    auto* first = d.addRegion (drums, 1.0, "M", 2.0);
    auto* second = d.addRegion (drums, 4.0, "N", 2.0);
    addResults (drums, first);
    addResults (drums, second);
    auto& w = open();
    auto& view = w.view();
    ASSERT_EQ (view.getEditingTrack(), "Drums");
    // The key of the active note layer joins several parts, and the part at index 1 is the
    // region's identity. Reading it tells which region's notes are in front.
    auto activeRegion = [&] { return PitchModel::SplitResultKey (noteEditorOf (view).GetActiveNoteLayerKey())[1].toStdString(); };

    view.setFollowDawSelection (false, true);
    select (w, { { first, second }, {}, {} });
    EXPECT_EQ (view.getEditingTrack(), "Drums");
    EXPECT_EQ (activeRegion(), d.identity (second)) << "following off: the last selected region";

    // The second region is already the active one, so the selected Bass track is the only thing
    // that could change the view here.
    select (w, { { second }, { bass }, {} });
    EXPECT_EQ (view.getEditingTrack(), "Drums") << "following off: the track stays";

    view.setFollowDawSelection (true, false);
    // The same two regions as in the first selection, so a different result can only come from
    // following being switched on.
    select (w, { { first, second }, {}, {} });
    EXPECT_EQ (activeRegion(), d.identity (first)) << "following on: the first selected region";

    select (w, { {}, { bass }, {} });
    EXPECT_EQ (view.getEditingTrack(), "Bass");
    // The fallback is false, so a missing entry fails here just as a stored false would.
    EXPECT_TRUE ((bool) d.controller.settings.GetPropertiesFile().getBoolValue ("FollowDawSelection", false));
}

TEST_F (ZanticAraEditorViewTest, ARenamedEditingTrackIsFollowedByIdentity)
{
    auto* drums = d.addTrack ("Drums");
    d.addTrack ("Bass");
    d.addRegion (drums, 1.0);
    auto& w = open();
    ASSERT_EQ (w.view().getEditingTrack(), "Drums");

    // The rename arrives while the window is open. View, workspace and frame each report the name,
    // and all have to change while the track object stays the same.
    d.host.renameRegionSequence (drums, "Kit");
    EXPECT_EQ (w.view().getEditingTrack(), "Kit");
    EXPECT_EQ (w.view().getWorkspace().getEditingTrack(), "Kit");
    EXPECT_EQ (w.view().getEditingRegionSequence(), viewOf (drums));
    EXPECT_EQ (w.frame().getEditingTrackKey(), "Kit");

    // The project saved before the rename opens with the track under its new name.
    close (w);
    auto ui = w.processor->getUiState();
    // The state is a juce::ValueTree, a handle to shared data, so this edits what the processor
    // will hand to the next window. The old name matches nothing by then: the track is called Kit
    // 2, which leaves the stored identity to find it.
    ui.setProperty ("editingTrack", "Drums", nullptr);
    // Renamed with the window closed, so no view is there to hear of it and the restore has to
    // cope alone.
    d.host.renameRegionSequence (drums, "Kit 2");
    reopen (w);
    EXPECT_EQ (w.view().getEditingTrack(), "Kit 2");
    // Nothing is left waiting once the identity has led to its track.
    EXPECT_EQ (w.view().getPendingTrackIdentity(), "");
}

TEST_F (ZanticAraEditorViewTest, RemovingTheEditingTrackClearsItsSequenceAndTheDisplaySequence)
{
    auto* drums = d.addTrack ("Drums");
    auto* bass = d.addTrack ("Bass");
    auto& w = open();
    ASSERT_EQ (w.view().getEditingRegionSequence(), viewOf (drums));
    ASSERT_EQ (w.processor->getEditingRegionSequence(), drums);

    // Bass is still there and no other window shows it, yet the view does not move to it by
    // itself. It stays without a track until the host selects one.
    d.host.removeRegionSequence (drums);
    EXPECT_EQ (w.view().getEditingRegionSequence(), nullptr);
    EXPECT_EQ (w.processor->getEditingRegionSequence(), nullptr);

    select (w, { {}, { bass }, {} });
    EXPECT_EQ (w.view().getEditingTrack(), "Bass");
    EXPECT_EQ (w.processor->getEditingRegionSequence(), bass);
}

TEST_F (ZanticAraEditorViewTest, ADestroyedMusicalContextLeavesNothingDangling)
{
    // The host's loop points pass through the context's tempo map: a context kept after the
    // host destroyed it would be read here.
    auto* own = d.host.addMusicalContext ("second song", { { 0.0, 0.0 }, { 1.0, 4.0 } });
    // The track's own context holds 4 quarter notes in 1 second, which is 240 BPM. Loop points
    // given in quarter notes thus give different seconds here than in the document's other
    // context.
    d.host.addRegionSequence ("Drums", own);
    auto& w = open();
    auto& view = w.view();
    ASSERT_NE (view.getMusicalContext(), nullptr);
    auto& playHead = w.processor->getPlayHeadState();

    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    position.setIsLooping (true);
    position.setLoopPoints (juce::AudioPlayHead::LoopPoints { 4.0, 8.0 });
    playHead.update (position, true);
    // The loop is read only after this call, since update() takes in the position and
    // deliverHostChanges() passes it on.
    playHead.deliverHostChanges();
    // At 240 BPM a quarter note lasts 0.25 s, so quarters 4 to 8 become 1 to 2 s.
    EXPECT_EQ (playHead.GetLoopRange(), juce::Range<float> (1.0f, 2.0f)) << "read through the track's context (240 BPM)";

    // Placed in the document's other context, so this track survives the removal on the next line
    // and can be selected later.
    d.host.addRegionSequence ("Bass", d.context);
    d.host.removeMusicalContext (own);   // with its track
    EXPECT_EQ (view.getMusicalContext(), nullptr);
    EXPECT_EQ (d.controller.getSongModel()->GetMusicalContext(), nullptr);

    // New points, so that a stale read would be seen: through the removed context quarters 8 to 12
    // would give 2 to 3 s, not the unchanged 1 to 2 s.
    position.setLoopPoints (juce::AudioPlayHead::LoopPoints { 8.0, 12.0 });
    playHead.update (position, true);
    playHead.deliverHostChanges();
    EXPECT_EQ (playHead.GetLoopRange(), juce::Range<float> (1.0f, 2.0f)) << "no context: the host's points are kept, never read through the destroyed one";

    // Bass is the front track now, as Drums went with its context.
    select (w, { {}, { d.host.getDocument()->getRegionSequences().front() }, {} });
    ASSERT_EQ (view.getEditingTrack(), "Bass");
    EXPECT_EQ (view.getMusicalContext(), viewOf (d.host.getDocument()->getRegionSequences().front())->getMusicalContext());

    position.setLoopPoints (juce::AudioPlayHead::LoopPoints { 12.0, 16.0 });
    playHead.update (position, true);
    playHead.deliverHostChanges();
    // At 120 BPM a quarter note lasts 0.5 s, so quarters 12 to 16 become 6 to 8 s.
    EXPECT_EQ (playHead.GetLoopRange(), juce::Range<float> (6.0f, 8.0f)) << "through the new track's context (120 BPM)";
}

TEST_F (ZanticAraEditorViewTest, ClosingAndReopeningTheEditorBringsBackTrackRangesAndLoopExactly)
{
    d.addTrack ("Drums");
    auto* bass = d.addTrack ("Bass");
    d.addRegion (bass, 2.0, "M", 6.0);
    auto& w = open();
    w.view().setEditingTrack ("Bass");
    // Twelve decimals, so a range that is rounded when it is written as text would not come back
    // equal.
    w.view().getViewModel().SetVisibleRange (2.345678901234, 7.5);
    w.view().getViewModel().SetVisibleNoteRange ({ 12.5, 400.75 });
    w.processor->getPlayHeadState().SetLoopRange ({ 1.2345678f, 3.5f });
    const auto visible = w.view().getViewModel().GetVisibleRange();
    const auto notes = w.view().getViewModel().GetVisibleNoteRange();
    // Makes sure that the view model took the range as given. If it had limited it, the comparison
    // after reopening would prove less than it seems to.
    ASSERT_EQ (visible, juce::Range<double> (2.345678901234, 7.5));
    close (w);

    // Read after the close, because closing is what fills these properties.
    const auto ui = w.processor->getUiState();
    EXPECT_EQ (ui["editingTrack"].toString(), "Bass");
    EXPECT_EQ (ui["editingTrackLabel"].toString(), "Bass");
    // Order, identity and region are saved beside the name, so that a track renamed or duplicated
    // meanwhile can still be found.
    EXPECT_EQ ((int) ui["editingTrackOrder"], bass->getOrderIndex());
    EXPECT_EQ (ui["editingTrackIdentity"].toString(), static_cast<ZanticAraRegionSequence*> (bass)->trackIdentity);
    EXPECT_EQ (ui["editingRegionID"].toString().toStdString(), d.clipKey (bass->getPlaybackRegions().front()));

    reopen (w);
    EXPECT_EQ (w.view().getEditingTrack(), "Bass");
    EXPECT_EQ (w.view().getViewModel().GetVisibleRange(), visible);
    EXPECT_EQ (w.processor->getPlayHeadState().GetLoopRange(), juce::Range<float> (1.2345678f, 3.5f));

    // Every key written reads back as the same value: a second close writes it unchanged.
    const auto firstSave = ui.createCopy();
    // The handle in ui shares its data with the processor's state and so shows what this second
    // close writes, while firstSave is a deep copy and keeps the earlier values.
    close (w);
    // A lower bound on the number of keys: with a nearly empty state the loop below would pass
    // without comparing much.
    ASSERT_GE (firstSave.getNumProperties(), 11);

    for (int i = 0; i < firstSave.getNumProperties(); ++i)
    {
        const auto key = firstSave.getPropertyName (i);
        // Compared as text, so a number that is equal but written differently counts as a change.
        EXPECT_EQ (ui[key].toString(), firstSave[key].toString()) << key.toString();
    }

    (void) notes;
}

TEST_F (ZanticAraEditorViewTest, SnapshotsInTwoThemes)
{
    auto* drums = d.addTrack ("Drums");
    d.addTrack ("Bass");
    auto* first = d.addRegion (drums, 0.5, "M", 3.0);
    auto* second = d.addRegion (drums, 5.0, "N", 3.0);
    addResults (drums, first);
    addResults (drums, second);
    d.host.setBarSignatures (d.context, { { 4, 4, 0.0 } });

    for (const auto* themeId : { "violet-hot-pink", "deep-teal-vivid-teal" })
    {
        SCOPED_TRACE (themeId);
        // The theme is set before the window opens, so the view is built with it from the start.
        d.controller.settings.SetDrumTheme (themeId);
        auto& w = open();
        // Ten seconds hold both regions, which start at 0.5 and 5 s.
        w.view().getViewModel().SetVisibleRange (0.0, 10.0);

        // The waveform's peaks come from a worker: wait until the first region's box shows them.
        const juce::Rectangle<int> firstBox (200, 100, 270, 60);
        // Renders the view anew on each call and counts dark pixels, those below 0.4 brightness,
        // inside the first region's box. More than 100 of its 16200 pixels must be dark.
        const auto waveformDrawn = [&]
        {
            return zantic::test::countPixels (zantic::test::renderComponent (w.view()), firstBox,
                                              [] (juce::Colour c) { return c.getBrightness() < 0.4f; }) > 100;
        };
        // Messages have to be dispatched while waiting. A timeout is recorded as a failure but
        // does not end the test, so the snapshot is still saved and shows how far the drawing got.
        EXPECT_TRUE (zantic::test::dispatchMessagesUntil (waveformDrawn, 5000));

        const auto image = zantic::test::saveSnapshot (w.view(), "ZanticAraEditorView", juce::String ("drums-") + themeId);

        EXPECT_EQ (image.getWidth(), 1024);
        EXPECT_EQ (image.getHeight(), 600);
        EXPECT_EQ (w.view().getToolbar().getBounds(), juce::Rectangle<int> (0, 0, 1024, 56));
        // The toolbar's 56 pixels and the workspace's 544 fill the window's height of 600 without
        // gap or overlap.
        EXPECT_EQ (w.view().getWorkspace().getBounds(), juce::Rectangle<int> (0, 56, 1024, 544));
        EXPECT_EQ (w.view().getWorkspace().getNumLanes(), 1);
        // Counts colours close to the theme's gradient end rather than equal to it, since drawn
        // notes blend with what lies around them.
        EXPECT_GT (zantic::test::countPixels (image, { 146, 170, 866, 418 }, zantic::test::near (findDrumTheme (themeId).gradientEnd, 60)), 200)
            << "the active region's notes in the theme's colour";
        // Frees Drums for the next theme's window. Left open, this one would keep the track, and
        // the new window would choose Bass, which has no regions to draw.
        close (w);
    }
}

// Runs one table of cases, each in a scene of its own: the setup builds a document and a saved
// state while the window is closed, then reopening runs the restore. The editing track is checked
// for every case, and other restored values by the case's own check.
TEST (ZanticAraEditorView, RestoringAProjectCopesWithWhatTheHostChangedMeanwhile)
{
    using Window = AraViewScene::Window;

    /** Saves the window's state with the track as its editing track, then forgets the
        track's identity and key, as a project saved before identities existed. */
    const auto saveWithoutIdentity = [] (AraViewScene& s, Window& w, juce::ARARegionSequence* track)
    {
        s.reopen (w);
        // Chosen by label and not by name, since two tracks may have the same name but their
        // labels differ.
        w.view().setEditingTrack (viewOf (track)->getTrackLabel());
        s.close (w);
        // Done after the close, because the closing view writes both properties and would put them
        // back.
        w.processor->getUiState().removeProperty ("editingTrackIdentity", nullptr);
        w.processor->getUiState().setProperty ("editingTrack", "", nullptr);
    };

    struct Case
    {
        const char* what;
        /** Builds the document and the saved state (the window is closed); returns the track
            the view must edit after the restore, or null for none. */
        std::function<juce::ARARegionSequence* (AraViewScene&, Window&)> setUp;
        // Runs after the restore. It is left empty where the editing track alone decides the case.
        std::function<void (AraViewScene&, Window&)> check;
    };

    const Case cases[] = {
        { "the host renamed the saved track: found by identity, under its new label",
          [] (AraViewScene& s, Window& w) {
              auto* drums = s.d.addTrack ("Drums");
              s.d.addTrack ("Bass");
              s.reopen (w);
              w.view().setEditingTrack ("Drums");
              s.close (w);
              // Renamed after the state was saved, so the stored name Drums fits no track at the
              // restore.
              s.d.host.renameRegionSequence (drums, "Kit");
              return drums;
          }, {} },
        { "no stored identity yet, the saved region's clip key resolves: that region's track",
          [saveWithoutIdentity] (AraViewScene& s, Window& w) {
              // Bass comes first, so a view that merely fell back to the first free track would
              // end on Bass and fail the case.
              s.d.addTrack ("Bass");
              auto* perc = s.d.addTrack ("Perc");
              s.d.addRegion (perc, 3.0);
              saveWithoutIdentity (s, w, perc);
              return perc;
          }, {} },
        { "Drums and drums: the region counts only on the track named exactly as saved",
          [saveWithoutIdentity] (AraViewScene& s, Window& w) {
              auto* upper = s.d.addTrack ("Drums");
              auto* lower = s.d.addTrack ("drums");
              // Both regions start at 1 s, so their times cannot tell the two tracks apart.
              s.d.addRegion (upper, 1.0);
              s.d.addRegion (lower, 1.0);
              saveWithoutIdentity (s, w, lower);
              // The two flags are saved separately: the names are alike when case is ignored, but
              // not letter for letter.
              EXPECT_TRUE ((bool) w.processor->getUiState()["editingTrackDuplicate"]);
              EXPECT_FALSE ((bool) w.processor->getUiState()["editingTrackExactDuplicate"]);
              return lower;
          }, {} },
        { "two tracks named Drums: the position in the clip key decides",
          [saveWithoutIdentity] (AraViewScene& s, Window& w) {
              auto* first = s.d.addTrack ("Drums");
              auto* second = s.d.addTrack ("Drums");
              s.d.addRegion (first, 1.0);
              s.d.addRegion (second, 1.0);
              // The second track is the one saved, since the first is also what the fallback would
              // pick.
              saveWithoutIdentity (s, w, second);
              EXPECT_TRUE ((bool) w.processor->getUiState()["editingTrackExactDuplicate"]);
              return second;
          }, {} },
        { "nothing matches, nothing selected: the first track no other editor shows",
          [] (AraViewScene& s, Window& w) {
              s.d.addTrack ("Bass");
              auto* perc = s.d.addTrack ("Perc");
              s.open();   // shows Bass
              // No window of this instance has saved anything yet, so the name set here is what
              // the restore has to go on, and no track has it.
              w.processor->getUiState().setProperty ("editingTrack", "Gone", nullptr);
              return perc;
          }, {} },
        { "nothing matches and every track is taken: no editing track",
          [] (AraViewScene& s, Window& w) {
              s.d.addTrack ("Bass");
              // The other window takes the only track there is.
              s.open();
              w.processor->getUiState().setProperty ("editingTrack", "Gone", nullptr);
              return (juce::ARARegionSequence*) nullptr;
          }, {} },
        { "\"loopRange\" missing: the host's selected time range",
          [] (AraViewScene& s, Window& w) {
              auto* drums = s.d.addTrack ("Drums");
              // The range is a start and a duration: 3.0 plus 2.5 gives a loop from 3 to 5.5 s.
              s.select (w, { {}, {}, ARA::ARAContentTimeRange { 3.0, 2.5 } });
              return drums;
          },
          [] (AraViewScene&, Window& w) { EXPECT_EQ (w.processor->getPlayHeadState().GetLoopRange(), juce::Range<float> (3.0f, 5.5f)); } },
        { "\"loopRange\" of zero length and no selection: 0 to 4 s",
          [] (AraViewScene& s, Window& w) {
              auto* drums = s.d.addTrack ("Drums");
              // Ranges are stored as start and end joined by a bar, so this one has no length and
              // is replaced by the default.
              w.processor->getUiState().setProperty ("loopRange", "7|7", nullptr);
              return drums;
          },
          [] (AraViewScene&, Window& w) { EXPECT_EQ (w.processor->getPlayHeadState().GetLoopRange(), juce::Range<float> (0.0f, 4.0f)); } },
        { "\"visTime\" of one second: 0 to 10 s",
          [] (AraViewScene& s, Window& w) {
              auto* drums = s.d.addTrack ("Drums");
              // One second, from 5 to 6, is too short to be kept as the visible range.
              w.processor->getUiState().setProperty ("visTime", "5|6", nullptr);
              return drums;
          },
          [] (AraViewScene&, Window& w) { EXPECT_EQ (w.view().getViewModel().GetVisibleRange(), juce::Range<double> (0.0, 10.0)); } },
        { "\"SnapSettings\" of three or five fields: the snap choice stays",
          [] (AraViewScene& s, Window&) {
              s.d.controller.settings.SetValueAndSave ("SnapSettings", "9|1/8T|0.333333");
              return s.d.addTrack ("Drums");
          },
          [] (AraViewScene& s, Window& w) {
              // The three-field value was in the settings when the window opened. That its label
              // is not in use shows that it was passed over.
              const auto before = w.view().getSnapChoice();
              EXPECT_NE (before.label, "1/8T");
              s.d.controller.settings.SetValueAndSave ("SnapSettings", "9|1/8T|0.333333|0|1");
              // Restores into the open view, so the five-field value meets the same snap choice
              // that was read above.
              w.view().restoreState();
              EXPECT_EQ (w.view().getSnapChoice().label, before.label);
              EXPECT_EQ (w.view().getSnapChoice().id, before.id);
              // The settings are left with a four-field value, so neither of the two odd ones
              // stays behind.
              s.d.controller.settings.SetValueAndSave ("SnapSettings", "5|1/16|0.25|0");
          } },
        { "\"FollowDawSelection\" absent: following is off, and the settings then hold false",
          [] (AraViewScene& s, Window&) {
              // The scene's constructor has just stored true, so the entry has to be removed again
              // to be absent.
              s.d.controller.settings.GetPropertiesFile().removeValue ("FollowDawSelection");
              return s.d.addTrack ("Drums");
          },
          [] (AraViewScene& s, Window& w) {
              EXPECT_FALSE (w.view().getFollowDawSelection());
              EXPECT_TRUE (s.d.controller.settings.GetPropertiesFile().containsKey ("FollowDawSelection"));
              // The fallback is true here, so only a stored false can pass.
              EXPECT_FALSE (s.d.controller.settings.GetPropertiesFile().getBoolValue ("FollowDawSelection", true));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AraViewScene s;
        // The window stays closed, so that tracks and saved state are in place before a view first
        // looks at them.
        auto& w = s.open (false);
        auto* expected = c.setUp (s, w);
        s.reopen (w);
        // A null track stands for no editing track, which the view reports as an empty string.
        EXPECT_EQ (w.view().getEditingTrack(), expected != nullptr ? viewOf (expected)->getTrackLabel() : juce::String());

        if (c.check)
            c.check (s, w);
    }
}

TEST_F (ZanticAraEditorViewTest, NoteEditsTellTheHostAndAClickInTheNotesChoosesTheAuditionTrack)
{
    auto* drums = d.addTrack ("Drums");
    auto* perc = d.addTrack ("Perc");
    auto* region = d.addRegion (drums, 1.0, "M", 2.0);
    addResults (drums, region);
    auto& w = open();
    auto& view = w.view();
    // Without an active note layer the edit below would have no region to report.
    ASSERT_FALSE (noteEditorOf (view).GetActiveNoteLayerKey().isEmpty());
    d.host.pollModelUpdates();
    // Adding results and opening the window may have queued updates. Polling and clearing them
    // leaves only what the edit causes.
    d.host.getModelUpdates().clear();

    // Changes no notes at all, so the host's update must come from the undo manager reporting an
    // edit, not from a comparison of notes.
    struct Edit  : juce::UndoableAction
    {
        bool perform() override   { return true; }
        bool undo() override      { return true; }
    };

    view.getUndoManager().beginNewTransaction ("edit");
    // The undo manager takes ownership of the action.
    view.getUndoManager().perform (new Edit());

    // Polls on every call, because updates are held back until the host asks, and then looks for
    // this very region by its host reference.
    const auto regionTold = [&]
    {
        d.host.pollModelUpdates();
        const auto& updates = d.host.getModelUpdates().getUpdates();
        return std::any_of (updates.begin(), updates.end(), [&] (const auto& u)
        {
            return u.kind == zantic::ara::testing::SimulatedModelUpdates::ObjectKind::playbackRegion && u.hostRef == region->getHostRef();
        });
    };
    EXPECT_TRUE (zantic::test::dispatchMessagesUntil (regionTold, 3000)) << "the host learns that the region's notes changed";

    view.setEditingTrack ("Perc");
    // The owner is checked after a click on each track, first Perc and then Drums, so a value that
    // was set once and never changed again would fail.
    noteEditorOf (view).NotifyClicked();
    EXPECT_EQ (d.controller.keyboardStateOwner.load(), perc);
    view.setEditingTrack ("Drums");
    noteEditorOf (view).NotifyClicked();
    EXPECT_EQ (d.controller.keyboardStateOwner.load(), drums);
}
