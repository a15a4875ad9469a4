/*
 * Plays mouse input into a BarTrack and checks what comes out on two sides: the transport requests
 * that a simulated ARA host records, in order, and the view model's visible range, time selection
 * and interaction count. The play head links ruler and host, so the fixture gives it the host's
 * document first. The list of requests grows over a test, which is why set-up steps clear it
 * before the gesture under test. A press that starts a gesture raises the interaction count, and
 * its release or the ruler's deletion must bring it back to 0.
 */
#include "noteeditor/BarTrack.h"

#include "common/SteadySong.h"
#include "common/UiTestKit.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "support/ara/SimulatedAraHost.h"

#include <gtest/gtest.h>

using namespace zantic::test;
using zantic::ara::testing::SimulatedPlaybackController;
using Requests = std::vector<SimulatedPlaybackController::Request>;

namespace
{
const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
const auto ctrlShiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier
                                               | juce::ModifierKeys::shiftModifier);

/** A ruler 1000 px wide showing 0-10 s of a 60-s song at 120 bpm: 100 px a second. Its loop
    strip is y 0-19; the host is a simulated ARA host that records what it is asked. */
struct BarTrackTest  : ::testing::Test
{
    BarTrackTest()
    {
        playHead.SetAraContext (host.getDocument(), nullptr);
        makeSteadySong (song, 60.0);
        model.SetSongRange ({ 0.0, 60.0 });
        model.SetVisibleRange ({ 0.0, 10.0 });
        ruler.setBounds (0, 0, 1000, 40);
    }

    Requests& requests()    { return host.getPlaybackController().requests; }

    // Sets the range first and then reports looping the way a host does, through position info
    // that is then delivered. Requests this may cause are cleared at the end, so a test sees only
    // those of its own gesture.
    void startLooping (juce::Range<float> range)
    {
        playHead.SetLoopRange (range);
        juce::AudioPlayHead::PositionInfo position;
        position.setIsLooping (true);
        playHead.update (position, true);
        playHead.deliverHostChanges();
        requests().clear();
    }

    /** A press, drags and release on a loop marker at ruler x positions. */
    void dragMarker (BaseMarker& marker, float fromX, std::initializer_list<float> toX, juce::ModifierKeys mods = left)
    {
        auto& markers = ruler.getLoopMarkers();
        // Converted anew for each event because the marker can move under the pointer during the
        // drag. The layer of markers starts at the ruler's x 0, so ruler x positions need no
        // shift.
        const auto at = [&] (float x) { return marker.getLocalPoint (&markers, juce::Point<float> (x, 10.0f)); };
        mouse.down (marker, at (fromX), mods);
        for (auto x : toX)
            mouse.drag (marker, at (x));
        // The release happens where the last drag ended, so toX must hold at least one position.
        mouse.up (marker, at (*(toX.end() - 1)));
    }

    // Held first so that it is released last, after the ruler below. host likewise outlives
    // playHead, which was given its document.
    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    zantic::ara::testing::SimulatedAraHost host;
    PlayHeadState playHead;
    ViewModel model { &playHead };
    SongModelNonAra song;
    BarTrack ruler { playHead, model, song, true };
    MouseDriver mouse;
};
} // namespace

