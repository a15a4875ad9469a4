#pragma once

#include "editor/TrackHeader.h"
#include "model/PitchModel.h"
#include "noteeditor/InfoButton.h"
#include "noteeditor/MidiDragSourceControl.h"
#include "noteeditor/NoteEditorHeaderLink.h"
#include "noteeditor/NoteRowHeader.h"
#include "noteeditor/PianoVertical.h"
#include "noteeditor/RotaryKnob.h"
#include "platform/MessageBox.h"

#include <functional>
#include <memory>

class NoteEditor;

/** The narrow panel left of the note editor: the export controls of the edited track (drag
    source, "Save MIDI", "Mapping..."), the detection-sensitivity knob, the "Compact drums"
    toggle and the drum-lane piano along its right edge, level with the editor's rows.

    Owned by the workspace's note row, made right after its note editor; the editor, note model
    and keyboard state outlive it. Message thread only.
*/
class NoteEditorHeader  : public TrackHeader,
                          public NoteRowHeader,
                          public NoteEditorHeaderLink,
                          private PitchModel::Listener
{
public:
    NoteEditorHeader (NoteEditor& editor, PitchModel& pitchModel, juce::MidiKeyboardState& keyboardState);
    ~NoteEditorHeader() override;

    //==============================================================================
    // NoteRowHeader
    juce::Component& GetComponent() override            { return *this; }
    void SetTrack (const juce::String& trackKey) override;
    NoteEditorHeaderLink* GetLink() override            { return this; }
    const juce::String& GetTrack() const noexcept       { return trackKey; }

    // NoteEditorHeaderLink
    void UpdateDrumControls() override;
    PianoVertical* GetLaneColumn() override             { return &piano; }

    //==============================================================================
    /** Where every child goes in a header of w x h pixels. */
    struct Layout
    {
        juce::Rectangle<int> piano, exportLabel, infoButton, dragSource, saveMidi, mapping, knob, knobLabel, compactDrums;
        int separatorY = 0;   // -1: none
        bool isShort = false;
    };

    static Layout ComputeLayout (int width, int height, bool compactDrumsVisible, bool mappingVisible);

    //==============================================================================
    /** Knob range, tooltip and double-click value for the track's algorithm. */
    void ConfigureSensitivity (const juce::String& algorithm);

    /** Opens the save dialog at the default export file and exports to the chosen file. */
    void SaveMidi();
    /** The drag source's provider: writes the per-process drag file, or returns "" after telling why. */
    juce::String ExportForDrag();

    /** Seams, JUCE's dialogs by default. chooseSaveFile calls back with the chosen file, or an
        empty File on cancel, only while the header exists. */
    std::function<void (const juce::File& start, std::function<void (const juce::File&)> onChosen)> chooseSaveFile;
    std::function<void (const juce::String& title, const juce::String& message)> showAlert;

    //==============================================================================
    // Parts, for the workspace's tests and snapshots
    MidiDragSourceControl& GetDragSource() noexcept      { return dragSource; }
    juce::TextButton& GetSaveMidiButton() noexcept       { return saveMidiButton; }
    juce::TextButton& GetMappingButton() noexcept        { return mappingButton; }
    juce::TextButton& GetCompactDrumsButton() noexcept   { return compactDrumsButton; }
    RotaryKnob& GetSensitivityKnob() noexcept            { return *sensitivityKnob; }
    juce::Label& GetSensitivityLabel() noexcept          { return sensitivityLabel; }
    InfoButton& GetInfoButton() noexcept                 { return infoButton; }
    juce::Label& GetExportLabel() noexcept               { return exportLabel; }
    juce::Component* GetMappingWindow() const noexcept   { return mappingWindow.get(); }
    int GetSeparatorY() const noexcept                   { return separatorY; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    PitchModel* pitchModel;        // not owned
    NoteEditor* noteEditor;        // not owned
    std::unique_ptr<juce::FileChooser> saveChooser;
    juce::Label exportLabel { "Export", "EXPORT" };
    int separatorY = 0;
    InfoButton infoButton;
    MidiDragSourceControl dragSource;
    juce::TextButton saveMidiButton { "Save MIDI" };
    juce::TextButton mappingButton { "Mapping..." };
    std::unique_ptr<juce::Component> mappingWindow;
    juce::TextButton compactDrumsButton { "Compact drums" };
    juce::ScopedMessageBox regenerateBox;
    std::unique_ptr<RotaryKnob> sensitivityKnob;
    juce::Label sensitivityLabel { "Sensitivity", "Sensitivity" };
    PianoVertical piano;
    juce::String trackKey;
    bool knobDragging = false, askedDuringDrag = false;

    void sensitivityChanged();
    void showMappingDialog();
    void alert (const juce::String& title, const juce::String& message);

    // PitchModel::Listener
    void groupRenamed (juce::String oldKey, juce::String newKey) override;
    void showLayerChanged (juce::String track, int kind, bool shown) override;
    void algoNameChanged (const juce::String& track, const juce::String& algorithm) override;
    void groupParameterChanged (juce::String track, int scope, int parameterId, float value, juce::String text) override;
    void profileChanged (const juce::String& track, const InstrumentSettings& settings) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteEditorHeader)
};
