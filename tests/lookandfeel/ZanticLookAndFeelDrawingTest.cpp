/*
 * Renders JUCE widgets through the shared look and feel and checks the result by probing pixels,
 * counting them or measuring the bounds of matching colours. The fixture holds the look and feel
 * for the whole test and applies one theme first, so the expected colours are fixed. Components
 * are drawn either whole, by snapshot, or by calling a single drawing method on a blank image,
 * which isolates text or a background. Many expected numbers are pixel geometry, so changing a
 * size, inset or stroke in the look and feel means working them out again here.
 */
#include "common/UiTestKit.h"
#include "lookandfeel/AssetHelpers.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include "ZanticBinaryData.h"

#include <gtest/gtest.h>

using namespace zantic::test;
using LF = ZanticLookAndFeel;

namespace
{
const juce::Colour violetAccent (0xffadb5ed);

// The high cutoff leaves out faint antialiased edges, which makes it fit for measuring solid
// shapes; inked below catches even the faintest trace.
bool opaque (juce::Colour c)        { return c.getAlpha() >= 200; }
bool inked (juce::Colour c)         { return c.getAlpha() > 0; }

// Finds the strongest alpha in the image. Antialiased glyph edges are weaker than the text colour,
// but fully covered pixels carry its alpha, so the peak reveals it.
int maxAlpha (const juce::Image& image)
{
    int most = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            most = juce::jmax (most, (int) image.getPixelAt (x, y).getAlpha());

    return most;
}

/** A toolbar whose items are plain buttons with the ids asked for. */
struct ButtonItems  : juce::ToolbarItemFactory
{
    // The ids skip 4 and 6, so an item's id differs from its position, and include 5 and 7, which
    // the separator test looks for.
    void getAllToolbarItemIds (juce::Array<int>& ids) override   { ids = { 1, 2, 3, 5, 7 }; }
    void getDefaultItemSet (juce::Array<int>& ids) override      { getAllToolbarItemIds (ids); }
    juce::ToolbarItemComponent* createItem (int id) override
    {
        // The toolbar takes ownership of the item returned here.
        return new juce::ToolbarButton (id, "Item " + juce::String (id), std::make_unique<juce::DrawableRectangle>(), nullptr);
    }
};
} // namespace

struct ZanticLookAndFeelTest  : ::testing::Test
{
    // While this pointer is held, the instance is JUCE's default look and feel, so components
    // without one of their own are drawn by it.
    std::shared_ptr<LF> lf = GetSharedLookAndFeel();

    // The expectations compare against violetAccent, so the theme with that accent has to be in
    // place before a test body runs.
    void SetUp() override      { lf->applyTheme (findDrumTheme ("violet-hot-pink")); }

    juce::Colour colour (int id) const   { return lf->findColour (id); }

    /** The button's text alone, as drawButtonText draws it. */
    juce::Image textOf (juce::TextButton& button)
    {
        // Both false flags mean neither hovered nor pressed. No background is drawn, so whatever
        // has alpha in the image is text.
        return drawToImage (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) { lf->drawButtonText (g, button, false, false); });
    }
};

TEST_F (ZanticLookAndFeelTest, OutlinedButtonAtRestShowsOnlyItsOutlineAndFillsOnHover)
{
    juce::TextButton button ("Go");
    // The component name selects the drawing style; the visible text stays "Go".
    button.setName ("Outlined");
    button.setBounds (0, 0, 120, 30);
    button.setVisible (true);

    // The resting picture must be taken before the mouse enters, because the hover state stays on
    // the button afterwards.
    const auto rest = saveSnapshot (button, "lookandfeel", "button-outlined-rest");
    EXPECT_EQ (pixelAt (rest, 8, 15).getAlpha(), 0);
    EXPECT_TRUE (near (pixelAt (rest, 0, 15), colour (LF::outlineColourId).withAlpha ((juce::uint8) 115)))
        << pixelAt (rest, 0, 15).toDisplayString (true);

    MouseDriver mouse;
    mouse.enter (button, { 10, 10 });
    const auto hover = renderComponent (button);
    // The hover face is the raised panel colour with the accent laid over it at alpha 26 of 255,
    // about 10 percent.
    const auto face = colour (LF::raisedPanelColourId).overlaidWith (violetAccent.withAlpha ((juce::uint8) 26));
    EXPECT_TRUE (near (pixelAt (hover, 8, 15), face, 8)) << pixelAt (hover, 8, 15).toDisplayString (true);
}

