// JUCE's own X declarations: the same display connection and loaded symbols as its windows.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/UnusedKeysToHost.h"

#include <optional>

namespace zantic
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
/** The X key press JUCE is handling. JUCE hands its components a KeyPress and nothing of the X
    event, which alone says where the key came from and which key it was; but it looks up each
    press's symbol through its loaded XLookupString just before it hands the key on, once per
    press. So that one entry of its table is wrapped while any editor needs it, keeping a copy
    of the event. */
struct KeyPressRecorder
{
    juce::X11Symbols::XLookupString original = nullptr;
    std::optional<XKeyEvent> current;
    int users = 0;

    static KeyPressRecorder& get()
    {
        static KeyPressRecorder recorder;   // one per process, as JUCE's symbol table is
        return recorder;
    }

    static int lookUp (XKeyEvent* event, const char* buffer, int size, KeySym* symbol, XComposeStatus* status)
    {
        auto& recorder = get();

        if (event != nullptr)
            recorder.current = *event;

        return recorder.original (event, buffer, size, symbol, status);
    }

    static std::shared_ptr<void> acquire()
    {
        auto* symbols = juce::X11Symbols::getInstance();
        auto& recorder = get();

        ++recorder.users;

        // Also when JUCE made its table anew since.
        if (symbols->xLookupString != &lookUp)
        {
            recorder.original = symbols->xLookupString;
            symbols->xLookupString = &lookUp;
        }

        return std::shared_ptr<void> (nullptr, [] (void*)
        {
            auto& r = get();

            if (--r.users == 0)
            {
                if (auto* s = juce::X11Symbols::getInstanceWithoutCreating(); s != nullptr && s->xLookupString == &lookUp)
                    s->xLookupString = r.original;

                r.current.reset();
            }
        });
    }

    /** The press JUCE is handling, once; empty when the key came from none. */
    static std::optional<XKeyEvent> take()
    {
        auto& recorder = get();
        auto event = recorder.current;
        recorder.current.reset();
        return event;
    }
};

/** The key symbol of a JUCE key code, as JUCE's own key state reads it. */
KeySym keySymbolOf (int keyCode)
{
    constexpr int extendedKeyModifier = 0x10000;

    if ((keyCode & extendedKeyModifier) != 0)
        return (KeySym) (0xff00 | (keyCode & 0xff));

    if (keyCode == (XK_Tab & 0xff) || keyCode == (XK_Return & 0xff) || keyCode == (XK_Escape & 0xff)
        || keyCode == (XK_BackSpace & 0xff))
        return (KeySym) (0xff00 | keyCode);

    return (KeySym) (keyCode < 0x100 ? keyCode : 0x01000000 | keyCode);
}

/** Whether the X event is the press that JUCE turned into the key: a press recorded earlier
    and used may be left over when a key reaches the editor without an X event of its own. */
bool isPressOf (::Display* display, const XKeyEvent& event, const juce::KeyPress& key)
{
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (x->xKeysymToKeycode (display, keySymbolOf (key.getKeyCode())) == event.keycode)
        return true;

    // JUCE gives the keypad's keys the codes of their main keyboard twins.
    const auto symbol = x->xkbKeycodeToKeysym (display, (KeyCode) event.keycode, 0, 0);
    return symbol >= XK_KP_Space && symbol <= XK_KP_9;
}

::Window parentOf (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (x->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;

    if (children != nullptr)
        x->xFree (children);

    return parent != root ? parent : 0;
}
} // namespace

struct UnusedKeysToHost::HeldKey
{
    int keyCode;          // JUCE's, to ask JUCE whether it is still down
    XKeyEvent press;      // as sent to the host's window
};
#else
struct UnusedKeysToHost::HeldKey {};
#endif

//==============================================================================
UnusedKeysToHost::UnusedKeysToHost (juce::Component& e)
    : editor (e)
{
   #if JUCE_LINUX || JUCE_BSD
    keyPressRecorder = KeyPressRecorder::acquire();
   #endif
    editor.addKeyListener (this);
}

UnusedKeysToHost::~UnusedKeysToHost()
{
    editor.removeKeyListener (this);
    releaseKeysUp (true);
}

std::uintptr_t UnusedKeysToHost::hostWindowOf (juce::Component& component)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return 0;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    return (std::uintptr_t) parentOf (display, (::Window) peer->getNativeHandle());
   #else
    juce::ignoreUnused (component);
    return 0;
   #endif
}

bool UnusedKeysToHost::handOn (const juce::KeyPress& key)
{
   #if JUCE_LINUX || JUCE_BSD
    const auto event = KeyPressRecorder::take();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* peer = editor.getPeer();

    if (! event.has_value() || event->send_event || display == nullptr || peer == nullptr || ! isPressOf (display, *event, key))
        return false;

    if (editorHasTextBoxOrMenuOpen())
        return false;

    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto window = (::Window) peer->getNativeHandle();
    const auto host = parentOf (display, window);

    if (host == 0)
        return false;

    auto press = *event;
    ::Window child = 0;
    x->xTranslateCoordinates (display, window, host, event->x, event->y, &press.x, &press.y, &child);
    press.window = host;
    press.subwindow = None;

    XEvent sent {};
    sent.xkey = press;
    // To the host's client alone, the one that made its window, whatever it selected.
    x->xSendEvent (display, host, False, NoEventMask, &sent);
    x->xFlush (display);

    held.push_back (std::make_unique<HeldKey> (HeldKey { key.getKeyCode(), press }));
    startTimer (50);
    return true;
   #else
    juce::ignoreUnused (key);
    return false;
   #endif
}

bool UnusedKeysToHost::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (! isKeyDown)
        releaseKeysUp (false);

    return false;
}

void UnusedKeysToHost::timerCallback()
{
    // A child that took the key's release from the listeners leaves it to this.
    releaseKeysUp (false);
}

void UnusedKeysToHost::releaseKeysUp (bool all)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    for (auto it = held.begin(); it != held.end();)
    {
        if (! all && juce::KeyPress::isKeyCurrentlyDown ((*it)->keyCode))
        {
            ++it;
            continue;
        }

        if (display != nullptr)
        {
            auto* x = juce::X11Symbols::getInstance();
            juce::XWindowSystemUtilities::ScopedXLock lock;
            XEvent sent {};
            sent.xkey = (*it)->press;
            sent.xkey.type = KeyRelease;
            sent.xkey.time = CurrentTime;
            x->xSendEvent (display, sent.xkey.window, False, NoEventMask, &sent);
            x->xFlush (display);
        }

        it = held.erase (it);
    }
   #else
    juce::ignoreUnused (all);
   #endif

    if (held.empty())
        stopTimer();
}

bool UnusedKeysToHost::editorHasTextBoxOrMenuOpen() const
{
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return true;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return dynamic_cast<juce::TextEditor*> (focused) != nullptr && (focused == &editor || editor.isParentOf (focused));
}
} // namespace zantic