TEST_F (BarTrackTest, StripDragsSetALoopOnlyWhenWideAndLongEnough)
{
    // The width is measured in pixels and the length in seconds, and both must be large enough: 25
    // px at 100 px a second are 0.25 s but too narrow, while 400 px of a 0.02-s window are wide
    // but only 8 ms.
    struct Case { const char* what; juce::Range<double> window; std::optional<double> grid; float fromX, toX; bool loops; };
    const Case cases[] = {
        { "200 px, 2 s",                      { 0.0, 10.0 }, 0.5,          100.0f, 300.0f, true },
        { "backwards works too",              { 0.0, 10.0 }, 0.5,          300.0f, 100.0f, true },
        { "25 px is too narrow",              { 0.0, 10.0 }, 0.5,          100.0f, 125.0f, false },
        { "400 px of 8 ms is too short",      { 0.0, 0.02 }, std::nullopt, 100.0f, 500.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        model.SetVisibleRange (c.window);
        song.SetSnapSettings (c.grid, false, "");
        playHead.SetLoopRange ({});
        requests().clear();

        mouse.down (ruler, { c.fromX, 5.0f });
        EXPECT_TRUE (ruler.isSelecting());
        EXPECT_EQ (model.GetInteractionCount(), 1);
        mouse.drag (ruler, { (c.fromX + c.toX) / 2.0f, 5.0f });
        mouse.drag (ruler, { c.toX, 5.0f });
        EXPECT_FALSE (model.GetTimeSelection().isEmpty());
        mouse.up (ruler, { c.toX, 5.0f });

        EXPECT_FALSE (ruler.isSelecting());
        EXPECT_TRUE (model.GetTimeSelection().isEmpty());
        EXPECT_EQ (model.GetInteractionCount(), 0);

        // From 1 s to 3 s the host gets start 1 and length 2, whichever way the drag went. The
        // order is compared too: cycling is switched on, the range set, and cycling switched on
        // once more.
        const auto expected = c.loops ? Requests { SimulatedPlaybackController::enableCycle (true), SimulatedPlaybackController::cycleRange (1.0, 2.0),
                                                   SimulatedPlaybackController::enableCycle (true) }
                                      : Requests {};
        EXPECT_EQ (requests(), expected);
    }
}

TEST_F (BarTrackTest, EscapeCancelsAStripDragWithoutTakingTheKey)
{
    mouse.down (ruler, { 100.0f, 5.0f });
    mouse.drag (ruler, { 400.0f, 5.0f });
    EXPECT_FALSE (ruler.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (model.GetTimeSelection().isEmpty());
    // The button is still down: the rest of this drag must not start the selection again, and the
    // release must not set a loop.
    mouse.drag (ruler, { 500.0f, 5.0f });
    EXPECT_TRUE (model.GetTimeSelection().isEmpty());
    mouse.up (ruler, { 500.0f, 5.0f });

    EXPECT_TRUE (requests().empty());
    EXPECT_EQ (model.GetInteractionCount(), 0);
}

TEST_F (BarTrackTest, PressesBelowTheStripOrWithoutItMoveThePlayhead)
{
    song.SetSnapSettings (1.0, false, "1/4");   // 0.5-s grid

    // 330 px are 3.3 s; the nearest line of the 0.5-s grid is 3.5, 0.2 s away against 0.3 for 3.0.
    mouse.click (ruler, { 330.0f, 30.0f });                // snapped
    mouse.click (ruler, { 330.0f, 30.0f }, shiftLeft);     // Shift: never snapped
    EXPECT_EQ (requests(), (Requests { SimulatedPlaybackController::position (3.5),
                                       SimulatedPlaybackController::position (3.3) }));

    BarTrack withoutStrip { playHead, model, song, false };
    withoutStrip.setBounds (0, 0, 1000, 40);
    requests().clear();
    // y 3 would lie in the strip of the other ruler; without one the press moves the playhead, to
    // 610 / 100 = 6.1 s.
    mouse.click (withoutStrip, { 610.0f, 3.0f }, shiftLeft);
    EXPECT_EQ (requests(), (Requests { SimulatedPlaybackController::position (6.1) }));
    EXPECT_FALSE (withoutStrip.isSelecting());
    EXPECT_EQ (model.GetInteractionCount(), 0);
}

TEST_F (BarTrackTest, ScrollDragsMoveTheViewAndNeitherThePlayheadNorTheLoop)
{
    model.SetVisibleRange ({ 10.0, 20.0 });
    mouse.down (ruler, { 500.0f, 5.0f }, ctrlShiftLeft);
    mouse.drag (ruler, { 300.0f, 5.0f });
    EXPECT_NEAR (model.GetVisibleStart(), 12.0, 1e-9);
    // 8500 px to the right of the press would put the start at -75 s, so it stops at 0.
    mouse.drag (ruler, { 9000.0f, 5.0f });
    EXPECT_EQ (model.GetVisibleStart(), 0.0);
    mouse.up (ruler, { 9000.0f, 5.0f });

    EXPECT_TRUE (requests().empty());
    EXPECT_FALSE (ruler.isSelecting());
    EXPECT_EQ (model.GetInteractionCount(), 0);
}

TEST_F (BarTrackTest, LoopHandlesStopAtEachOthersColumnAndTheBarKeepsTheLength)
{
    song.SetSnapSettings (std::nullopt, false, "");
    startLooping ({ 2.0f, 4.0f });
    auto& markers = ruler.getLoopMarkers();
    ASSERT_TRUE (markers.isVisible());

    // The end stands at 4 s, so the begin handle stops there though the pointer goes on to 7 s,
    // which leaves an empty range and not a reversed one.
    dragMarker (markers.getBeginHandle(), 200.0f, { 300.0f, 700.0f });
    EXPECT_EQ (playHead.GetLoopRange(), juce::Range<float> (4.0f, 4.0f));

    startLooping ({ 2.0f, 4.0f });
    dragMarker (markers.getEndHandle(), 400.0f, { 300.0f, 100.0f });
    EXPECT_EQ (playHead.GetLoopRange(), juce::Range<float> (2.0f, 2.0f));

    startLooping ({ 2.0f, 4.0f });
    dragMarker (markers.getCentreBar(), 300.0f, { 350.0f });
    EXPECT_NEAR (playHead.GetLoopRange().getStart(), 2.5f, 1e-5);
    EXPECT_NEAR (playHead.GetLoopRange().getLength(), 2.0f, 1e-5);

    // Dragged before the song's start, the loop stops at 0 and keeps its length.
    dragMarker (markers.getCentreBar(), 300.0f, { 0.0f, -300.0f });
    // The loop stood at 2.5 s and was pulled 6 s back, to -3.5: the start is held at 0 and the end
    // follows at 2.
    EXPECT_EQ (playHead.GetLoopRange(), juce::Range<float> (0.0f, 2.0f));
    EXPECT_EQ (model.GetInteractionCount(), 0);

    EXPECT_EQ (markers.getCentreBar().getX(), 0);
    EXPECT_EQ (markers.getCentreBar().getWidth(), 200);
}

// Regression: a view restored far from the loop put the handles' translation past what an int
// holds, and JUCE's conversion of their bounds overflowed.
TEST_F (BarTrackTest, ALoopFarOutsideTheViewKeepsItsHandlesWithinIntBounds)
{
    model.SetSongRange ({ 0.0, 2.0 });
    startLooping ({ 2.0f, 4.0f });
    auto& markers = ruler.getLoopMarkers();

    struct Case { const char* what; juce::Range<double> view; bool loopLeftOfView; };
    // 1000 px over 10 ms are 100,000 px a second. Near 10^9 s the loop would lie about 10^14 px to
    // the left, far beyond the 2.1 x 10^9 an int holds; in the second view it starts about 201,000
    // px to the right.
    const Case cases[] = {
        { "a 10-ms view near 10^9 s",   { 1.0e9 - 0.01, 1.0e9 }, true },
        { "a 10-ms view of the song's start", { -0.01, 0.0 }, false },
        { "the song",                   { 0.0, 10.0 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        model.SetVisibleRange (c.view);
        // If the model changed the far view, the loop would lie close by and the bounds below
        // would prove nothing.
        ASSERT_EQ (model.GetVisibleRange().getEnd() > 1.0e8, c.loopLeftOfView) << "the view model keeps the far view";

        for (auto* handle : { static_cast<juce::Component*> (&markers.getBeginHandle()), static_cast<juce::Component*> (&markers.getEndHandle()) })
        {
            const auto x = handle->getBoundsInParent().getX();
            // Positions are held within 100,000,000 px either way; the left limit allows one
            // handle width more, for a handle that stands left of its edge.
            EXPECT_GE (x, -100000000 - LoopPointMarker::handleWidth);
            EXPECT_LE (x, 100000000);
            EXPECT_EQ (x < 0, c.loopLeftOfView) << x;
        }

        EXPECT_GE (markers.getCentreBar().getX(), -100000000);
        EXPECT_GE (markers.getCentreBar().getWidth(), 0);
    }
}

TEST_F (BarTrackTest, ADoubleClickOnAMarkerSwitchesLooping)
{
    startLooping ({ 2.0f, 4.0f });
    auto& centre = ruler.getLoopMarkers().getCentreBar();
    mouse.doubleClick (centre, { 100.0f, 5.0f });
    EXPECT_EQ (requests(), (Requests { SimulatedPlaybackController::enableCycle (false) }));
}

TEST_F (BarTrackTest, NoPressLeavesTheInteractionCountRaised)
{
    struct Case { const char* what; juce::ModifierKeys mods; juce::Point<float> at; };
    const Case cases[] = {
        { "right button",             juce::ModifierKeys::rightButtonModifier, { 100.0f, 30.0f } },
        { "right with Shift",         juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier), { 100.0f, 30.0f } },
        { "middle alone",             juce::ModifierKeys::middleButtonModifier, { 100.0f, 30.0f } },
        { "left in the strip",        left, { 100.0f, 5.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        mouse.down (ruler, c.at, c.mods);
        mouse.drag (ruler, c.at + juce::Point<float> (40.0f, 0.0f));
        mouse.up (ruler, c.at + juce::Point<float> (40.0f, 0.0f));
        EXPECT_EQ (model.GetInteractionCount(), 0);
    }

    // The playhead marker's own drag, and a ruler deleted mid-press.
    auto& marker = ruler.getPlayheadMarker();
    mouse.down (marker, { 3.0f, 3.0f });
    EXPECT_EQ (model.GetInteractionCount(), 1);
    mouse.up (marker, { 3.0f, 3.0f });
    EXPECT_EQ (model.GetInteractionCount(), 0);

    auto doomed = std::make_unique<BarTrack> (playHead, model, song, true);
    doomed->setBounds (0, 0, 1000, 40);
    mouse.down (*doomed, { 500.0f, 30.0f });
    // Two presses are left unreleased, one on the ruler and one on its playhead marker. Each has
    // raised the count, and deleting the ruler must give both back, since no release will come.
    mouse.down (doomed->getPlayheadMarker(), { 3.0f, 3.0f });
    EXPECT_EQ (model.GetInteractionCount(), 2);
    doomed.reset();
    EXPECT_EQ (model.GetInteractionCount(), 0);
}

TEST_F (BarTrackTest, LayoutCursorAndWheel)
{
    EXPECT_EQ (ruler.getLabelTop(), 21);
    EXPECT_EQ (ruler.getLoopStrip(), juce::Range<int> (0, 20));
    EXPECT_EQ (ruler.getLoopMarkers().getBounds(), juce::Rectangle<int> (0, 2, 1000, 23));
    EXPECT_EQ (ruler.getPlayheadMarker().getBounds(), juce::Rectangle<int> (-1, 23, 19, 20));

    const auto cursor = BarTrack::createLoopStripCursorImage();
    EXPECT_EQ (cursor.getWidth(), 32);
    EXPECT_EQ (cursor.getHeight(), 32);
    EXPECT_GT (cursor.getPixelAt (16, 16).getAlpha(), 200);   // the hot spot lies on the marker
    EXPECT_EQ (cursor.getPixelAt (1, 1).getAlpha(), 0);
    saveImage (cursor, "BarTrack", "loop-strip-cursor");

    mouse.move (ruler, { 100.0f, 5.0f });
    EXPECT_FALSE (ruler.getMouseCursor() == juce::MouseCursor::NormalCursor);
    EXPECT_FALSE (ruler.getMouseCursor() == juce::MouseCursor::DraggingHandCursor);
    mouse.move (ruler, { 100.0f, 30.0f });
    EXPECT_TRUE (ruler.getMouseCursor() == juce::MouseCursor::NormalCursor);

    struct WheelTarget  : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override   { x = e.position.x; ++wheels; }
        float x = 0.0f;
        int wheels = 0;
    };
    // Ruler and editor share a parent so that a position in one can be expressed in the other.
    juce::Component parent;
    WheelTarget editor;
    parent.addAndMakeVisible (ruler);
    parent.addAndMakeVisible (editor);
    editor.setBounds (100, 40, 900, 200);
    ruler.wheelTarget = &editor;
    mouse.wheel (ruler, { 300.0f, 10.0f }, 0.5f);
    EXPECT_EQ (editor.wheels, 1);
    // The wheel event arrives in the target's own coordinates: the editor starts at x 100, so 300
    // becomes 200.
    EXPECT_EQ (editor.x, 200.0f);
}

TEST_F (BarTrackTest, SnapshotOfLoopAndPlayheadOverA120BpmSong)
{
    startLooping ({ 2.0f, 6.0f });
    ruler.getPlayheadMarker().SetTime (3.0);

    const auto image = saveSnapshot (ruler, "BarTrack", "loop-and-playhead-120bpm");

    // The playhead's pentagon centres on x = 300 + 1 below the label line.
    const auto playheadColour = lookAndFeel->findColour (ZanticLookAndFeel::playheadColourId);
    // Searches from y 21 down, which keeps the loop strip out; the tolerance of 40 takes in
    // softened edges.
    const auto head = boundsOf (image, { 250, 21, 100, 19 }, near (playheadColour, 40));
    ASSERT_FALSE (head.isEmpty());
    EXPECT_NEAR (head.getCentreX(), 301, 2);

    // Loop handles over 2 s and 6 s, the bar between them.
    const auto loopColour = lookAndFeel->findColour (ZanticLookAndFeel::loopBoundaryColourId);
    const auto loop = boundsOf (image, { 0, 0, 1000, 21 }, near (loopColour, 40));
    // The edges at 200 and 600 px widen by the handles, which reach outside the loop on both
    // sides.
    EXPECT_NEAR (loop.getX(), 195, 2);
    EXPECT_NEAR (loop.getRight(), 607, 2);

    // Bar numbers and lines at every 2 s.
    EXPECT_GT (countPixels (image, { 799, 26, 2, 14 }, differsFrom (pixelAt (image, 790, 30), 3)), 0);
}
