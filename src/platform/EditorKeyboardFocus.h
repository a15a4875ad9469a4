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

    JUCE moves its keyboard focus to the pressed component only while its window has the input
    focus, and when the input focus comes back it puts back the component that held the keys
    before: in such a host every click left the keys where the first one had put them (a toolbar
    button), and the note editor never had them. So the press's own focus change is made again
    once the window has the input focus, and once more after JUCE's put-back.

    A click that opens a window of the plug-in's (the mapping window, which is not modal) leaves
    that window the keys: the release does not take them back, and the new window is given them
    once it is shown, also where a window manager would not focus it.

    Lives as a member of the editor it serves. Message thread only.
*/
class EditorKeyboardFocus  : private juce::MouseListener,
                             private juce::FocusChangeListener,
                             private juce::Timer
{
public:
    explicit EditorKeyboardFocus (juce::Component& editor);
    ~EditorKeyboardFocus() override;

    /** Gives the X input focus to the window of the component's peer, when it is shown.
        True when the request was made. */
    static bool takeInputFocus (juce::Component&);

private:
    juce::Component& editor;
    // The press's focus, and what JUCE will put back in its place when the input focus comes back.
    juce::Component::SafePointer<juce::Component> pressTarget, putBack;
    juce::uint32 pressTime = 0;
    juce::Array<juce::Component*> windowsAtPress;                // compared by address only
    juce::Component::SafePointer<juce::Component> openedByClick;
    int openedTicks = 0;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component*) override;
    void timerCallback() override;

    static juce::Component* putBackOf (juce::ComponentPeer&);
    static juce::Array<juce::Component*> shownWindows();
    juce::Component* windowOpenedSincePress() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorKeyboardFocus)
};
} // namespace zantic
