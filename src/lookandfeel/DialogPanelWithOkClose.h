#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Wraps any content with "Ok" and "Cancel" buttons below it, for the content of a modal
    juce::DialogWindow. Return is Ok, Escape is Cancel.

    Owns the content. Message thread only.
*/
class DialogPanelWithOkClose  : public juce::Component
{
public:
    DialogPanelWithOkClose (std::unique_ptr<juce::Component> content, int border, juce::Colour background);
    ~DialogPanelWithOkClose() override;

    /** Called with true for "Ok" and false for "Cancel"; false keeps the dialog open. */
    std::function<bool (bool ok)> onClose;

    juce::Component& getContent() noexcept        { return *content; }
    juce::TextButton& getOkButton() noexcept      { return okButton; }
    juce::TextButton& getCancelButton() noexcept  { return cancelButton; }

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    std::unique_ptr<juce::Component> content;
    juce::TextButton okButton { "Ok" }, cancelButton { "Cancel" };
    juce::Colour background;
    int border = 0;
    bool closed = false;

    void close (bool ok);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogPanelWithOkClose)
};
