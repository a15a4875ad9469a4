/*
 * Checks what a note layer does apart from editing: deriving its colours, passing parameters to
 * its decoder, deciding which notes can be selected or hit, and painting from its drag state. The
 * first two tests build a bare layer with null collaborators, while the rest use the active layer
 * of a full editor scene. Compact drum mode belongs to the editor but limits what the layer lets
 * into its selection, so those tests switch it on the editor and look at the layer.
 */
#include "NoteEditorTestKit.h"

#include "analysis/DrumDecoder.h"

using namespace zantic::test;

struct NoteLayerTest  : ::testing::Test
{
    NoteEditorScene scene;
    // Needs the scene above to be constructed first, as it refers to the editor inside it.
    NoteEditor& editor = *scene.editor;

    // Compares start times exactly, which works because the tests ask with the same float literals
    // they built the notes from. Returns the first match, or null if there is none.
    NoteEvent* noteAt (NoteLayer& layer, float time, int midi)
    {
        for (auto& n : layer.GetNotes()->notes)
            if (n->startTime == time && n->note == midi)
                return n.get();

        return nullptr;
    }
};

TEST (NoteLayer, SetFlagsDarkensBrightColoursAndPicksTheOutline)
{
    struct Case { juce::uint32 in, stored, outline; };
    // Bright colours are stored darker, while 0xff404040 and 0xff802020 are dark enough to stay as
    // given. The outline goes by saturation: greys get a yellow one and real colours a red one,
    // both opaque.
    const Case cases[] = {
        { 0xffffffff, 0xffe7e7e7, 0xffffff00 },   // white: x 1/1.1, grey so yellow
        { 0xff3a7bd5, 0xff3571c4, 0xffff0000 },   // brightness 0.84: darkened too
        { 0xff404040, 0xff404040, 0xffffff00 },
        { 0xff802020, 0xff802020, 0xffff0000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.in));
        NoteLayer layer ("k|r:midi", c.in, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ (layer.getColour(), c.stored);
        EXPECT_EQ (layer.GetOutlineColour().getARGB(), c.outline);
        // The selected colour has the same brightness whatever the layer's own colour is, and is
        // always opaque in these cases.
        EXPECT_NEAR (layer.GetSelectedColour().getBrightness(), 0.8f, 0.01f);
        EXPECT_EQ (layer.GetSelectedColour().getAlpha(), 255);
    }

    NoteLayer white ("k|r:midi", 0xffffffff, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    // 255 / 1.1 = 231.8, cut down to 231, which is the 0xe7 in the table.
    EXPECT_EQ (juce::Colour (white.getColour()).getRed(), 231);
}

TEST (NoteLayer, SetParameterWritesTheDecodersSettings)
{
    auto decoder = std::make_shared<DrumDecoder> (DrumDecoderParams::forTrack (0.5f, getDefaultDrumThresholds(), 10.0));
    // The decoder is shared with the layer, not copied, so the values written through the layer
    // can be read back from the test's own pointer.
    NoteLayer layer ("k|r:midi", 0xff808080, decoder, 0, nullptr, nullptr, nullptr, nullptr);

    struct Case { int id; float value; bool changed; };
    // The order matters, as all cases use the same layer: setting an ID to the value it already
    // has returns false, so each repeated row must follow the row that made the change. IDs 4 and
    // 99 report no change, and ID 5 takes a negative value.
    const Case cases[] = {
        { 1, 0.7f, true }, { 1, 0.7f, false }, { 2, 0.4f, true }, { 5, -1.0f, true },
        { 3, 58.0f, false },   // 44100 / 512 * 0.058 = 4.996 frames: 5, as before
        { 7, 1.0f, true }, { 7, 1.0f, false }, { 4, 3.0f, false }, { 99, 1.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (layer.setParameter (c.id, c.value, "x"), c.changed);
    }

    const auto& p = decoder->getDrumParameters();
    EXPECT_FLOAT_EQ (p.sensitivity, 0.7f);
    EXPECT_FLOAT_EQ (p.frameThreshold, 0.4f);
    EXPECT_FLOAT_EQ (p.level, -1.0f);
    EXPECT_EQ (p.minNoteFrames, 5);
    EXPECT_TRUE (p.showPitchCurve);
    EXPECT_EQ (p.thresholds, getDefaultDrumThresholds());   // the drum decoder's own fields stay

    layer.setParameter (3, 100.0f, "");
    EXPECT_EQ (decoder->getDrumParameters().minNoteFrames, 9);   // 8.61 frames rounds to 9
}

TEST_F (NoteLayerTest, HiddenNotesInCompactModeAreNeverSelectedOrHit)
{
    auto& layer = scene.active();
    // Note 37 has no lane in compact mode, so two of these three notes are visible.
    layer.SetNotes (makeNoteList ({ { 1.0f, 36 }, { 1.0f, 37 }, { 2.0f, 38 } }));
    ASSERT_TRUE (layer.IsCompactDrumMode());

    layer.SelectAll();
    EXPECT_EQ (layer.GetSelectionCount(), 2);

    for (const auto* n : layer.GetSelection())
        EXPECT_NE (n->note, 37);

    auto* stick = noteAt (layer, 1.0f, 37);
    // Asking for a hidden note directly must be refused too, not just skipped by SelectAll.
    layer.Select (stick, true);
    EXPECT_FALSE (layer.IsSelected (stick));

    // With all rows shown, the same call on the same note succeeds, so it was the mode that
    // blocked it.
    editor.SetCompactDrumRows (false);
    layer.Select (stick, true);
    EXPECT_TRUE (layer.IsSelected (stick));
    editor.SetCompactDrumRows (true);
    EXPECT_FALSE (layer.IsSelected (stick));   // dropped when compact mode came back
}

TEST_F (NoteLayerTest, HitTestFindsDrumMarkersSelectedFirst)
{
    auto& layer = scene.active();
    layer.SetNotes (makeNoteList ({ { 1.0f, 38 }, { 1.1f, 38 }, { 2.0f, 36 } }));
    auto* first = noteAt (layer, 1.0f, 38);
    auto* second = noteAt (layer, 1.1f, 38);
    const auto p1 = scene.pointOf (layer, *first);   // x 80, marker 22 px
    const auto p2 = scene.pointOf (layer, *second);  // x 88

    struct Case { const char* what; juce::Point<float> p; NoteEvent* expected; };
    // At 80 px per second the markers span x 80 to 102 and 88 to 110. The point p1 + 2 = 82 lies
    // on the first only, p2 + 2 = 90 lies on both, and p2 + 23 = 111 is past the second one's tip.
    const Case cases[] = {
        { "on the first only",              p1 + juce::Point<float> (2.0f, 0.0f),   first },
        { "overlap: the later start wins",  p2 + juce::Point<float> (2.0f, 0.0f),   second },
        { "past the tip",                   p2 + juce::Point<float> (23.0f, 0.0f),  nullptr },
        { "the marker narrows off-centre",  p1 + juce::Point<float> (2.0f, 21.5f),  nullptr },
        { "another row",                    p1 + juce::Point<float> (2.0f, -50.0f), nullptr },
        { "before the start",               p1 - juce::Point<float> (2.0f, 0.0f),   nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (layer.HitTest (c.p), c.expected);
    }

    layer.Select (first, false);
    EXPECT_EQ (layer.HitTest (p2 + juce::Point<float> (2.0f, 0.0f)), first);   // selected notes are searched first
}

// Steps recorded against the old list would change notes that the layer no longer shows, so a new
// list has to drop them along with the selection.
TEST_F (NoteLayerTest, SetNotesClearsSelectionAndUndoHistory)
{
    auto& layer = scene.active();
    layer.SelectAll();
    scene.undo.beginNewTransaction();
    // Does nothing but succeed; it is only there to put a step into the history.
    struct NoAction  : juce::UndoableAction
    {
        bool perform() override   { return true; }
        bool undo() override      { return true; }
    };

    // The UndoManager takes ownership of the action.
    scene.undo.perform (new NoAction());
    ASSERT_TRUE (scene.undo.canUndo());
    scene.undo.beginNewTransaction();
    layer.SetNotes (makeNoteList ({ { 1.0f, 36 } }));
    EXPECT_FALSE (layer.HasSelection());
    EXPECT_FALSE (scene.undo.canUndo());
}

TEST_F (NoteLayerTest, PaintsTheLassoAndTheVelocityReadoutFromTheDragState)
{
    auto& layer = scene.active();
    auto* snare = noteAt (layer, 1.0f, 38);
    ASSERT_NE (snare, nullptr);
    editor.SetVelocityMode (true);
    layer.Select (snare, false);

    // Filled in by hand instead of through mouse events, so painting is tested without the gesture
    // that normally leads to this state.
    auto& drag = layer.GetDragState();
    drag.dragging = true;
    drag.dragMode = NoteLayer::DragState::velocity;
    drag.hitNote = snare;
    drag.lassoActive = true;
    // The top edge runs along y 40 from x 300 to 500, so the pixel read at (400, 40) is in the
    // middle of it.
    drag.lassoRect = { 300.0f, 40.0f, 200.0f, 120.0f };

    auto image = NoteEditorScene::snapshot (editor, "noteeditor", "lasso-and-velocity-readout");
    const auto p = scene.pointOf (layer, *snare);
    // The readout box sits 4 px right of the marker: black at 80 % over the row.
    const auto box = pixelAt (image, juce::roundToInt (p.x + 30.0f), juce::roundToInt (p.y - 5.0f));
    // Black at 80 % leaves a fifth of the row's brightness.
    EXPECT_LT (box.getBrightness(), 0.06f) << box.toDisplayString (true);
    // The area starts at the marker's 22 px plus the 4 px gap, hence 26. A few nearly white pixels
    // in it show that the text was drawn.
    EXPECT_GT (countPixels (image, { juce::roundToInt (p.x) + 26, juce::roundToInt (p.y) - 9, 38, 18 }, near (juce::Colours::white, 60)), 3);

    // The lasso outline is the layer colour brightened by 0.4.
    const auto c = juce::Colour (layer.getColour());
    // The formula of juce::Colour::brighter for one channel: the distance to 255 is divided by
    // 1.4. A channel of 155 becomes 255 - 71 = 184.
    const auto up = [] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) / 1.4f)); };
    const auto outline = juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()));
    EXPECT_TRUE (near (pixelAt (image, 400, 40), outline, 40)) << pixelAt (image, 400, 40).toDisplayString (true);

    // Clears the flags and the raw note pointer before the scene is torn down.
    drag = {};
    editor.SetVelocityMode (false);
}
