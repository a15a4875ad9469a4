#pragma once

#include "noteeditor/IMouseTool.h"

/** Selects, adds, moves, resizes and re-velocities notes, and draws the selection lasso: the
    layer's own handlers. */
class SmartNoteMouseTool  : public IMouseTool
{
public:
    int GetToolId() const override   { return 0; }
    bool MouseMove (NoteLayer&, const juce::MouseEvent&) override;
    bool MouseDown (NoteLayer&, const juce::MouseEvent&) override;
    bool MouseDrag (NoteLayer&, const juce::MouseEvent&) override;
    bool MouseUp (NoteLayer&, const juce::MouseEvent&) override;
    bool KeyPressed (NoteLayer&, const juce::KeyPress&) override;
};

/** Splits the clicked note at the pointer. Right presses (without Alt and Ctrl) and keys do what
    the Smart tool does. Pitched layers only. */
class SplitNoteMouseTool  : public IMouseTool
{
public:
    int GetToolId() const override   { return 1; }
    bool MouseMove (NoteLayer&, const juce::MouseEvent&) override;
    bool MouseDown (NoteLayer&, const juce::MouseEvent&) override;
    bool MouseDrag (NoteLayer&, const juce::MouseEvent&) override   { return true; }
    bool MouseUp (NoteLayer&, const juce::MouseEvent&) override     { return true; }
    bool KeyPressed (NoteLayer&, const juce::KeyPress&) override;
};

/** Deletes the clicked note. Right presses and keys do what the Smart tool does. */
class DeleteNoteMouseTool  : public IMouseTool
{
public:
    int GetToolId() const override   { return 2; }
    bool MouseMove (NoteLayer&, const juce::MouseEvent&) override;
    bool MouseDown (NoteLayer&, const juce::MouseEvent&) override;
    bool MouseDrag (NoteLayer&, const juce::MouseEvent&) override   { return true; }
    bool MouseUp (NoteLayer&, const juce::MouseEvent&) override     { return true; }
    bool KeyPressed (NoteLayer&, const juce::KeyPress&) override;
};
