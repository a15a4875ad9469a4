#include "EmbeddedEditorKit.h"
#include "PrivateXServer.h"

#include "platform/EditorKeyboardFocus.h"
#include "platform/MessageBox.h"
#include "platform/OpenedWindowFocus.h"
#include "platform/QueuedWindowEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zantic::test
{
/** An editor embedded in a host's window, with the focus keepers the plug-in's editor has. */
class OpenedWindowFocusTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (x.getError().isEmpty()) << x.getError();
        host = std::make_unique<HostWindow> (x);
        editor.addAndMakeVisible (button);
        button.setBounds (0, 0, 400, 300);
        editor.setBounds (0, 0, 400, 300);
        editor.setVisible (true);
        editor.addToDesktop (0, (void*) host->getWindow());
        ASSERT_TRUE (x.waitForWindowOf (editor));
        editorWindow = (std::uintptr_t) editor.getPeer()->getNativeHandle();
    }

    PrivateXServer& x = PrivateXServer::get();
    std::unique_ptr<HostWindow> host;
    juce::Component editor;
    KeyedPart button { "the editor's button" };
    EditorKeyboardFocus keyboardFocus { editor };
    OpenedWindowFocus openedWindowFocus { editor };
    // The focus keepers' X round trips read input ahead of JUCE, as in the editor.
    QueuedWindowEvents queuedWindowEvents;
    std::uintptr_t editorWindow = 0;
};

TEST_F (OpenedWindowFocusTest, AWindowOpenedFromTheEditorGivesTheKeysBackWhenItCloses)
{
    // The Save MIDI chooser closed with Cancel left no window the keys: with no window manager
    // the next key went to the window under the pointer; under one, to the host's main window,
    // whose Ctrl+Z undid the host's own edit.

    /** A window of the plug-in's own; its button opens another from it. */
    struct Window  : KeyedPart
    {
        explicit Window (const juce::String& name) : KeyedPart (name)
        {
            addAndMakeVisible (inner);
            inner.setBounds (20, 20, 100, 40);
        }
        KeyedPart inner { "a window's button" };
    };

    const auto open = [] (Window& window, juce::Point<int> at)
    {
        window.setBounds (at.x, at.y, 300, 200);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        window.toFront (true);
    };

    enum class Close { deleted, hidden };
    struct Case { const char* what; Close how; bool nested; };
    const Case cases[] {
        { "a chooser, deleted",                          Close::deleted, false },
        { "the mapping window, hidden",                  Close::hidden,  false },
        { "a box opened from the mapping window",        Close::deleted, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        auto first = std::make_unique<Window> ("opened from the editor");
        std::unique_ptr<Window> second;
        button.onClick = [&] { open (*first, { 600, 100 }); };
        first->inner.onClick = [&] { second = std::make_unique<Window> ("opened from the window"); open (*second, { 650, 400 }); };
        clickOn (x, button);
        ASSERT_TRUE (x.waitForWindowOf (*first));
        ASSERT_TRUE (keyReaches (x, "Escape", *first)) << "the opened window never had the keys: " << focusedName();

        auto* closing = first.get();
        std::uintptr_t expected = editorWindow;

        if (c.nested)
        {
            clickOn (x, first->inner);
            ASSERT_TRUE (second != nullptr && x.waitForWindowOf (*second));
            x.runUntil ([&] { return second->hasKeyboardFocus (true); }, 2000);
            closing = second.get();
            expected = (std::uintptr_t) first->getPeer()->getNativeHandle();
        }

        // The pointer rests away from every window, where a key would go to none of them.
        x.movePointer ({ 5, 990 });

        if (c.how == Close::hidden)
            closing->setVisible (false);
        else if (c.nested)
            second.reset();
        else
            first.reset();

        EXPECT_TRUE (x.runUntil ([&] { return x.getInputFocus() == expected; }, 2000))
            << "the X input focus is on 0x" << juce::String::toHexString ((juce::int64) x.getInputFocus());
        // The opener has the keys again: where in it, JUCE's own focus handling says.
        const auto keysBefore = c.nested ? first->keys.size() + first->inner.keys.size() : button.keys.size();
        x.tapKey ("Delete");
        EXPECT_TRUE (x.runUntil ([&] { return (c.nested ? first->keys.size() + first->inner.keys.size() : button.keys.size()) > keysBefore; }, 2000))
            << "the key went to " << focusedName();

        second.reset();
        first.reset();
    }

    editor.removeFromDesktop();
}

namespace
{
    /** The window the plug-in opened: a shown window on the desktop other than the editor's. */
    juce::Component* openedWindow (const juce::Component& editor)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != editor.getTopLevelComponent() && c->isShowing()
                                                    && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
                return c;

        return nullptr;
    }

    juce::Button* buttonIn (juce::Component& c, const juce::String& text)
    {
        if (auto* b = dynamic_cast<juce::Button*> (&c); b != nullptr && b->isShowing() && b->getButtonText() == text)
            return b;

        for (auto* child : c.getChildren())
            if (auto* b = buttonIn (*child, text))
                return b;

        return nullptr;
    }
} // namespace

