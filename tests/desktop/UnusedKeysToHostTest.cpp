#include "PrivateXServer.h"

#include "common/UiTestKit.h"
#include "platform/EditorKeyboardFocus.h"
#include "platform/UnusedKeysToHost.h"

#include <gtest/gtest.h>

// After gtest: X's macros would rename gtest's own names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
constexpr int xKeyPress = KeyPress;   // before its name goes: it would rename juce::KeyPress
#undef KeyPress

namespace zantic::test
{
namespace
{
    namespace Std = juce::StandardApplicationCommandIDs;

    /** A command table of one row, undo on Ctrl+Z, disabled as with nothing to undo. */
    struct NothingToUndo  : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override   { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override  { ids.add (Std::undo); }
        bool perform (const InvocationInfo&) override                      { return false; }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Undo", {}, "Editing", 0);
            info.addDefaultKeypress ('z', juce::ModifierKeys::commandModifier);
            info.setActive (id != Std::undo);
        }
    };

    /** What the plug-in's editor is to the host: a window embedded in one of the host's, its
        command keys listened to by a child, one key of its own, a text box, and the keys it
        keeps (its commands') left with it. */
    struct HostedEditor  : juce::Component
    {
        HostedEditor()
        {
            setWantsKeyboardFocus (true);
            commands.registerAllCommandsForTarget (&target);
            commands.setFirstCommandTarget (&target);
            addAndMakeVisible (view);
            view.setBounds (0, 0, 400, 250);
            view.addKeyListener (commands.getKeyMappings());
            addAndMakeVisible (textBox);
            textBox.setBounds (0, 260, 400, 30);
        }

        ~HostedEditor() override   { commands.setFirstCommandTarget (nullptr); }

        bool keyPressed (const juce::KeyPress& key) override
        {
            if (key == juce::KeyPress ('j'))
                return true;

            return ! commands.getKeyMappings()->containsMapping (Std::undo, key) && keysToHost.handOn (key);
        }

        NothingToUndo target;
        juce::ApplicationCommandManager commands;
        juce::Component view;
        juce::TextEditor textBox;
        UnusedKeysToHost keysToHost { *this };
    };

    struct ArrivedKey
    {
        int type;
        unsigned int keycode, state;
    };
} // namespace

TEST (UnusedKeysToHost, AKeyTheEditorDoesNotUseReachesTheHostsWindowAndItsOwnKeysNever)
{
    // Before, the editor held the X focus and dropped every key it had no use for: Space never
    // played the host.
    auto& x = PrivateXServer::get();
    ASSERT_TRUE (x.getError().isEmpty()) << x.getError();
    auto* d = static_cast<Display*> (x.getDisplay());

    // The host's window is ours: what the server sends to its maker comes to our connection.
    const auto host = XCreateSimpleWindow (d, DefaultRootWindow (d), 100, 100, 400, 300, 0, 0, 0);
    XMapWindow (d, host);
    XSync (d, False);

    HostedEditor editor;
    editor.setBounds (0, 0, 400, 300);
    editor.setVisible (true);
    editor.addToDesktop (0, (void*) host);
    ASSERT_TRUE (x.waitForWindowOf (editor));
    EXPECT_EQ (UnusedKeysToHost::hostWindowOf (editor), (std::uintptr_t) host);

    std::vector<ArrivedKey> arrived;
    x.setEventHandler ([&] (void* e)
    {
        const auto* event = static_cast<XEvent*> (e);

        if ((event->type == xKeyPress || event->type == KeyRelease) && event->xkey.window == host)
            arrived.push_back ({ event->type, event->xkey.keycode, event->xkey.state });
    });

    const auto editorWindow = (Window) editor.getPeer()->getNativeHandle();
    const auto code = [d] (KeySym symbol) { return (unsigned int) XKeysymToKeycode (d, symbol); };

    struct Case
    {
        const char* what;
        const char* keys;
        juce::Component* focus;      // takes the keyboard focus first
        bool fromTheHost;            // sent by the host to the editor's window, as a toolkit's socket does
        KeySym expected;             // NoSymbol: nothing arrives
        unsigned int expectedState;
    };

    const Case cases[] {
        { "a key the editor has no use for",                  "space",  &editor,         false, XK_space, 0 },
        { "with a modifier held",                              "shift+w", &editor,        false, XK_w, ShiftMask },
        { "a command's key while the command is disabled",     "ctrl+z", &editor,         false, NoSymbol, 0 },
        { "a key the editor uses",                             "j",      &editor,         false, NoSymbol, 0 },
        { "a key that a focused text box has no use for",      "F5",     &editor.textBox, false, NoSymbol, 0 },
        { "a key the host sent the editor",                    "space",  &editor,         true,  NoSymbol, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.focus->grabKeyboardFocus();
        ASSERT_TRUE (EditorKeyboardFocus::takeInputFocus (editor));
        XSync (d, False);
        x.runUntil ([] { return false; }, 50);
        arrived.clear();

        if (c.fromTheHost)
        {
            XEvent sent {};
            sent.xkey.type = xKeyPress;
            sent.xkey.display = d;
            sent.xkey.window = editorWindow;
            sent.xkey.root = DefaultRootWindow (d);
            sent.xkey.keycode = code (XK_space);
            sent.xkey.same_screen = True;
            XSendEvent (d, editorWindow, False, NoEventMask, &sent);
            XFlush (d);
        }
        else
        {
            x.tapKey (c.keys);
        }

        if (c.expected == NoSymbol)
        {
            x.runUntil ([] { return false; }, 300);
            EXPECT_TRUE (arrived.empty()) << arrived.size() << " key events reached the host's window, the first of key code "
                                          << (arrived.empty() ? 0 : arrived.front().keycode);
            continue;
        }

        ASSERT_TRUE (x.runUntil ([&] { return arrived.size() >= 2; }, 3000))
            << "the host's window received " << arrived.size() << " key events for the press and the release";
        EXPECT_EQ (arrived[0].type, xKeyPress);
        EXPECT_EQ (arrived[1].type, KeyRelease);

        for (const auto& key : arrived)
        {
            EXPECT_EQ (key.keycode, code (c.expected));
            EXPECT_EQ (key.state & (ShiftMask | ControlMask | Mod1Mask), c.expectedState);
        }
    }

    x.setEventHandler ({});
    editor.removeFromDesktop();
    XDestroyWindow (d, host);
    XSync (d, False);
}
} // namespace zantic::test
