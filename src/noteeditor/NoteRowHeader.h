#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class NoteEditorHeaderLink;

/** The left cell of a workspace's note row, beside the note editor, as the workspace uses it.
    Message thread only. */
class NoteRowHeader
{
public:
    virtual ~NoteRowHeader() = default;

    virtual juce::Component& GetComponent() = 0;
    virtual void SetTrack (const juce::String& trackKey) = 0;
    /** What the note editor binds as its header; null when the header has nothing to bind. */
    virtual NoteEditorHeaderLink* GetLink() = 0;
};
