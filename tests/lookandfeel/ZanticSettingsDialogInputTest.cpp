/*
 * Drives the settings dialog with synthesised mouse and key events and checks the result in two
 * places: the pixels of a component in the opener and the settings read back from disk. The base
 * fixture opens the dialog and supplies opener, window and settings; each test then picks a theme
 * through the real list and leaves the dialog one way or another. pickAmberRed only works while
 * violet-hot-pink is the current theme, so each pass has to start from it.
 */
#include "SettingsDialogFixture.h"

#include "lookandfeel/DialogPanelWithOkClose.h"

using namespace zantic::test;

namespace
{
/** Stands for any editor component drawn in the theme's accent. */
struct AccentPanel  : juce::Component
{
    void paint (juce::Graphics& g) override   { g.fillAll (findColour (ZanticLookAndFeel::accentColourId)); }
};

/** The popup menu on top of the desktop (it is modal while open), or null. */
juce::Component* openMenuWindow()
{
    // The settings dialog is modal as well, so with no menu open it is the component found here;
    // the cast rules it out and the result is null.
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && dynamic_cast<juce::DialogWindow*> (modal) == nullptr ? modal : nullptr;
}
} // namespace

/** The real dialog on an xvfb desktop, driven by synthesised mouse and key events only. */
struct ZanticSettingsDialogInputTest  : SettingsDialogFixture
{
    ZanticSettingsDialogInputTest()
    {
        opener->addAndMakeVisible (editorPart);
        editorPart.setBounds (10, 10, 100, 40);
    }

    juce::Colour accentShown()
    {
        // The part is 100 by 40, so this reads its centre. The colour is looked up when the part
        // is painted, so the pixel follows the theme in force at that moment.
        return pixelAt (renderComponent (editorPart), 50, 20);
    }

    /** Opens the "Theme" row's list with the mouse and walks up to the first theme with keys. */
    void pickAmberRed()
    {
        // The box is recognised by the text it shows, which is the current theme's name.
        auto* combo = findChild<juce::ComboBox> (*page(), [] (juce::ComboBox& c) { return c.getText() == "Violet -> hot pink"; });
        ASSERT_NE (combo, nullptr);
        mouse.click (*combo, combo->getLocalBounds().getCentre().toFloat());
        dispatchPendingMessages();

        auto* menu = openMenuWindow();
        ASSERT_NE (menu, nullptr) << "the theme list did not open";

        // The list opens on the current theme, the fourth; "Amber -> red" is the first.
        for (int i = 0; i < 3; ++i)
            pressKey (*menu, juce::KeyPress (juce::KeyPress::upKey));

        pressKey (*menu, juce::KeyPress (juce::KeyPress::returnKey));
        dispatchPendingMessages();
        dispatchPendingMessages();
        ASSERT_EQ (openMenuWindow(), nullptr);
        ASSERT_EQ (combo->getText(), "Amber -> red");
    }

    void clickDialogButton (juce::Button& b)
    {
        mouse.click (b, b.getLocalBounds().getCentre().toFloat());
        dispatchPendingMessages();
        dispatchPendingMessages();
    }

    AccentPanel editorPart;
    MouseDriver mouse;
};

TEST_F (ZanticSettingsDialogInputTest, APickedThemeShowsAtOnceAndEveryWayOutButOkPutsItBack)
{
    ASSERT_EQ (accentShown(), juce::Colour (0xffadb5ed)) << accentShown().toDisplayString (true);

    struct Case { const char* what; std::function<void (ZanticSettingsDialogInputTest&)> leave; };
    const Case cases[] = {
        { "Cancel",       [] (ZanticSettingsDialogInputTest& t)
                          { t.clickDialogButton (findChild<DialogPanelWithOkClose> (*t.window)->getCancelButton()); } },
        { "Escape",       [] (ZanticSettingsDialogInputTest& t)
                          { pressKey (*t.window, juce::KeyPress (juce::KeyPress::escapeKey)); dispatchPendingMessages(); dispatchPendingMessages(); } },
        { "close button", [] (ZanticSettingsDialogInputTest& t)
                          { ASSERT_NE (t.window->getCloseButton(), nullptr); t.clickDialogButton (*t.window->getCloseButton()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        open (true);
        ASSERT_NE (window, nullptr);
        pickAmberRed();
        EXPECT_EQ (accentShown(), juce::Colour (0xffe98034)) << accentShown().toDisplayString (true);

        c.leave (*this);
        EXPECT_EQ (window, nullptr);
        // Undoing the preview also readies the next pass, which again looks for the box showing
        // the violet theme.
        EXPECT_EQ (accentShown(), juce::Colour (0xffadb5ed)) << accentShown().toDisplayString (true);
        EXPECT_EQ (stored ("DrumTheme"), "<absent>");
    }
}

TEST_F (ZanticSettingsDialogInputTest, OkKeepsAndStoresThePickedThemeAndTheKeysOfItsMode)
{
    struct Case { const char* what; bool nonAra; const char* colours; };
    const Case cases[] = {
        { "ARA",         false, "<absent>" },
        { "without ARA", true,  "ff99a3b6" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The previous pass left amber-red applied, and pickAmberRed needs to start from
        // violet-hot-pink. The new AppSettings is made after the wipe, so it does not carry over
        // the values that the ARA pass stored.
        lookAndFeel->applyTheme (findDrumTheme ("violet-hot-pink"));
        wipeProfile();
        settings = std::make_unique<AppSettings>();

        open (c.nonAra);
        ASSERT_NE (window, nullptr);
        pickAmberRed();
        clickDialogButton (findChild<DialogPanelWithOkClose> (*window)->getOkButton());

        EXPECT_EQ (window, nullptr);
        EXPECT_EQ (accentShown(), juce::Colour (0xffe98034));

        // Read back from the file on disk.
        EXPECT_EQ (stored ("DrumTheme"), "amber-red");
        // The wheel rows were not touched, yet Ok stores them in both modes; the two colours below
        // are stored only without ARA.
        EXPECT_EQ (stored ("MouseWheelAction"), "1");
        EXPECT_EQ (stored ("ReverseMouseWheel"), "0");
        EXPECT_EQ (stored ("MidiNoteColor"), c.colours);
        EXPECT_EQ (stored ("WaveformColor"), c.colours);
    }
}
