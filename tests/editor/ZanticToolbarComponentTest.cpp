/*
 * Checks the editor's toolbar, its item factory, the snap grid selector, the capture button and
 * the note editor's help popup, each built without a full editor around it. A command target in
 * the fixture plays the part of the view: the toolbar reads from it which tools are enabled and
 * ticked, and tool clicks are performed on it. Other changes leave the toolbar through callbacks
 * such as onLoopChanged, onTrackChosen and onCaptureChanged. Command updates and triggered clicks
 * are asynchronous, so messages are dispatched before the results are checked. Colours are
 * verified on rendered pixels, against a look and feel that is shared with other tests.
 */
#include "editor/ZanticToolbarComponent.h"

#include "common/UiTestKit.h"
#include "editor/ToolbarViewCommands.h"
#include "core/ProcessWideObjects.h"
#include "editor/ZanticNoteEditorHelpPopup.h"
#include "lookandfeel/AssetHelpers.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;
using Ids = ZanticToolbarFactory::ItemIds;

namespace
{
// The command manager is declared after the target it refers to and is therefore destroyed before
// it. A toolbar made by a test is a local of that test and is gone before either of them.
struct ZanticToolbarComponentTest  : ::testing::Test
{
    ZanticToolbarComponentTest()
    {
        // Registering makes the commands known, and the first target is where the manager then
        // looks for their state and performs them. A toolbar needs both to show its tools
        // correctly.
        commands.registerAllCommandsForTarget (&view);
        commands.setFirstCommandTarget (&view);
    }

    ~ZanticToolbarComponentTest() override
    {
        // Tests here switch the shared theme and leave it, so it is put back in one place, which
        // also covers a test that ended early at an ASSERT.
        lookAndFeel->applyTheme (findDrumTheme ("violet-hot-pink"));
        commands.setFirstCommandTarget (nullptr);
    }

    std::unique_ptr<ZanticToolbarComponent> makeToolbar (bool isAra, bool loopAllowed)
    {
        auto toolbar = std::make_unique<ZanticToolbarComponent> (commands, isAra, loopAllowed);
        // The width decides how far the flexible spacers stretch, and a snapshot test relies on
        // 1100 when it expects the last item beyond x = 1000. The dispatch lets the first command
        // update arrive.
        toolbar->setBounds (0, 0, 1100, 56);
        dispatchPendingMessages();
        return toolbar;
    }

    static std::vector<int> itemIds (ZanticToolbarComponent& toolbar)
    {
        // Spacers are toolbar items too and appear in the list under JUCE's reserved negative ids,
        // so the comparison covers the gaps as well as the buttons.
        std::vector<int> ids;
        for (int i = 0; i < toolbar.getToolbar().getNumItems(); ++i)
            ids.push_back (toolbar.getToolbar().getItemId (i));
        return ids;
    }

    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    ViewCommands view;
    juce::ApplicationCommandManager commands;
};
/** The colour, whatever part of the pixel the antialiased icon covers. */
PixelTest drawnIn (juce::Colour colour, int tolerance = 40)
{
    // The colour and tolerance are captured by value, so the predicate outlives this call. Pixels
    // with an alpha of 100 or less are ignored, since thin edges say little about the colour. The
    // tolerance applies per channel: 40 accepts a red of 160 to 240 around 200.
    return [colour, tolerance] (juce::Colour c)
    {
        return c.getAlpha() > 100 && std::abs (c.getRed() - colour.getRed()) <= tolerance
               && std::abs (c.getGreen() - colour.getGreen()) <= tolerance && std::abs (c.getBlue() - colour.getBlue()) <= tolerance;
    };
}
} // namespace

