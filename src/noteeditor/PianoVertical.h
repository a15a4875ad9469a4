#pragma once

#include "model/PitchModel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

class NoteEditor;

/** The lane column at the left of the note editor: one label per row of the editor (drum names
    on drum tracks, note names otherwise), the hovered and the sounding row marked, and a small
    pointer that follows the mouse's height over the notes. A press sounds the row's note on
    the audition keyboard state until the release; Shift+click selects the row's notes.

    Owned by the note editor header; message thread only. The note editor, the note model and
    the keyboard state must outlive it.
*/
class PianoVertical  : public juce::Component,
                       public juce::SettableTooltipClient,
                       public PitchModel::Listener
{
public:
    PianoVertical (NoteEditor* noteEditor, PitchModel& pitchModel, juce::MidiKeyboardState& keyboardState);
    ~PianoVertical() override;

    /** Moves the pointer to a y of the note editor; repaints only around the old and new place. */
    void MovePointer (int y);
    /** Names notes with flats or sharps as the key at that time asks. */
    void FollowKeyAt (double timeSeconds);

    int GetSoundingNote() const noexcept   { return soundingNote; }
    /** Stops the note a press sounds; the editor calls it when the edited track changes. */
    void ReleaseSoundingNote();
    int GetPointerY() const noexcept       { return pointerY; }
    bool UsesFlats() const noexcept        { return useFlats != 0; }

    /** The label of a row's note: drum names on drum tracks, note names otherwise. */
    juce::String LabelFor (int note) const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    void showLayerChanged (juce::String, int, bool) override            { repaint(); }
    void algoNameChanged (const juce::String&, const juce::String&) override   { repaint(); }
    void profileChanged (const juce::String&, const InstrumentSettings&) override   { repaint(); }
    void groupColourChanged() override {}

private:
    juce::MidiKeyboardState* keyboardState;   // not owned
    PitchModel* pitchModel;                   // not owned
    NoteEditor* noteEditor;                   // not owned
    int soundingNote = -99, soundingChannel = 1;
    int useFlats = 0;
    int pointerY = 0;


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoVertical)
};