TEST_F (ZanticLookAndFeelTest, FilledButtonFacesForToggledAndDisabled)
{
    juce::TextButton button ("Kick");
    button.setBounds (0, 0, 120, 30);
    button.setVisible (true);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = saveSnapshot (button, "lookandfeel", "button-toggled");
    // x 6 is inside the face but left of the centred label, so the probe meets the plain accent.
    EXPECT_TRUE (near (pixelAt (on, 6, 15), violetAccent, 12)) << pixelAt (on, 6, 15).toDisplayString (true);
    EXPECT_GT (countPixels (on, { 30, 5, 60, 20 }, near (colour (LF::textOnAccentColourId), 40)), 20);

    button.setToggleState (false, juce::dontSendNotification);
    button.setEnabled (false);
    const auto off = saveSnapshot (button, "lookandfeel", "button-disabled");
    const auto grey = pixelAt (off, 6, 15);
    // Near-equal channels show that the colour has lost its tint. The allowed brightness runs from
    // 0.2 * 255 - 2 = 49 to 0.7 * 255 + 2 = 180.5.
    EXPECT_LE (std::abs (grey.getRed() - grey.getBlue()), 1);
    EXPECT_LE (std::abs (grey.getRed() - grey.getGreen()), 1);
    EXPECT_GE (grey.getRed(), 0.2 * 255 - 2);
    EXPECT_LE (grey.getRed(), 0.7 * 255 + 2);
    EXPECT_EQ (grey.getAlpha(), 255);

    // Text alone: full glyph pixels carry the colour's alpha.
    EXPECT_NEAR (maxAlpha (textOf (button)), 115, 2);
    button.setEnabled (true);
    // Enabling the same button again must bring the text back to full strength, so the 115 above
    // comes from the disabled state.
    EXPECT_EQ (maxAlpha (textOf (button)), 255);
}

TEST_F (ZanticLookAndFeelTest, TextStyleButtonsShowOnlyTextAndTurnItAccentWhenToggled)
{
    // A green far from the violet accent, so a match within the tolerance of 40 cannot be mistaken
    // for the other colour.
    const juce::Colour ownOnColour (0xff40c040);

    struct Case { const char* name; bool ownColour; juce::Colour expectedText; };
    const Case cases[] = {
        { "Text",  false, violetAccent },
        { "xText", false, violetAccent },   // the x family's on-colour is for a face it does not have
        { "xText", true,  ownOnColour },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.ownColour ? ", own colour" : ""));
        juce::TextButton button ("Loop");
        button.setName (c.name);
        button.setBounds (0, 0, 120, 30);
        button.setVisible (true);

        // Set for one case alone: a colour given explicitly to the button must win over the
        // accent.
        if (c.ownColour)
            button.setColour (juce::TextButton::textColourOnId, ownOnColour);

        const auto rest = renderComponent (button);
        // A face or outline would show up as visible pixels of less than half brightness, whereas
        // the text is lighter than that.
        EXPECT_EQ (countPixels (rest, { 0, 0, 120, 30 }, [] (juce::Colour p) { return p.getAlpha() > 0 && p.getBrightness() < 0.5f; }), 0)
            << "no face and no outline at rest";

        button.setToggleState (true, juce::dontSendNotification);
        const auto on = renderComponent (button);
        EXPECT_GT (countPixels (on, { 20, 5, 80, 20 }, near (c.expectedText, 40)), 20);
        EXPECT_EQ (pixelAt (on, 6, 15).getAlpha(), 0) << "no accent face";
    }
}

