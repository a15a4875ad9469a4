/*
 * Checks the settings dialog's window, its rows in ARA and non-ARA mode, and what Ok and the loss
 * of its opener do to the stored settings and the applied theme. Instead of clicking through the
 * lists, the tests set the page's Value objects; these notify their listeners asynchronously, so
 * pending messages are dispatched before the result is checked or a button pressed. The base
 * fixture holds the dialog, its opener and the settings, and its window pointer is expected to be
 * null once the dialog has gone.
 */
#include "SettingsDialogFixture.h"

#include "common/TestHome.h"
#include "lookandfeel/DialogPanelWithOkClose.h"
#include "lookandfeel/ZanticLabelPropertyComponent.h"
#include "noteeditor/InfoButton.h"

using namespace zantic::test;

struct ZanticSettingsDialogTest  : SettingsDialogFixture {};

TEST_F (ZanticSettingsDialogTest, OpensAModalSettingsWindowWithOneGeneralTab)
{
    auto* w = open (true);
    ASSERT_NE (w, nullptr);

    EXPECT_EQ (w->getName(), "Settings");
    EXPECT_TRUE (w->isCurrentlyModal());
    EXPECT_EQ (w->getWidth(), 500);
    EXPECT_EQ (w->getHeight(), 600);
    EXPECT_EQ (w->getBounds().getCentre(), opener->getScreenBounds().getCentre());

    auto* constrainer = w->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The rectangles only serve as width and height pairs, so both limits are compared in one
    // check.
    EXPECT_EQ (juce::Rectangle<int> (constrainer->getMinimumWidth(), constrainer->getMinimumHeight()), juce::Rectangle<int> (300, 300));
    EXPECT_EQ (juce::Rectangle<int> (constrainer->getMaximumWidth(), constrainer->getMaximumHeight()), juce::Rectangle<int> (800, 1000));

    auto* tabs = findChild<juce::TabbedComponent> (*w);
    ASSERT_NE (tabs, nullptr);
    // Comparing the whole list also proves that there is no second tab.
    EXPECT_EQ (tabs->getTabNames(), juce::StringArray { "General" });
    EXPECT_NE (dynamic_cast<GeneralSettingsComponent*> (tabs->getTabContentComponent (0)), nullptr);
    EXPECT_NE (findChild<DialogPanelWithOkClose> (*w), nullptr);
}

TEST_F (ZanticSettingsDialogTest, EachModeShowsItsGroupsAndRows)
{
    struct Case { const char* what; bool nonAra; const char* rows; const char* rowsWithHelp; };
    // Joining the names into one string checks their order and number as well as the text.
    // Headings such as Appearance and Mouse are rows too, but have no info button, so they are
    // missing from rowsWithHelp.
    const Case cases[] = {
        { "ARA", false,
          "Appearance|Theme|Mouse|Mouse Wheel Action|Reverse mouse wheel",
          "Theme|Mouse Wheel Action|Reverse mouse wheel" },
        { "without ARA", true,
          "Appearance|Theme|Colors|Waveform Color|Captured Audio|Capture Audio Path|Cache folder|Mouse|Mouse Wheel Action|Reverse mouse wheel",
          "Theme|Capture Audio Path|Cache folder|Mouse Wheel Action|Reverse mouse wheel" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        open (c.nonAra);
        ASSERT_NE (page(), nullptr);
        auto& group = page()->getPropertyGroup();
        juce::StringArray rows, withHelp;

        for (int i = 0; i < group.getNumRows(); ++i)
        {
            auto* row = group.getRow (i);
            rows.add (row->getName());

            if (group.getInfoButton (*row) != nullptr)
                withHelp.add (row->getName());
        }

        EXPECT_EQ (rows.joinIntoString ("|"), c.rows);
        EXPECT_EQ (withHelp.joinIntoString ("|"), c.rowsWithHelp);
        EXPECT_NE (dynamic_cast<ZanticLabelPropertyComponent*> (group.getRow (0)), nullptr);

        saveSnapshot (*window, "settings", c.nonAra ? "dialog-non-ara" : "dialog-ara");
        // The dialog is closed before the next mode opens its own.
        ASSERT_TRUE (press ("Cancel"));
        EXPECT_EQ (window, nullptr);
    }
}

TEST_F (ZanticSettingsDialogTest, OkWritesTheKeysOfItsModeOnly)
{
    struct Case { const char* what; bool nonAra; const char* midiNoteColor; const char* waveformColor; };
    const Case cases[] = {
        { "ARA leaves the colours alone",      false, "<absent>", "<absent>" },
        { "without ARA the colours are written", true, "ff99a3b6", "ff99a3b6" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        wipeProfile();
        settings = std::make_unique<AppSettings>();
        open (c.nonAra);
        ASSERT_NE (page(), nullptr);
        page()->getThemeValue() = "bronze-gold";
        dispatchPendingMessages();
        ASSERT_TRUE (press ("Ok"));

        EXPECT_EQ (window, nullptr);
        EXPECT_EQ (stored ("DrumTheme"), "bronze-gold");
        EXPECT_EQ (stored ("MouseWheelAction"), "1");
        EXPECT_EQ (stored ("ReverseMouseWheel"), "0");
        EXPECT_EQ (stored ("MidiNoteColor"), c.midiNoteColor);
        EXPECT_EQ (stored ("WaveformColor"), c.waveformColor);
        EXPECT_EQ (stored ("CaptureFolder"), "<absent>");   // unchanged folder: nothing to store
        EXPECT_EQ (lookAndFeel->getTheme().id, "bronze-gold");
    }
}

TEST_F (ZanticSettingsDialogTest, ClosingTheOpenerClosesTheDialogWithoutWriting)
{
    open (true);
    ASSERT_NE (page(), nullptr);
    page()->getThemeValue() = "amber-red";
    // This names a folder that closing without Ok must not create, which the last check confirms.
    page()->getCaptureFolderValue() = TestHome::get().getChildFile ("elsewhere").getFullPathName();
    dispatchPendingMessages();
    ASSERT_EQ (lookAndFeel->getTheme().id, "amber-red");   // previewed

    // The host closes the plug-in: the view goes while the dialog is open.
    openerWindow.reset();
    // The window that shows opener goes first, then the component itself. The dialog must already
    // be gone when this returns, as window is checked before messages are dispatched.
    opener.reset();
    EXPECT_EQ (window, nullptr);
    dispatchPendingMessages();

    // A modal component left behind would go on blocking input to other components.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (lookAndFeel->getTheme().id, "violet-hot-pink");
    EXPECT_EQ (stored ("DrumTheme"), "<absent>");
    EXPECT_FALSE (TestHome::get().getChildFile ("elsewhere").exists());
}
