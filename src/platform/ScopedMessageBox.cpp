/*
 * Shows a JUCE alert window modally without blocking and reports the chosen button through a
 * callback. The holder owns the shared state, which owns the window; the modal callback has only a
 * weak reference to it. A button press ends in finish, which calls back, while close drops the
 * callback before it dismisses the window.
 */
#include "platform/ScopedMessageBox.h"

namespace zantic
{
struct ScopedMessageBox::State
{
    std::unique_ptr<juce::AlertWindow> window;
    std::function<void (int)> onResult;

    // Both members are emptied before the callback runs, so it may close or replace the holder,
    // and isShowing is already false by then.
    void finish (int modalResult)
    {
        // AlertWindow returns 1, 2, 3 for the buttons (by the key codes we gave them below).
        auto callback = std::move (onResult);
        const auto result = modalResult == 1 ? 1 : (modalResult == 2 ? 0 : modalResult);
        auto dying = std::move (window);
        // This runs inside the window's own modal callback, so the deletion waits for a later
        // message; a shared_ptr because callAsync's std::function needs a copyable lambda.
        juce::MessageManager::callAsync ([w = std::shared_ptr<juce::AlertWindow> (dying.release())] {});

        if (callback)
            callback (result);
    }
};

ScopedMessageBox::ScopedMessageBox (std::shared_ptr<State> s) : state (std::move (s)) {}
ScopedMessageBox::~ScopedMessageBox() { close(); }
ScopedMessageBox::ScopedMessageBox (ScopedMessageBox&& other) noexcept : state (std::move (other.state)) {}

ScopedMessageBox& ScopedMessageBox::operator= (ScopedMessageBox&& other) noexcept
{
    if (this != &other)
    {
        close();
        state = std::move (other.state);
    }
    return *this;
}

ScopedMessageBox ScopedMessageBox::showScopedAsync (juce::MessageBoxIconType icon,
                                                    const juce::String& title,
                                                    const juce::String& message,
                                                    const juce::StringArray& buttons,
                                                    juce::Component* associatedComponent,
                                                    std::function<void (int)> onResult)
{
    auto state = std::make_shared<State>();
    state->onResult = std::move (onResult);
    state->window = std::make_unique<juce::AlertWindow> (title, message, icon, associatedComponent);

    auto names = buttons.isEmpty() ? juce::StringArray { "OK" } : buttons;

    // Values start at 1, which keeps 0 for a dismissal; names past the third are dropped.
    for (int i = 0; i < juce::jmin (3, names.size()); ++i)
        state->window->addButton (names[i], i + 1);

    std::weak_ptr<State> weak = state;
    state->window->enterModalState (true, juce::ModalCallbackFunction::create ([weak] (int result)
    {
        // The lock fails once the holder has closed, so a late result is ignored.
        if (auto s = weak.lock())
            if (s->window != nullptr)
                s->finish (result);
    }), false);

    return ScopedMessageBox (state);
}

void ScopedMessageBox::close()
{
    if (state == nullptr)
        return;

    state->onResult = nullptr;

    if (state->window != nullptr)
    {
        state->window->exitModalState (0);
        state->window.reset();
    }

    state.reset();
}

bool ScopedMessageBox::isShowing() const { return state != nullptr && state->window != nullptr; }
} // namespace zantic