TEST_F (ZanticLookAndFeelTest, ButtonTextIsUpperCaseUnlessNamedNoUp)
{
    juce::TextButton button ("Save");
    button.setBounds (0, 0, 100, 30);

    // Only capitals reach the cap height over the right part of the word.
    auto capitalsRight = [] (const juce::Image& text)
    {
        const auto ink = boundsOf (text, text.getBounds(), opaque);
        // The band is the top two ink rows, starting two fifths across. With ink from x 10 and 40
        // wide it starts at 10 + 16 = 26, past the first letter. In "SAVE" other capitals reach
        // these rows; in "Save" the small letters stay below them.
        const auto band = juce::Rectangle<int> (ink.getX() + ink.getWidth() * 2 / 5, ink.getY(), ink.getWidth(), 2);
        return countPixels (text, band, opaque);
    };

    EXPECT_GT (capitalsRight (textOf (button)), 0);
    // The marker is found inside a longer name, so it can be combined with other name parts.
    button.setName ("save-noUp-");
    EXPECT_EQ (capitalsRight (textOf (button)), 0);
}

TEST_F (ZanticLookAndFeelTest, ToggleBoxesFollowTheButtonOrThePropertyRow)
{
    juce::ToggleButton toggle ("Count-in");
    toggle.setBounds (0, 0, 200, 24);
    const auto plain = saveSnapshot (toggle, "lookandfeel", "toggle");
    // A 16 px box centred in the 24 px height leaves (24 - 16) / 2 = 4 above and below.
    EXPECT_EQ (boundsOf (plain, { 0, 0, 24, 24 }, opaque), juce::Rectangle<int> (4, 4, 16, 16));

    juce::Value value (true);
    juce::BooleanPropertyComponent row (value, "Loop", "On");
    row.setBounds (0, 0, 300, 25);
    auto* button = findChild<juce::ToggleButton> (row);
    ASSERT_NE (button, nullptr);
    // The content starts at half of the 300 px row and is one pixel lower than the row's 25.
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (150, 0, 150, 24));

    const auto inRow = saveSnapshot (row, "lookandfeel", "toggle-property-row");
    // The grey outline, centred on the 17 px box's edge, lights the pixels just around it.
    const auto box = boundsOf (inRow, { 150, 0, 25, 24 }, [] (juce::Colour c) { return c.getBrightness() > 0.3f; });
    EXPECT_EQ (box, juce::Rectangle<int> (153, 3, 19, 19)) << box.toString();
    const auto tick = boundsOf (inRow, { 150, 0, 25, 24 }, near (violetAccent, 20));
    EXPECT_FALSE (tick.isEmpty());
    // The box proper lies one pixel inside the outline bounds measured above: 153 + 1 = 154 and 3
    // + 1 = 4, with 19 - 2 = 17 px sides. The tick must not spill over it.
    EXPECT_TRUE (juce::Rectangle<int> (154, 4, 17, 17).contains (tick));
}

TEST_F (ZanticLookAndFeelTest, TextBoxesAreOutlinedBelow25PixelsAndUnderlinedFrom25)
{
    juce::Component window;
    juce::TextEditor low, tall;
    low.setBounds (0, 0, 120, 24);
    // One pixel taller than the other editor, which puts the two on either side of the style
    // threshold. It covers rows 40 to 64, so 64 is its bottom row.
    tall.setBounds (0, 40, 120, 25);
    window.addAndMakeVisible (low);
    window.addAndMakeVisible (tall);
    // Keyboard focus needs a component that is showing on the desktop, so the editors get a real
    // window.
    DesktopWindow onDesktop (window, { 50, 50, 140, 80 });

    const auto background = colour (juce::TextEditor::backgroundColourId);
    const auto rest = saveSnapshot (window, "lookandfeel", "text-boxes");
    EXPECT_TRUE (near (pixelAt (rest, 0, 12), background)) << "transparent outline at rest";
    // Unfocused, the underline is a single row: 64 is lit and 63 is still background.
    EXPECT_TRUE (near (pixelAt (rest, 60, 64), colour (LF::controlColourId).brighter (0.1f)));
    EXPECT_TRUE (near (pixelAt (rest, 60, 63), background));

    tall.grabKeyboardFocus();
    ASSERT_TRUE (tall.hasKeyboardFocus (false));
    const auto tallFocused = renderComponent (window);
    // With focus the underline turns accent and grows to two rows, 63 and 64.
    EXPECT_TRUE (near (pixelAt (tallFocused, 60, 64), violetAccent));
    EXPECT_TRUE (near (pixelAt (tallFocused, 60, 63), violetAccent));

    low.grabKeyboardFocus();
    const auto lowFocused = renderComponent (window);
    // The low editor is probed on its left edge and on its bottom row, 23, to show that the accent
    // goes round the box and is not just an underline.
    EXPECT_TRUE (near (pixelAt (lowFocused, 0, 12), violetAccent, 6)) << pixelAt (lowFocused, 0, 12).toDisplayString (true);
    EXPECT_TRUE (near (pixelAt (lowFocused, 60, 23), violetAccent, 6));
}