TEST_F (OpenedWindowFocusTest, ThePlugInsDialogsGiveTheKeysBackWhenTheyClose)
{
    // Each kind of window the plug-in opens from the editor: JUCE's message box, its file
    // chooser (Save MIDI, a mapping's import, the capture folder) and a dialog window (the
    // settings, the about box), each closed as a user does, without a click afterwards.

    juce::ScopedMessageBox box;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Component content;
    content.setSize (300, 150);

    struct Case { const char* what; std::function<void()> open; const char* closeButton; const char* closeKey; };
    const Case cases[] {
        { "a message box, closed with OK",
          [&] { box = showMessageBox (juce::MessageBoxIconType::WarningIcon, "Save MIDI", "Nothing to export", { "OK" }, nullptr, [] (int) {}); },
          "OK", nullptr },
        { "the file chooser, closed with Cancel",
          [&]
          {
              chooser = std::make_unique<juce::FileChooser> ("Select file to save midi to", juce::File(), "*.mid", false);
              chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, [] (const juce::FileChooser&) {});
          },
          "Cancel", nullptr },
        { "a dialog window, closed with Escape",
          [&]
          {
              juce::DialogWindow::LaunchOptions options;
              options.dialogTitle = "About";
              options.content.setNonOwned (&content);
              options.escapeKeyTriggersCloseButton = true;
              options.launchAsync();
          },
          nullptr, "Escape" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        button.onClick = c.open;
        clickOn (x, button);

        juce::Component* window = nullptr;
        ASSERT_TRUE (x.runUntil ([&] { window = openedWindow (editor); return window != nullptr && window->getPeer() != nullptr
                                                                              && window->getPeer()->isFocused()
                                                                              && window->hasKeyboardFocus (true); }, 5000))
            << "no window of ours took the keys";

        if (c.closeButton != nullptr)
        {
            auto* close = buttonIn (*window, c.closeButton);
            ASSERT_NE (close, nullptr);
            clickOn (x, *close);
        }
        else
        {
            x.tapKey (c.closeKey);
        }

        ASSERT_TRUE (x.runUntil ([&] { return openedWindow (editor) == nullptr; }, 5000))
            << "the window did not close; the keys are with " << focusedName() << ", the X input focus on 0x"
            << juce::String::toHexString ((juce::int64) x.getInputFocus()) << ", the window's is 0x"
            << juce::String::toHexString ((juce::int64) (window->getPeer() != nullptr ? (std::uintptr_t) window->getPeer()->getNativeHandle() : 0));
        EXPECT_TRUE (x.runUntil ([&] { return x.getInputFocus() == editorWindow; }, 2000))
            << "the X input focus is on 0x" << juce::String::toHexString ((juce::int64) x.getInputFocus());
        EXPECT_TRUE (keyReaches (x, "Delete", button)) << "the key went to " << focusedName();
    }

    editor.removeFromDesktop();
}
} // namespace zantic::test
