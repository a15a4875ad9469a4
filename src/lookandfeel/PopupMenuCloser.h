#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Remembers the popup menu a component showed last and closes it when the component goes.

    JUCE can only close every open menu of the process at once, which closes other plug-in
    instances' menus too; this closes ours alone. An asynchronous menu is the modal component
    right after it opens, so call remember() straight after showMenuAsync. Message thread only;
    a member of the component that shows the menu.
*/
class PopupMenuCloser
{
public:
    PopupMenuCloser() = default;
    ~PopupMenuCloser();

    /** Takes the menu that showMenuAsync just opened; modalBefore is the modal component from
        before the call, so that nothing else is taken for the menu when none opened. */
    void remember (juce::Component* modalBefore);

    /** Closes the remembered menu, when it is still open, as if it had been dismissed. */
    void close();

private:
    juce::Component::SafePointer<juce::Component> menu;

    JUCE_DECLARE_NON_COPYABLE (PopupMenuCloser)
};