TEST_F (ZanticLookAndFeelTest, ChevronRunsThroughItsThreePoints)
{
    const auto image = drawToImage (22, 20, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        AssetHelpers::drawDownChevron (g, { 0, 0, 22, 20 });
    });
    saveImage (image, "lookandfeel", "chevron");

    // The samples go down the left arm to the lowest point at (11, 11) and up the right arm.
    for (auto p : { juce::Point<int> (7, 8), juce::Point<int> (9, 10), juce::Point<int> (11, 11), juce::Point<int> (13, 10), juce::Point<int> (14, 8) })
        EXPECT_GT (pixelAt (image, p.x, p.y).getAlpha(), 100) << p.toString();

    // Between the arms it must be empty, otherwise the shape would be a filled triangle.
    EXPECT_EQ (pixelAt (image, 11, 8).getAlpha(), 0);
    EXPECT_EQ (boundsOf (image, image.getBounds(), inked), juce::Rectangle<int> (6, 7, 10, 6));
}

TEST_F (ZanticLookAndFeelTest, ApplyToggleStyleRecoloursSolidPathsOnly)
{
    auto icon = AssetHelpers::createAlertIcon (juce::MessageBoxIconType::WarningIcon);
    ASSERT_NE (icon, nullptr);
    // A value other than 1 makes it visible if the restyling resets the icon's own opacity.
    icon->setAlpha (0.5f);

    auto gradientPath = std::make_unique<juce::DrawablePath>();
    const juce::ColourGradient gradient (juce::Colours::red, 0, 0, juce::Colours::blue, 10, 0, false);
    gradientPath->setFill (gradient);
    // release() empties the unique_ptr, so the raw pointer needed by the later checks is taken
    // first.
    auto* gradientRaw = gradientPath.get();
    auto composite = std::make_unique<juce::DrawableComposite>();
    composite->addAndMakeVisible (gradientPath.release());
    auto* compositeRaw = composite.get();
    icon->addAndMakeVisible (composite.release());

    juce::Array<juce::Drawable*> order;
    AssetHelpers::VisitDrawables (*icon, [&] (juce::Drawable& d) { order.add (&d); });
    // Children are visited before their parent: the root comes last, and the nested path precedes
    // the composite that holds it.
    EXPECT_EQ (order.getLast(), icon.get());
    EXPECT_LT (order.indexOf (gradientRaw), order.indexOf (compositeRaw));

    // The accent is itself half transparent, so the fill comparison also proves that its alpha is
    // kept.
    const juce::Colour accent (0x80e98034);
    const auto opacity = icon->getAlpha();
    AssetHelpers::ApplyToggleStyle (*icon, accent, 1.0f, 1.0f, 1.0f);

    int solid = 0;
    AssetHelpers::VisitDrawables (*icon, [&] (juce::Drawable& d)
    {
        // The gradient path is left out here because it is expected to stay as it was; it is
        // checked separately below.
        if (auto* path = dynamic_cast<juce::DrawablePath*> (&d); path != nullptr && path != gradientRaw)
        {
            EXPECT_EQ (path->getFill().colour, accent);
            ++solid;
        }
    });
    // The count guards the loop above, which would pass without checking anything if no solid path
    // were found.
    EXPECT_EQ (solid, 3);
    EXPECT_TRUE (gradientRaw->getFill().isGradient());
    EXPECT_EQ (gradientRaw->getFill().gradient->getColourAtPosition (0.0), juce::Colours::red);
    EXPECT_EQ (icon->getAlpha(), opacity);
}

