/*
 * Tests a panel that wraps any content component and adds Ok and Cancel below it. A button or key
 * ends in the onClose callback, which gets true for Ok and false for Cancel, and whose own return
 * value decides whether the panel may close. The first test fixes the geometry, the second counts
 * callback calls for key presses, and the third runs the panel in a real modal window.
 */
#include "common/UiTestKit.h"
#include "lookandfeel/DialogPanelWithOkClose.h"

#include <gtest/gtest.h>

using namespace zantic::test;

namespace
{
// The size is set before the panel takes the content, because the panel works out its own size
// from it.
std::unique_ptr<juce::Component> contentOfSize (int w, int h)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize (w, h);
    return c;
}
} // namespace

TEST (DialogPanelWithOkClose, ButtonsSitBelowTheContentFromTheRight)
{
    struct Case
    {
        const char* what;
        int border;
        juce::Rectangle<int> panel, content, ok, cancel;
    };
    // The panel is the content plus the border on each side plus a strip of 50: 600 + 2 * 10 + 50
    // = 670. Each button has a slot 100 wide, reduced by 10 on every side, so without a border
    // Cancel's slot starts at 400 and the button at 410.
    const Case cases[] = {
        { "no border", 0, { 500, 650 }, { 0, 0, 500, 600 }, { 310, 610, 80, 30 }, { 410, 610, 80, 30 } },
        { "border 10", 10, { 520, 670 }, { 10, 10, 500, 610 }, { 320, 630, 80, 30 }, { 420, 630, 80, 30 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DialogPanelWithOkClose panel (contentOfSize (500, 600), c.border, juce::Colours::black);
        EXPECT_EQ (panel.getLocalBounds(), c.panel);
        EXPECT_EQ (panel.getContent().getBounds(), c.content);
        EXPECT_EQ (panel.getOkButton().getBounds(), c.ok);
        EXPECT_EQ (panel.getCancelButton().getBounds(), c.cancel);
        EXPECT_EQ (panel.getOkButton().getName(), "OnDlg");
    }

    // Narrower than two slots: Cancel keeps the right one, Ok gets what is left.
    DialogPanelWithOkClose narrow (contentOfSize (150, 100), 0, juce::Colours::black);
    // Cancel's slot covers 50 to 150. Ok has only 0 to 50 left, and the same margin of 10 on both
    // sides makes it 30 wide.
    EXPECT_EQ (narrow.getCancelButton().getBounds(), juce::Rectangle<int> (60, 110, 80, 30));
    EXPECT_EQ (narrow.getOkButton().getBounds(), juce::Rectangle<int> (10, 110, 30, 30));
}

TEST (DialogPanelWithOkClose, ReturnIsOkAndEscapeIsCancel)
{
    DialogPanelWithOkClose panel (contentOfSize (200, 100), 0, juce::Colours::black);
    juce::StringArray calls;
    bool answer = false;
    // While the answer is false the panel stays open, so the next key can still reach it.
    panel.onClose = [&] (bool ok) { calls.add (ok ? "ok" : "cancel"); return answer; };

    EXPECT_TRUE (pressKey (panel, juce::KeyPress (juce::KeyPress::returnKey)));
    dispatchPendingMessages();
    EXPECT_TRUE (pressKey (panel, juce::KeyPress (juce::KeyPress::escapeKey)));
    dispatchPendingMessages();
    // Other keys are reported as not handled and must not call onClose.
    EXPECT_FALSE (pressKey (panel, juce::KeyPress ('a')));
    dispatchPendingMessages();
    EXPECT_EQ (calls.joinIntoString (" "), "ok cancel");

    // Once closing was allowed, a second press queued before the window went applies nothing.
    answer = true;
    pressKey (panel, juce::KeyPress (juce::KeyPress::returnKey));
    pressKey (panel, juce::KeyPress (juce::KeyPress::returnKey));
    dispatchPendingMessages();
    EXPECT_EQ (calls.joinIntoString (" "), "ok cancel ok");
}

TEST (DialogPanelWithOkClose, AFalseAnswerKeepsTheWindowModal)
{
    auto* panel = new DialogPanelWithOkClose (contentOfSize (200, 100), 0, juce::Colours::black);
    bool allowClose = false;
    panel->onClose = [&allowClose] (bool) { return allowClose; };

    juce::DialogWindow::LaunchOptions options;
    // The window takes ownership of the panel, so the raw pointer is valid only as long as the
    // window lives.
    options.content.setOwned (panel);
    options.dialogTitle = "Test";
    options.useNativeTitleBar = false;
    int result = -1;
    // A SafePointer turns null when the window deletes itself, which is how the end of the test
    // sees that it is gone.
    juce::Component::SafePointer<juce::DialogWindow> window (options.launchAsync());
    ASSERT_NE (window, nullptr);
    // The result keeps its start value of -1 until the modal state ends, so -1 proves that the
    // refused Ok did not end it.
    juce::ModalComponentManager::getInstance()->attachCallback (window, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));

    panel->getOkButton().triggerClick();
    dispatchPendingMessages();
    EXPECT_TRUE (window != nullptr && window->isCurrentlyModal());
    EXPECT_EQ (result, -1);

    allowClose = true;
    panel->getOkButton().triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (result, 1);
    // The result arrives in the first run of the queue; a second run gives the window time to be
    // deleted.
    dispatchPendingMessages();
    EXPECT_EQ (window, nullptr);
}
