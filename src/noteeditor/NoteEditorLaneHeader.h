#pragma once

#include "editor/TrackHeader.h"
#include "noteeditor/NoteEditorHeaderLink.h"
#include "noteeditor/NoteRowHeader.h"
#include "noteeditor/PianoVertical.h"

/** The header beside the note editor in a workspace: the drum-lane column over its whole
    area, level with the editor's rows.

    Owned by the workspace's note row; the note editor, note model and keyboard state must
    outlive it. Message thread only. */
class NoteEditorLaneHeader  : public TrackHeader,
                              public NoteRowHeader,
                              public NoteEditorHeaderLink
{
public:
    NoteEditorLaneHeader (NoteEditor& editor, PitchModel& pitchModel, juce::MidiKeyboardState& keyboardState);
    ~NoteEditorLaneHeader() override;

    // NoteRowHeader
    juce::Component& GetComponent() override           { return *this; }
    void SetTrack (const juce::String& trackKey) override;
    NoteEditorHeaderLink* GetLink() override           { return this; }

    // NoteEditorHeaderLink
    void UpdateDrumControls() override;
    PianoVertical* GetLaneColumn() override             { return &laneColumn; }

    void resized() override;

private:
    PianoVertical laneColumn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteEditorLaneHeader)
};
