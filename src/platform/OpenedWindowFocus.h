#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zantic
{
/** Gives the keys back to the window that opened one of the plug-in's own windows (a dialog, a
    file chooser, a message box, a call-out, the mapping window) when that window closes while it
    holds them.

    A window that goes while it has the X input focus leaves the next key to the server or the
    window manager: with none, the window under the pointer gets it; under one, often the host's
    main window, whose shortcuts take it (a Ctrl+Z meant for the notes undid the host's edit). So
    before the window goes, the input focus returns to its opener when that is still shown (the
    editor, or a window opened from it), and else to the editor.

    A window counts as opened from the editor when it takes the keys while the editor, or a window
    opened from it, held them last. Lives as a member of the editor it serves. Message thread only.
*/
class OpenedWindowFocus  : private juce::FocusChangeListener,
                           private juce::ComponentListener,
                           private juce::MouseListener
{
public:
    explicit OpenedWindowFocus (juce::Component& editor);
    ~OpenedWindowFocus() override;

private:
    struct Opened
    {
        juce::Component::SafePointer<juce::Component> window, opener;
    };

    juce::Component& editor;
    std::vector<Opened> opened;
    juce::Component::SafePointer<juce::Component> lastWithKeys;   // the editor's window or one opened from it

    juce::Component* editorWindow() const;
    bool isOurs (const juce::Component* window) const;
    void closing (juce::Component& window);

    void globalFocusChanged (juce::Component*) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void mouseDown (const juce::MouseEvent&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenedWindowFocus)
};
} // namespace zantic
