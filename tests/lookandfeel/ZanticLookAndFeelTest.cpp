/*
 * Checks which colours and typefaces a ZanticLookAndFeel hands out, both on local instances and on
 * the shared one that JUCE uses as its default. The colour tests look up a theme with
 * findDrumTheme, apply it and read the result back through findColour. The shared instance is
 * state that tests have in common, so the test that changes its theme sets it back at the end. The
 * font tests compare typeface objects by address.
 */
#include "common/UiTestKit.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

using LF = ZanticLookAndFeel;

namespace
{
// Scales red, green and blue by 2/3 in integer arithmetic and keeps alpha. The product is worked
// out as an int, so it cannot overflow eight bits before the division, and the division truncates:
// 0xe9 is 233, 466 / 3 gives 155, which is 0x9b.
juce::Colour timesTwoThirds (juce::Colour c)
{
    auto third = [] (juce::uint8 v) { return (juce::uint8) (v * 2 / 3); };
    return juce::Colour (third (c.getRed()), third (c.getGreen()), third (c.getBlue()), c.getAlpha());
}

struct LookAndFeelChangeProbe  : juce::Component
{
    void lookAndFeelChanged() override   { ++changes; }
    int changes = 0;
};
} // namespace

TEST (ZanticLookAndFeel, EveryThemeGivesThePaletteRolesAndDerivedJuceColours)
{
    struct Fixed { int id; juce::uint32 argb; };
    const Fixed fixedPalette[] = {
        { LF::windowBackgroundColourId, 0xff191b1d },
        { LF::panelColourId,            0xff232629 },
        { LF::raisedPanelColourId,      0xff292d30 },
        { LF::textColourId,             0xffe7e9e8 },
        { LF::textOnAccentColourId,     0xff191b1d },
        { LF::controlColourId,          0xff303438 },
        { LF::controlTextColourId,      0xffe7e9e8 },
        { LF::dimTextColourId,          0xffa2aaa9 },
        { LF::toolbarButtonColourId,    0xff232629 },
        { LF::toolbarTextColourId,      0xffd5dad8 },
        { LF::menuColourId,             0xff292d30 },
        { LF::menuTextColourId,         0xffe7e9e8 },
        { LF::bubbleColourId,           0xff303438 },
        { LF::infoTextColourId,         0xffe7e9e8 },
        { LF::loopMarkerShadeColourId,  0xff191b1d },
        { LF::rulerColourId,            0xff232629 },
        { LF::rulerTextColourId,        0xffa2aaa9 },
        { LF::outlineColourId,          0xff42484c },
        { LF::gridLineColourId,         0xff879296 },
        { LF::loopShadeColourId,        0x66484848 },
        { juce::TooltipWindow::backgroundColourId, 0xffffffff },
        { juce::ResizableWindow::backgroundColourId, 0xff191b1d },
        { juce::ScrollBar::backgroundColourId, 0xff191b1d },   // panel darker (0.4)
        { juce::TextEditor::outlineColourId, 0x00000000 },
    };
    const int accentIds[] = { LF::accentColourId, LF::focusColourId, LF::overlayAccentColourId, LF::playheadColourId,
                              LF::loopMarkerColourId, LF::timeSelectionColourId, LF::loopBoundaryColourId,
                              juce::TextButton::buttonOnColourId, juce::ComboBox::buttonColourId,
                              juce::Slider::rotarySliderFillColourId, juce::ProgressBar::foregroundColourId };

    // One instance goes through all the themes, so a colour that applyTheme did not refresh would
    // still hold the previous theme's value and fail the comparison.
    LF lf;

    // The table's own order ends on violet-hot-pink's neighbours, so each row is a real switch.
    for (const auto* id : { "amber-red", "blue-cyan", "deep-teal-vivid-teal", "blue-red-basic", "bronze-gold",
                            "violet-hot-pink", "no-such-theme" })
    {
        SCOPED_TRACE (id);
        const auto& theme = findDrumTheme (id);
        lf.applyTheme (theme);
        EXPECT_EQ (lf.getTheme().id, theme.id);

        for (const auto& f : fixedPalette)
            EXPECT_EQ (lf.findColour (f.id), juce::Colour (f.argb)) << std::hex << f.id;

        for (auto accentId : accentIds)
            EXPECT_EQ (lf.findColour (accentId), theme.accent) << std::hex << accentId;

        EXPECT_EQ (lf.findColour (LF::gradientStartColourId), theme.gradientStart);
        EXPECT_EQ (lf.findColour (LF::gradientEndColourId), theme.gradientEnd);
        // The cast selects the eight-bit overload of withAlpha; a plain int would be ambiguous
        // between that and the float one. 0xbf is 191 of 255, about 75 percent opaque.
        EXPECT_EQ (lf.findColour (juce::TextEditor::highlightColourId), theme.accent.withAlpha ((juce::uint8) 0xbf));
        EXPECT_EQ (lf.findColour (juce::Slider::trackColourId), timesTwoThirds (theme.accent));
    }

    // The last id in the loop is not a known theme, so this pins what findDrumTheme falls back to.
    EXPECT_EQ (lf.getTheme().id, "violet-hot-pink");
    EXPECT_EQ (lf.findColour (LF::accentColourId), juce::Colour (0xffadb5ed));
}