TEST_F (ZanticLookAndFeelTest, ApplyToggleStyleKeepsOutlineIconsOutlines)
{
    // fill="none" arrives as a transparent colour, which the tint turned into a solid fill.
    struct Case { const char* resource; juce::Point<int> inside; };
    const Case cases[] = {
        { "toolbar_loop_svg", { 48, 34 } },      // within the upper arrow's open corner
        { "toolbar_analyze_svg", { 54, 42 } },   // between the note's stem and its flag
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.resource);
        int size = 0;
        const auto* data = ZanticBinaryData::getNamedResource (c.resource, size);
        ASSERT_NE (data, nullptr);
        auto icon = juce::Drawable::createFromImageData (data, (size_t) size);
        ASSERT_NE (icon, nullptr);

        AssetHelpers::ApplyToggleStyle (*icon, violetAccent);

        int paths = 0;
        AssetHelpers::VisitDrawables (*icon, [&] (juce::Drawable& d)
        {
            if (auto* path = dynamic_cast<juce::DrawablePath*> (&d))
            {
                ++paths;
                // A transparent fill has to keep alpha 0 while the stroke takes the accent;
                // tinting both would close the outline into a solid shape.
                EXPECT_EQ (path->getFill().colour.getAlpha(), 0) << "no fill stays no fill";
                EXPECT_EQ (path->getStrokeFill().colour, violetAccent);
            }
        });
        // Ensures that the checks in the visitor really ran on several paths.
        EXPECT_GE (paths, 4);

        const auto image = drawToImage (96, 96, [&] (juce::Graphics& g)
        {
            icon->drawWithin (g, { 0, 0, 96, 96 }, juce::RectanglePlacement::centred, 1.0f);
        });
        saveImage (image, "lookandfeel", juce::String ("outline-icon-") + c.resource);

        // The two checks belong together: an icon that was not drawn at all would also be empty at
        // this point.
        EXPECT_EQ (pixelAt (image, c.inside.x, c.inside.y).getAlpha(), 0) << "hollow inside";
        EXPECT_GT (countPixels (image, image.getBounds(), opaque), 150) << "the outlines are drawn";
    }
}

TEST_F (ZanticLookAndFeelTest, AlertIconsAreDrawnFromOurSvgs)
{
    for (auto type : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::QuestionIcon, juce::MessageBoxIconType::InfoIcon })
    {
        SCOPED_TRACE ((int) type);
        auto icon = AssetHelpers::createAlertIcon (type);
        ASSERT_NE (icon, nullptr);
        AssetHelpers::ApplyToggleStyle (*icon, violetAccent);
        const auto image = drawToImage (48, 48, [&] (juce::Graphics& g)
        {
            // The icon is stretched to the full 48 px square, and the probe positions below hold
            // for that size alone.
            icon->drawWithin (g, { 0, 0, 48, 48 }, juce::RectanglePlacement::stretchToFit, 1.0f);
        });
        saveImage (image, "lookandfeel", "alert-icon-" + juce::String ((int) type));

        const auto ink = boundsOf (image, image.getBounds(), opaque);
        EXPECT_GE (ink.getWidth(), 40);
        EXPECT_EQ (pixelAt (image, 23, 35), violetAccent.withAlpha ((juce::uint8) 255)) << "the exclamation or question dot";
        EXPECT_EQ (pixelAt (image, 18, 34).getAlpha(), 0) << "hollow inside";
    }

    // Callers have to expect a null icon for this type.
    EXPECT_EQ (AssetHelpers::createAlertIcon (juce::MessageBoxIconType::NoIcon), nullptr);
}

