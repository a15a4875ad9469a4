/*
 * Checks the colour row of a property panel: its hex text, its popup picker and what happens when
 * the row dies first. The fixture builds one row over a shared juce::Value, and the tests drive it
 * by writing that value, by simulated clicks or by calls on the picker. A colour travels both
 * ways, from picker to value and from value to picker, and the tests run the message queue before
 * they read the far end. Open popups are desktop windows, so they are counted there and closed
 * after each test.
 */
#include "common/UiTestKit.h"
#include "lookandfeel/ColorPicker.h"
#include "lookandfeel/ColourPropertyComponent.h"
#include "lookandfeel/PopupColorPicker.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;

namespace
{
// Counts the visible call-out boxes among the desktop's top-level components, so a box is found
// whichever object opened it.
int openCallOutBoxes()
{
    int n = 0;

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            if (box->isVisible())
                ++n;

    return n;
}

// Dismisses every call-out box on the desktop. dismiss() only posts a command, so the boxes stay
// until the queue is run at the end.
void closeCallOutBoxes()
{
    // Counts down so that a box leaving the list could not make the loop skip its neighbour.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            box->dismiss();

    dispatchPendingMessages();
}
} // namespace

struct ColorEditorComponentTest  : ::testing::Test
{
    ColorEditorComponentTest()
    {
        row = std::make_unique<ColourPropertyComponent> ("Waveform Color", value, juce::Colours::white, std::make_unique<ColorPicker>());
        row->setBounds (0, 0, 400, 25);
    }

    // Runs before the members are destroyed, so a popup left open by a failed test is closed while
    // the row and the look-and-feel still exist.
    ~ColorEditorComponentTest() override   { closeCallOutBoxes(); }

    // Declared first and so destroyed last: the look-and-feel outlives the row drawn with it, and
    // the value outlives the row too.
    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    juce::Value value { juce::var ("ff99a3b6") };
    std::unique_ptr<ColourPropertyComponent> row;
};

TEST_F (ColorEditorComponentTest, TheSwatchShowsTheColourAsEightHexDigits)
{
    auto& editor = row->getEditor();
    EXPECT_EQ (editor.getBounds(), row->getLookAndFeel().getPropertyComponentContentPosition (*row));

    struct Case { const char* what; juce::var stored; const char* text; };
    // The stored text is ARGB hex. The empty case falls back to the white given to the row's
    // constructor, not to the colour of the case before it.
    const Case cases[] = {
        { "opaque white",              "ffffffff", "FFFFFFFF" },
        { "lower-case text is shown upper", "ff99a3b6", "FF99A3B6" },
        { "alpha comes first",         "80102030", "80102030" },
        { "empty is the default",      "",         "FFFFFFFF" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        value = c.stored;
        EXPECT_EQ (editor.getShownText(), c.text);
    }

    value = "ffffffff";
    const auto image = saveSnapshot (*row, "settings", "colour-row");
    const auto area = editor.getBounds();
    // Dark text on the white swatch.
    EXPECT_GT (countPixels (image, area, near (juce::Colours::black, 60)), 20);

    // A disabled row paints flat grey at the centre although its value is still white.
    row->setEnabled (false);
    const auto disabled = renderComponent (*row);
    EXPECT_EQ (pixelAt (disabled, area.getCentreX(), area.getCentreY()), juce::Colour (0xff555555));
}

TEST_F (ColorEditorComponentTest, TwoQuickClicksOpenOnePopupThatEditsTheValue)
{
    // The row is put on the desktop so that it has a screen position for the mouse and the popup.
    DesktopWindow window (*row, { 100, 100, 400, 25 });
    auto& editor = row->getEditor();
    MouseDriver mouse;

    // Both clicks arrive before any message is run, so the second one meets a popup that is only
    // just being opened and must not add another.
    mouse.click (editor, { 10.0f, 10.0f });
    mouse.click (editor, { 12.0f, 10.0f });
    dispatchPendingMessages();
    EXPECT_EQ (openCallOutBoxes(), 1);
    ASSERT_NE (editor.getBox(), nullptr);

    auto& picker = editor.getPicker();
    EXPECT_EQ (picker.GetCurrentColour(), juce::Colour (0xff99a3b6));
    picker.SetCurrentColour (juce::Colour (0xff204060));
    dispatchPendingMessages();
    EXPECT_EQ (value.toString(), "ff204060");

    // juce::Value notifies its listeners asynchronously, so the picker can only follow after the
    // queue has run.
    value = "ff00ff00";   // and back: the picker follows the value
    dispatchPendingMessages();
    EXPECT_EQ (picker.GetCurrentColour(), juce::Colour (0xff00ff00));

    const auto snapshot = saveSnapshot (*findChild<PopupColorPicker> (*editor.getBox()), "settings", "picker-popup");
    EXPECT_EQ (snapshot.getBounds(), juce::Rectangle<int> (300, 400));

    closeCallOutBoxes();
    EXPECT_FALSE (editor.isPopupActive());
    EXPECT_EQ (openCallOutBoxes(), 0);

    // Disabled: clicks do nothing.
    row->setEnabled (false);
    mouse.click (editor, { 10.0f, 10.0f });
    dispatchPendingMessages();
    EXPECT_EQ (openCallOutBoxes(), 0);
}

TEST_F (ColorEditorComponentTest, ARowDeletedWithItsPopupOpenLeavesNothingBehind)
{
    // Held by pointer because the window refers to the row and has to go before it.
    auto window = std::make_unique<DesktopWindow> (*row, juce::Rectangle<int> (100, 100, 400, 25));
    row->getEditor().showPopup();
    dispatchPendingMessages();
    ASSERT_EQ (openCallOutBoxes(), 1);

    // The picker goes with the row; the box, still open, must not reach it.
    auto* popup = findChild<PopupColorPicker> (*row->getEditor().getBox());
    ASSERT_NE (popup, nullptr);
    window.reset();
    row.reset();
    // The queue must not run between the row's deletion and this call: running it removes the box,
    // and the popup pointer would dangle.
    popup->setColour (juce::Colour (0xff123456));
    dispatchPendingMessages();
    EXPECT_EQ (openCallOutBoxes(), 0);
    EXPECT_EQ (value.toString(), "ff123456");   // the value itself is shared and lives on
}
