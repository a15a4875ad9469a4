/*
 * Tests the scrollbar with its zoom slider, for the time axis and for the note axis, against a
 * real view model. The model is the shared state: dragging the thumb or moving the time slider
 * changes it, and changes made to it must come back to the thumb and slider. Layout and drawing
 * are checked through bounds and snapshot pixels, and presses through the model's interaction
 * count. Where scrollbar updates may still be queued, a test dispatches pending messages before it
 * reads the result.
 */
#include "editor/ViewScrollbarWithZoom.h"

#include "common/UiTestKit.h"
#include "editor/PlayHeadState.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;

namespace
{
struct ViewScrollbarWithZoomTest  : ::testing::Test
{
    ViewScrollbarWithZoomTest()
    {
        // The song precedes the window here, which gives a zoom of 10 / 60; the test of a restored
        // session uses the reverse order.
        model.SetSongRange ({ 0.0, 60.0 });
        model.SetVisibleRange ({ 0.0, 10.0 });
        model.SetNoteAxisLength (100.0);
        model.SetVisibleNoteRange ({ 20.0, 40.0 });
    }

    // Declared first and so released last, which keeps the shared look-and-feel alive through the
    // whole test.
    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    PlayHeadState playHead;
    ViewModel model { &playHead };
};
} // namespace

TEST_F (ViewScrollbarWithZoomTest, TheSliderTakesItsShareOfTheLengthOnlyWhereThereIsRoom)
{
    struct Case { bool vertical; int width, height; bool sliderShown; juce::Rectangle<int> slider, bar, button; };
    // The slider takes 30 % of the full length, at most 70 pixels: 100 gives 30, 232 gives 69.6
    // rounded to 70, and 80 leaves it hidden. A vertical bar also gives 18 pixels to the button at
    // its bottom: of 110, 92 remain, the slider takes 33 and the bar 59. The slider is 18 pixels
    // thick on a 14-pixel strip, so it starts at -2.
    const Case cases[] = {
        { false, 80,  14, false, {},                   { 0, 2, 80, 10 },  {} },
        { false, 100, 14, true,  { 70, -2, 30, 18 },   { 0, 2, 70, 10 },  {} },
        { false, 232, 14, true,  { 162, -2, 70, 18 },  { 0, 2, 162, 10 }, {} },
        { false, 900, 14, true,  { 830, -2, 70, 18 },  { 0, 2, 830, 10 }, {} },
        { true,  14,  10, false, {},                   { 2, 0, 10, 0 },   { 0, 1, 13, 8 } },
        { true,  14,  300, true, { -2, 212, 18, 70 },  { 2, 0, 10, 212 }, { 0, 283, 13, 16 } },
        { true,  14,  110, true, { -2, 59, 18, 33 },   { 2, 0, 10, 59 },  { 0, 93, 13, 16 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.vertical ? "vertical " : "horizontal ") + juce::String (c.width) + "x" + juce::String (c.height));
        ViewScrollbarWithZoom bar (model, c.vertical, 0.1);
        bar.setSize (c.width, c.height);

        EXPECT_EQ (bar.zoomSlider.isVisible(), c.sliderShown);
        // A hidden slider's bounds are left unchecked, as no row promises a value for them.
        if (c.sliderShown)
        {
            EXPECT_EQ (bar.zoomSlider.getBounds(), c.slider);
        }
        EXPECT_EQ (bar.scrollbar.getBounds(), c.bar);
        EXPECT_EQ (bar.autoFitButton.isVisible(), c.vertical);
        if (c.vertical)
        {
            EXPECT_EQ (bar.autoFitButton.getBounds(), c.button);
        }
    }
}

