#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zantic
{
/** Shows an asynchronous alert box with up to three buttons, held open by the returned box:
    destroying it dismisses the box without calling back. The box appears once the message loop
    runs. Results as JUCE gives them: with two buttons the first is 1 and the second 0; with
    three, 1, 2 and 0. Message thread only.
*/
[[nodiscard]] juce::ScopedMessageBox showMessageBox (juce::MessageBoxIconType icon,
                                                     const juce::String& title,
                                                     const juce::String& message,
                                                     const juce::StringArray& buttons,
                                                     juce::Component* associatedComponent,
                                                     std::function<void (int)> onResult);
} // namespace zantic