TEST_F (ZanticLookAndFeelTest, AlertWindowsAreClampedWithButtonsMovedAndMarked)
{
    struct Case { const char* what; juce::String message; juce::MessageBoxIconType icon; int width; };
    // The short texts meet the lower width limit of 400; the long one, 49 characters repeated 30
    // times, runs into the upper limit of 800.
    const Case cases[] = {
        { "short", "Saved.", juce::MessageBoxIconType::WarningIcon, 400 },
        { "long", juce::String::repeatedString ("The mapping folder is locked by another program. ", 30),
          juce::MessageBoxIconType::QuestionIcon, 800 },
        { "no icon", "Replace the notes of this clip?", juce::MessageBoxIconType::NoIcon, 400 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The caller owns the returned window, so the unique_ptr deletes it at the end of each
        // round.
        std::unique_ptr<juce::AlertWindow> alert (lf->createAlertWindow ("Zantic Drums", c.message, "Yes", "No", {}, c.icon, 2, nullptr));
        EXPECT_EQ (alert->getWidth(), c.width);
        EXPECT_GE (alert->getHeight(), 200);
        EXPECT_TRUE (alert->isAlwaysOnTop());

        juce::Array<juce::TextButton*> buttons;
        // An alert window can have children other than buttons, hence the cast as a filter.
        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                buttons.add (b);

        ASSERT_EQ (buttons.size(), 2);
        const auto total = buttons[0]->getWidth() + 16 + buttons[1]->getWidth();
        // The pair, with a gap of 16, is centred and then moved 20 px right. Two 80 px buttons in
        // a 400 px window make 176, so the first starts at 112 + 20 = 132.
        EXPECT_EQ (buttons[0]->getX(), (alert->getWidth() - total) / 2 + 20);
        EXPECT_EQ (buttons[0]->getBottom(), alert->proportionOfHeight (0.95f));
        // The second button is the one marked, through a component property.
        EXPECT_TRUE ((bool) buttons[1]->getProperties()["HasFocus"]);

        const auto image = saveSnapshot (*alert, "lookandfeel", juce::String ("alert-") + c.what);
        // The search area starts at x 95, to the right of the icon, and takes bright pixels as
        // title text.
        const auto text = boundsOf (image, { 95, 15, alert->getWidth() - 100, 30 }, [] (juce::Colour p) { return p.getBrightness() > 0.6f; });

        if (c.icon != juce::MessageBoxIconType::NoIcon)
        {
            EXPECT_NEAR (text.getX(), 111, 3) << "title starts at the text area";
            EXPECT_FALSE (boundsOf (image, { 10, 10, 80, 80 }, near (violetAccent, 30)).isEmpty());
        }
        else
        {
            EXPECT_TRUE (boundsOf (image, { 10, 10, 80, 80 }, near (violetAccent, 30)).isEmpty()) << "no icon";
            // Without an icon the text area spans from 21 to the width less 22, so at 400 the
            // centre is 399 / 2 = 199 in whole numbers.
            EXPECT_NEAR (text.getCentreX(), (21 + alert->getWidth() - 22) / 2, 3) << "centred in the text area";
        }
    }
}

TEST_F (ZanticLookAndFeelTest, TabsPropertiesAndScrollBarsUseTheirGeometry)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setBounds (0, 0, 400, 30);
    bar.addTab ("General", juce::Colours::black, -1);
    // A lone tab gets 200 and does not stretch over the 400 px bar; with two tabs the same width
    // fills it exactly.
    EXPECT_EQ (lf->getTabButtonBestWidth (*bar.getTabButton (0), 30), 200);
    bar.addTab ("Mouse", juce::Colours::black, -1);
    EXPECT_EQ (lf->getTabButtonBestWidth (*bar.getTabButton (1), 30), 200);
    bar.setCurrentTabIndex (0);

    const auto tabs = saveSnapshot (bar, "lookandfeel", "tabs");
    // The underline is three rows thick, at the bottom of the 30 px bar. x 100 lies in the first
    // tab and x 300 in the second.
    for (int y : { 27, 28, 29 })
        EXPECT_TRUE (near (pixelAt (tabs, 100, y), violetAccent)) << y;
    EXPECT_FALSE (near (pixelAt (tabs, 300, 29), violetAccent)) << "only the front tab is underlined";

    // This button refers to the bar but was never added to it, so it gets a fixed width rather
    // than a share.
    juce::TabBarButton loose ("Loose", bar);
    EXPECT_EQ (lf->getTabButtonBestWidth (loose, 30), 120);

    juce::Value text ("x");
    juce::TextPropertyComponent row (text, "Name", 20, false);
    row.setSize (300, 25);
    EXPECT_EQ (lf->getPropertyComponentContentPosition (row).getX(), 150);
    row.setSize (500, 25);
    // Half of 500 would be 250, but the label column ends at 190, which leaves 500 - 190 = 310 for
    // the content.
    EXPECT_EQ (lf->getPropertyComponentContentPosition (row), juce::Rectangle<int> (190, 0, 310, 24));

    juce::ScrollBar scroll (true);
    scroll.setBounds (0, 0, 8, 300);
    scroll.setRangeLimits (0.0, 300.0);
    // The arguments are start and size, so the thumb covers 40 to 140. With 300 units on 300 px
    // that is 100 px, and an inset of 2 at both ends gives 42 and a length of 96.
    scroll.setCurrentRange (40.0, 100.0);
    const auto image = saveSnapshot (scroll, "lookandfeel", "scrollbar");
    EXPECT_EQ (boundsOf (image, image.getBounds(), opaque), juce::Rectangle<int> (1, 42, 6, 96));
    EXPECT_LT (pixelAt (image, 1, 42).getAlpha(), 60) << "rounded ends";
    EXPECT_EQ (lf->getDefaultScrollbarWidth(), 8);
}

