/*
 * Exercises the colour picker on its own: layout, option bits, text entry, mouse input, change
 * messages and repaint cost. The tests set a size first, since the sub-components get their bounds
 * from it, then act through the public setters or a simulated mouse and read back the colour, the
 * hue, saturation and brightness, or pixels. Expected positions follow from the layout at 300 by
 * 400, whose numbers return in the mouse tests.
 */
#include "common/UiTestKit.h"
#include "lookandfeel/ColorPicker.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;

namespace
{
// Counts delivered change messages. It unregisters in its destructor through a stored reference,
// so it must be declared after the broadcaster it watches. JUCE merges change messages that are
// pending together, so a count means something only when the queue is run after each step.
struct ChangeCounter  : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b)   { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override                                            { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override       { ++changes; }

    juce::ChangeBroadcaster& broadcaster;
    int changes = 0;
};

/** What the picker shows, as a string that a table row can name. */
juce::String shownParts (ColorPicker& p)
{
    juce::StringArray parts;
    // A part that was never created and a part that is hidden count as the same: not shown.
    auto shown = [] (juce::Component* c) { return c != nullptr && c->isVisible(); };

    if (shown (p.getPreview()))
        parts.add (p.getPreview()->getLabel().isEditableOnSingleClick() ? "preview(editable)" : "preview");
    // The red slider stands for all three colour sliders here; green and blue are not looked at.
    if (shown (p.getSlider (0)))
        parts.add ("rgb");
    if (shown (p.getSlider (3)))
        parts.add ("alpha");
    // The square and the hue strip are reported as one part, so if only one of them is visible the
    // word is missing and the row fails.
    if (shown (p.getColourSpace()) && shown (p.getHueStrip()))
        parts.add ("space");
    // The button comes back as a reference and so exists even when unused; the parent check tells
    // whether it is really placed in this picker.
    if (p.getCustomButton().getParentComponent() == &p && p.getCustomButton().isVisible())
        parts.add ("custom");

    return parts.joinIntoString (" ");
}
} // namespace

