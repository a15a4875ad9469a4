#pragma once

class PianoVertical;

/** What the note editor needs of the header beside it: the drum-lane column and a refresh of
    the drum controls when rows, compact mode or the hovered row change. The note editor header
    implements it; tests use a small stand-in. */
class NoteEditorHeaderLink
{
public:
    virtual ~NoteEditorHeaderLink() = default;

    virtual void UpdateDrumControls() = 0;
    /** The drum-lane column, or null. */
    virtual PianoVertical* GetLaneColumn() = 0;
};
