// JUCE's own X declarations: the same display connection and loaded symbols as its windows.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/EditorKeyboardFocus.h"

namespace zantic
{
namespace
{
bool anyModal()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

bool hasInputFocus (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr && peer->isFocused();
}

// JUCE's put-back of the old focus follows the press by a round of events; a focus change
// later than this is the user's own.
constexpr juce::uint32 putBackMilliseconds = 1000;
constexpr int openedTimerMilliseconds = 20, openedWaitTicks = 100;
} // namespace

EditorKeyboardFocus::EditorKeyboardFocus (juce::Component& e)
    : editor (e)
{
    editor.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

EditorKeyboardFocus::~EditorKeyboardFocus()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.removeMouseListener (this);
}

void EditorKeyboardFocus::mouseDown (const juce::MouseEvent& e)
{
    windowsAtPress = shownWindows();
    pressTarget = putBack = nullptr;

    // A box or menu the press opened keeps its keys.
    if (anyModal())
        return;

    takeInputFocus (editor);

    // What JUCE's own handling of the press focuses, had the window held the input focus then.
    auto* pressed = e.originalComponent;
    const auto inEditor = pressed != nullptr && (pressed == &editor || editor.isParentOf (pressed));

    if (inEditor && pressed->getMouseClickGrabsKeyboardFocus() && ! pressed->hasKeyboardFocus (true))
        pressed->grabKeyboardFocus();

    const auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr || (focused != &editor && ! editor.isParentOf (focused)))
        editor.grabKeyboardFocus();

    if (auto* peer = editor.getPeer(); inEditor && peer != nullptr)
    {
        pressTarget = juce::Component::getCurrentlyFocusedComponent();
        putBack = putBackOf (*peer);
        pressTime = juce::Time::getMillisecondCounter();
    }
}

juce::Component* EditorKeyboardFocus::putBackOf (juce::ComponentPeer& peer)
{
    // The part that held the keys when the window lost them; with none, the one JUCE chooses.
    auto& window = peer.getComponent();

    if (auto* last = peer.getLastFocusedSubcomponent(); last != &window && last->getWantsKeyboardFocus())
        return last;

    if (window.getWantsKeyboardFocus())
        return &window;

    auto traverser = window.createKeyboardFocusTraverser();
    return traverser != nullptr ? traverser->getDefaultComponent (&window) : nullptr;
}

void EditorKeyboardFocus::mouseUp (const juce::MouseEvent&)
{
    if (anyModal())
        return;

    if (auto* window = windowOpenedSincePress())
    {
        openedByClick = window;
        openedTicks = 0;
        startTimer (openedTimerMilliseconds);
        return;
    }

    // Another window of ours holds the keys.
    if (const auto* focused = juce::Component::getCurrentlyFocusedComponent();
        focused != nullptr && focused->getTopLevelComponent() != editor.getTopLevelComponent())
        return;

    // A host that answers the press within the same millisecond as ours is not older than our
    // request: asking again at the release, later than any press, settles it.
    takeInputFocus (editor);
}

void EditorKeyboardFocus::globalFocusChanged (juce::Component* focused)
{
    auto* target = pressTarget.getComponent();

    if (target == nullptr || focused == nullptr || focused == target)
        return;

    if (focused == putBack.getComponent() && juce::Time::getMillisecondCounter() - pressTime <= putBackMilliseconds
        && target->isShowing() && ! target->hasKeyboardFocus (true))
        target->grabKeyboardFocus();

    pressTarget = putBack = nullptr;
}

void EditorKeyboardFocus::timerCallback()
{
    auto* window = openedByClick.getComponent();

    if (window == nullptr || ! window->isShowing() || ++openedTicks > openedWaitTicks)
    {
        stopTimer();
        return;
    }

    // Not mapped yet under a window manager: the request would be refused.
    if (hasInputFocus (*window) || takeInputFocus (*window))
        stopTimer();
}

juce::Array<juce::Component*> EditorKeyboardFocus::shownWindows()
{
    juce::Array<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing())
            windows.add (c);

    return windows;
}

juce::Component* EditorKeyboardFocus::windowOpenedSincePress() const
{
    for (auto* window : shownWindows())
    {
        auto* peer = window->getPeer();

        // Tooltips and menus are temporary and never take the keys.
        if (window != editor.getTopLevelComponent() && ! windowsAtPress.contains (window) && peer != nullptr
            && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0 && window->getWantsKeyboardFocus())
            return window;
    }

    return nullptr;
}

bool EditorKeyboardFocus::takeInputFocus (juce::Component& component)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();

    if (peer == nullptr || ! component.isShowing())
        return false;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    const auto window = (::Window) peer->getNativeHandle();

    if (display == nullptr || window == 0)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};

    // A window that is not viewable cannot take the focus: the request would be an X error.
    if (x->xGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;

    x->xSetInputFocus (display, window, RevertToParent, CurrentTime);
    x->xFlush (display);
    return true;
   #else
    juce::ignoreUnused (component);
    return false;
   #endif
}
} // namespace zantic
