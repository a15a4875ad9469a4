/*
 * Tests the note editor in a scene with a view model, a pitch model, a keyboard and recorded
 * callbacks. Results enter through the pitch model and become layers named track, bar, region,
 * colon and kind; mouse and keys go to the editor, and the tests read the view model, the layers
 * or rendered pixels. The note axis has 792 units, 9 per note from 108 at the top to 21 at the
 * bottom, and compact drum mode replaces it with nine lanes. Many tests therefore turn compact
 * mode off before they touch the note range.
 */
#include "NoteEditorTestKit.h"

#include "editor/ViewScrollbarWithZoom.h"
#include "noteeditor/ProgressGaugeGuiAttachment.h"
#include "noteeditor/SpectrogramBlock2d.h"
#include "analysis/ZanticDrumsDisplayGeometry.h"
#include "analysis/MakeLogFrequencyTable.h"
#include "analysis/NonAraSpectrogramTask.h"
#include "common/AsyncWait.h"
#include "common/DrumLoopWav.h"
#include "common/TestHome.h"

#include <cstring>

using namespace zantic::test;

// Gives each test a fresh scene and a short name for its editor. The reference dangles once a test
// calls destroyEditor, so nothing may use it after that.
struct NoteEditorTest  : ::testing::Test
{
    NoteEditorScene scene;
    NoteEditor& editor = *scene.editor;
};

//==============================================================================
TEST_F (NoteEditorTest, LayerMachinery)
{
    // The scene starts with two MIDI layers on the "kit" track, r1 and r2, and r1 is the active
    // one that takes edits.
    ASSERT_EQ (editor.GetLayers().size(), 2u);
    ASSERT_NE (scene.layer ("r1"), nullptr);
    EXPECT_EQ (editor.GetActiveNoteLayer(), scene.layer ("r1"));

    {
        SCOPED_TRACE ("the same key twice does nothing");
        const auto before = editor.GetShownLayers();
        editor.ShowLayer ("kit|r1:midi");
        EXPECT_EQ (editor.GetShownLayers(), before);
        EXPECT_EQ (editor.GetLayers().size(), 2u);
    }
    {
        SCOPED_TRACE ("no :pitch layer for drum results");
        editor.ShowLayer ("kit|r1:pitch");
        // Showing a name for which no layer exists must not create one.
        EXPECT_EQ (editor.FindLayer ("kit|r1:pitch"), nullptr);
    }
    {
        SCOPED_TRACE ("hiding the active layer hands over to the next shown note layer");
        editor.HideLayer ("kit|r1:midi");
        EXPECT_EQ (editor.GetActiveNoteLayer(), scene.layer ("r2"));
        // A layer that loses the active role also loses editing, so keys and drags cannot change
        // hidden notes.
        EXPECT_FALSE (scene.layer ("r1")->IsEditingEnabled());
        editor.HideLayer ("kit|r2:midi");
        EXPECT_EQ (editor.GetActiveNoteLayer(), nullptr);
        // The recorded pair tells whether the track has layers and whether one is shown: here both
        // still exist but are hidden.
        EXPECT_EQ (scene.recorder.content.back(), std::make_pair (true, false));
    }
    {
        SCOPED_TRACE ("removing the last layer");
        editor.RemoveLayer ("kit|r1:midi");
        editor.RemoveLayer ("kit|r2:midi");
        EXPECT_TRUE (editor.GetLayers().empty());
        EXPECT_EQ (scene.recorder.content.back(), std::make_pair (false, false));
    }
}

TEST_F (NoteEditorTest, ShowMidiOffHoldsUnshownLayers)
{
    // Group 0 is "kit" and layer number 2 is its MIDI layer.
    scene.pitchModel.SetShowLayer (0, 2, false);
    // Leaving the track and coming back makes the editor set up its layers again, now with the
    // MIDI layer switched off.
    editor.SetTrack ("other");
    // Cleared so that the last entry can only come from the return to "kit".
    scene.recorder.content.clear();
    editor.SetTrack ("kit");

    EXPECT_EQ (editor.GetLayers().size(), 2u);
    EXPECT_TRUE (editor.GetShownLayers().empty());
    EXPECT_EQ (editor.GetActiveNoteLayer(), nullptr);
    ASSERT_FALSE (scene.recorder.content.empty());
    EXPECT_EQ (scene.recorder.content.back(), std::make_pair (true, false));
}

TEST_F (NoteEditorTest, CompactRowsRunFromCrashToKick)
{
    ASSERT_TRUE (editor.IsCompactDrumMode());
    // MIDI notes of the nine lanes from top to bottom. They are not in numeric order: 51 comes
    // below 49, and 50 below 42.
    const int expected[] = { 49, 51, 46, 42, 50, 47, 43, 38, 36 };

    for (int row = 0; row < 9; ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_EQ (editor.RowToNote (row), expected[row]);
        // The middle of the lane. The scene is 450 pixels high, so a lane takes 50 and row 4 is
        // probed at 225.
        const auto y = (float) ((row + 0.5) * NoteEditorScene::height / 9.0);
        EXPECT_EQ (editor.NoteAtPoint ({ 10.0f, y }), expected[row]);
        EXPECT_EQ (editor.YToRow (y), row);
    }

    // -99 is the editor's answer for "no note here".
    EXPECT_EQ (editor.RowToNote (-1), -99);
    EXPECT_EQ (editor.RowToNote (9), -99);
    EXPECT_EQ (editor.NoteAtPoint ({ 10.0f, -1.0f }), -99);
    // The lower edge is exclusive: y equal to the height already lies outside the last lane.
    EXPECT_EQ (editor.NoteAtPoint ({ 10.0f, (float) NoteEditorScene::height }), -99);
    EXPECT_FLOAT_EQ (editor.RowHeight(), NoteEditorScene::height / 9.0f);

    editor.SetCompactDrumRows (false);
    // With full rows the note is 108 minus the row: row 0 gives 108, row 87 gives 21, and row 88
    // is off the axis.
    EXPECT_EQ (editor.RowToNote (0), 108);
    EXPECT_EQ (editor.RowToNote (87), 21);
    EXPECT_EQ (editor.RowToNote (88), -99);
    // The fallback of true makes this fail if the setting was not written at all.
    EXPECT_FALSE (scene.settings.GetPropertiesFile().getBoolValue ("CompactDrumRows", true));
    editor.SetCompactDrumRows (true);
}

