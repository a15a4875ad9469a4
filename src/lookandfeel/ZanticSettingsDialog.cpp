/*
 * Builds the modal settings window and writes its pages' values when the user accepts. The tabs
 * own the page, the panel owns the tabs, and a shared session takes the panel while the window
 * only refers to it. The modal callback keeps the session alive until the window closes, then
 * tells it so. showSettings itself returns as soon as the modal state has begun.
 */
#include "lookandfeel/ZanticSettingsDialog.h"

#include "core/AppSettings.h"
#include "lookandfeel/DialogPanelWithOkClose.h"
#include "lookandfeel/GeneralSettingsComponent.h"
#include "lookandfeel/SettingsDialogSession.h"
#include "lookandfeel/ZanticLookAndFeel.h"
#include "platform/WindowPlacement.h"

namespace
{
/** Its close button hides it, which ends the modal state with 0 as "Cancel" does; keys that
    reach the window itself are the panel's (Return is Ok, Escape is Cancel). */
class SettingsWindow  : public juce::DialogWindow
{
public:
    // The false turns off DialogWindow's own Escape handling, since the panel deals with that key.
    SettingsWindow (juce::Colour background)
        : juce::DialogWindow ("Settings", background, false, true) {}

    void closeButtonPressed() override   { setVisible (false); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        // The panel gets the key first; DialogWindow sees it only if the panel declines it or is
        // not the content.
        if (auto* panel = dynamic_cast<DialogPanelWithOkClose*> (getContentComponent()))
            if (panel->keyPressed (key))
                return true;

        return juce::DialogWindow::keyPressed (key);
    }
};
} // namespace

juce::Component::SafePointer<juce::DialogWindow> ZanticSettingsDialog::showSettings (juce::Component* parent, bool isNonAra,
                                                                                     ZanticLookAndFeel& lookAndFeel,
                                                                                     std::function<bool (const juce::File&)> isBeingRecorded)
{
    auto session = std::make_shared<SettingsDialogSession> (parent);

    auto tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setSize (500, 600);

    auto page = std::make_unique<GeneralSettingsComponent> (settings, isNonAra, &lookAndFeel, session);
    page->setSize (400, 400);
    page->isBeingRecorded = std::move (isBeingRecorded);
    // The final true makes the tabs delete the page, which is why it is released here.
    tabs->addTab ("General", juce::Colour (0x00000000), page.release(), true);

    const auto background = tabs->findColour (ZanticLookAndFeel::panelColourId);
    // Taken before the tabs move into the panel. The pointer stays valid for onClose, because the
    // panel holds both the callback and the tabs.
    auto* tabsView = tabs.get();
    auto panel = std::make_unique<DialogPanelWithOkClose> (std::move (tabs), 0, background);

    const auto windowColour = parent != nullptr ? parent->findColour (juce::ResizableWindow::backgroundColourId)
                                                : lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId);
    auto* window = new SettingsWindow (windowColour);
    window->setUsingNativeTitleBar (false);
    // The window will not delete the panel; the session receives it below.
    window->setContentNonOwned (panel.get(), true);
    window->setResizable (true, false);
    window->setResizeLimits (300, 300, 800, 1000);
    window->setSize (500, 600);
    zantic::placeWindowOnDisplayOf (*window, parent);

    // Copied so that the callback does not capture this, which may be gone before the window
    // closes.
    auto* s = settings;
    panel->onClose = [tabsView, s] (bool ok)
    {
        if (! ok)
            return true;

        // Every settings page is applied before the save, so the file gets the new values;
        // "Cancel" has already returned above.
        for (int i = 0; i < tabsView->getNumTabs(); ++i)
            if (auto* page = dynamic_cast<ZanticSettingsPage*> (tabsView->getTabContentComponent (i)))
                page->apply();

        s->GetPropertiesFile().save();
        return true;
    };

    // The session must hold the panel before the modal state starts, as its end calls
    // dialogClosed.
    session->holdDialog (std::move (panel), window);
    // The last argument makes the window delete itself when dismissed, after which the returned
    // SafePointer reads null.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([session] (int) { session->dialogClosed(); }), true);
    return window;
}
