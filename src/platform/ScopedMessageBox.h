#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zantic
{
/** Holds an asynchronous message box open. Destroying (or resetting) the holder dismisses the
    box without calling its callback, so a closing editor never gets called back.
    Button results: the first button gives 1, the second 0 (a third gives 2). Message thread only.
*/
class ScopedMessageBox
{
public:
    ScopedMessageBox() = default;
    ~ScopedMessageBox();
    ScopedMessageBox (ScopedMessageBox&&) noexcept;
    ScopedMessageBox& operator= (ScopedMessageBox&&) noexcept;

    /** Shows a box with up to three buttons; `onResult` gets the button's result. */
    static ScopedMessageBox showScopedAsync (juce::MessageBoxIconType icon,
                                             const juce::String& title,
                                             const juce::String& message,
                                             const juce::StringArray& buttons,
                                             juce::Component* associatedComponent,
                                             std::function<void (int)> onResult);

    /** Closes the box now without calling back. */
    void close();
    bool isShowing() const;

    struct State;

private:
    explicit ScopedMessageBox (std::shared_ptr<State>);
    std::shared_ptr<State> state;
};
} // namespace zantic