TEST (NoteEditor, ClampVisibleArea)
{
    using R = juce::Rectangle<double>;
    // The horizontal part of the area is a percentage of the song, 0 to 100, and the vertical part
    // is in note units, 0 to 792.
    struct Case { const char* what; R in, out; };
    const Case cases[] = {
        { "inside stays",              { 10, 100, 50, 200 },  { 10, 100, 50, 200 } },
        { "no height takes all",       { 10, 100, 50, 0 },    { 10, 0, 50, 792 } },
        { "too wide",                  { 10, 0, 150, 792 },   { 0, 0, 100, 792 } },
        { "too tall",                  { 0, 10, 100, 900 },   { 0, 0, 100, 792 } },
        { "past the end moves back",   { 80, 0, 40, 792 },    { 60, 0, 40, 792 } },
        { "before the start",          { -5, -20, 40, 100 },  { 0, 0, 40, 100 } },
        { "below the bottom",          { 0, 750, 100, 100 },  { 0, 692, 100, 100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The size is limited first and the position then moved back inside: 80 + 40 passes 100,
        // so the start becomes 60, and 750 + 100 passes 792, so the top becomes 692.
        EXPECT_EQ (NoteEditor::ClampVisibleArea (c.in), c.out);
    }
}

TEST_F (NoteEditorTest, SetZoomKeepsItsAnchorInPlace)
{
    // The anchors are 0 playhead, 1 left edge, 2 centre and 3 mouse. The anchor time keeps its
    // relative place: the playhead at 10 s sits at 6/8 of the view, so a 4-second view starts at
    // 10 - 3 = 7; the mouse at 6 s sits at 2/8, so it starts at 6 - 1 = 5.
    struct Case { int anchor; double expectedStart, expectedEnd; };
    // Visible 4..12 s of a 20-s song; zoom 0.2 asks for 4 s.
    const Case cases[] = { { 0, 7.0, 11.0 }, { 1, 4.0, 8.0 }, { 2, 6.0, 10.0 }, { 3, 5.0, 9.0 } };
    scene.playheadTime = 10.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.anchor);
        // Each case needs the same starting view, since the one before has zoomed it.
        scene.viewModel.SetVisibleRange (4.0, 12.0);
        scene.viewModel.SetZoomAnchor (c.anchor);
        scene.mouse.move (editor, { 200.0f, 100.0f });   // 6 s under the mouse
        editor.SetZoom (0.2, 1.0);
        EXPECT_NEAR (scene.viewModel.GetVisibleStart(), c.expectedStart, 1.0e-6);
        EXPECT_NEAR (scene.viewModel.GetVisibleRange().getEnd(), c.expectedEnd, 1.0e-6);
        EXPECT_NEAR (editor.GetTimeZoom(), 0.2, 1.0e-9);
    }

    // Compact drum mode keeps the note zoom at 1.
    editor.SetZoom (0.2, 0.3);
    EXPECT_DOUBLE_EQ (editor.GetNoteZoom(), 1.0);
}

TEST_F (NoteEditorTest, AutoFitShowsAtLeastAnEighthOfTheAxis)
{
    // Compact mode has a fixed note zoom, so fitting can only be seen with full rows.
    editor.SetCompactDrumRows (false);

    struct Case { std::vector<Hit> hits; double top, height; };
    // The fit leaves one note of margin on each side. Notes 36 and 38 span 621 to 666, which is
    // below the minimum of 79.2, so the view is widened around the middle: 643.5 - 39.6 = 603.9.
    // Notes 36 and 81 span 234 to 666 and are taken as they are.
    const Case cases[] = {
        { { { 1.0f, 36 }, { 2.0f, 38 } }, 604.0, 79.0 },                  // 35..39 fits in 45 units: span 79.2
        { { { 1.0f, 36 }, { 2.0f, 81 } }, 972.0 - 9 * 82, 981.0 - 9 * 35 - (972.0 - 9 * 82) },   // wider than the minimum
    };

    for (const auto& c : cases)
    {
        editor.GetActiveNoteLayer()->SetNotes (makeNoteList (c.hits));
        editor.AutoFitNotes();
        // The tolerance of about half a unit leaves room for rounding to whole units.
        EXPECT_NEAR (editor.GetVisibleArea().getY(), c.top, 0.51);
        EXPECT_NEAR (editor.GetVisibleArea().getHeight(), c.height, 0.51);
        EXPECT_GE (editor.GetVisibleArea().getHeight(), 79.0);
        // The editor and the view model must agree afterwards, because the scrollbars and lanes
        // read the range from the model.
        EXPECT_EQ (scene.viewModel.GetVisibleNoteRange(), editor.GetVisibleNoteRange());
    }

    // An empty list has nothing to fit: the view stays.
    const auto before = editor.GetVisibleArea();
    editor.GetActiveNoteLayer()->SetNotes (std::make_shared<NoteEventList>());
    editor.AutoFitNotes();
    EXPECT_EQ (editor.GetVisibleArea(), before);
}

TEST_F (NoteEditorTest, ANewLayerWithoutNotesIsNotFittedOutsideTheAxis)
{
    editor.SetCompactDrumRows (false);
    // Removing the group and adding it again drops its results, so the results set next, which
    // hold no notes, are the first for this group.
    scene.pitchModel.RemoveGroup ("kit");
    scene.pitchModel.AddGroup ("kit", "Kit", juce::Colours::orange);
    scene.pitchModel.SetResults ({ "r1", "kit", 1, 0 }, makeDrumResults ({}, 0.0, 8.0), PitchModel::restoredResults);
    // Switching to a track without layers and back makes "kit" build its layer anew while the view
    // already has a range.
    editor.SetTrack ("none");
    scene.viewModel.SetVisibleNoteRange ({ 100.0, 400.0 });
    editor.SetTrack ("kit");

    // An empty list has no lowest or highest note to fit, so the range must still lie within the
    // axis of 0 to 792.
    const auto range = scene.viewModel.GetVisibleNoteRange();
    EXPECT_GE (range.getStart(), 0.0);
    EXPECT_LE (range.getEnd(), 792.0);
}