TEST_F (ViewScrollbarWithZoomTest, TheHorizontalSliderIsInvertedAndFollowsAndSetsTheZoom)
{
    ViewScrollbarWithZoom bar (model, false, 0.1);
    bar.setSize (400, 14);

    // The range runs backwards: the whole song, 1.0, is at the start of the track and the closest
    // zoom, 0.003, at its end. The 0.1 passed to the constructor does not show up here; it is the
    // end of the vertical slider's range further down.
    EXPECT_NEAR (bar.zoomSlider.valueToProportionOfLength (1.0), 0.0, 1e-12);
    EXPECT_NEAR (bar.zoomSlider.valueToProportionOfLength (0.003), 1.0, 1e-12);
    EXPECT_NEAR (bar.zoomSlider.getValue(), 10.0 / 60.0, 1e-9);

    bar.zoomSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_NEAR (model.GetZoom(), 0.5, 1e-9);
    EXPECT_NEAR (model.GetVisibleLength(), 30.0, 1e-9);

    // Until now the slider has driven the model; this goes the other way.
    model.ZoomIn();
    EXPECT_NEAR (bar.zoomSlider.getValue(), model.GetZoom(), 1e-9);

    // A double-click returns the slider to the whole song.
    MouseDriver mouse;
    const auto centre = bar.zoomSlider.getLocalBounds().getCentre().toFloat();
    mouse.doubleClick (bar.zoomSlider, centre);
    EXPECT_EQ (model.GetZoom(), 1.0);
    EXPECT_EQ (model.GetVisibleRange(), juce::Range<double> (0.0, 60.0));

    // Also from the song's end.
    model.SetVisibleRange ({ 52.0, 60.0 });
    mouse.doubleClick (bar.zoomSlider, centre);
    EXPECT_EQ (model.GetVisibleRange(), juce::Range<double> (0.0, 60.0));

    ViewScrollbarWithZoom notes (model, true, 0.1);
    EXPECT_NEAR (notes.zoomSlider.valueToProportionOfLength (0.1), 1.0, 1e-12);
    notes.zoomSlider.setValue (0.3, juce::sendNotificationSync);   // the note editor binds it
    // Still 1.0 from the double-click: moving the vertical slider must not touch the time zoom.
    EXPECT_EQ (model.GetZoom(), 1.0);
    EXPECT_TRUE ((bool) notes.autoFitButton.getProperties()["compactAutoFit"]);
}

// Uses TEST because the fixture would set the song before the window. GoogleTest does not allow
// TEST and TEST_F under one suite name, so this one has its own.
TEST (ViewScrollbarWithZoom, AWindowRestoredBeforeTheSongIsKnownShowsOnceItIs)
{
    // A reopened session sets the window while the song is still empty; thumb and slider stayed
    // on the empty song until the first wheel scroll moved the window.
    auto lookAndFeel = GetSharedLookAndFeel();
    PlayHeadState playHead;
    ViewModel model { &playHead };
    ViewScrollbarWithZoom time (model, false, 0.1);
    ViewScrollbarWithZoom notes (model, true, 0.1);
    time.setSize (632, 14);
    notes.setSize (14, 300);

    model.SetVisibleRange ({ 30.0, 40.0 });
    model.SetVisibleNoteRange ({ 100.0, 300.0 });
    model.SetSongRange ({ 0.0, 120.0 });
    model.SetNoteAxisLength (792.0);
    // Lets queued scrollbar updates run before the thumb is read and drawn.
    dispatchPendingMessages();

    EXPECT_EQ (model.GetVisibleRange(), juce::Range<double> (30.0, 40.0)) << "the window itself was never touched";
    EXPECT_EQ (time.scrollbar.getCurrentRange(), juce::Range<double> (30.0, 40.0));
    EXPECT_NEAR (model.GetZoom(), 10.0 / 120.0, 1e-12);
    EXPECT_NEAR (time.zoomSlider.getValue(), 10.0 / 120.0, 1e-12);
    EXPECT_EQ (notes.scrollbar.getCurrentRange(), juce::Range<double> (100.0, 300.0));

    // The thumb is drawn over 30 to 40 s of the 562-px bar, nowhere near 80 s.
    const auto picture = saveSnapshot (time, "ViewScrollbarWithZoom", "time-after-restore");
    const auto bar = time.scrollbar.getBounds();
    // Maps a song time to a pixel on the bar's middle row: 35 s lands at 164 of 562, inside the
    // thumb's 141 to 187, and 80 s at 375, well outside it.
    const auto pixelAt = [&] (double seconds)
    {
        return picture.getPixelAt (bar.getX() + juce::roundToInt (seconds / 120.0 * bar.getWidth()), bar.getCentreY());
    };
    EXPECT_NE (pixelAt (35.0), pixelAt (80.0));
    EXPECT_EQ (pixelAt (80.0), pixelAt (100.0));
    EXPECT_EQ (pixelAt (5.0), pixelAt (100.0)) << "no thumb left at the song's start";

    // The slider's knob sits where a zoom of 1/12 belongs, not at the whole-song end.
    EXPECT_NEAR (time.zoomSlider.valueToProportionOfLength (time.zoomSlider.getValue()),
                 (10.0 / 120.0 - 1.0) / (0.003 - 1.0), 1e-9);
}

