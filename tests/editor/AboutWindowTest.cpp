/*
 * Checks the About window's layout at several heights, the text of its version line and its
 * drawing in two themes. Layout and text are compared exactly, while the drawing is judged by
 * probing and counting pixels against the panel colour. The themed test changes the shared look
 * and feel, so it has to put the first theme back when it is done.
 */
#include "editor/AboutWindow.h"

#include "common/UiTestKit.h"
#include "lookandfeel/DrumTheme.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "lookandfeel/ZanticLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;

TEST (AboutWindow, PiecesStackTopDownAndAShortWindowGivesTheLogoEverything)
{
    auto laf = GetSharedLookAndFeel();

    struct Case { int height; juce::Rectangle<int> logo, version, credit, notice; };
    // The logo is served first and the lines below share what is left. At height 250 the version
    // line starts at 236 and keeps 14 of its 24 pixels, while the two lower lines shrink to
    // nothing at the bottom edge. At 200 even the logo is cut, from 226 to 200.
    const Case cases[] = {
        { 360, { 0, 0, 450, 226 }, { 0, 236, 450, 24 }, { 0, 275, 450, 16 }, { 0, 291, 450, 16 } },
        { 200, { 0, 0, 450, 200 }, { 0, 200, 450, 0 }, { 0, 200, 450, 0 }, { 0, 200, 450, 0 } },
        { 250, { 0, 0, 450, 226 }, { 0, 236, 450, 14 }, { 0, 250, 450, 0 }, { 0, 250, 450, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        AboutWindow about;
        about.setSize (450, c.height);
        EXPECT_EQ (about.getLogoBounds(), c.logo);
        EXPECT_EQ (about.getVersionLabel().getBounds(), c.version);
        EXPECT_EQ (about.getCreditLabel().getBounds(), c.credit);
        EXPECT_EQ (about.getNoticeLabel().getBounds(), c.notice);
    }
}

TEST (AboutWindow, VersionLineCarriesTheBuildDateWithoutLeadingZero)
{
    // The version is the one the host's plug-in scan reports; it once said 1.0.00 beside 1.0.1.
    const juce::String prefix = juce::String ("Version Zantic Drums  ") + JucePlugin_VersionString + "    Build date: ";

    struct Case { const char* compilerDate; const char* expectedDate; };
    // __DATE__ pads a one-digit day with a space, hence the two spaces in the first row. A zero in
    // that place has to go as well.
    const Case cases[] = {
        { "Dec  1 2026", "1 Dec 2026" },
        { "Mar 05 2025", "5 Mar 2025" },
        { "Jan 31 2024", "31 Jan 2024" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AboutWindow::versionText (c.compilerDate), prefix + c.expectedDate) << c.compilerDate;

    AboutWindow about;
    EXPECT_EQ (about.getVersionLabel().getName(), "version");
    EXPECT_EQ (about.getVersionLabel().getText(), AboutWindow::versionText (__DATE__));
}

TEST (AboutWindow, ShowsOurLogoOnThePanelColourInEachTheme)
{
    auto laf = GetSharedLookAndFeel();

    for (const auto* theme : { "violet-hot-pink", "amber-red" })
    {
        SCOPED_TRACE (theme);
        laf->applyTheme (findDrumTheme (theme));
        AboutWindow about;
        ASSERT_EQ (about.getLogo().getWidth(), AboutWindow::logoWidth);
        ASSERT_EQ (about.getLogo().getHeight(), AboutWindow::logoHeight);
        about.setSize (450, 360);

        const auto image = saveSnapshot (about, "about", juce::String ("about-") + theme);
        const auto panel = laf->findColour (ZanticLookAndFeel::panelColourId);
        // The notice line ends at y 307, so this point near the bottom left shows bare panel.
        EXPECT_TRUE (near (pixelAt (image, 2, 350), panel));
        // The logo is centred: the drum head sits left of the middle, the Z right of it.
        EXPECT_FALSE (near (pixelAt (image, 225, 113), panel, 10));
        // The logo area has 450 x 226 = 101700 pixels, so a little under a third of them must
        // stand out from the panel.
        EXPECT_GT (countPixels (image, { 0, 0, 450, 226 }, differsFrom (panel, 20)), 30000);
        // The version line is drawn in the text colour.
        EXPECT_GT (countPixels (image, { 0, 236, 450, 24 }, differsFrom (panel, 40)), 100);
        EXPECT_EQ (about.getVersionLabel().findColour (juce::Label::textColourId),
                   laf->findColour (ZanticLookAndFeel::menuTextColourId));
    }

    // Other tests use the same look and feel object and would otherwise start in the last theme of
    // the loop.
    laf->applyTheme (findDrumTheme ("violet-hot-pink"));
}