TEST_F (NoteEditorTest, ZoomRectanglesZoomAndAClickStepsBack)
{
    editor.SetCompactDrumRows (false);
    const auto ctrlAlt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier
                                             | juce::ModifierKeys::altModifier);
    // Kept to check that the click further down returns to exactly this range.
    const auto before = scene.viewModel.GetVisibleRange();

    scene.mouse.down (editor, { 200.0f, 100.0f }, ctrlAlt);
    scene.mouse.drag (editor, { 300.0f, 200.0f });
    EXPECT_TRUE (editor.IsZoomRectActive());
    scene.mouse.up (editor, { 400.0f, 300.0f });

    EXPECT_FALSE (editor.IsZoomRectActive());
    // The view shows 10 s across 800 pixels. The press at 200 gives 2.5 s and the release at 400
    // gives 5 s; the release position counts, not the last drag position at 300.
    EXPECT_NEAR (scene.viewModel.GetVisibleStart(), 2.5, 1.0e-6);
    EXPECT_NEAR (scene.viewModel.GetVisibleRange().getEnd(), 5.0, 1.0e-6);
    EXPECT_EQ (editor.GetZoomHistorySize(), 1u);
    // Each press opens an interaction on the view model and has to close it again on release.
    EXPECT_EQ (scene.viewModel.GetInteractionCount(), 0);

    // With the same modifiers but no movement, the press takes the last range off the history
    // instead of drawing a rectangle.
    scene.mouse.click (editor, { 10.0f, 10.0f }, ctrlAlt);
    EXPECT_EQ (scene.viewModel.GetVisibleRange(), before);
    EXPECT_EQ (editor.GetZoomHistorySize(), 0u);

    // History keeps the last 11 rectangles.
    for (int i = 0; i < 14; ++i)
    {
        scene.mouse.down (editor, { 100.0f, 100.0f }, ctrlAlt);
        scene.mouse.drag (editor, { 700.0f, 400.0f });
        scene.mouse.up (editor, { 700.0f, 400.0f });
    }

    // Fourteen zooms were made, so the oldest three have been dropped.
    EXPECT_EQ (editor.GetZoomHistorySize(), 11u);
}

TEST_F (NoteEditorTest, EscapeDropsARectangle)
{
    const auto ctrlAlt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier
                                             | juce::ModifierKeys::altModifier);
    const auto before = scene.viewModel.GetVisibleRange();
    scene.mouse.down (editor, { 200.0f, 100.0f }, ctrlAlt);
    scene.mouse.drag (editor, { 300.0f, 200.0f });
    ASSERT_TRUE (editor.IsZoomRectActive());

    // The key counts as handled only while there is a rectangle to drop; afterwards it returns
    // false and may go on to the parent.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor.IsZoomRectActive());
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));   // nothing left to drop
    // The button is still down when Escape is pressed, so its release must not apply the dropped
    // rectangle.
    scene.mouse.up (editor, { 300.0f, 200.0f });
    EXPECT_EQ (scene.viewModel.GetVisibleRange(), before);
}

TEST_F (NoteEditorTest, CtrlShiftDragPansByTheDraggedDistance)
{
    // 8 s across 800 pixels makes 100 pixels one second.
    scene.viewModel.SetVisibleRange (4.0, 12.0);
    const auto ctrlShift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier
                                               | juce::ModifierKeys::shiftModifier);
    scene.mouse.down (editor, { 400.0f, 100.0f }, ctrlShift);
    scene.mouse.drag (editor, { 300.0f, 100.0f });   // 100 px of 800 over 8 s: 1 s later
    EXPECT_NEAR (scene.viewModel.GetVisibleStart(), 5.0, 1.0e-6);
    EXPECT_EQ (scene.viewModel.GetInteractionCount(), 1);
    // Now 100 pixels to the right of the press point, so the view starts one second before its
    // original 4 s.
    scene.mouse.drag (editor, { 500.0f, 100.0f });
    EXPECT_NEAR (scene.viewModel.GetVisibleStart(), 3.0, 1.0e-6);
    EXPECT_NEAR (scene.viewModel.GetVisibleRange().getLength(), 8.0, 1.0e-6);
    scene.mouse.up (editor, { 500.0f, 100.0f });
    EXPECT_EQ (scene.viewModel.GetInteractionCount(), 0);
}

TEST_F (NoteEditorTest, APressWhoseReleaseNeverArrivesStillEnds)
{
    scene.mouse.down (editor, { 400.0f, 100.0f });
    EXPECT_EQ (scene.viewModel.GetInteractionCount(), 1);

    // The mouse went to a popup: the next plain move finds the press over.
    scene.mouse.move (editor, { 410.0f, 100.0f });
    EXPECT_EQ (scene.viewModel.GetInteractionCount(), 0);

    // The second way to lose a release: the editor goes away with the button held. The view model
    // outlives it, so the editor has to close its open interaction as it is destroyed.
    scene.mouse.down (editor, { 400.0f, 100.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (scene.viewModel.GetInteractionCount(), 1);
    scene.destroyEditor();
    EXPECT_EQ (scene.viewModel.GetInteractionCount(), 0);
}

TEST_F (NoteEditorTest, TheWheelZoomsOrScrollsAsTheSettingsSay)
{
    // An end of 0 marks a case that should zoom; the others give the scrolled range.
    struct Case { int action; bool shift; bool reverse; double start, end; };
    // Visible 4..12 s, mouse at 6 s, one notch down (delta -0.5... here +0.25).
    const Case cases[] = {
        { 1, false, false, 3.0, 11.0 },   // scroll: start - 0.25 * 8 * 0.125 * 4... see below
        { 1, true, false, 0.0, 0.0 },     // Shift swaps to zoom
        { 0, false, false, 0.0, 0.0 },
        { 0, true, false, 3.0, 11.0 },
        { 1, false, true, 5.0, 13.0 },    // reversed scroll
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.action) + (c.shift ? " shift" : "") + (c.reverse ? " reverse" : ""));
        scene.settings.GetPropertiesFile().setValue ("ReverseMouseWheel", c.reverse);
        scene.viewModel.SetMouseWheelAction (c.action);
        // The view and the mouse position are set again for each case, because both decide the
        // result and the last case has moved the view.
        scene.viewModel.SetVisibleRange (4.0, 12.0);
        scene.mouse.move (editor, { 200.0f, 100.0f });
        scene.mouse.wheel (editor, { 200.0f, 100.0f }, 1.0f, 0.0f, c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());

        const auto visible = scene.viewModel.GetVisibleRange();

        if (c.end > 0.0)
        {
            EXPECT_NEAR (visible.getStart(), c.start, 1.0e-6);
            EXPECT_NEAR (visible.getEnd(), c.end, 1.0e-6);
        }
        else
        {
            // zoom to 0.4 - 0.5 * 0.4 = 0.2 around 6 s: 4 s keeping 6 s at a quarter
            EXPECT_NEAR (visible.getLength(), 4.0, 1.0e-6);
            EXPECT_NEAR (visible.getStart(), 5.0, 1.0e-6);
        }
    }

    scene.settings.GetPropertiesFile().setValue ("ReverseMouseWheel", false);
}