TEST (ZanticLookAndFeel, AmberRedReadsThePartsValuesIncludingReadBackRows)
{
    LF lf;
    lf.applyTheme (findDrumTheme ("amber-red"));

    struct Case { int id; juce::uint32 expected; };
    // Literal results for one theme, so an error in a derived colour shows directly. The slider
    // thumb is the accent made brighter by 0.2: red 233 becomes 255 - 22 / 1.2 = 236.67, cut to
    // 236, which is 0xec. The scroll bar thumb then darkens that result: 236 / 1.7 = 138.8, cut to
    // 138, or 0x8a.
    const Case cases[] = {
        { LF::accentColourId,                        0xffe98034 },
        { LF::focusColourId,                         0xffe98034 },
        { LF::playheadColourId,                      0xffe98034 },
        { juce::TextButton::buttonOnColourId,        0xffe98034 },
        { juce::ComboBox::buttonColourId,            0xffe98034 },
        { juce::TextEditor::highlightColourId,       0xbfe98034 },
        { juce::Slider::trackColourId,               0xff9b5522 },
        { LF::gradientStartColourId,                 0xffffbf00 },
        { LF::gradientEndColourId,                   0xfff32621 },
        { juce::Slider::thumbColourId,               0xffec9555 },   // accent brighter (0.2)
        { juce::ScrollBar::thumbColourId,            0xff8a5731 },   // read back: the thumb above, darker (0.7); 85 / 1.7 truncates to 49 in float
        { juce::ToggleButton::textColourId,          0xffe7e9e8 },   // read back: Label::textColourId
        { juce::TreeView::selectedItemBackgroundColourId, 0x4ce98034 },
        { LF::lassoFillColourId,                     0x4ce98034 },
        { juce::ToggleButton::tickDisabledColourId,  0xff808080 },
        { juce::SidePanel::dismissButtonNormalColour, 0xffc0c2c1 },
        { juce::MidiKeyboardComponent::keyDownOverlayColourId, 0xffbd73ef },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        EXPECT_EQ (lf.findColour (c.id), juce::Colour (c.expected));
    }
}

TEST (ZanticLookAndFeel, ApplyingTheCurrentThemeSendsNoChangeAndAnotherRepaintsTheDesktop)
{
    auto lf = GetSharedLookAndFeel();
    LookAndFeelChangeProbe probe;
    zantic::test::DesktopWindow window (probe, { 10, 10, 40, 30 });
    ASSERT_TRUE (probe.isOnDesktop());
    // Putting the probe on the desktop may already have counted changes, so the count restarts
    // here and the numbers below come from applyTheme alone.
    probe.changes = 0;

    lf->applyTheme (findDrumTheme ("violet-hot-pink"));   // a fresh instance's own theme
    EXPECT_EQ (probe.changes, 0);

    lf->applyTheme (findDrumTheme ("bronze-gold"));
    EXPECT_EQ (probe.changes, 1);
    EXPECT_EQ (probe.findColour (LF::accentColourId), juce::Colour (0xffceaf5a));

    lf->applyTheme (findDrumTheme ("bronze-gold"));
    EXPECT_EQ (probe.changes, 1);

    // Puts back the starting theme, because the shared instance may be used again by a later test
    // that expects the violet-hot-pink accent.
    lf->applyTheme (findDrumTheme ("violet-hot-pink"));
}

