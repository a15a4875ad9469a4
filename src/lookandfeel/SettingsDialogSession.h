#pragma once

#include "platform/MessageBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** What of one settings dialog may outlive its page: the dialog itself, the move prompt and
    the messages shown after "Ok".

    Tied to the component that opened the dialog. When that component is deleted (the host
    closes the plug-in), the dialog closes at once without applying and every open box is
    dismissed unanswered, so nothing is written through objects that are going away.
    Shared by the dialog's modal callback and by each box's callback. Message thread only.
*/
class SettingsDialogSession  : public std::enable_shared_from_this<SettingsDialogSession>,
                               private juce::ComponentListener
{
public:
    /** The opener may be null (nothing to follow). */
    explicit SettingsDialogSession (juce::Component* opener);
    ~SettingsDialogSession() override;

    /** Keeps the panel until the window's modal state ends or the opener goes. */
    void holdDialog (std::unique_ptr<juce::Component> panel, juce::DialogWindow*);
    /** The window's modal callback. */
    void dialogClosed();

    /** Shows a box that lives as long as it is open (or until the opener goes). onResult is
        called only while the opener still exists. */
    void showBox (juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                  const juce::StringArray& buttons, std::function<void (int)> onResult = {});

    bool isOpenerGone() const noexcept      { return openerGone; }
    juce::DialogWindow* getWindow() const   { return window.getComponent(); }
    juce::Component* getPanel() const       { return panel.get(); }

private:
    juce::Component::SafePointer<juce::Component> opener;
    bool openerGone = false;
    std::unique_ptr<juce::Component> panel;
    juce::Component::SafePointer<juce::DialogWindow> window;
    std::vector<juce::ScopedMessageBox> boxes;

    void componentBeingDeleted (juce::Component&) override;
    void closeEverything();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialogSession)
};
