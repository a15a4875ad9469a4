#include "EmbeddedEditorKit.h"
#include "PrivateXServer.h"

#include "common/UiTestKit.h"
#include "platform/EditorKeyboardFocus.h"

#include <gtest/gtest.h>

// After gtest: X's macros would rename gtest's own names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef KeyPress

namespace zantic::test
{
namespace
{
    /** What the plug-in's editor is to the host: a window of the host's, and keys. */
    struct KeyedEditor  : juce::Component
    {
        KeyedEditor()
        {
            setWantsKeyboardFocus (true);
            addAndMakeVisible (part);   // takes no focus of its own, as a toolbar's label
            part.setBounds (0, 0, 200, 40);
            addMouseListener (&clicks, true);
        }

        ~KeyedEditor() override   { removeMouseListener (&clicks); }

        bool keyPressed (const juce::KeyPress& key) override   { keys.add (key.getTextDescription()); return true; }

        struct Clicks  : juce::MouseListener
        {
            void mouseDown (const juce::MouseEvent&) override   { ++presses; }
            void mouseUp (const juce::MouseEvent&) override     { ++releases; }
            int presses = 0, releases = 0;
        };

        juce::Component part;
        Clicks clicks;
        juce::StringArray keys;
    };
} // namespace

TEST (EditorKeyboardFocus, EveryPressIntoTheEmbeddedEditorKeepsItsKeys)
{
    // The host's window manager answers each press with the focus for the host's toplevel,
    // stamped with the press's time, and the host's toolkit puts it on a window of its own.
    // JUCE asked for the focus only when it believed it lacked it, so every second press lost
    // the keys to the host, whose shortcuts then took them.
    auto& x = PrivateXServer::get();
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();
    HostWindow host (x);

    KeyedEditor editor;
    EditorKeyboardFocus keyboardFocus (editor);
    editor.setBounds (0, 0, 400, 300);
    editor.setVisible (true);
    editor.addToDesktop (0, (void*) host.getWindow());
    ASSERT_TRUE (x.waitForWindowOf (editor));
    const auto editorWindow = (std::uintptr_t) editor.getPeer()->getNativeHandle();
    const auto hasKeys = [&] { return x.getInputFocus() == editorWindow; };
    host.takeKeys();

    struct Case { const char* what; juce::Point<int> local; };
    const Case cases[] {
        { "a first press",                       { 300, 200 } },
        { "a second press",                      { 310, 210 } },
        { "a third press",                       { 320, 220 } },
        { "a press on a part that takes no focus", { 50, 20 } },
        { "and another",                          { 60, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto presses = editor.clicks.presses;
        const auto pressTime = host.now();
        const auto at = PrivateXServer::screenPixelOf (editor, c.local);
        x.movePointer (at.translated (1, 1));
        x.movePointer (at);
        x.pressLeftButton (true);
        ASSERT_TRUE (x.runUntil ([&] { return editor.clicks.presses > presses; }));
        x.runUntil ([] { return false; }, 30);   // a hand's click lasts longer than this
        x.pressLeftButton (false);
        ASSERT_TRUE (x.runUntil ([&] { return editor.clicks.releases > presses; }));

        // The host's answer to the press arrives after the editor has handled it.
        host.takeKeys (pressTime);
        x.runUntil ([] { return false; }, 50);
        EXPECT_TRUE (hasKeys()) << "the X input focus is on 0x" << juce::String::toHexString ((juce::int64) x.getInputFocus())
                                << ", the host's window is 0x" << juce::String::toHexString ((juce::int64) host.getKeysWindow());

        const auto keys = editor.keys.size();
        x.tapKey ("Delete");
        EXPECT_TRUE (x.runUntil ([&] { return editor.keys.size() > keys; }, 2000)) << "the key went past the editor";
    }

    editor.removeFromDesktop();
}

TEST (EditorKeyboardFocus, APressGivesTheKeysToThePressedPartAlsoWhenTheHostTookThemFirst)
{
    // A host whose window manager takes the keys at each press before the editor sees it: when
    // the editor's window got them back, JUCE put back the part that held them before. After a
    // click on a toolbar button, Delete on a clicked note went to the button.
    auto& x = PrivateXServer::get();
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();
    HostWindow host (x);

    juce::Component editor;
    KeyedPart toolbar ("toolbar"), notes ("notes");
    editor.addAndMakeVisible (toolbar);
    editor.addAndMakeVisible (notes);
    toolbar.setBounds (0, 0, 400, 40);
    notes.setBounds (0, 50, 400, 250);
    EditorKeyboardFocus keyboardFocus (editor);
    editor.setBounds (0, 0, 400, 300);
    editor.setVisible (true);
    editor.addToDesktop (0, (void*) host.getWindow());
    ASSERT_TRUE (x.waitForWindowOf (editor));

    struct Case { const char* what; KeyedPart* pressed; bool hostTakesKeysFirst; };
    const Case cases[] {
        { "a first click, on the toolbar",           &toolbar, false },
        { "a click on the notes, the host first",    &notes,   true },
        { "another on the notes, the host first",    &notes,   true },
        { "the toolbar again, the host first",       &toolbar, true },
        { "the notes again, the host first",         &notes,   true },
        { "the notes, the host leaving the keys",    &notes,   false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.hostTakesKeysFirst)
            host.takeKeys();

        clickOn (x, *c.pressed);
        EXPECT_TRUE (keyReaches (x, "Delete", *c.pressed)) << "the key went to " << focusedName();
    }

    editor.removeFromDesktop();
}

TEST (EditorKeyboardFocus, AClickThatOpensAWindowLeavesItTheKeys)
{
    // The editor took the keys back at the release of the click that opened the mapping window,
    // which is not modal: with no window manager, the keys meant for the window went to the notes.
    auto& x = PrivateXServer::get();
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();
    HostWindow host (x);

    juce::Component editor;
    KeyedPart button ("the editor's button"), opened ("the opened window");
    editor.addAndMakeVisible (button);
    button.setBounds (0, 0, 400, 300);
    EditorKeyboardFocus keyboardFocus (editor);
    editor.setBounds (0, 0, 400, 300);
    editor.setVisible (true);
    editor.addToDesktop (0, (void*) host.getWindow());
    ASSERT_TRUE (x.waitForWindowOf (editor));

    opened.setBounds (600, 100, 300, 200);
    button.onClick = [&]
    {
        opened.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        opened.setVisible (true);
        opened.toFront (true);
    };

    clickOn (x, button);
    ASSERT_TRUE (x.waitForWindowOf (opened));
    EXPECT_TRUE (keyReaches (x, "Escape", opened)) << "the key went to " << focusedName();
    EXPECT_EQ (x.getInputFocus(), (std::uintptr_t) opened.getPeer()->getNativeHandle());

    opened.removeFromDesktop();
    editor.removeFromDesktop();
}
} // namespace zantic::test
