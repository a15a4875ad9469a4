// JUCE's own X declarations: the same display connection and loaded symbols as its windows.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/EditorKeyboardFocus.h"

namespace zantic
{
EditorKeyboardFocus::EditorKeyboardFocus (juce::Component& e)
    : editor (e)
{
    editor.addMouseListener (this, true);
}

EditorKeyboardFocus::~EditorKeyboardFocus()
{
    editor.removeMouseListener (this);
}

void EditorKeyboardFocus::mouseDown (const juce::MouseEvent&)
{
    claim();
}

void EditorKeyboardFocus::mouseUp (const juce::MouseEvent&)
{
    // A host that answers the press within the same millisecond as ours is not older than our
    // request: asking again at the release, later than any press, settles it.
    claim();
}

void EditorKeyboardFocus::claim()
{
    // A box or menu the press opened keeps its keys.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    // The pressed component took or passed on the keyboard focus before this listener runs;
    // only when none in the editor holds it does the editor itself take it.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr || (focused != &editor && ! editor.isParentOf (focused)))
        editor.grabKeyboardFocus();

    takeInputFocus (editor);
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