TEST_F (ViewScrollbarWithZoomTest, TheThumbScrollsTheWindowKeepingItsLengthInsideTheSong)
{
    ViewScrollbarWithZoom bar (model, false, 0.1);
    bar.setSize (632, 14);   // a 562-px bar: 60 s at about 9.4 px a second
    auto& thumbBar = bar.scrollbar;

    MouseDriver mouse;
    // The thumb covers 10 of 60 s, about 94 pixels, so x = 20 is on it and the press starts a
    // drag, not a jump.
    const juce::Point<float> onThumb (20.0f, 5.0f);
    mouse.down (thumbBar, onThumb);
    EXPECT_EQ (model.GetInteractionCount(), 1);
    // 94 of 562 pixels are 94 / 562 * 60 = 10.04 s; the tolerance of 0.2 s allows for about 2
    // pixels of rounding.
    mouse.drag (thumbBar, onThumb + juce::Point<float> (94.0f, 0.0f));
    dispatchPendingMessages();
    EXPECT_NEAR (model.GetVisibleStart(), 10.0, 0.2);
    EXPECT_NEAR (model.GetVisibleLength(), 10.0, 1e-9);

    // Far beyond the bar: the window must stop at the song's end with its 10 s length intact, not
    // be cut short.
    mouse.drag (thumbBar, onThumb + juce::Point<float> (5000.0f, 0.0f));
    dispatchPendingMessages();
    EXPECT_EQ (model.GetVisibleRange(), juce::Range<double> (50.0, 60.0));
    mouse.up (thumbBar, onThumb + juce::Point<float> (5000.0f, 0.0f));
    EXPECT_EQ (model.GetInteractionCount(), 0);

    // The model moves the thumb back.
    model.SetVisibleStart (5.0);
    EXPECT_EQ (thumbBar.getCurrentRange(), juce::Range<double> (5.0, 15.0));

    // A release that no press raised leaves the count at 0.
    mouse.up (thumbBar, onThumb);
    EXPECT_EQ (model.GetInteractionCount(), 0);
}

TEST_F (ViewScrollbarWithZoomTest, TheNoteAxisScrollsInsideItsLength)
{
    ViewScrollbar bar (model, true);
    bar.setSize (10, 200);
    EXPECT_EQ (bar.getRangeLimit(), juce::Range<double> (0.0, 100.0));
    EXPECT_EQ (bar.getCurrentRange(), juce::Range<double> (20.0, 40.0));

    // Sent synchronously, so the model has the new start on the next line, with the 20-unit length
    // kept.
    bar.setCurrentRangeStart (70.0, juce::sendNotificationSync);
    EXPECT_EQ (model.GetVisibleNoteRange(), juce::Range<double> (70.0, 90.0));

    model.SetNoteAxisLength (50.0);
    EXPECT_EQ (bar.getRangeLimit(), juce::Range<double> (0.0, 50.0));

    model.SetVisibleRange ({ 30.0, 40.0 });   // time changes never move a note-axis bar
    EXPECT_EQ (bar.getRangeLimit(), juce::Range<double> (0.0, 50.0));
}

TEST_F (ViewScrollbarWithZoomTest, APressWhoseReleaseNeverComesDoesNotHoldTheCount)
{
    juce::Component parent;
    auto bar = std::make_unique<ViewScrollbar> (model, false);
    parent.addAndMakeVisible (*bar);
    bar->setBounds (0, 0, 400, 10);

    MouseDriver mouse;
    mouse.down (*bar, { 100.0f, 5.0f });
    // No mouse-up follows, so hiding the bar has to end the hold by itself.
    bar->setVisible (false);   // a workspace relayout mid-press
    EXPECT_EQ (model.GetInteractionCount(), 0);

    bar->setVisible (true);
    // A right-button press raises the count too, so it needs the same clean-up.
    mouse.down (*bar, { 100.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (model.GetInteractionCount(), 1);
    bar.reset();   // deleted mid-press
    EXPECT_EQ (model.GetInteractionCount(), 0);
}

TEST_F (ViewScrollbarWithZoomTest, SnapshotsOfBothOrientations)
{
    juce::Component strip;
    ViewScrollbarWithZoom time (model, false, 0.1), notes (model, true, 0.1);
    strip.addAndMakeVisible (time);
    strip.addAndMakeVisible (notes);
    strip.setSize (420, 200);
    // A 400-pixel strip has a 330-pixel bar and a 70-pixel slider; on the 186-pixel one the button
    // starts at 169. The regions checked below follow from these sizes.
    time.setBounds (0, 186, 400, 14);
    notes.setBounds (406, 0, 14, 186);
    model.SetVisibleRange ({ 20.0, 35.0 });

    const auto image = saveSnapshot (strip, "ViewScrollbarWithZoom", "time-and-note-axes");
    // Taken from a point that neither bar covers, so it shows the plain strip.
    const auto background = pixelAt (image, 200, 100);
    EXPECT_FALSE (boundsOf (image, { 0, 186, 330, 14 }, differsFrom (background, 12)).isEmpty());   // the thumb
    EXPECT_FALSE (boundsOf (image, { 330, 186, 70, 14 }, differsFrom (background, 12)).isEmpty());  // the slider
    EXPECT_FALSE (boundsOf (image, { 406, 168, 14, 18 }, differsFrom (background, 12)).isEmpty());  // the button
}
