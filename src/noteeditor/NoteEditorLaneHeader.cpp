#include "noteeditor/NoteEditorLaneHeader.h"

#include "noteeditor/NoteEditor.h"

NoteEditorLaneHeader::NoteEditorLaneHeader (NoteEditor& editor, PitchModel& pitchModel, juce::MidiKeyboardState& keyboardState)
    : TrackHeader ("Notes", nullptr),
      laneColumn (&editor, pitchModel, keyboardState)
{
    addAndMakeVisible (laneColumn);
}

NoteEditorLaneHeader::~NoteEditorLaneHeader() = default;

int NoteEditorLaneHeader::laneColumnWidth (int headerWidth)
{
    // The title keeps a 22-pixel strip; a narrow header gives the lanes what is left.
    return juce::jmax (0, headerWidth - 22);
}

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
    const auto lanesWidth = laneColumnWidth (getWidth());
    const auto strip = getWidth() - lanesWidth;
    getLabel().setBounds (0, 0, strip, getHeight());
    laneColumn.setBounds (strip, 0, lanesWidth, getHeight());
}