TEST (ColorPicker, FullLayoutAt300By400PlacesEveryPart)
{
    ColorPicker picker;
    picker.setSize (300, 400);
    // 27 is 0x1b, that is 0x10 + 0x08 + 0x02 + 0x01.
    ASSERT_EQ (picker.getOptionBits(), 27);

    struct Case { const char* what; juce::Component* part; juce::Rectangle<int> expected; };
    // Everything keeps 4 pixels from the edge. Across, the square ends at 4 + 247 = 251, and after
    // a gap of 4 the strip runs from 255 to 296. Down, the preview ends at 34, the square runs
    // from 38 to 304, and four slider rows of 23 pixels, each slider 21 high, fill 304 to 396.
    const Case cases[] = {
        { "preview",   picker.getPreview(),     { 4, 4, 292, 30 } },
        { "square",    picker.getColourSpace(), { 4, 38, 247, 266 } },
        { "hue strip", picker.getHueStrip(),    { 255, 38, 41, 266 } },
        { "red",       picker.getSlider (0),    { 60, 304, 216, 21 } },
        { "green",     picker.getSlider (1),    { 60, 327, 216, 21 } },
        { "blue",      picker.getSlider (2),    { 60, 350, 216, 21 } },
        { "alpha",     picker.getSlider (3),    { 60, 373, 216, 21 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_NE (c.part, nullptr);
        EXPECT_TRUE (c.part->isVisible());
        EXPECT_EQ (c.part->getBounds(), c.expected) << c.part->getBounds().toString();
    }
}

TEST (ColorPicker, OptionBitTransitionsCreateShowAndHideParts)
{
    struct Case
    {
        const char* what;
        int constructedWith;
        std::function<void (ColorPicker&)> step;
        const char* expectedParts;
        int expectedBits;
    };
    // Each row starts a fresh picker with its own bits, applies one step and compares both the
    // visible parts and the stored bits. In the alpha rows, going from 27 to 26 leaves 0x08 set,
    // so the sliders are not switched and alpha stays. Going through 0x12 clears 0x08 first, and
    // 0x1a then brings the sliders back with 0x01 off, so alpha stays hidden. In the last row 27
    // lacks 0x04, so the editable preview can only come from the bits held before the call.
    const Case cases[] = {
        { "construction shows the full layout", 27, {}, "preview rgb alpha space", 27 },
        { "the compact swatch layout shows only the button", 27,
          [] (ColorPicker& p) { p.ShowComponents (224); }, "custom", 224 },
        // From a compact picker nothing exists yet: the click creates every part, alpha hidden.
        { "Custom Color... from compact creates the full layout without alpha", 224,
          [] (ColorPicker& p) { p.getCustomButton().triggerClick(); dispatchPendingMessages(); },
          "preview rgb space", 58 },
        { "only 0x01 switched off leaves the alpha slider as it was", 27,
          [] (ColorPicker& p) { p.ShowComponents (26); }, "preview rgb alpha space", 26 },
        { "alpha follows 0x01 when the sliders switch in the same call", 27,
          [] (ColorPicker& p) { p.ShowComponents (0x12); p.ShowComponents (0x1a); }, "preview rgb space", 0x1a },
        { "an editable preview reads 0x04 from the bits before it is made", 0x04,
          [] (ColorPicker& p) { p.ShowComponents (27); }, "preview(editable) rgb alpha space", 27 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ColorPicker picker (c.constructedWith);
        picker.setSize (300, 300);

        // An empty step means that construction alone is tested; calling an empty std::function
        // would throw.
        if (c.step)
            c.step (picker);

        EXPECT_EQ (shownParts (picker), juce::String (c.expectedParts));
        EXPECT_EQ (picker.getOptionBits(), c.expectedBits);
    }

    ColorPicker compact (224);
    // triggerClick() is asynchronous, so the picker changes only once the queue is run.
    compact.getCustomButton().triggerClick();
    dispatchPendingMessages();
    // The click also resizes the picker, which was never given a size here, to the full 300 by
    // 400.
    EXPECT_EQ (compact.getBounds(), juce::Rectangle<int> (0, 0, 300, 400));
    // 224 is 0xe0 and has no 0x04, so the preview created by the click is read-only.
    EXPECT_FALSE (compact.getPreview()->getLabel().isEditableOnSingleClick());
}

TEST (ColorPicker, SlidersShowAndReadTwoHexDigits)
{
    ColorPicker picker;
    picker.setSize (300, 400);
    auto& red = *picker.getSlider (0);

    EXPECT_EQ (red.getTextFromValue (255.0), "FF");
    // Values below 16 are padded to two digits.
    EXPECT_EQ (red.getTextFromValue (10.0), "0A");
    EXPECT_EQ (red.getValueFromText ("80"), 128.0);

    // Typed into the slider's own text box, as a user would.
    picker.SetCurrentColour (juce::Colour (0xff000000));
    // A juce::Slider keeps its text box as a Label child, and that label opens the real text
    // editor.
    auto* box = findChild<juce::Label> (red);
    ASSERT_NE (box, nullptr);
    box->showEditor();
    ASSERT_NE (box->getCurrentTextEditor(), nullptr);
    box->getCurrentTextEditor()->setText ("80");
    // False means that the typed text is kept; true would discard it and leave red at 0.
    box->hideEditor (false);

    EXPECT_EQ (red.getValue(), 128.0);
    // The start was opaque black, so only red may differ: hex 80 is 128, and the colour becomes
    // ff800000. No messages are run in between, so slider, colour and preview text have to agree
    // at once.
    EXPECT_EQ (picker.GetCurrentColour(), juce::Colour (0xff800000));
    EXPECT_EQ (picker.getPreview()->getLabel().getText(), "FF800000");
}

TEST (ColorPicker, OnlyARealChangeIsBroadcast)
{
    ColorPicker picker;
    picker.setSize (300, 400);
    ChangeCounter counter (picker);

    // A new picker is opaque white, so this sets an equal colour and must stay silent.
    picker.SetCurrentColour (juce::Colour (0xffffffff));   // what it already has
    dispatchPendingMessages();
    EXPECT_EQ (counter.changes, 0);

    picker.SetCurrentColour (juce::Colour (0x80102030));
    dispatchPendingMessages();
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (picker.GetCurrentColour(), juce::Colour (0x80102030));

    // Repeating the colour must not notify either, or two objects that copy each other's colour
    // could keep waking one another.
    picker.SetCurrentColour (juce::Colour (0x80102030));
    dispatchPendingMessages();
    EXPECT_EQ (counter.changes, 1);
}

TEST (ColorPicker, WithoutTheAlphaBitEveryColourIsOpaque)
{
    // These options leave out alpha: the incoming alpha of 00 is replaced by ff, the preview text
    // drops to six digits, and the fourth slider exists but is hidden.
    ColorPicker picker (ColorPicker::customOptions);
    picker.setSize (300, 400);

    picker.SetCurrentColour (juce::Colour (0x00336699));
    EXPECT_EQ (picker.GetCurrentColour(), juce::Colour (0xff336699));
    EXPECT_EQ (picker.getPreview()->getLabel().getText(), "336699");
    EXPECT_EQ (picker.getSlider (3)->isVisible(), false);
}

TEST (ColorPicker, SquareDragsSetSaturationAndBrightnessAndClamp)
{
    ColorPicker picker;
    picker.setSize (300, 400);
    picker.SetCurrentColour (juce::Colour (0.5f, 0.5f, 0.5f, 1.0f));
    auto& square = *picker.getColourSpace();   // 247 x 266, inner edge 7
    MouseDriver mouse;

    struct Case { const char* what; juce::Point<float> at; float saturation, brightness; };
    // Inside the edge of 7 the square measures 247 - 14 = 233 by 266 - 14 = 252. Saturation is (x
    // - 7) / 233 and brightness is 1 - (y - 7) / 252, so the middle gives 116.5 / 233 = 0.5 and 1
    // - 126 / 252 = 0.5. Positions outside are held to the range 0 to 1.
    const Case cases[] = {
        { "top-right corner",            { 240.0f, 7.0f },    1.0f, 1.0f },
        { "beyond the top-right clamps", { 400.0f, -50.0f },  1.0f, 1.0f },
        { "bottom-left corner",          { 7.0f, 259.0f },    0.0f, 0.0f },
        { "below and left clamps",       { -20.0f, 600.0f },  0.0f, 0.0f },
        { "the middle",                  { 123.5f, 133.0f },  0.5f, 0.5f },
    };

    // One press starts the gesture, and all cases are drags of that same gesture, so the square
    // keeps receiving positions that lie outside it.
    mouse.down (square, { 123.5f, 133.0f });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        mouse.drag (square, c.at);
        EXPECT_NEAR (picker.getSaturation(), c.saturation, 1.0e-6);
        EXPECT_NEAR (picker.getBrightness(), c.brightness, 1.0e-6);
        // Black and grey carry no hue in RGB, so the picker has to keep the hue apart from the
        // colour. The tolerance is wider than for the other two because this hue was first derived
        // from 8-bit channels.
        EXPECT_NEAR (picker.getHue(), 0.5f, 1.0e-3);   // the hue survives even black and grey
        EXPECT_TRUE (near (picker.GetCurrentColour(), juce::Colour (0.5f, c.saturation, c.brightness, 1.0f), 1));
    }

    mouse.up (square, { 123.5f, 133.0f });

    // The marker follows: centred on the pointer's place in the square.
    mouse.click (square, { 240.0f, 7.0f });
    EXPECT_EQ (square.getMarker().getBounds().getCentre(), juce::Point<int> (240, 7));
}

TEST (ColorPicker, HueStripKeepsSaturationAndBrightness)
{
    ColorPicker picker;
    picker.setSize (300, 400);
    picker.SetCurrentColour (juce::Colour (0xffff0000));
    auto& strip = *picker.getHueStrip();   // 41 x 266, inner edge 7
    MouseDriver mouse;

    // The strip is also 252 high inside its edge, so 126 below the top is a hue of 126 / 252 =
    // 0.5, which turns red into cyan. The marker is 14 high and starts at 126, so its centre is at
    // 133, where the click was.
    mouse.click (strip, { 20.0f, 7.0f + 126.0f });
    EXPECT_NEAR (picker.getHue(), 0.5f, 1.0e-6);
    EXPECT_TRUE (near (picker.GetCurrentColour(), juce::Colour (0xff00ffff), 1));
    EXPECT_EQ (strip.getMarker().getBounds(), juce::Rectangle<int> (0, 126, 41, 14));

    // Far below the strip the hue stops at 1.0 and is not wrapped to 0, although both are the same
    // red.
    mouse.click (strip, { 20.0f, 500.0f });
    EXPECT_EQ (picker.getHue(), 1.0f);
    EXPECT_TRUE (near (picker.GetCurrentColour(), juce::Colour (0xffff0000), 1));
}

TEST (ColorPicker, SquareShadingIsRebuiltOnlyForANewHueOrSize)
{
    ColorPicker picker;
    picker.setSize (300, 400);
    auto& square = *picker.getColourSpace();
    MouseDriver mouse;
    // Rendering is what makes the square build its shading image, so the count is read after a
    // paint.
    auto paint = [&picker] { (void) renderComponent (picker); };

    paint();
    const int first = square.getImageBuildCount();
    EXPECT_EQ (first, 1);

    // This click changes saturation and brightness only. Those do not alter the shading, so the
    // cached image has to be reused.
    mouse.click (square, { 50.0f, 50.0f });
    picker.SetCurrentColour (juce::Colour (0.0f, 0.2f, 0.3f, 1.0f));   // same hue (red)
    paint();
    EXPECT_EQ (square.getImageBuildCount(), first);

    // A hue of (100 - 7) / 252, about 0.37, differs from red and makes the cached image stale.
    mouse.click (*picker.getHueStrip(), { 20.0f, 100.0f });
    paint();
    EXPECT_EQ (square.getImageBuildCount(), first + 1);

    picker.setSize (320, 420);
    paint();
    EXPECT_EQ (square.getImageBuildCount(), first + 2);

    // The shading shows the new hue: the top-right of the square is that hue at full strength.
    const auto image = renderComponent (picker);
    // The shading lies inside the edge of 7 pixels. The sample is taken just within its corner,
    // where saturation and brightness are slightly below full, hence the tolerance.
    const auto area = picker.getColourSpace()->getBounds().reduced (7);
    EXPECT_TRUE (near (pixelAt (image, area.getRight() - 2, area.getY() + 1),
                       juce::Colour (picker.getHue(), 1.0f, 1.0f, 1.0f), 12))
        << pixelAt (image, area.getRight() - 2, area.getY() + 1).toDisplayString (true);
}

TEST (ColorPicker, SnapshotOfTheFullLayout)
{
    // Held for the whole test and declared before the picker, so the shared look-and-feel is still
    // there when the picker is destroyed.
    auto lookAndFeel = GetSharedLookAndFeel();
    ColorPicker picker;
    picker.setSize (300, 400);
    picker.SetCurrentColour (juce::Colour (0xc0e98034));
    const auto image = saveSnapshot (picker, "settings", "picker");

    const auto preview = picker.getPreview()->getBounds();
    EXPECT_EQ (picker.getPreview()->getLabel().getText(), "C0E98034");
    // The preview's checkerboard shows the colour over white and light grey.
    const auto corner = pixelAt (image, preview.getX() + 2, preview.getY() + 2);
    // The corner may fall on either tile of the checkerboard, so the colour, with alpha c0 or
    // about 75 percent, is blended over both and one match is enough.
    EXPECT_TRUE (near (corner, juce::Colour (0xffffffff).overlaidWith (juce::Colour (0xc0e98034)), 2)
                 || near (corner, juce::Colour (0xffdddddd).overlaidWith (juce::Colour (0xc0e98034)), 2))
        << corner.toDisplayString (true);
    // The hue strip starts red at its top edge.
    const auto strip = picker.getHueStrip()->getBounds().reduced (7);
    // One pixel down the hue is about 1 / 252, which adds roughly 6 to green and stays within the
    // tolerance of 24.
    EXPECT_TRUE (near (pixelAt (image, strip.getCentreX(), strip.getY() + 1), juce::Colour (0xffff0000), 24));
}
