/*
 * Drives a scroller with simulated mouse events and checks how it moves the visible time window. A
 * lane passes its mouse events on and records the answers, while the shared ViewModel holds the
 * window and the number of interactions in progress. A press raises that number, and either the
 * release or the scroller's destruction lowers it again. Whether a drag scrolls depends on the
 * buttons and keys held and on the lane having a width.
 */
#include "editor/TimeDragScroller.h"

#include "common/UiTestKit.h"
#include "editor/PlayHeadState.h"

#include <gtest/gtest.h>

using namespace zantic::test;

namespace
{
/** A timeline lane that hands its mouse to a scroller, as lanes and the ruler do. */
struct Lane  : juce::Component
{
    explicit Lane (ViewModel& model) : scroller (*this, model) {}

    void mouseDown (const juce::MouseEvent& e) override   { scroller.mouseDown (e); }
    void mouseMove (const juce::MouseEvent& e) override   { hand = scroller.mouseMove (e); }
    // A false answer means that the scroller leaves the drag to its owner, so it is counted as the
    // lane's own.
    void mouseDrag (const juce::MouseEvent& e) override   { if (! scroller.mouseDrag (e)) ++ownDrags; }
    void mouseUp (const juce::MouseEvent& e) override     { ended = scroller.mouseUp (e); }

    TimeDragScroller scroller;
    bool hand = false, ended = false;
    int ownDrags = 0;
};

struct TimeDragScrollerTest  : ::testing::Test
{
    TimeDragScrollerTest()
    {
        model.SetSongRange ({ 0.0, 60.0 });
        model.SetVisibleRange ({ 10.0, 20.0 });
        lane.setSize (1000, 40);
    }

    // The order matters: the model points to the play head and the lane's scroller uses the model,
    // so the lane must be destroyed before the model, whose interaction count its scroller may
    // still lower.
    PlayHeadState playHead;
    ViewModel model { &playHead };
    Lane lane { model };
    MouseDriver mouse;
};

const auto ctrlShift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier
                                           | juce::ModifierKeys::shiftModifier);
const auto leftAndMiddle = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::middleButtonModifier);
} // namespace

TEST_F (TimeDragScrollerTest, DragsMoveTheWindowByThePointersTravelInsideTheSong)
{
    struct Case { const char* what; juce::ModifierKeys mods; float toX; double expectedStart; bool scrolls; };
    // One second is 100 px here. A press at 500 dragged to 400 moves the start from 10 to 11 s;
    // the content follows the pointer. The start stops at 0 and at 60 - 10 = 50 s, so that the
    // window keeps its length inside the song.
    const Case cases[] = {
        { "Ctrl+Shift, 100 px left is 1 s later",   ctrlShift,     400.0f,   11.0,  true },
        { "Ctrl+Shift, 250 px right is 2.5 s back", ctrlShift,     750.0f,   7.5,   true },
        { "left and middle together",               leftAndMiddle, 300.0f,   12.0,  true },
        { "stops at time 0",                        ctrlShift,     5000.0f,  0.0,   true },
        { "stops at the song end",                  ctrlShift,    -9000.0f,  50.0,  true },
        { "a plain drag is the lane's own",         juce::ModifierKeys::leftButtonModifier, 300.0f, 10.0, false },
        { "with Alt it is the lane's own",          ctrlShift.withFlags (juce::ModifierKeys::altModifier), 300.0f, 10.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        model.SetVisibleRange ({ 10.0, 20.0 });
        lane.ownDrags = 0;

        mouse.down (lane, { 500.0f, 10.0f }, c.mods);
        // The press counts as an interaction even if the drag then turns out to be the lane's own.
        EXPECT_EQ (model.GetInteractionCount(), 1);
        // The travel is measured from the press. For a target of 400, the halfway point 450 gives
        // 10.5 s and the end gives 11 s; adding both travels would give 11.5 s.
        mouse.drag (lane, { (500.0f + c.toX) / 2.0f, 10.0f });
        mouse.drag (lane, { c.toX, 10.0f });
        EXPECT_NEAR (model.GetVisibleStart(), c.expectedStart, 1e-9);
        EXPECT_NEAR (model.GetVisibleLength(), 10.0, 1e-9);
        // Two drag events were sent, so a gesture that does not scroll leaves both to the lane.
        EXPECT_EQ (lane.ownDrags, c.scrolls ? 0 : 2);

        mouse.up (lane, { c.toX, 10.0f });
        EXPECT_EQ (lane.ended, c.scrolls);
        EXPECT_EQ (model.GetInteractionCount(), 0);
    }
}

TEST_F (TimeDragScrollerTest, TheHandShowsOnlyForTheScrollGesture)
{
    struct Case { const char* what; juce::ModifierKeys mods; bool hand; };
    const Case cases[] = {
        { "Ctrl+Shift",          juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier), true },
        { "Ctrl+Shift+Alt",      juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier
                                                     | juce::ModifierKeys::altModifier), false },
        { "middle button",       juce::ModifierKeys::middleButtonModifier, true },
        { "Shift alone",         juce::ModifierKeys::shiftModifier, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        lane.mouseMove (mouse.makeEvent (lane, { 100.0f, 10.0f }, c.mods));
        EXPECT_EQ (lane.hand, c.hand);
        EXPECT_EQ (lane.getMouseCursor() == juce::MouseCursor::DraggingHandCursor, c.hand);
    }
}

TEST_F (TimeDragScrollerTest, EveryPressLowersTheCountOnceWhateverItsButtons)
{
    // The middle button alone shows the hand but does not scroll.
    mouse.down (lane, { 500.0f, 10.0f }, juce::ModifierKeys::middleButtonModifier);
    mouse.drag (lane, { 100.0f, 10.0f });
    EXPECT_EQ (model.GetVisibleStart(), 10.0);
    mouse.up (lane, { 100.0f, 10.0f });
    EXPECT_EQ (model.GetInteractionCount(), 0);

    mouse.down (lane, { 500.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier);
    mouse.up (lane, { 500.0f, 10.0f });
    EXPECT_EQ (model.GetInteractionCount(), 0);

    // An owner without width never scrolls.
    lane.setSize (0, 40);
    // Without a width there is no time per pixel to work with, so the window has to stay put.
    mouse.down (lane, { 0.0f, 10.0f }, ctrlShift);
    mouse.drag (lane, { -300.0f, 10.0f });
    EXPECT_EQ (model.GetVisibleStart(), 10.0);
    mouse.up (lane, { -300.0f, 10.0f });

    // An owner deleted mid-drag leaves nothing held.
    auto doomed = std::make_unique<Lane> (model);
    doomed->setSize (1000, 40);
    mouse.down (*doomed, { 500.0f, 10.0f }, ctrlShift);
    // A count of exactly 1 also shows that the zero-width press above was released properly.
    EXPECT_EQ (model.GetInteractionCount(), 1);
    // No release is sent; destroying the scroller together with its lane has to lower the count.
    doomed.reset();
    EXPECT_EQ (model.GetInteractionCount(), 0);
}
