#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zantic
{
/** Gives the keys to the editor after every press inside it, in a host that embeds the
    editor's window in one of its own.

    The host's window manager answers a press in the host's window by handing the input focus to
    the host's toplevel, with the press's own time, and the host's toolkit keeps it there and
    offers the keys to its own shortcuts first. JUCE asks for the focus only when it believes it
    lacks it, so a press while it held the focus let the host take it: every second click
    left the editor without keys. Here each press and release asks again, at the server's
    current time, which the host's request, stamped with the press's time, cannot undo.

    Lives as a member of the editor it serves. Message thread only.
*/
class EditorKeyboardFocus  : private juce::MouseListener
{
public:
    explicit EditorKeyboardFocus (juce::Component& editor);
    ~EditorKeyboardFocus() override;

    /** Gives the X input focus to the window of the component's peer, when it is shown.
        True when the request was made. */
    static bool takeInputFocus (juce::Component&);

private:
    juce::Component& editor;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void claim();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorKeyboardFocus)
};
} // namespace zantic
