/*
 * Tests the UI test helpers themselves, so that failures in the drawing and dialog tests can be
 * put down to the code under test. A small component paints two known colours and logs the events
 * it receives as text. Snapshots are compared with that known picture, while the mouse and key
 * helpers are judged by the joined log, both for a free-standing component and for one inside a
 * desktop window.
 */
#include "common/UiTestKit.h"

#include <gtest/gtest.h>

using namespace zantic::test;

namespace
{
/** Two halves of known colours and a record of what the mouse did to it. */
struct Recorder  : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::red);
        g.setColour (juce::Colours::blue);
        // The rectangle is a temporary, so removeFromRight just yields the right half: at width 40
        // that is x 20 to 39.
        g.fillRect (getLocalBounds().removeFromRight (getWidth() / 2));
    }

    void mouseEnter (const juce::MouseEvent&) override         { events.add ("enter"); }
    void mouseExit (const juce::MouseEvent&) override          { events.add ("exit"); }
    void mouseDown (const juce::MouseEvent& e) override        { events.add ("down " + e.position.toString()); }
    void mouseDrag (const juce::MouseEvent& e) override        { events.add ("drag " + e.getOffsetFromDragStart().toString()); }
    void mouseUp (const juce::MouseEvent& e) override          { events.add ("up " + juce::String (e.getNumberOfClicks())); }
    void mouseDoubleClick (const juce::MouseEvent&) override   { events.add ("double"); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& w) override
    {
        events.add ("wheel " + juce::String (w.deltaY));
    }
    bool keyPressed (const juce::KeyPress& k) override
    {
        events.add ("key " + k.getTextDescription());
        // Returning true marks the key as taken, which ends its way up the parent chain.
        return true;
    }

    juce::StringArray events;
};
} // namespace

TEST (UiTestKit, SnapshotsAreWrittenAtScaleOneAndTwoAndProbed)
{
    Recorder r;
    r.setSize (40, 20);
    const auto image = saveSnapshot (r, "uitestkit", "halves");

    EXPECT_EQ (image.getWidth(), 40);
    EXPECT_EQ (pixelAt (image, 5, 5), juce::Colours::red);
    EXPECT_EQ (pixelAt (image, 35, 5), juce::Colours::blue);
    // x 99 lies outside the 40 px image, and such a probe must give transparent black.
    EXPECT_EQ (pixelAt (image, 99, 5), juce::Colours::transparentBlack);
    // The blue half is 20 by 20 pixels, hence 400.
    EXPECT_EQ (countPixels (image, image.getBounds(), near (juce::Colours::blue)), 400);
    EXPECT_EQ (boundsOf (image, image.getBounds(), near (juce::Colours::blue)), juce::Rectangle<int> (20, 0, 20, 20));
    // Half red and half blue average to 127.5 in both channels, so a tolerance of 1 covers either
    // rounding.
    EXPECT_TRUE (near (meanColour (image, image.getBounds()), juce::Colour (0x80, 0, 0x80), 1));


    // Reading the files back proves that both scales reached the disk, not just the returned
    // image.
    const auto one = juce::ImageFileFormat::loadFrom (snapshotFolder ("uitestkit").getChildFile ("halves.png"));
    const auto two = juce::ImageFileFormat::loadFrom (snapshotFolder ("uitestkit").getChildFile ("halves@2x.png"));
    EXPECT_EQ (one.getBounds(), juce::Rectangle<int> (40, 20));
    EXPECT_EQ (two.getBounds(), juce::Rectangle<int> (80, 40));
    EXPECT_EQ (pixelAt (two, 79, 39), juce::Colours::blue);
}

TEST (UiTestKit, MouseGesturesReachAComponentWithoutADesktopWindow)
{
    Recorder r;
    r.setSize (40, 20);
    MouseDriver mouse;

    mouse.enter (r, { 1, 1 });
    mouse.down (r, { 4, 5 });
    mouse.drag (r, { 14, 5 });
    mouse.up (r, { 14, 5 });
    mouse.doubleClick (r, { 30, 10 });
    mouse.wheel (r, { 3, 3 }, 0.5f);
    mouse.exit (r, { 50, 3 });

    // The drag offset is 14 - 4 = 10. A double click is two full presses, with the click count
    // rising to 2 and the double event coming last.
    EXPECT_EQ (r.events.joinIntoString ("|"),
               "enter|down 4, 5|drag 10, 0|up 1|down 30, 10|up 1|down 30, 10|up 2|double|wheel 0.5|exit");

    juce::TextButton button ("Go");
    button.setSize (50, 20);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.setVisible (true);
    mouse.click (button, { 10, 10 });
    EXPECT_EQ (clicks, 1);
}

TEST (UiTestKit, KeysGoUpTheParentChainUntilTaken)
{
    Recorder parent;
    juce::Component child;
    parent.addAndMakeVisible (child);

    // The child does not handle the key, so the true result has to come from the parent.
    EXPECT_TRUE (pressKey (child, juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_EQ (parent.events.size(), 1);
    EXPECT_TRUE (parent.events[0].startsWith ("key ")) << parent.events[0];
}

TEST (UiTestKit, OnTheDesktopEventsArriveThroughTheWindow)
{
    juce::Component window;
    Recorder inner;
    window.addAndMakeVisible (inner);
    inner.setBounds (10, 10, 40, 20);
    inner.setWantsKeyboardFocus (true);
    DesktopWindow onDesktop (window, { 100, 100, 80, 60 });

    MouseDriver mouse;
    mouse.move (inner, { 2, 2 });
    EXPECT_TRUE (inner.isMouseOver());
    mouse.click (inner, { 5, 6 });
    mouse.exit (inner, { 5, 6 });
    EXPECT_FALSE (inner.isMouseOver());
    // Positions are relative to the inner component although it sits at (10, 10) in the window,
    // and the click after the move causes no second enter.
    EXPECT_EQ (inner.events.joinIntoString ("|"), "enter|down 5, 6|up 1|exit");

    EXPECT_TRUE (pressKey (inner, juce::KeyPress ('q')));
    EXPECT_TRUE (inner.events.contains ("key Q"));
}