TEST_F (NoteEditorTest, TooltipNamesTheDrumAndTheVelocityUnderTheMouse)
{
    auto& layer = scene.active();
    const NoteEvent* snare = nullptr;

    // The exact comparison is sound here, since 0.75 has an exact float value.
    for (const auto& n : layer.GetNotes()->notes)
        if (n->note == 38 && n->velocity == 0.75f)
            snare = n.get();

    ASSERT_NE (snare, nullptr);
    // A few pixels to the right of the note's start, so that the point lies on the drawn marker.
    const auto onNote = scene.pointOf (layer, *snare) + juce::Point<float> (3.0f, 0.0f);
    // The velocity is shown on the MIDI scale: 0.75 * 127 = 95.25, shown as 95. Octaves are
    // counted so that note 36 is C2.
    EXPECT_EQ (editor.GetTooltipAt (onNote), "Snare (D2, midi=38)\nVelocity: 95");
    // Same lane but away from any note: the drum is named without a velocity.
    EXPECT_EQ (editor.GetTooltipAt (onNote.withX (700.0f)), "Snare (D2, midi=38)");

    const auto kickRow = (float) (8.5 * NoteEditorScene::height / 9.0);
    EXPECT_EQ (editor.GetTooltipAt ({ 700.0f, kickRow }), "Kick (C2, midi=36)");

    editor.HideLayer ("kit|r1:midi");
    editor.HideLayer ("kit|r2:midi");
    // With no note layer shown there is nothing to name, even in a lane that has a drum.
    EXPECT_EQ (editor.GetTooltipAt (onNote), "");
}

//==============================================================================
TEST_F (NoteEditorTest, ResultsReachTheEditorThroughTheNoteModel)
{
    auto* before = scene.layer ("r1");
    ASSERT_NE (before, nullptr);

    // A later result keeps the layer and swaps its notes.
    scene.pitchModel.SetResults ({ "r1", "kit", 1, 0 }, makeDrumResults ({ { 1.0f, 42 }, { 2.0f, 42 } }, 0.0, 8.0),
                                 PitchModel::restoredResults);
    // Keeping the same layer object is what lets it stay active when new results arrive.
    EXPECT_EQ (scene.layer ("r1"), before);
    EXPECT_EQ (before->GetNotes()->notes.size(), 2u);
    // Compares pointers: the layer and the model share one note list, not two equal copies.
    EXPECT_EQ (before->GetNotes(), scene.pitchModel.GetResults ("kit|r1")->notes);
    EXPECT_EQ (editor.GetActiveNoteLayer(), before);

    // A region's first result makes its layer.
    scene.controller.regionKeys["kit"].push_back ("kit|r3");
    ASSERT_EQ (editor.FindLayer ("kit|r3:midi"), nullptr);
    scene.pitchModel.SetResults ({ "r3", "kit", 1, 0 }, makeDrumResults ({ { 0.5f, 36 } }, 12.0, 14.0), PitchModel::restoredResults);
    ASSERT_NE (editor.FindLayer ("kit|r3:midi"), nullptr);
    EXPECT_TRUE (editor.IsShown (editor.FindLayer ("kit|r3:midi")));
}

TEST_F (NoteEditorTest, ARegionMovedOnTheTimelineMovesItsDrawnNotes)
{
    auto* layer = scene.layer ("r2");
    ASSERT_NE (layer, nullptr);
    const auto* note = layer->GetNotes()->notes.front().get();
    const auto sourceTime = note->startTime;
    // The offset is what is added to a note's source time to get its song time.
    EXPECT_FLOAT_EQ (layer->GetTimeOffset(), 8.0f);

    // The region's start moves from 10 s to 11 s, so the offset grows by one second, from 8 to 9,
    // while the notes keep their source times.
    scene.pitchModel.SetRegionPlaybackRange ("kit", "r2", 10.0, 11.0, 19.0);

    EXPECT_FLOAT_EQ (layer->GetTimeOffset(), 9.0f);
    EXPECT_EQ (layer->getSongRange(), juce::Range<double> (11.0, 19.0));
    EXPECT_FLOAT_EQ (note->startTime, sourceTime);
    scene.viewModel.SetVisibleRange (8.0, 18.0);
    // Ten visible seconds on 800 pixels make 80 pixels a second; the song time is the source time
    // plus 9, and the view starts at 8.
    EXPECT_FLOAT_EQ (scene.pointOf (*layer, *note).x, (float) ((sourceTime + 9.0 - 8.0) * 80.0));
}

TEST_F (NoteEditorTest, AnalysisGaugesOnePerJob)
{
    // Two starts of the same job on the same track share one gauge, and the job of another track
    // gets none here.
    scene.pitchModel.NotifyAnalysisJobStarted ("AudioToMidi", "kit");
    scene.pitchModel.NotifyAnalysisJobStarted ("AudioToMidi", "kit");
    scene.pitchModel.NotifyAnalysisJobStarted ("AudioToMidi", "other");

    ASSERT_EQ (editor.GetProgressGauges().size(), 1u);
    // Copied out of the map, so the gauge can still be examined after the editor has dropped its
    // own entry.
    auto gauge = editor.GetProgressGauges().begin()->second;
    EXPECT_EQ (gauge->getParentComponent(), &editor);
    EXPECT_EQ (gauge->GetLabel().getText(), "Extracting Drums");
    EXPECT_EQ (gauge->getBounds(), juce::Rectangle<int> (1, 2, 250, 25));
    // -1 lies outside the range of 0 to 1 and means that no progress is known yet.
    EXPECT_DOUBLE_EQ (gauge->GetDisplayedProgress(), -1.0);
    NoteEditorScene::snapshot (editor, "noteeditor", "gauge-over-editor");

    scene.pitchModel.NotifyAnalysisJobFinished ("AudioToMidi", "kit");
    // One finish is enough, although the start was announced twice.
    EXPECT_TRUE (editor.GetProgressGauges().empty());
    EXPECT_EQ (gauge->getParentComponent(), nullptr);
}