TEST_F (ZanticLookAndFeelTest, ToolbarSeparatorsStandBeforeItemsFiveAndSeven)
{
    ButtonItems factory;
    juce::Toolbar toolbar;
    toolbar.addDefaultItems (factory);
    toolbar.setBounds (0, 0, 600, 56);

    auto itemX = [&toolbar] (int id)
    {
        for (int i = 0; i < toolbar.getNumItems(); ++i)
            if (toolbar.getItemId (i) == id)
                return toolbar.getItemComponent (i)->getX();
        // Far outside the image, so a missing item makes the bounds check fail instead of matching
        // another column.
        return -100;
    };

    const auto separator = colour (LF::outlineColourId).withAlpha ((juce::uint8) 115);
    const auto image = drawToImage (600, 56, [&] (juce::Graphics& g) { lf->paintToolbarBackground (g, 600, 56, toolbar); });

    for (auto id : { 5, 7 })
    {
        SCOPED_TRACE (id);
        const auto column = juce::Rectangle<int> (itemX (id) + 1, 0, 1, 56);
        // The line is one pixel right of the item's left edge, with 12 px free above and below: 56
        // - 24 = 32.
        EXPECT_EQ (boundsOf (image, column, near (separator)), juce::Rectangle<int> (itemX (id) + 1, 12, 1, 32));
    }

    // Two separators of 32 pixels account for the whole picture, so no background or further line
    // is drawn.
    EXPECT_EQ (countPixels (image, image.getBounds(), inked), 64);

    toolbar.setBounds (0, 0, 600, 24);
    const auto low = drawToImage (600, 24, [&] (juce::Graphics& g) { lf->paintToolbarBackground (g, 600, 24, toolbar); });
    // At a height of 24 the two margins of 12 use up everything and no line is left.
    EXPECT_EQ (countPixels (low, low.getBounds(), inked), 0);
}

