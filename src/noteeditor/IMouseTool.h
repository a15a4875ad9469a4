#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class NoteLayer;

/** A note-editing tool: the active note layer hands it the editor's mouse events (editor
    coordinates) and keys. Tools hold no state; the gesture's state lives in the layer, which is
    passed in and never kept. Message thread only.
*/
class IMouseTool
{
public:
    virtual ~IMouseTool() = default;

    /** 0 Smart, 1 Split, 2 Delete. */
    virtual int GetToolId() const = 0;
    virtual bool MouseMove (NoteLayer&, const juce::MouseEvent&) = 0;
    virtual bool MouseDown (NoteLayer&, const juce::MouseEvent&) = 0;
    virtual bool MouseDrag (NoteLayer&, const juce::MouseEvent&) = 0;
    virtual bool MouseUp (NoteLayer&, const juce::MouseEvent&) = 0;
    virtual bool KeyPressed (NoteLayer&, const juce::KeyPress&) = 0;
};