TEST (ZanticLookAndFeel, AnInstanceThatIsNotTheDefaultChangesOnlyItself)
{
    auto shared = GetSharedLookAndFeel();
    LF privateCopy;
    // This instance is not installed as the default, so the change must stay inside it and the
    // shared accent must keep its value.
    privateCopy.applyTheme (findDrumTheme ("blue-cyan"));

    EXPECT_EQ (privateCopy.findColour (LF::accentColourId), juce::Colour (0xff4b9dcd));
    EXPECT_EQ (shared->findColour (LF::accentColourId), juce::Colour (0xffadb5ed));
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared.get());
}

TEST (ZanticLookAndFeel, FontsComeOnlyFromTheEmbeddedFiles)
{
    LF lf;

    struct Case { const char* what; juce::Font font; juce::Typeface* expected; const char* family; };
    // Names without an embedded face, such as the machine's own fonts, must end on the default
    // Roboto face. The expected faces are bare pointers, so lf has to keep its typefaces alive and
    // hand out the same objects each time.
    const Case cases[] = {
        { "Arial",                juce::Font ("Arial", 14.0f, juce::Font::plain),  lf.getArialTypeface().get(),     "Liberation Sans" },
        { "default family",       juce::Font (14.0f),                              lf.getDefaultTypeface().get(),   "Roboto" },
        { "default family, bold", juce::Font (14.0f, juce::Font::bold),            lf.getBoldTypeface().get(),      "Roboto" },
        { "condensed",            juce::Font ("Roboto Condensed", 12.0f, 0),       lf.getCondensedTypeface().get(), "Roboto Condensed" },
        { "a machine font",       juce::Font ("DejaVu Sans", 14.0f, 0),            lf.getDefaultTypeface().get(),   "Roboto" },
        { "the machine's serif",  juce::Font (juce::Font::getDefaultSerifFontName(), 14.0f, 0), lf.getDefaultTypeface().get(), "Roboto" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto face = lf.getTypefaceForFont (c.font);
        ASSERT_NE (face, nullptr);
        // Address equality matters because the default and the bold face both report the family
        // name Roboto, so the name alone cannot tell them apart.
        EXPECT_EQ (face.get(), c.expected);
        EXPECT_EQ (face->getName(), c.family);
    }

    EXPECT_TRUE (lf.getDefaultTypeface()->getStyle().contains ("Medium"));
    EXPECT_EQ (lf.getBoldTypeface()->getStyle(), "Bold");
}

TEST (ZanticLookAndFeel, FontsDrawnWhileInstalledUseTheEmbeddedFaces)
{
    // JUCE resolves a Font's typeface through the default look and feel, so the fonts below need
    // no direct call to lf. Holding the pointer keeps the instance alive for the whole test.
    auto lf = GetSharedLookAndFeel();

    const juce::Font arial ("Arial", 14.0f, juce::Font::plain);
    EXPECT_EQ (arial.getTypefacePtr().get(), lf->getArialTypeface().get());
    EXPECT_EQ (juce::Font (15.0f).getTypefacePtr().get(), lf->getDefaultTypeface().get());
    EXPECT_EQ (juce::Font (15.0f, juce::Font::bold).getTypefacePtr().get(), lf->getBoldTypeface().get());

    // Real outlines, not an empty fallback.
    EXPECT_GT (arial.getStringWidthFloat ("Snare"), 20.0f);
    const auto text = zantic::test::drawToImage (80, 24, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (18.0f));
        g.drawText ("Kick", 0, 0, 80, 24, juce::Justification::centred);
    });
    EXPECT_GT (zantic::test::countPixels (text, text.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 128; }), 40);
}