TEST_F (ZanticToolbarComponentTest, EachModeShowsItsDefaultItems)
{
    struct Case { const char* what; bool isAra, loopAllowed; std::vector<int> ids; };
    // In JUCE, -2 is a fixed spacer and -3 a flexible one. Item 8 appears with ARA and looping
    // together, item 2 takes the place of items 3 and 4 without ARA, and what follows the first
    // flexible spacer is the same in all three rows.
    const Case cases[] = {
        { "ARA",             true,  true,  { 1, 3, 4, -2, 6, -2, 8, -2, 7, -3, 27, 25, 27, 26, -3, 9, 10, 11, 24, 13 } },
        { "ARA, no looping", true,  false, { 1, 3, 4, -2, 6, -2, 7, -3, 27, 25, 27, 26, -3, 9, 10, 11, 24, 13 } },
        { "non-ARA",         false, false, { 1, -2, 2, -2, 6, -2, 7, -3, 27, 25, 27, 26, -3, 9, 10, 11, 24, 13 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto toolbar = makeToolbar (c.isAra, c.loopAllowed);
        EXPECT_EQ (itemIds (*toolbar), c.ids);

        // These ids are missing from the expected lists yet must be found: getItemWithId() also
        // has to reach items that are not direct children of the toolbar.
        for (auto id : { 15, 28, 17, 18 })
            EXPECT_NE (toolbar->getItemWithId (id), nullptr) << id;

        EXPECT_EQ (toolbar->getItemWithId (2) != nullptr, ! c.isAra);
        EXPECT_EQ (toolbar->getItemWithId (3) != nullptr, c.isAra);
        EXPECT_EQ (toolbar->getItemWithId (8) != nullptr, c.isAra && c.loopAllowed);
        EXPECT_EQ (toolbar->getItemWithId (12), nullptr);

        // Operations on items the mode lacks do nothing.
        toolbar->setTrackSelected (false);
        toolbar->setInterfaceEnabled (true);
        toolbar->setTrackList ({ "a" }, "a", { "Drums" });
        toolbar->selectTrack ("a");
    }
}

TEST_F (ZanticToolbarComponentTest, ItemsAnswerTheirSizes)
{
    ZanticToolbarFactory factory (juce::Colours::white, commands, true, true);
    struct Case { int id; bool vertical; bool supported; int preferred, minimum, maximum; };
    // The sizes run along the toolbar for a depth of 56. Equal numbers mean a fixed item, while
    // item 3 prefers 300 but may shrink to 150 and item 7 may move between 130 and 150. A vertical
    // toolbar is refused by items 25, 27, 3 and 7.
    const Case cases[] = {
        { 25, false, true, 86, 86, 86 },  { 26, false, true, 44, 44, 44 },   { 27, false, true, 12, 12, 12 },
        { 7, false, true, 140, 130, 150 }, { 3, false, true, 300, 150, 300 }, { 4, true, true, 36, 36, 36 },
        { 2, true, true, 120, 120, 120 },  { 1, true, true, 97, 97, 97 },     { 9, false, true, 18, 18, 18 },
        { 25, true, false, 0, 0, 0 },     { 27, true, false, 0, 0, 0 },      { 3, true, false, 0, 0, 0 },
        { 7, true, false, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + (c.vertical ? " vertical" : ""));
        // createItem() hands over a new component that the caller owns, hence the unique_ptr here
        // and around the null checks below.
        std::unique_ptr<juce::ToolbarItemComponent> item (factory.createItem (c.id));
        ASSERT_NE (item, nullptr);
        int preferred = 0, minimum = 0, maximum = 0;
        EXPECT_EQ (item->getToolbarItemSizes (56, c.vertical, preferred, minimum, maximum), c.supported);
        // The sizes are compared just for supported orientations; a refusal is fully described by
        // the false return value.
        if (c.supported)
        {
            EXPECT_EQ (std::vector<int> ({ preferred, minimum, maximum }), std::vector<int> ({ c.preferred, c.minimum, c.maximum }));
        }
    }

    // Ids that the factory does not know give null. This includes the spacer -2, because JUCE's
    // toolbar creates its spacers itself and does not ask the factory for them.
    for (auto id : { 0, 5, 29, -2 })
        EXPECT_EQ (std::unique_ptr<juce::ToolbarItemComponent> (factory.createItem (id)), nullptr) << id;
}

TEST_F (ZanticToolbarComponentTest, ToolsFollowTheirCommandsAndTheInterface)
{
    auto toolbar = makeToolbar (true, true);
    const auto enabled = [&] (int id) { return toolbar->getItemWithId (id)->isEnabled(); };

    EXPECT_TRUE (enabled (15));
    EXPECT_TRUE (toolbar->getItemWithId (15)->getToggleState());   // the ticked tool
    EXPECT_FALSE (toolbar->getItemWithId (17)->getToggleState());

    // Disabling the interface leaves items 1, 13 and 24 usable and greys out the rest of those
    // checked, the nested tools among them.
    toolbar->setInterfaceEnabled (false);
    for (auto id : { 1, 13, 24 })
        EXPECT_TRUE (enabled (id)) << id;
    for (auto id : { 15, 17, 18, 28, 6, 7, 9, 10, 11, 3, 4, 8 })
        EXPECT_FALSE (enabled (id)) << id;

    toolbar->setInterfaceEnabled (true);
    view.currentTool = ZanticToolbarFactory::deleteToolCommand;
    // The manager announces a status change asynchronously, so the tick moves from item 15 to item
    // 17 only after the dispatch that follows.
    commands.commandStatusChanged();
    dispatchPendingMessages();
    EXPECT_TRUE (enabled (15));
    EXPECT_TRUE (toolbar->getItemWithId (17)->getToggleState());
    EXPECT_FALSE (toolbar->getItemWithId (15)->getToggleState());

    // Without a note editor no target claims the tools: they show disabled.
    view.hasNoteEditor = false;
    // Registering again adds or updates commands but removes none. The list is cleared first so
    // that tool commands from the earlier registration do not linger.
    commands.clearCommands();
    commands.registerAllCommandsForTarget (&view);
    dispatchPendingMessages();
    for (auto id : { 15, 17, 18, 28 })
        EXPECT_FALSE (enabled (id)) << id;
    EXPECT_TRUE (enabled (24));

    // A tool button triggers its command; the loop button only reports.
    view.hasNoteEditor = true;
    commands.registerAllCommandsForTarget (&view);
    dispatchPendingMessages();
    bool loop = false;
    toolbar->onLoopChanged = [&] (bool on) { loop = on; };
    // triggerClick() posts the click as a message; neither the command nor the callback has run
    // until the dispatch below.
    toolbar->getItemWithId (28)->triggerClick();
    toolbar->getItemWithId (8)->triggerClick();
    dispatchPendingMessages();
    EXPECT_TRUE (view.performed.contains (ZanticToolbarFactory::velocityToolCommand));
    EXPECT_TRUE (loop);
    EXPECT_TRUE (toolbar->getItemWithId (8)->getToggleState());
}

TEST_F (ZanticToolbarComponentTest, ChoosingNoTrackDisablesTheTracksActionsAndIsReported)
{
    auto toolbar = makeToolbar (true, true);
    juce::StringArray chosen;
    toolbar->onTrackChosen = [&] (const juce::String& key) { chosen.add (key); };

    // The arguments are the keys, the key to select and the display names, matched by position. An
    // item's id is its key's position plus one, so "k3" has id 3 even though it is the second
    // entry, and "<None>" follows with id 4.
    toolbar->setTrackList ({ "k1", "k2", "k3" }, "k3", { "Drums", "" });
    auto& box = toolbar->getTrackChooser()->comboBox;
    EXPECT_EQ (box.getNumItems(), 3);   // "Drums", "k3" (no name given) and "<None>"; the unnamed "k2" is skipped
    EXPECT_EQ (box.getItemText (1), "k3");
    EXPECT_EQ (box.getItemText (2), "<None>");
    EXPECT_EQ (box.getSelectedId(), 3);
    // Filling the list selects a track without reporting it; the callback is for choices made in
    // the box.
    EXPECT_TRUE (chosen.isEmpty());

    // Choosing "<None>" reports that text as the key and disables the actions that need a track.
    // Choosing "k1" afterwards enables the loop button again.
    box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (chosen, juce::StringArray ("<None>"));
    for (auto id : { 6, 9, 10, 8 })
        EXPECT_FALSE (toolbar->getItemWithId (id)->isEnabled()) << id;

    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (chosen[1], "k1");
    EXPECT_TRUE (toolbar->getItemWithId (8)->isEnabled());

    toolbar->selectTrack ({});
    EXPECT_EQ (box.getSelectedId(), 4);
    // An unknown key does not select a track. The count of two below shows that neither call to
    // selectTrack() was reported.
    toolbar->selectTrack ("unknown");
    EXPECT_EQ (box.getSelectedId(), 4);
    EXPECT_EQ (chosen.size(), 2);

    // If the key to select is not in the new list, the box shows "<None>" instead of picking some
    // other track.
    toolbar->setTrackList ({ "k1" }, "gone", {});
    EXPECT_EQ (box.getText(), "<None>");
}

TEST (SnapGridSelector, OffersTheGridsAndReportsUnknownIdsAsNoSnapping)
{
    SnapGridSelector selector;
    struct Case { int id; const char* label; double beats; bool snaps; };
    // Beats are quarter notes, so a straight grid is four divided by the denominator: 1/16 gives
    // 0.25. A triplet grid is two thirds of its straight one, so 1/8T gives 0.5 * 2 / 3, a third
    // of a beat.
    const Case cases[] = {
        { 1, "None", 0.0, false },   { 2, "1/2", 2.0, true },        { 3, "1/4", 1.0, true },
        { 4, "1/8", 0.5, true },     { 5, "1/16", 0.25, true },      { 6, "1/32", 0.125, true },
        { 7, "1/64", 0.0625, true }, { 8, "1/2T", 4.0 / 3.0, true }, { 9, "1/4T", 2.0 / 3.0, true },
        { 10, "1/8T", 1.0 / 3.0, true }, { 11, "1/16T", 1.0 / 6.0, true }, { 12, "1/32T", 1.0 / 12.0, true },
        { 13, "1/64T", 1.0 / 24.0, true },
    };

    ASSERT_EQ (selector.getChoices().size(), 13);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto choice = selector.choiceForId (c.id);
        EXPECT_EQ (choice.label, c.label);
        EXPECT_EQ (choice.snapEnabled, c.snaps);
        EXPECT_FALSE (choice.adaptive);
        // The grid length is left unchecked for "None", where snapEnabled is what tells the caller
        // not to snap.
        if (c.snaps)
        {
            EXPECT_DOUBLE_EQ (choice.gridBeats, c.beats);
        }
    }

    std::vector<SnapGridSelector::Choice> reported;
    selector.onChoice = [&] (const SnapGridSelector::Choice& c) { reported.push_back (c); };
    dispatchPendingMessages();
    EXPECT_EQ (selector.getComboBox().getText(), "1/8");

    // An id outside the list still causes a report, with id 0, an empty label and snapping off, so
    // a listener does not keep using the previous grid.
    selector.getComboBox().setSelectedId (99, juce::sendNotificationSync);
    ASSERT_FALSE (reported.empty());
    EXPECT_EQ (reported.back().id, 0);
    EXPECT_TRUE (reported.back().label.isEmpty());
    EXPECT_FALSE (reported.back().snapEnabled);

    selector.selectByLabel ("1/16T");
    dispatchPendingMessages();
    EXPECT_EQ (reported.back().label, "1/16T");
    // A label that is not offered leaves the selection as it was, here at 1/16T.
    selector.selectByLabel ("1/5");
    dispatchPendingMessages();
    EXPECT_EQ (selector.getComboBox().getText(), "1/16T");
}

TEST_F (ZanticToolbarComponentTest, TheCaptureButtonShowsItsStateInTextAndDot)
{
    // JUCE brightens by moving each channel towards 255: with 0.3 a zero becomes 255 - 255 / 1.3,
    // cut to 58 or 3a. Darkening divides instead: the 139 of dark red over 1.2 gives 115, or 73 in
    // hex.
    EXPECT_EQ (CaptureAudioToolbarButton::dotColour (true), juce::Colour (0xffff3a3a));    // red brightened by 0.3
    EXPECT_EQ (CaptureAudioToolbarButton::dotColour (false), juce::Colour (0xff730000));   // dark red darkened by 0.2
    EXPECT_EQ (CaptureAudioToolbarButton::textColour (juce::Colour (0xffd5dad8), false), juce::Colour (0xffa5a5a5));

    auto toolbar = makeToolbar (false, false);
    auto* capture = toolbar->getItemWithId (2);
    ASSERT_NE (capture, nullptr);
    bool capturing = false;
    toolbar->onCaptureChanged = [&] (bool on) { capturing = on; };

    // Renders the button anew on each call and samples one pixel in the dot, 13 px into the
    // content area at half height. Moving the dot in the button's drawing means moving this point
    // too.
    const auto dotAt = [&]
    {
        const auto image = renderComponent (*capture);
        const auto area = capture->getContentArea();
        return pixelAt (image, area.getX() + 13, area.getCentreY());
    };

    EXPECT_TRUE (near (dotAt(), CaptureAudioToolbarButton::dotColour (false), 8)) << dotAt().toDisplayString (true);
    capture->triggerClick();
    dispatchPendingMessages();
    EXPECT_TRUE (capturing);
    EXPECT_TRUE (near (dotAt(), CaptureAudioToolbarButton::dotColour (true), 8)) << dotAt().toDisplayString (true);

    // Greying out the toolbar must not hide a running capture, so the dot keeps its bright red.
    toolbar->setInterfaceEnabled (false);
    EXPECT_TRUE (near (dotAt(), CaptureAudioToolbarButton::dotColour (true), 8));
    saveSnapshot (*capture, "ZanticToolbarComponent", "capture-disabled");
}

TEST_F (ZanticToolbarComponentTest, IconsFollowTheThemeAndTheLogoKeepsItsColours)
{
    auto toolbar = makeToolbar (true, true);
    auto* undo = dynamic_cast<ButtonToolbarItemComponent*> (toolbar->getItemWithId (9));
    auto* logo = toolbar->getItemWithId (1);
    ASSERT_NE (undo, nullptr);

    const auto& first = findDrumTheme ("violet-hot-pink");
    const auto& second = findDrumTheme ("amber-red");
    lookAndFeel->applyTheme (first);
    // applyTheme() changes the shared colours, but these components are not on the desktop and
    // hear nothing of it. Without this call the icons would keep their old tint.
    toolbar->sendLookAndFeelChange();   // as the desktop does for its windows
    dispatchPendingMessages();
    EXPECT_EQ (undo->getTintColour(), first.accent);
    const auto logoBefore = renderComponent (*logo);
    EXPECT_GT (countPixels (renderComponent (*undo), undo->getLocalBounds(), drawnIn (first.accent)), 10);

    lookAndFeel->applyTheme (second);
    toolbar->sendLookAndFeelChange();
    dispatchPendingMessages();
    EXPECT_EQ (undo->getTintColour(), second.accent);
    EXPECT_GT (countPixels (renderComponent (*undo), undo->getLocalBounds(), drawnIn (second.accent)), 10);
    // The tolerance is tightened to 10 here because the question is whether the old accent itself
    // survives, not whether some blended edge pixel comes close to it.
    EXPECT_EQ (countPixels (renderComponent (*undo), undo->getLocalBounds(), drawnIn (first.accent, 10)), 0);

    const auto logoAfter = renderComponent (*logo);
    // The two renders are compared pixel by pixel, and fewer than a quarter may differ. A logo
    // tinted like the icons would change far more than that and lose its violet, which is checked
    // as well.
    int changed = 0;
    for (int y = 0; y < logoAfter.getHeight(); ++y)
        for (int x = 0; x < logoAfter.getWidth(); ++x)
            changed += logoAfter.getPixelAt (x, y) != logoBefore.getPixelAt (x, y) ? 1 : 0;
    EXPECT_LT (changed, logoAfter.getWidth() * logoAfter.getHeight() / 4);   // only the background behind it
    EXPECT_GT (countPixels (logoAfter, logoAfter.getBounds(), near (juce::Colour (0xffa85cff), 12)), 20);   // the logo's own violet
}

TEST_F (ZanticToolbarComponentTest, TheReanalyseAndLoopIconsStayOutlinesInEveryState)
{
    // Their paths have no fill; the tint gave them a solid one and they drew as blobs.
    auto toolbar = makeToolbar (true, true);
    const auto accent = lookAndFeel->findColour (ZanticLookAndFeel::accentColourId);

    for (auto id : { (int) Ids::analyzeItem, (int) Ids::loopItem })
    {
        SCOPED_TRACE (id);
        auto* item = dynamic_cast<ButtonToolbarItemComponent*> (toolbar->getItemWithId (id));
        ASSERT_NE (item, nullptr);

        // Both images are checked because the tint is applied to each: a toggled image with a
        // filled path would go unnoticed while the button is off.
        for (auto* image : { item->getNormalImage(), item->getToggledImage() })
        {
            ASSERT_NE (image, nullptr);
            int paths = 0, tintedStrokes = 0;

            // The drawables are nested, so the visitor walks the whole tree and picks out the
            // paths. Each one needs a fully transparent fill and an opaque stroke.
            AssetHelpers::VisitDrawables (*image, [&] (juce::Drawable& d)
            {
                if (auto* path = dynamic_cast<juce::DrawablePath*> (&d))
                {
                    ++paths;
                    EXPECT_EQ (path->getFill().colour.getAlpha(), 0) << "a filled outline";
                    tintedStrokes += path->getStrokeFill().colour.getAlpha() == 255 ? 1 : 0;
                }
            });

            // Requiring at least four paths keeps the loop from passing on an image in which it
            // found nothing to check.
            EXPECT_GE (paths, 4);
            EXPECT_EQ (tintedStrokes, paths);
        }

        EXPECT_EQ (item->getTintColour(), accent);
    }
}

TEST_F (ZanticToolbarComponentTest, SnapshotsOfBothModesInTwoThemes)
{
    for (const auto* themeId : { "violet-hot-pink", "amber-red" })
    {
        lookAndFeel->applyTheme (findDrumTheme (themeId));

        for (auto isAra : { true, false })
        {
            // Looping is allowed together with ARA, so the two rounds cover the fullest and the
            // shortest set of items. A track is listed for ARA because just that mode has the
            // chooser.
            auto toolbar = makeToolbar (isAra, isAra);
            if (isAra)
                toolbar->setTrackList ({ "k1" }, "k1", { "Drums" });
            const auto image = saveSnapshot (*toolbar, "ZanticToolbarComponent", juce::String (isAra ? "ara-" : "non-ara-") + themeId);

            // The logo sits at the left, the web site's globe at the right, all within 56 px.
            EXPECT_GT (countPixels (image, { 0, 0, 100, 56 }, near (juce::Colour (0xffa85cff), 12)), 20);
            const auto globe = toolbar->getItemWithId (13)->getBoundsInParent();
            EXPECT_GT (globe.getX(), 1000);
            // The globe is thin and mostly antialiased, so a wider tolerance of 60 is used and ten
            // matching pixels are enough.
            EXPECT_GT (countPixels (image, globe, drawnIn (findDrumTheme (themeId).accent, 60)), 10);
        }
    }
}

TEST (ZanticNoteEditorHelpPopup, LaysTheTextOutAtLeast348WideAndOpensTheDocumentation)
{
    auto lookAndFeel = GetSharedLookAndFeel();
    ZanticNoteEditorHelpPopup popup;

    int w = 0, h = 0;
    popup.getIdealSize (w, h);
    EXPECT_EQ (w, 400);
    EXPECT_EQ (h, 440);

    // The link's strip takes the top 36 px, which leaves 300 - 36 = 264 for the viewport. The link
    // is inset by 10 at the sides and 4 above and below, giving 100 by 28. The text keeps its 348
    // and is scrolled sideways.
    popup.setSize (120, 300);   // a narrow menu
    EXPECT_EQ (popup.getContent().getWidth(), 348);
    EXPECT_GT (popup.getContent().getHeight(), popup.getViewport().getHeight());
    EXPECT_EQ (popup.getViewport().getBounds(), juce::Rectangle<int> (0, 36, 120, 264));
    EXPECT_EQ (popup.getDocumentationLink().getBounds(), juce::Rectangle<int> (10, 4, 100, 28));

    popup.setSize (400, 440);
    EXPECT_GE (popup.getContent().getHeight(), 400);
    // The expected width is the larger of 348 and the visible width less 2. It is computed from
    // the viewport because a scroll bar, if shown, takes some of the 400.
    EXPECT_EQ (popup.getContent().getWidth(), popup.getViewport().getMaximumVisibleWidth() - 2 > 348
                                                  ? popup.getViewport().getMaximumVisibleWidth() - 2 : 348);

    EXPECT_EQ (popup.getDocumentationLink().getButtonText(), "Open Zantic Drums Documentation");
    EXPECT_EQ (popup.getDocumentationLink().getTooltip(), "Open the Zantic Drums documentation in your web browser");

    juce::Array<juce::URL> opened;
    // Replacing openUrl records the address instead of starting a browser during the test.
    popup.openUrl = [&] (const juce::URL& url) { opened.add (url); };
    popup.getDocumentationLink().triggerClick();
    dispatchPendingMessages();
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0].toString (true), documentationUrl.toString (true));

    // The text is built without the popup, from the look and feel alone, so its wording can be
    // checked apart from the layout.
    const auto text = ZanticNoteEditorHelpPopup::buildHelpText (*lookAndFeel).getText();
    EXPECT_TRUE (text.startsWith ("Note Editor Help\n\nARA: Time-stretched Audio\n"));
    EXPECT_TRUE (text.contains ("Qs quantizes the start time of selected notes.\n"));
    // In a host whose window keeps the keys until the editor is clicked, the user needs to know.
    EXPECT_TRUE (text.contains ("Click into the note editor first: until then the keys go to your host."));
    EXPECT_TRUE (text.contains ("Delete, Backspace or Ctrl+D removes the selected notes.\n"));
    EXPECT_TRUE (text.contains ("Ctrl+Z undoes, Ctrl+Shift+Z redoes.\n"));

    saveSnapshot (popup, "ZanticNoteEditorHelpPopup", "page");
}