TEST_F (ZanticLookAndFeelTest, ToolbarButtonFacesTintTowardTheAccent)
{
    juce::ToolbarButton item (2, "Loop", std::make_unique<juce::DrawableRectangle>(), nullptr);
    item.setSize (40, 56);
    const auto base = colour (LF::toolbarButtonColourId);

    auto face = [&] (bool over, bool down)
    {
        // The item is captured by reference, so later changes to its toggle and enabled state show
        // in the next call.
        return drawToImage (40, 56, [&] (juce::Graphics& g) { lf->paintToolbarButtonBackground (g, 40, 56, over, down, item); });
    };

    EXPECT_EQ (countPixels (face (false, false), { 0, 0, 40, 56 }, inked), 0) << "nothing at rest";

    const auto hovered = face (true, false);
    EXPECT_TRUE (near (pixelAt (hovered, 20, 28), base.interpolatedWith (violetAccent, 0.09f), 1));
    // Alpha is forced to full so that the colours are compared without the softened edge.
    EXPECT_TRUE (near (pixelAt (hovered, 0, 28).withAlpha (1.0f), pixelAt (hovered, 20, 28), 2)) << "no accent outline";
    EXPECT_EQ (pixelAt (hovered, 20, 11).getAlpha(), 0) << "the face spans y 12 to 44";

    item.setToggleState (true, juce::dontSendNotification);
    const auto toggled = face (false, false);
    EXPECT_TRUE (near (pixelAt (toggled, 20, 28), base.interpolatedWith (violetAccent, 0.22f), 1));
    EXPECT_GT (pixelAt (toggled, 0, 28).getBrightness(), pixelAt (toggled, 20, 28).getBrightness() + 0.2f) << "accent outline";

    item.setEnabled (false);
    // The item is still toggled here, yet the disabled state cuts the tint from 22 to 5 percent.
    EXPECT_TRUE (near (pixelAt (face (false, false), 20, 28), base.interpolatedWith (violetAccent, 0.05f), 1));

    juce::ToolbarButton first (1, "Menu", std::make_unique<juce::DrawableRectangle>(), nullptr);
    first.setToggleState (true, juce::dontSendNotification);
    // Toggled, hovered and pressed at once, the strongest case for a face, and still nothing may
    // appear.
    EXPECT_EQ (countPixels (drawToImage (40, 56, [&] (juce::Graphics& g) { lf->paintToolbarButtonBackground (g, 40, 56, true, true, first); }),
                            { 0, 0, 40, 56 }, inked), 0) << "item 1 never shows a face";
}

TEST_F (ZanticLookAndFeelTest, RotaryKnobsDrawArcsKnobAndFocusRing)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setBounds (0, 0, 100, 100);
    knob.setValue (knob.getMaximum());
    const auto full = saveSnapshot (knob, "lookandfeel", "rotary-full");

    // The value arc covers the whole range at the maximum; the knob face sits inside it.
    const auto arc = boundsOf (full, full.getBounds(), near (violetAccent, 10));
    // The arc has a radius of 36.5 around x 50, and half its stroke, 1.75, lies outside that: the
    // ends are near 11.75 and 88.25.
    EXPECT_NEAR (arc.getX(), 50 - 36.5 - 1.75, 2);
    EXPECT_NEAR (arc.getRight(), 50 + 36.5 + 1.75, 2);
    // 15 px below the centre is on the knob face, well inside the arc.
    EXPECT_TRUE (near (pixelAt (full, 50, 65), colour (LF::controlColourId).darker (0.18f), 6));

    knob.setBounds (0, 0, 12, 12);
    // At 12 px the knob is too small, and nothing at all is drawn.
    EXPECT_EQ (countPixels (renderComponent (knob), { 0, 0, 12, 12 }, inked), 0);

    juce::Slider readout (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // The layout and the text colour below depend on this property, so it must be set before
    // either is asked for.
    readout.getProperties().set ("sensitivityReadout", true);
    readout.setBounds (0, 0, 80, 100);
    const auto layout = lf->getSliderLayout (readout);
    // The 64 px box is centred in 80, giving x 8, and sits at the bottom: 100 - 22 = 78. The knob
    // ends at 60, leaving 18 px between them.
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (8, 78, 64, 22));
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 80, 60));
    std::unique_ptr<juce::Label> box (lf->createSliderTextBox (readout));
    EXPECT_EQ (box->findColour (juce::Label::textColourId), violetAccent);
}
