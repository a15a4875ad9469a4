#include "platform/OpenedWindowFocus.h"

#include "platform/EditorKeyboardFocus.h"

#include <algorithm>

namespace zantic
{
namespace
{
/** Marks the editors' windows, so that one instance never takes another's window for a dialog. */
const juce::Identifier editorMark ("zanticEditorKeys");

bool holdsEditor (const juce::Component& window)
{
    if (window.getProperties().contains (editorMark))
        return true;

    for (auto* child : window.getChildren())
        if (child->getProperties().contains (editorMark))
            return true;

    return false;
}
} // namespace

OpenedWindowFocus::OpenedWindowFocus (juce::Component& e)
    : editor (e)
{
    editor.getProperties().set (editorMark, true);
    editor.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

OpenedWindowFocus::~OpenedWindowFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.removeMouseListener (this);

    for (auto& o : opened)
        if (o.window != nullptr)
            o.window->removeComponentListener (this);
}

juce::Component* OpenedWindowFocus::editorWindow() const
{
    return editor.isShowing() ? editor.getTopLevelComponent() : nullptr;
}

bool OpenedWindowFocus::isOurs (const juce::Component* window) const
{
    return window != nullptr
        && (window == editorWindow() || std::any_of (opened.begin(), opened.end(), [window] (const Opened& o) { return o.window == window; }));
}

void OpenedWindowFocus::mouseDown (const juce::MouseEvent&)
{
    // The focus notice of this press may come only after the window the click opens took the keys.
    lastWithKeys = editorWindow();
}

void OpenedWindowFocus::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr)
        return;

    auto* window = focused->getTopLevelComponent();

    if (! isOurs (window) && lastWithKeys != nullptr && ! holdsEditor (*window))
    {
        opened.push_back ({ window, lastWithKeys });
        window->addComponentListener (this);
    }

    lastWithKeys = isOurs (window) ? window : nullptr;
}

void OpenedWindowFocus::componentVisibilityChanged (juce::Component& window)
{
    // Told before the window unmaps: the keys can still go back before the server picks a window.
    if (! window.isVisible())
        closing (window);
}

void OpenedWindowFocus::componentBeingDeleted (juce::Component& window)
{
    closing (window);
}

void OpenedWindowFocus::closing (juce::Component& window)
{
    const auto it = std::find_if (opened.begin(), opened.end(), [&window] (const Opened& o) { return o.window == &window; });

    if (it == opened.end())
        return;

    auto* opener = it->opener.getComponent();
    window.removeComponentListener (this);
    opened.erase (it);

    // Gone already from JUCE's focus when hidden; the X input focus still says who had the keys.
    auto* peer = window.getPeer();

    if (! window.hasKeyboardFocus (true) && (peer == nullptr || ! peer->isFocused()))
        return;

    if (auto* target = opener != nullptr && opener->isShowing() ? opener : editorWindow())
        EditorKeyboardFocus::takeInputFocus (*target);
}
} // namespace zantic
