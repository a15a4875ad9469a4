/*
 * Gathers the texts, icon and buttons into JUCE's message box options and opens the box without
 * waiting for an answer, which onResult receives later.
 */
#include "platform/MessageBox.h"

namespace zantic
{
juce::ScopedMessageBox showMessageBox (juce::MessageBoxIconType icon,
                                       const juce::String& title,
                                       const juce::String& message,
                                       const juce::StringArray& buttons,
                                       juce::Component* associatedComponent,
                                       std::function<void (int)> onResult)
{
    auto options = juce::MessageBoxOptions().withIconType (icon).withTitle (title).withMessage (message)
                                            .withAssociatedComponent (associatedComponent);

    // An empty list still gives one button, OK. The order of adding decides which result each
    // button gives.
    for (const auto& name : buttons.isEmpty() ? juce::StringArray { "OK" } : buttons)
        options = options.withButton (name);

    return juce::AlertWindow::showScopedAsync (options, std::move (onResult));
}
} // namespace zantic
