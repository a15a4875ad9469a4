/*
 * Checks what the editor overlay paints over the tracks: the time selection, the shades and
 * boundary lines of the loop, and the playhead line. Time becomes pixels through the visible range
 * of the view model, while the loop comes from the play head and shows only when the host reports
 * looping. The tests render the overlay alone on a transparent image, so any pixel that is not
 * transparent was drawn by it. The last test places it over a real ruler and a song with bars.
 */
#include "editor/EditorOverlayComponent.h"

#include "common/SteadySong.h"
#include "common/UiTestKit.h"
#include "editor/ContextMenuButton.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "noteeditor/BarTrack.h"

#include <gtest/gtest.h>

using namespace zantic::test;

namespace
{
/** An overlay 1000 x 100 over 0-10 s of a 60-s song: 100 px a second. The song has no bars
    unless a test makes them, so only the overlay's own drawing shows. */
struct EditorOverlayComponentTest  : ::testing::Test
{
    EditorOverlayComponentTest()
    {
        model.SetSongRange ({ 0.0, 60.0 });
        model.SetVisibleRange ({ 0.0, 10.0 });
        overlay.setBounds (0, 0, 1000, 100);
        overlay.SetPlayheadTime (9.5);   // out of the probed area
    }

    // The range is set before the looping flag is delivered, so the overlay finds both in place
    // when it hears of the change.
    void setLooping (bool on, juce::Range<float> range)
    {
        playHead.SetLoopRange (range);
        juce::AudioPlayHead::PositionInfo position;
        position.setIsLooping (on);
        playHead.update (position, true);
        playHead.deliverHostChanges();
    }

    juce::Colour colour (int id) const   { return lookAndFeel->findColour (id); }

    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    PlayHeadState playHead;
    ViewModel model { &playHead };
    SongModelNonAra song;
    EditorOverlayComponent overlay { &playHead, &model, &song, nullptr };
};

const auto transparent = juce::Colours::transparentBlack;
} // namespace