TEST_F (NoteEditorTest, RenameTrackKeepsTheWholeRegionKey)
{
    // The region name itself contains a bar. Only the text before the first bar is the track, so a
    // rename that split at the last one, or kept just one part, would lose "take".
    editor.AddSpectrogramLayer ("kit|take|2", std::make_shared<FakeSpectrogram> ("x", 0u), false);
    ASSERT_NE (editor.FindLayer ("kit|take|2:spec"), nullptr);
    editor.RenameTrack ("kit", "drums");

    EXPECT_EQ (editor.GetCurrentTrack(), "drums");
    EXPECT_NE (editor.FindLayer ("drums|take|2:spec"), nullptr);
    EXPECT_NE (editor.FindLayer ("drums|r1:midi"), nullptr);
}

//==============================================================================
TEST_F (NoteEditorTest, HoveringMarksTheRowAndMovesTheLanePointer)
{
    // Rendered before the mouse moves, so the same pixel can be compared with and without the
    // hover tint.
    const auto image0 = renderComponent (editor);
    scene.mouse.move (editor, { 700.0f, 230.0f });   // row 4: high tom

    EXPECT_EQ (editor.GetHoveredRow(), 4);
    EXPECT_EQ (scene.header.lanes->GetPointerY(), 230);
    const auto image = NoteEditorScene::snapshot (editor, "noteeditor", "hovered-row");
    // The expected colour is the row's background with the accent colour laid over it at an alpha
    // of 18 out of 255.
    const auto hover = juce::Colour (0xff25282b).overlaidWith (scene.lookAndFeel->findColour (ZanticLookAndFeel::accentColourId).withAlpha ((juce::uint8) 18));
    // Sampled close to the right edge, in the row under the mouse, at x 790.
    EXPECT_TRUE (near (pixelAt (image, 790, 230), hover, 2)) << pixelAt (image, 790, 230).toDisplayString (true);
    EXPECT_TRUE (near (pixelAt (image0, 790, 230), juce::Colour (0xff25282b), 1));

    // Leaving the editor has to clear the row, or the tint would stay after the mouse has gone.
    scene.mouse.exit (editor, { 700.0f, 500.0f });
    EXPECT_EQ (editor.GetHoveredRow(), -1);
}

TEST_F (NoteEditorTest, LanePressesSoundTheirNoteOnChannel10)
{
    auto& lanes = *scene.header.lanes;
    // The middle of lane 7, the snare, note 38.
    const auto snareRow = (float) (7.5 * NoteEditorScene::height / 9.0);
    scene.mouse.down (lanes, { 40.0f, snareRow });
    EXPECT_TRUE (scene.keyboard.isNoteOn (10, 38));
    EXPECT_EQ (lanes.GetSoundingNote(), 38);
    ASSERT_FALSE (scene.recorder.clicks.empty());
    // A press on a lane also reports a click on the track.
    EXPECT_EQ (scene.recorder.clicks.back(), "kit");
    NoteEditorScene::snapshot (lanes, "noteeditor", "lanes-snare-sounding");
    scene.mouse.up (lanes, { 40.0f, snareRow });
    EXPECT_FALSE (scene.keyboard.isNoteOn (10, 38));

    // A press that never sees its release: the track changes, then the column goes.
    scene.mouse.down (lanes, { 40.0f, snareRow });
    EXPECT_TRUE (scene.keyboard.isNoteOn (10, 38));
    // The track switch has to send the note-off itself, because the release that would normally
    // send it never comes.
    editor.SetTrack ("other");
    EXPECT_FALSE (scene.keyboard.isNoteOn (10, 38));

    editor.SetTrack ("kit");
    scene.mouse.down (lanes, { 40.0f, snareRow });
    // The keyboard state belongs to the scene and outlives the editor, so a note left on here
    // would go on sounding.
    scene.destroyEditor();
    EXPECT_FALSE (scene.keyboard.isNoteOn (10, 38));
}

TEST_F (NoteEditorTest, EditorAuditionIsReleasedWithTheEditor)
{
    // An auditioned note stays on until another one replaces it or the editor goes.
    editor.AuditionNote (42);
    EXPECT_TRUE (scene.keyboard.isNoteOn (10, 42));
    editor.AuditionNote (42);
    // 200 is above the highest MIDI note, 127. Asking for it starts nothing but must still release
    // note 42.
    editor.AuditionNote (200);
    EXPECT_FALSE (scene.keyboard.isNoteOn (10, 42));
    editor.AuditionNote (36);
    scene.destroyEditor();
    EXPECT_FALSE (scene.keyboard.isNoteOn (10, 36));
}

TEST_F (NoteEditorTest, ShiftClickOnALaneSelectsThatRowsNotes)
{
    auto& lanes = *scene.header.lanes;
    const auto kickRow = (float) (8.5 * NoteEditorScene::height / 9.0);
    // With Shift the press selects and does not play, which the last check confirms on the
    // keyboard.
    scene.mouse.click (lanes, { 40.0f, kickRow },
                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));

    const auto& selection = scene.active().GetSelection();
    ASSERT_EQ (selection.size(), 2u);

    for (const auto* note : selection)
        EXPECT_EQ (note->note, 36);

    EXPECT_FALSE (scene.keyboard.isNoteOn (10, 36));
}

//==============================================================================
TEST_F (NoteEditorTest, SnapshotCompactDrumsWithVelocities)
{
    // If both ends of the gradient were equal, the velocity check below would pass for any
    // velocity.
    ASSERT_NE (editor.findColour (ZanticLookAndFeel::gradientStartColourId), editor.findColour (ZanticLookAndFeel::gradientEndColourId));
    auto image = NoteEditorScene::snapshot (editor, "noteeditor", "compact-drums");
    NoteEditorScene::snapshot (*scene.header.lanes, "noteeditor", "compact-lanes");

    // Lanes are 50 pixels high and alternate between two greys, so y 10 and y 60 probe neighbours.
    EXPECT_TRUE (near (pixelAt (image, 790, 10), juce::Colour (0xff25282b), 1));   // row 0
    EXPECT_TRUE (near (pixelAt (image, 790, 60), juce::Colour (0xff212326), 1));   // row 1

    auto& layer = scene.active();

    for (const auto& note : layer.GetNotes()->notes)
    {
        SCOPED_TRACE (note->note);
        const auto p = scene.pointOf (layer, *note);
        // The marker colour runs between the two gradient ends by velocity: 0.75 lies three
        // quarters of the way to the end colour.
        const auto expected = editor.findColour (ZanticLookAndFeel::gradientStartColourId)
                                  .interpolatedWith (editor.findColour (ZanticLookAndFeel::gradientEndColourId), note->velocity);
        EXPECT_TRUE (near (pixelAt (image, juce::roundToInt (p.x) + 5, juce::roundToInt (p.y)), expected, 3))
            << pixelAt (image, juce::roundToInt (p.x) + 5, juce::roundToInt (p.y)).toDisplayString (true);
    }

    // r2 starts at 10 s: its dashed boundary sits 1..2 px right of x 800 off screen; r1's end at 8 s.
    const auto x8 = juce::roundToInt (editor.TimeToX (8.0)) - 1;
    // The line is dashed, so the check asks for more than 20 matching pixels in a strip 3 wide and
    // not for a full column.
    EXPECT_GT (countPixels (image, { x8 - 1, 0, 3, NoteEditorScene::height }, near (juce::Colour (0xff708090), 40)), 20);
}

