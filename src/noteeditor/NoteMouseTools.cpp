/*
 * Turns mouse and key events into edits on the layer passed in with each call. One tool forwards
 * everything to the layer's own handlers. The other two set their own cursor and act on the left
 * press, but send keys and right presses to those same handlers.
 */
#include "noteeditor/NoteMouseTools.h"

#include "noteeditor/NoteLayer.h"

bool SmartNoteMouseTool::MouseMove (NoteLayer& layer, const juce::MouseEvent& e)    { return layer.HandleMouseMove (e); }
bool SmartNoteMouseTool::MouseDown (NoteLayer& layer, const juce::MouseEvent& e)    { return layer.HandleMouseDown (e); }
bool SmartNoteMouseTool::MouseDrag (NoteLayer& layer, const juce::MouseEvent& e)    { return layer.HandleMouseDrag (e); }
bool SmartNoteMouseTool::MouseUp (NoteLayer& layer, const juce::MouseEvent& e)      { return layer.HandleMouseUp (e); }
bool SmartNoteMouseTool::KeyPressed (NoteLayer& layer, const juce::KeyPress& key)   { return layer.HandleKeyPressed (key); }

//==============================================================================
bool SplitNoteMouseTool::MouseMove (NoteLayer& layer, const juce::MouseEvent& e)
{
    juce::ignoreUnused (e);
    layer.SetEditorCursor (layer.GetSplitCursor());

    return true;
}

bool SplitNoteMouseTool::MouseDown (NoteLayer& layer, const juce::MouseEvent& e)
{
    // A right press with Alt or Command held goes on to the checks below, which reject it unless
    // the left button is down too.
    if (e.mods.isRightButtonDown() && ! e.mods.isAltDown() && ! e.mods.isCommandDown())
        return layer.HandleMouseDown (e);

    if (! layer.IsEditingEnabled() || layer.IsDrumLayer() || ! e.mods.isLeftButtonDown())
        return false;

    // A click that hits no note leaves the selection alone, yet still returns true.
    if (auto* note = layer.HitTest (e.position))
    {
        // Each click is a step of its own, never a part of the edit before it.
        layer.BeginNewTransaction();
        // SplitAtPoint gets a position and no note, so the selection is narrowed to the hit note
        // first.
        layer.SelectOnly (note);
        layer.SplitAtPoint (e.position);
    }

    return true;
}

bool SplitNoteMouseTool::KeyPressed (NoteLayer& layer, const juce::KeyPress& key)   { return layer.HandleKeyPressed (key); }

//==============================================================================
bool DeleteNoteMouseTool::MouseMove (NoteLayer& layer, const juce::MouseEvent& e)
{
    juce::ignoreUnused (e);
    layer.SetEditorCursor (layer.GetDeleteCursor());

    return true;
}

bool DeleteNoteMouseTool::MouseDown (NoteLayer& layer, const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return layer.HandleMouseDown (e);

    // Unlike splitting, deleting has no drum layer check.
    if (! layer.IsEditingEnabled() || ! e.mods.isLeftButtonDown())
        return false;

    if (auto* note = layer.HitTest (e.position))
    {
        layer.BeginNewTransaction();
        // DeleteNotes is given the whole selection, so without this line notes selected earlier
        // would go too.
        layer.SelectOnly (note);
        layer.DeleteNotes (layer.GetSelection());
    }

    return true;
}

bool DeleteNoteMouseTool::KeyPressed (NoteLayer& layer, const juce::KeyPress& key)   { return layer.HandleKeyPressed (key); }
