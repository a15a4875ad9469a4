#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How to scroll and zoom the note editor, in the colours of the given component (its info text
    and a brightened accent for titles). The wheel rows follow the wheel setting: 0 zooms, 1
    scrolls (the default), Shift swapping the two. A last line says where the keys go. Message
    thread only. */
juce::AttributedString NoteEditorHelpText (const juce::Component& coloursFrom, int mouseWheelAction = 1);