TEST_F (EditorOverlayComponentTest, TheSelectionFillsItsSpanInsetTwoPixels)
{
    struct Case { const char* what; juce::Range<float> selection; juce::Rectangle<int> filled; };
    // At 100 px a second, 9 to 12 s would run from 900 to 1200 and is cut at the right edge, 1000.
    // The height is 100 less 2 at the top and bottom, which gives 96.
    const Case cases[] = {
        { "1 to 2 s",               { 1.0f, 2.0f },  { 100, 2, 100, 96 } },
        { "an empty selection",     { 3.0f, 3.0f },  {} },
        { "beyond the right edge",  { 9.0f, 12.0f }, { 900, 2, 100, 96 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        model.SetTimeSelection (c.selection);
        const auto image = renderComponent (overlay);
        // The probe stops at x 940 because the parked playhead line stands at 949. The expected
        // rectangle is cut the same way, so the last case compares 900 to 940.
        EXPECT_EQ (boundsOf (image, { 0, 0, 940, 100 }, differsFrom (transparent, 0)), c.filled.getIntersection ({ 0, 0, 940, 100 }));

        if (! c.filled.isEmpty())
        {
            const auto fill = pixelAt (image, c.filled.getX() + 5, 50);
            EXPECT_TRUE (near (fill, colour (ZanticLookAndFeel::timeSelectionColourId).withAlpha ((juce::uint8) 128), 3))
                << fill.toDisplayString (true);
        }
    }
}

TEST_F (EditorOverlayComponentTest, TheLoopShadesOnlyWhileLooping)
{
    setLooping (false, { 3.0f, 5.0f });
    // A loop range is set here but looping is off, so the range alone must draw nothing.
    EXPECT_EQ (countPixels (renderComponent (overlay), { 0, 0, 940, 100 }, differsFrom (transparent, 0)), 0);

    setLooping (true, { 3.0f, 5.0f });
    const auto image = renderComponent (overlay);
    const auto shade = colour (ZanticLookAndFeel::loopShadeColourId);
    const auto line = colour (ZanticLookAndFeel::loopBoundaryColourId);

    EXPECT_TRUE (near (pixelAt (image, 150, 60), shade, 8));
    EXPECT_TRUE (near (pixelAt (image, 700, 60), shade, 8));
    EXPECT_EQ (pixelAt (image, 400, 60), transparent);           // inside the loop
    EXPECT_EQ (pixelAt (image, 150, 20), transparent);           // the top band stays clear
    EXPECT_TRUE (near (pixelAt (image, 300, 20), line, 8));      // lines start 18 px down
    EXPECT_TRUE (near (pixelAt (image, 500, 20), line, 8));
    EXPECT_EQ (pixelAt (image, 300, 10), transparent);

    // A loop starting left of the window leaves no left shade; the right one reaches the edge.
    model.SetVisibleRange ({ 4.0, 14.0 });
    // The window now starts at 4 s, so the loop from 3 to 5 s runs from x -100 to 100. Point 50 is
    // inside it, and 150 and 930 lie to its right. The playhead moves to 13.5 s to stay at x 949,
    // clear of these points.
    overlay.SetPlayheadTime (13.5);
    const auto scrolled = renderComponent (overlay);
    EXPECT_EQ (pixelAt (scrolled, 50, 60), transparent);
    EXPECT_TRUE (near (pixelAt (scrolled, 150, 60), shade, 8));
    EXPECT_TRUE (near (pixelAt (scrolled, 930, 60), shade, 8));
}

TEST_F (EditorOverlayComponentTest, ALowOverlayDrawsNeitherShadeNorPlayheadNorBarLines)
{
    // The song has bars here, so missing bar lines are due to the low height and not to an empty
    // song.
    makeSteadySong (song, 60.0);
    setLooping (true, { 3.0f, 5.0f });
    overlay.setSize (1000, 34);
    overlay.SetPlayheadTime (2.0);

    const auto image = renderComponent (overlay);
    const auto lit = boundsOf (image, image.getBounds(), differsFrom (transparent, 0));
    // Only the loop lines from y 18 remain.
    EXPECT_EQ (lit.getY(), 18);
    // Two loop lines, each 1 px wide, run from y 18 to 34: 2 x 16 = 32 pixels. At height 18
    // nothing is left of them.
    EXPECT_EQ (countPixels (image, { 0, 18, 1000, 16 }, differsFrom (transparent, 0)), 2 * 16);

    overlay.setSize (1000, 18);
    EXPECT_EQ (countPixels (renderComponent (overlay), { 0, 0, 1000, 18 }, differsFrom (transparent, 0)), 0);
}

TEST_F (EditorOverlayComponentTest, ThePlayheadLineStartsOnePixelLeftOfItsTime)
{
    overlay.SetPlayheadTime (0.0);
    EXPECT_EQ (overlay.getPlayheadMarker().getBounds(), juce::Rectangle<int> (-1, 0, 4, 100));
    overlay.SetPlayheadTime (2.5);
    // 2.5 s lies at x 250, and the marker starts one pixel before it. The marker is 4 wide, so it
    // covers 249 to 252.
    EXPECT_EQ (overlay.getPlayheadMarker().getX(), 249);
    EXPECT_TRUE (overlay.getPlayheadMarker().isVisible());

    const auto image = renderComponent (overlay);
    EXPECT_EQ (pixelAt (image, 250, 20), transparent);   // nothing in the ruler's band
    EXPECT_TRUE (near (pixelAt (image, 250, 60), colour (ZanticLookAndFeel::playheadColourId).withAlpha ((juce::uint8) 204), 60));

    // A model whose window was never set, or an overlay without width: the line waits at -1.
    ViewModel unset { &playHead };
    EditorOverlayComponent early { &playHead, &unset, &song, nullptr };
    early.setBounds (0, 0, 500, 100);
    early.SetPlayheadTime (3.0);
    EXPECT_EQ (early.getPlayheadMarker().getX(), -1);
    // The waiting marker covers x -1 to 2, so the count starts at 3 to leave it out.
    EXPECT_EQ (countPixels (renderComponent (early), { 3, 0, 497, 100 }, differsFrom (transparent, 0)), 0);

    // No width, a window value of -1 and a time that is not a number all give the waiting
    // position. The last must be caught before the conversion, since turning NaN into an int is
    // undefined in C++.
    EXPECT_EQ (EditorOverlayComponent::playheadX (3.0, 0.0, 10.0, 0), -1);
    EXPECT_EQ (EditorOverlayComponent::playheadX (3.0, 0.0, -1.0, 1000), -1);
    EXPECT_EQ (EditorOverlayComponent::playheadX (std::numeric_limits<double>::quiet_NaN(), 0.0, 10.0, 1000), -1);
}

TEST_F (EditorOverlayComponentTest, ClicksReachWhatLiesBeneath)
{
    juce::Component workspace, lane;
    workspace.setSize (1000, 100);
    workspace.setVisible (true);
    workspace.addAndMakeVisible (lane);
    // The overlay is added last and so lies on top of the lane. The lane is found only if the
    // overlay and its marker both decline the hit.
    workspace.addAndMakeVisible (overlay);
    lane.setBounds (workspace.getLocalBounds());
    overlay.SetPlayheadTime (5.0);

    EXPECT_EQ (workspace.getComponentAt (500, 50), &lane);   // on the playhead line
    EXPECT_EQ (workspace.getComponentAt (100, 50), &lane);
}

TEST_F (EditorOverlayComponentTest, SnapshotOfSelectionAndLoopOverTheGrid)
{
    makeSteadySong (song, 60.0);
    song.SetSnapSettings (0.25, false, "1/16");

    juce::Component workspace;
    workspace.setSize (1000, 160);
    // The overlay keeps a pointer to the ruler, so the ruler is declared first and is destroyed
    // after it.
    BarTrack ruler { playHead, model, song, true };
    EditorOverlayComponent gridOverlay { &playHead, &model, &song, &ruler };
    workspace.addAndMakeVisible (ruler);
    workspace.addAndMakeVisible (gridOverlay);
    ruler.setBounds (0, 0, 1000, 34);
    gridOverlay.setBounds (0, 0, 1000, 160);

    setLooping (true, { 2.0f, 6.0f });
    model.SetTimeSelection ({ 6.5f, 7.5f });
    // The overlay and the ruler each have their own playhead marker, and both need the time for
    // the line to be continuous in the picture.
    gridOverlay.SetPlayheadTime (4.25);
    ruler.getPlayheadMarker().SetTime (4.25);

    const auto image = saveSnapshot (workspace, "EditorOverlayComponent", "selection-loop-grid");
    // The reference point x 420 is 4.2 s: inside the loop, before the selection and just left of
    // the playhead line at 424. It shows the plain background for all three comparisons.
    EXPECT_GT (countPixels (image, { 395, 40, 10, 100 }, differsFrom (pixelAt (image, 420, 100), 4)), 0);   // bar line at 4 s
    EXPECT_NE (pixelAt (image, 700, 100), pixelAt (image, 420, 100));   // the selection
    EXPECT_NE (pixelAt (image, 150, 100), pixelAt (image, 420, 100));   // the shade

    ContextMenuButton chevron;
    EXPECT_EQ (chevron.getWidth(), 16);
    EXPECT_EQ (chevron.getHeight(), 12);
    EXPECT_FALSE (chevron.getWantsKeyboardFocus());
    EXPECT_EQ (chevron.getTooltip(), "Display the context menu");
    const auto icon = saveSnapshot (chevron, "EditorOverlayComponent", "context-menu-button");
    // The corner pixel stands for the button's background, so the pixels counted are those of the
    // drawn icon.
    EXPECT_GT (countPixels (icon, icon.getBounds(), differsFrom (pixelAt (icon, 0, 0), 20)), 4);
}