TEST_F (NoteEditorTest, SnapshotFullRowsAndADimmedInactiveLayer)
{
    editor.SetCompactDrumRows (false);
    scene.viewModel.SetVisibleRange (0.0, 20.0);
    scene.viewModel.SetVisibleNoteRange ({ 0.0, 792.0 });
    NoteEditorScene::snapshot (editor, "noteeditor", "full-88-rows");
    NoteEditorScene::snapshot (*scene.header.lanes, "noteeditor", "full-88-lanes");

    // 180 units at 9 per note are 20 rows, each 22.5 pixels high in the 450-pixel view, which
    // gives the 11.25 half height checked below.
    scene.viewModel.SetVisibleNoteRange ({ 540.0, 720.0 });
    auto image = NoteEditorScene::snapshot (editor, "noteeditor", "inactive-layer-dimmed");
    NoteEditorScene::snapshot (*scene.header.lanes, "noteeditor", "lanes-20-rows");

    auto* inactive = scene.layer ("r2");
    // The sampled note has to belong to the layer that is not active, or the dimmed colour would
    // not apply.
    ASSERT_NE (inactive, scene.editor->GetActiveNoteLayer());
    const auto* note = inactive->GetNotes()->notes.front().get();
    const auto p = scene.pointOf (*inactive, *note);
    const auto geometry = inactive->GetRowGeometry();
    EXPECT_FLOAT_EQ (geometry.markerHalf, 11.25f);
    // The wide tolerance of 60 allows for the dimmed marker blending with the row behind it.
    EXPECT_TRUE (near (pixelAt (image, juce::roundToInt (p.x) + 1, juce::roundToInt (p.y)), juce::Colour (0xffd3d3d3), 60))
        << pixelAt (image, juce::roundToInt (p.x) + 1, juce::roundToInt (p.y)).toDisplayString (true);
}

TEST_F (NoteEditorTest, SnapshotActivationPictureBehindNotes)
{
    editor.SetCompactDrumRows (false);
    const ZanticDrumsDisplayGeometry geometry;
    auto block = std::make_shared<Block2d> (88, 340);

    // Fills a band of 20 rows with a pattern that steps through 0.4, 0.7 and 1.0, so no cell of
    // the band is empty wherever the sample lands.
    for (int c = 0; c < 340; ++c)
        for (int r = 10; r < 30; ++r)
            block->at (r, c) = 0.4f + 0.6f * (float) ((c / 20 + r) % 3) / 2.0f;

    auto picture = std::make_shared<SpectrogramBlock2d> ("kit|r1:pitch", block, 1, 0xff33cc66, geometry);
    picture->setSongRange (0.0, 8.0);
    picture->setSourceRange (0.0, 8.0);
    editor.AddLayer (picture);
    editor.ShowLayer ("kit|r1:pitch");
    ASSERT_TRUE (editor.IsShown (editor.FindLayer ("kit|r1:pitch")));
    scene.viewModel.SetVisibleNoteRange ({ 300.0, 792.0 });

    auto image = NoteEditorScene::snapshot (editor, "noteeditor", "activation-picture");
    // Rows 10..29 from the bottom are notes 31..50: a bin of note 40 at 3 s.
    const auto y = juce::roundToInt (editor.NoteToY ((108 - 40) * 9.0 + 4.5));
    const auto px = pixelAt (image, juce::roundToInt (editor.TimeToX (3.3)), y);
    // The layer's colour is mostly green, so green well above red shows that the picture, and not
    // the grey row, was drawn there.
    EXPECT_GT (px.getGreen(), px.getRed() + 20) << px.toDisplayString (true);
}

TEST_F (NoteEditorTest, ASpectrogramRowIsDrawnWhereTheRowTableHasItsFrequency)
{
    // The editor placed picture rows by a formula of its own while the shared table went unused.
    std::vector<double> expectedTable;
    // Nine bins per note for 88 notes give 792 entries, one for each unit of the note axis.
    MakeLogFrequencyTable (expectedTable, 9, 26.803001750866855, 88);
    ASSERT_EQ (editor.GetRowFrequencies(), expectedTable);
    ASSERT_EQ ((double) editor.GetRowFrequencies().size(), scene.viewModel.GetNoteAxisLength());

    /** A full-resolution picture, black but for one row. */
    struct OneRow  : SpectrogramBase
    {
        OneRow (int litRowFromTop) : SpectrogramBase ("kit|r1:spec", 0xffffffffu)
        {
            // One pixel row per frequency bin, so a row number in the picture is also a position
            // on the note axis.
            image = std::make_shared<juce::Image> (juce::Image::ARGB, 100, 792, true);
            juce::Graphics g (*image);
            g.fillAll (juce::Colours::black);
            g.setColour (juce::Colours::white);
            g.fillRect (0, litRowFromTop, 100, 1);
        }
        int getNumBins() const override                 { return 792; }
        int getBinsPerSemitone() const override         { return 9; }
        int columnAt (double seconds) const override    { return juce::roundToInt (seconds * 10.0); }
        double getSecondsPerColumn() const override     { return 0.1; }
        // The copy shares the image through its shared pointer, so no pixels are duplicated.
        std::shared_ptr<SpectrogramBase> copyLayer() const override   { return std::make_shared<OneRow> (*this); }
    };

    // The table's row nearest 440 Hz, counted from the top of the picture.
    const auto& table = editor.GetRowFrequencies();
    // Searches by distance to 440 Hz, since the table need not hold that value exactly.
    const auto nearest = std::min_element (table.begin(), table.end(), [] (double a, double b) { return std::abs (a - 440.0) < std::abs (b - 440.0); });
    const auto fromBottom = (int) std::distance (table.begin(), nearest);
    ASSERT_NEAR (*nearest, 440.0, 0.5);

    editor.SetCompactDrumRows (false);
    // The table starts at the lowest frequency and the picture at the top, so the index is turned
    // around. For 440 Hz the index is 436, and 792 - 1 - 436 = 355.
    auto layer = std::make_shared<OneRow> ((int) table.size() - 1 - fromBottom);
    layer->setSongRange (0.0, 8.0);
    layer->setSourceRange (0.0, 8.0);
    editor.AddLayer (layer);
    editor.ShowLayer ("kit|r1:spec");
    scene.viewModel.SetVisibleNoteRange ({ 300.0, 400.0 });   // A4's row, 351 to 360, is 40 px tall

    const auto image = NoteEditorScene::snapshot (editor, "spectrogram", "row-of-440-hz");
    const auto x = juce::roundToInt (editor.TimeToX (0.5));
    const auto brightestY = [&]
    {
        int best = 0, bestLevel = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            if (const auto level = (int) (pixelAt (image, x, y).getBrightness() * 1000.0f); level > bestLevel)
                bestLevel = level, best = y;
        return best;
    }();

    // Note 69 is A4: 972 - 621 = 351 is the top of its row and 981 - 621 = 360 the bottom.
    const auto a4Top = editor.NoteToY (972.0 - 9.0 * 69), a4Bottom = editor.NoteToY (981.0 - 9.0 * 69);
    EXPECT_GE (brightestY, a4Top);
    EXPECT_LE (brightestY, a4Bottom);
    EXPECT_NEAR (editor.YToNote ((float) brightestY), 972.0 - 9.0 * 69 + 4.5, 1.0) << "the middle of A4's row: 440 Hz";
}

