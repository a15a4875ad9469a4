#include "noteeditor/NoteEditorLaneHeader.h"

#include "noteeditor/NoteEditor.h"

NoteEditorLaneHeader::NoteEditorLaneHeader (NoteEditor& editor, PitchModel& pitchModel, juce::MidiKeyboardState& keyboardState)
    : TrackHeader ("Notes", nullptr),
      laneColumn (&editor, pitchModel, keyboardState)
{
    // The lane names say what the row is; a title squeezed beside them would only be cut.
    getLabel().setVisible (false);
    addAndMakeVisible (laneColumn);
}

NoteEditorLaneHeader::~NoteEditorLaneHeader() = default;

void NoteEditorLaneHeader::SetTrack (const juce::String&)
{
    laneColumn.repaint();
}

void NoteEditorLaneHeader::UpdateDrumControls()
{
    laneColumn.repaint();
}

void NoteEditorLaneHeader::resized()
{
    laneColumn.setBounds (getLocalBounds());
}