TEST_F (NoteEditorTest, TheScrollbarsFollowAndSetTheZoom)
{
    ViewScrollbarWithZoom horizontal (scene.viewModel, false, 0.1), vertical (scene.viewModel, true, 0.1);
    // The editor keeps the addresses of these two locals, so they have to be detached before the
    // test ends.
    editor.AttachScrollbars (&horizontal, &vertical);

    EXPECT_DOUBLE_EQ (horizontal.zoomSlider.getValue(), 0.5);   // 10 of 20 s
    EXPECT_FALSE (vertical.isEnabled());                         // compact drum lanes: no note zoom
    EXPECT_EQ (vertical.autoFitButton.getCommandID(), NoteEditor::autoFitCommandId);

    editor.SetCompactDrumRows (false);
    EXPECT_TRUE (vertical.isEnabled());
    scene.viewModel.SetVisibleNoteRange ({ 0.0, 792.0 });
    scene.mouse.move (editor, { 400.0f, 225.0f });               // the note zoom keeps the middle in place
    // The synchronous notification runs the slider's callback before the next line reads the zoom.
    vertical.zoomSlider.setValue (0.5, juce::sendNotificationSync);

    EXPECT_NEAR (editor.GetNoteZoom(), 0.5, 0.01);
    // Half of 792 is 396. The middle of the axis, also 396, stays in place, so the range starts at
    // 396 - 198 = 198.
    EXPECT_NEAR (scene.viewModel.GetVisibleNoteRange().getStart(), 198.0, 1.0);
    EXPECT_NEAR (scene.viewModel.GetVisibleNoteRange().getLength(), 396.0, 1.0);

    scene.viewModel.SetVisibleRange (0.0, 5.0);
    // A range set from outside has to move the slider too: 5 of 20 s is 0.25.
    EXPECT_DOUBLE_EQ (horizontal.zoomSlider.getValue(), 0.25);
    // The editor is a member of the fixture and outlives the scrollbars, which are destroyed at
    // the end of this scope.
    editor.AttachScrollbars (nullptr, nullptr);
}

//==============================================================================
// The captured drum loop's spectrogram, computed by the real non-ARA task, behind the notes.
namespace
{
    // Runs the spectrogram task on one file and returns its picture, or null if it does not finish
    // within 60 seconds or does not give exactly one result.
    std::shared_ptr<SpectrogramBase> drumLoopSpectrogram (const juce::File& wav)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        NonAraSpectrogramTask::Settings settings;
        settings.formatManager = &formats;
        settings.trackKey = "kit";
        settings.clipFiles = { wav.getFullPathName() };
        settings.name = "kit";
        settings.colour = 0xffff8000;

        auto task = makeSpectrogramTask_NonAra (settings);
        std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
        readers.emplace_back (formats.createReaderFor (wav));
        // The task takes ownership of the readers and needs them before the analysis starts.
        task->setReaders (std::move (readers));
        task->startAnalysis();

        if (! waitUntil ([&task] { return task->isFinished(); }, 60000) || task->getResults().size() != 1)
            return nullptr;

        return task->getResults().front();
    }

    /** How much orange the picture adds over the rows of notes [lowNote, highNote] around a time:
        red minus blue, averaged. */
    double orangeAt (const juce::Image& image, const NoteEditor& editor, double seconds, int lowNote, int highNote)
    {
        const auto x = juce::roundToInt (editor.TimeToX (seconds));
        // From the top edge of the highest note to the bottom edge of the lowest: notes 41 to 50
        // cover units 522 to 612, ten rows.
        const auto top = juce::roundToInt (editor.NoteToY ((108 - highNote) * 9.0));
        const auto bottom = juce::roundToInt (editor.NoteToY ((109 - lowNote) * 9.0));
        double sum = 0.0;
        int n = 0;

        for (int y = top; y < bottom; ++y)
            for (int dx = -2; dx <= 2; ++dx, ++n)
            {
                const auto px = pixelAt (image, x + dx, y);
                // Grey has equal red and blue and adds nothing, so the row backgrounds cancel out
                // and the orange picture remains.
                sum += (double) px.getRed() - (double) px.getBlue();
            }

        // The count is zero when the rows take up no pixel at this zoom, which would otherwise
        // divide by zero.
        return n > 0 ? sum / n : 0.0;
    }
}

TEST_F (NoteEditorTest, SnapshotDrumLoopSpectrogramShowsTheKickLowAndTheHiHatHigh)
{
    ScopedTempFolder temp;
    const auto wav = temp.folder.getChildFile ("loop.wav");
    ASSERT_TRUE (writeDrumLoopWav (wav, 4.0));

    const auto layer = drumLoopSpectrogram (wav);
    // A second, independent run, for the comparison of the two pictures below.
    const auto again = drumLoopSpectrogram (wav);
    ASSERT_NE (layer, nullptr);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (layer->getName(), "kit|loop.wav:spec");

    {
        SCOPED_TRACE ("two runs give the same picture, byte for byte");
        const juce::Image::BitmapData a (*layer->getImage(), juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (*again->getImage(), juce::Image::BitmapData::readOnly);
        // Height and stride have to match first, because they set how many bytes memcmp reads from
        // both pictures.
        ASSERT_EQ (a.height, b.height);
        ASSERT_EQ (a.lineStride, b.lineStride);
        EXPECT_EQ (std::memcmp (a.data, b.data, (size_t) (a.lineStride * a.height)), 0);
    }

    editor.SetCompactDrumRows (false);
    // The loop was written 4 s long; song and source range are equal, so the times below hold for
    // both.
    layer->setSongRange (0.0, 4.0);
    layer->setSourceRange (0.0, 4.0);
    editor.AddLayer (layer);
    editor.ShowLayer (layer->getName());
    ASSERT_TRUE (editor.IsShown (editor.FindLayer (layer->getName())));
    scene.viewModel.SetVisibleNoteRange ({ 0.0, 792.0 });

    const auto image = NoteEditorScene::snapshot (editor, "spectrogram", "drum-loop-in-note-editor");

    // The loop: kick on every second, snare between, hi-hat on every eighth. Notes 41..50 hold
    // the kick's body and no note of the scene near 1 s; notes 96..108 the hi-hat's fizz.
    EXPECT_GT (orangeAt (image, editor, 1.0, 41, 50), orangeAt (image, editor, 1.25, 41, 50)) << "a kick sounds low";
    // The hi-hat strikes every 0.25 s, so 1.375 s lies midway between two strokes and serves as
    // the quiet reference. The margin of 10 keeps a small difference from passing.
    EXPECT_GT (orangeAt (image, editor, 1.25, 96, 108), orangeAt (image, editor, 1.375, 96, 108) + 10.0) << "a hi-hat alone sounds high";
}

// Two takes overlap from 4 to 8 s, r1 at 0 to 8 and r2 at 4 to 12. The test checks that a press
// makes the take of the pressed note active, and that the keys then edit that take.
TEST (NoteEditor, APressOnALaterTakesNoteEditsThatTake)
{
    // A later take recorded over part of an earlier one is what plays and exports there; its
    // notes once stayed dimmed and out of reach while the earlier take kept the edits.
    NoteEditorScene scene (false);
    // Set before any results arrive, so both takes are built under this rule.
    scene.controller.takesCoverEarlierOnes = true;
    scene.pitchModel.AddGroup ("kit", "Kit", juce::Colour (0xff3a7bd5));
    scene.controller.regionKeys["kit"] = { "kit|r1", "kit|r2" };
    scene.pitchModel.SetResults ({ "r1", "kit", 1, 0 }, makeDrumResults ({ { 1.0f, 38, 0.8f }, { 3.95f, 46, 0.8f }, { 6.0f, 42, 0.8f } }, 0.0, 8.0),
                                 PitchModel::restoredResults);
    scene.pitchModel.SetResults ({ "r2", "kit", 1, 0 }, makeDrumResults ({ { 2.5f, 36, 0.8f }, { 7.0f, 38, 0.8f } }, 4.0, 12.0),
                                 PitchModel::restoredResults);
    scene.buildEditor();
    auto& editor = *scene.editor;
    auto* first = scene.layer ("r1");
    auto* later = scene.layer ("r2");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (later, nullptr);
    ASSERT_EQ (editor.GetActiveNoteLayer(), first);
    // The note at 3.95 s stays, because it starts before the later take does at 4 s.
    ASSERT_EQ (first->GetNotes()->notes.size(), 2u) << "the later take covers the first one's note at 6 s";

    struct Case { const char* what; const char* region; float sourceTime; juce::ModifierKeys button; float dx; };
    // The order matters: the cases move between the takes, so most presses have to switch the
    // active layer. The last one presses 6 pixels into a note at 3.95 s; at 80 pixels a second
    // that is 4.025 s, inside the later take, yet the note belongs to the first.
    const Case cases[] {
        { "a left press on the later take's note in the overlap",   "r2", 2.5f,  juce::ModifierKeys::leftButtonModifier,  0.0f },
        { "a left press on the first take's own span",              "r1", 1.0f,  juce::ModifierKeys::leftButtonModifier,  0.0f },
        { "a right press on the later take's note past the first",  "r2", 7.0f,  juce::ModifierKeys::rightButtonModifier, 0.0f },
        { "back to the first take by a right press",                "r1", 1.0f,  juce::ModifierKeys::rightButtonModifier, 0.0f },
        { "a press on a first take's note reaching into the later", "r1", 3.95f, juce::ModifierKeys::leftButtonModifier,  6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* layer = scene.layer (c.region);
        NoteEvent* note = nullptr;

        for (const auto& n : layer->GetNotes()->notes)
            if (n->startTime == c.sourceTime)
                note = n.get();

        ASSERT_NE (note, nullptr);
        const auto at = scene.pointOf (*layer, *note).translated (c.dx, 0.0f);
        if (c.dx > 0.0f)
        {
            ASSERT_GT (editor.TimeAtX (at.x), 4.0) << "the press lies in the later take's span";
        }
        scene.mouse.down (editor, at, c.button);
        scene.mouse.up (editor, at);
        // A right press opens a menu, which has to be closed before the next case presses again.
        closePopupMenus();
        EXPECT_EQ (editor.GetActiveNoteLayer(), layer);
        EXPECT_TRUE (layer->IsSelected (note));
    }

    // The keys reach the take that was pressed.
    const auto* pressed = later->GetNotes()->notes.front().get();
    scene.mouse.click (editor, scene.pointOf (*later, *pressed));
    // Without a selection the Delete key would have nothing to remove, so the test stops here if
    // the click missed.
    ASSERT_TRUE (later->IsSelected (pressed));
    pressKey (editor, juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (later->GetNotes()->notes.size(), 1u);
    // The first take keeps both of its notes, so the key reached the pressed take alone.
    EXPECT_EQ (first->GetNotes()->notes.size(), 2u);
    NoteEditorScene::snapshot (editor, "noteeditor", "later-take-edited");
}
