/*
 * Builds the panel beside the note editor, with the sensitivity knob, the MIDI export controls,
 * the drum buttons and the piano keys. SetTrack points it at a track and loads the knob's range,
 * value and default from the pitch model; later model changes arrive through listener callbacks,
 * which ignore other tracks. Moves of the knob go back to the model, after a question if edited
 * drum notes are at stake. Exports are passed to NoteEditor::ExportMidi. A static function
 * computes the layout from the size and the visible drum buttons.
 */
#include "noteeditor/NoteEditorHeader.h"

#include "core/AppSettings.h"
#include "drummapping/DefaultMappingStore.h"
#include "drummapping/MappingDialogWindow.h"
#include "drummapping/MappingSelection.h"
#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/Identifiers.h"
#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteEditorHelpText.h"
#include "noteeditor/RegenerateNotesConfirmation.h"

namespace
{
    constexpr const char* otherTooltip = "Controls the sensitivity (or probability) for detecting a midi note (higher values produce fewer results).";
    constexpr const char* drumTooltip = "Adjusts the per-drum detection thresholds (0.5 uses calibrated thresholds; higher values produce fewer results).";

    /** Hands out rows from the top of the content area. */
    struct Column
    {
        int top, height;

        // Both methods cut the request to the space left, so the height cannot go negative through
        // them. From { 8, 20 }, take (26) returns y = 8 and leaves top 28 and height 0.
        void gap (int g)                 { g = juce::jmin (height, g); top += g; height -= g; }
        int take (int h)                 { h = juce::jmin (height, h); const auto y = top; top += h; height -= h; return y; }
    };
} // namespace

NoteEditorHeader::NoteEditorHeader (NoteEditor& editor, PitchModel& model, juce::MidiKeyboardState& keyboardState)
    : TrackHeader ("Notes", nullptr),
      pitchModel (&model),
      noteEditor (&editor),
      sensitivityKnob (std::make_unique<RotaryKnob>()),
      piano (&editor, model, keyboardState)
{
    dragSource.setSize (100, 24);

    auto& knob = *sensitivityKnob;
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // JUCE measures these angles clockwise from the top, so the knob sweeps 270 degrees, from 225
    // at the lower left to 495, which is 135, at the lower right.
    knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    // Starts with the non-drum range; SetTrack replaces it through ConfigureSensitivity once a
    // group is found.
    knob.setRange (0.1, 0.95, 0.001);
    knob.setDoubleClickReturnValue (true, 0.3);
    knob.setValue (0.3, juce::dontSendNotification);
    knob.getProperties().set ("sensitivityReadout", true);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 22);
    knob.setNumDecimalPlacesToDisplay (3);
    knob.setTooltip (otherTooltip);
    knob.onValueChange = [this] { sensitivityChanged(); };
    // A drag sends a change for every pixel; it is one gesture, so it asks one question.
    knob.onDragStart = [this] { knobDragging = true; askedDuringDrag = false; };
    knob.onDragEnd = [this] { knobDragging = false; };

    exportLabel.setFont (juce::Font (11.0f));
    exportLabel.setColour (juce::Label::textColourId, findColour (ZanticLookAndFeel::dimTextColourId));
    infoButton.infoProvider = [this]
    {
        return NoteEditorHelpText (*this, noteEditor->GetSettings().GetMouseWheelAction());
    };

    dragSource.setTooltip ("Drag from here into DAW to import midi into DAW.");
    dragSource.fileProvider = [this] { return ExportForDrag(); };

    for (auto* button : { &saveMidiButton, &mappingButton, &compactDrumsButton })
    {
        button->setName ("-noUp-");
        if (button != &compactDrumsButton)
            button->getProperties().set ("secondaryAction", true);
    }

    saveMidiButton.setTooltip ("Save midi to a midi file.");
    mappingButton.setTooltip ("Select or edit the drum mapping used for Save MIDI and drag export.");
    compactDrumsButton.setTooltip ("Show nine drum rows. Turn off to show all MIDI rows, including any other drum notes.");
    // The button flips its state before onClick runs, so the handler below reads the new state.
    compactDrumsButton.setClickingTogglesState (true);
    saveMidiButton.setEnabled (true);
    dragSource.setEnabled (true);

    saveMidiButton.onClick = [this] { SaveMidi(); };
    mappingButton.onClick = [this] { showMappingDialog(); };
    compactDrumsButton.onClick = [this] { noteEditor->SetCompactDrumRows (compactDrumsButton.getToggleState()); };

    sensitivityLabel.setFont (juce::Font ("Arial", "Regular", 13.0f));

    // Added without being shown, as is the compact button below; UpdateDrumControls makes both
    // visible for a drum track.
    addChildComponent (mappingButton);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &exportLabel, &infoButton, &saveMidiButton, &dragSource,
                                                                       sensitivityKnob.get(), &sensitivityLabel })
        addAndMakeVisible (c);

    addChildComponent (compactDrumsButton);
    addAndMakeVisible (piano);

    pitchModel->addListener (this);
}

NoteEditorHeader::~NoteEditorHeader()
{
    // The question box and the mapping window were both opened with this header as an argument, so
    // they go first, while it is still whole. The model keeps a pointer to this listener until it
    // is removed.
    regenerateBox.close();
    mappingWindow.reset();
    pitchModel->removeListener (this);
}

//==============================================================================
void NoteEditorHeader::SetTrack (const juce::String& key)
{
    trackKey = key;
    // Runs before the group lookup, so the drum buttons match the editor even when the model has
    // no such group.
    UpdateDrumControls();

    const auto group = pitchModel->FindGroup (trackKey);

    if (group < 0)
        return;

    // Must come before setValue, because a Slider clamps to its current range: a drum value of
    // 0.05 would turn into 0.1 under the other range. It also sets a general double-click value,
    // which the lines below refine and which stays if no profile is found.
    ConfigureSensitivity (pitchModel->GetGroupString (group, IDs::PitchAlgoName));
    sensitivityKnob->setValue (pitchModel->GetNoteStart (group), juce::dontSendNotification);

    if (pitchModel->IsDrumsGroup (group))
        sensitivityKnob->setDoubleClickReturnValue (true, GetDefaultSensitivity (juce::String ("drums")));
    else if (const auto* profile = pitchModel->GetInstrumentSettings (pitchModel->GetGroupString (group, IDs::Profile).toStdString()))
        sensitivityKnob->setDoubleClickReturnValue (true, profile->sensitivity);

    // Uses the listener callback to enable or disable the controls. The callback compares the name
    // with trackKey, so it has an effect only if the two are equal.
    showLayerChanged (pitchModel->GetGroupString (group, IDs::GroupName), 2, pitchModel->GetGroupBool (group, IDs::ShowMidi));
}

void NoteEditorHeader::UpdateDrumControls()
{
    const bool isDrum = noteEditor->IsDrumTrack();

    if (mappingButton.isVisible() != isDrum)
        mappingButton.setVisible (isDrum);

    compactDrumsButton.setVisible (isDrum);
    // Set silently, so that showing the state does not call SetCompactDrumRows.
    compactDrumsButton.setToggleState (noteEditor->GetCompactDrumRows() && isDrum, juce::dontSendNotification);
    // Changing a child's visibility does not lay out its parent, and the layout depends on which
    // drum buttons are visible, so it is redone by hand.
    resized();
    repaint();
    piano.repaint();
}

// setRange pulls the current value into the new limits without notifying, so callers load the
// track's value afterwards.
void NoteEditorHeader::ConfigureSensitivity (const juce::String& algorithm)
{
    if (IsDrumsAlgorithm (algorithm))
    {
        sensitivityKnob->setRange (0.0, 1.0, 0.001);
        sensitivityKnob->setTooltip (drumTooltip);
    }
    else
    {
        sensitivityKnob->setRange (0.1, 0.95, 0.001);
        sensitivityKnob->setTooltip (otherTooltip);
    }

    sensitivityKnob->setDoubleClickReturnValue (true, GetDefaultSensitivity (algorithm));
}

//==============================================================================
NoteEditorHeader::Layout NoteEditorHeader::ComputeLayout (int W, int H, bool compactVisible, bool mappingVisible)
{
    Layout l;
    const auto pianoWidth = juce::jmin (W, 58);
    l.piano = { W - pianoWidth, 0, pianoWidth, H };
    const auto R = W - pianoWidth;
    const auto cw = juce::jmax (0, R - 16);
    Column c { 8, juce::jmax (0, H - 16) };

    // Each optional button raises the height needed for the tall layout; with both visible,
    // anything below 328 is laid out short.
    const auto threshold = 240 + (compactVisible ? 42 : 0) + (mappingVisible ? 46 : 0);
    l.isShort = H < threshold;

    const auto rowH = juce::jmin (c.height, 20);
    const auto iw = juce::jmin (cw, 18);
    // Centres a 16 pixel icon in an 18 pixel slot at the right end of the row; for cw = 84 that
    // gives x = 75.
    l.infoButton = { 8 + cw - iw + (iw - 16) / 2, 8 + (rowH - 16) / 2, 16, 16 };
    l.exportLabel = { 8, 8, cw - iw, rowH };
    c.take (rowH);

    if (l.isShort)
    {
        c.gap (4);
        const auto h = juce::jmin (c.height, 26);
        const auto y = c.take (h);
        // Splits the row in two with a gap of 4: cw = 84 gives 40 + 4 + 40. The inner limits keep
        // the gap from exceeding what a very narrow panel has left.
        const auto dw = juce::jmin (cw, (cw - 4) / 2);
        const auto g = juce::jmin (cw - dw, 4);
        l.dragSource = { 8, y, dw, h };
        l.saveMidi = { 8 + dw + g, y, cw - dw - g, h };

        if (mappingVisible)
        {
            c.gap (6);
            const auto mh = juce::jmin (c.height, 26);
            l.mapping = { 8, c.take (mh), cw, mh };
        }

        // A negative value tells paint to draw no separator.
        l.separatorY = -1;
        c.gap (6);
        const auto top = c.top;
        const auto reserve = compactVisible ? 40 : 0;
        // The 34 is the part of the knob's bounds below the dial, which leaves room for its 22
        // high text box.
        const auto avail = c.height - reserve - 34;
        // The dial takes the spare height between 56 and 72, then shrinks if the panel is
        // narrower. At H = 200 with just the compact button, avail is 128 - 40 - 34 = 54, so k
        // becomes 56.
        auto k = avail < 56 ? 56 : juce::jmin (avail, 72);
        k = juce::jmin (k, R);
        l.knob = { R / 2 - k / 2, top, k, k + 34 };
        l.knobLabel = { 0, top + k - 6, R, 18 };
        // Sits at the bottom of the column unless the knob reaches too far down. In the case
        // above, with the knob at 64, that is max (64 + 56 + 40, 64 + 128 - 40) = 160.
        l.compactDrums = { 8, juce::jmax (top + k + 40, top + c.height - reserve), cw, 34 };
    }
    else
    {
        c.gap (8);
        auto h = juce::jmin (c.height, 26);
        l.dragSource = { 8, c.take (h), cw, h };
        c.gap (6);
        h = juce::jmin (c.height, 26);
        l.saveMidi = { 8, c.take (h), cw, h };

        if (mappingVisible)
        {
            c.gap (20);
            h = juce::jmin (c.height, 26);
            l.mapping = { 8, c.take (h), cw, h };
        }

        c.gap (12);
        l.separatorY = c.top;
        c.gap (12);
        const auto top = c.top;
        const auto k = juce::jmin (R, 80);
        l.knob = { R / 2 - k / 2, top, k, k + 34 };
        l.knobLabel = { R / 2 - k / 2, top + k - 6, k, 18 };
        // Same rule as in the short layout: at the bottom, but at least 42 below the dial.
        l.compactDrums = { 8, juce::jmax (top + k + 42, top + c.height - 34), cw, 34 };
    }

    return l;
}

void NoteEditorHeader::resized()
{
    const auto l = ComputeLayout (getWidth(), getHeight(), compactDrumsButton.isVisible(), mappingButton.isVisible());
    piano.setBounds (l.piano);
    exportLabel.setBounds (l.exportLabel);
    infoButton.setBounds (l.infoButton);
    dragSource.setText (l.isShort ? "Drag" : "", juce::dontSendNotification);
    saveMidiButton.setButtonText (l.isShort ? "Save" : "Save MIDI");
    dragSource.setBounds (l.dragSource);
    saveMidiButton.setBounds (l.saveMidi);

    // ComputeLayout fills in this rectangle only when the button is visible.
    if (mappingButton.isVisible())
        mappingButton.setBounds (l.mapping);

    // Kept for paint, which has no layout of its own.
    separatorY = l.separatorY;
    sensitivityKnob->setBounds (l.knob);
    sensitivityLabel.setBounds (l.knobLabel);
    compactDrumsButton.setBounds (l.compactDrums);

    if (sensitivityLabel.getJustificationType() != juce::Justification::centred)
        sensitivityLabel.setJustificationType (juce::Justification::centred);
}

void NoteEditorHeader::paint (juce::Graphics& g)
{
    TrackHeader::paint (g);
    g.setColour (findColour (ZanticLookAndFeel::outlineColourId).withAlpha ((juce::uint8) 153));
    const auto pianoLeft = piano.getX();

    // The line keeps a margin of 8 on both sides, so the test holds exactly when its width is
    // positive: a piano at x = 100 gives a width of 84.
    if (separatorY >= 0 && pianoLeft - 8 > 8)
        g.fillRect (8, separatorY, pianoLeft - 16, 1);
}

//==============================================================================
void NoteEditorHeader::sensitivityChanged()
{
    // Looks the group up by key on each change, as the track may have been removed since SetTrack.
    const auto group = pitchModel->FindGroup (trackKey);

    if (group < 0)
        return;

    const auto v = (float) sensitivityKnob->getValue();

    // A new threshold would replace drum notes the user has edited, so it must be confirmed first.
    // Equal values and unedited tracks go straight to the model.
    if (pitchModel->IsDrumsGroup (group) && v != pitchModel->GetNoteStart (group) && pitchModel->GetNotesEdited (group))
    {
        // Puts the knob back to the stored value until the user agrees, silently so that this
        // method is not entered again.
        sensitivityKnob->setValue (pitchModel->GetNoteStart (group), juce::dontSendNotification);

        if (knobDragging && askedDuringDrag)
            return;

        // Stays false for a change made outside a drag, such as a double-click, so each of those
        // asks anew.
        askedDuringDrag = knobDragging;
        // The answer arrives later, when another track may be shown. The copied key keeps the
        // change with the track the question was about.
        const auto key = trackKey;
        juce::Component::SafePointer<NoteEditorHeader> safe (this);

        // Stored in a member so that the destructor can close the question if the header goes away
        // first.
        regenerateBox = ShowRegenerateNotesConfirmation (this, RegenerateNotesQuestionSuffix (*pitchModel, key, noteEditor->IsAra()),
                                                         [safe, key, v] (int result)
        {
            // Only result 1 counts as consent; any other answer leaves the model and the knob as
            // they are.
            if (safe == nullptr || result != 1)
                return;

            const auto g = safe->pitchModel->FindGroup (key);

            if (g < 0)
                return;

            safe->pitchModel->SetNoteStart (g, v, true, true);

            // Tested again because the model call above may run other code that deletes the
            // header. The knob moves only if it still shows the same track.
            if (safe != nullptr && safe->trackKey == key)
                safe->sensitivityKnob->setValue (v, juce::dontSendNotification);
        });
        return;
    }

    pitchModel->SetNoteStart (group, v, true);
}

void NoteEditorHeader::SaveMidi()
{
    const auto start = noteEditor->DefaultExportFile();
    juce::Component::SafePointer<NoteEditorHeader> safe (this);
    // Shared by the injected chooser and the native dialog. A cancelled dialog yields an empty
    // File, whose missing name ends the save here.
    const auto onChosen = [safe] (const juce::File& chosen)
    {
        if (safe == nullptr || chosen.getFileName().isEmpty())
            return;

        // Remembered before the export runs, so DefaultExportFile offers this folder next time
        // even if the writing fails.
        safe->noteEditor->GetSettings().midiExportFolder = chosen.getParentDirectory().getFullPathName();
        safe->noteEditor->ExportMidi (chosen.getFullPathName());
    };

    if (chooseSaveFile)
    {
        chooseSaveFile (start, onChosen);
        return;
    }

    // Kept in a member because launchAsync returns at once and the chooser must live until its
    // callback.
    saveChooser = std::make_unique<juce::FileChooser> ("Select file to save midi to", start, "*.mid;*.midi", true);
    saveChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [onChosen] (const juce::FileChooser& chooser) { onChosen (chooser.getResult()); });
}

// Writes the file when the drag source asks for it and returns its path. An empty string means
// there is nothing to drag.
juce::String NoteEditorHeader::ExportForDrag()
{
    juce::File file;

    if (NoteEditor::PrepareDragExportFile (file).failed())
    {
        alert (TRANS ("Midi Drag Failed"), TRANS ("Failed to create temporary midi file."));
        return {};
    }

    // A failed export has told the user; dragging the previous file would hand over wrong notes.
    if (noteEditor->ExportMidi (file.getFullPathName()).failed())
        return {};

    return file.getFullPathName();
}

void NoteEditorHeader::showMappingDialog()
{
    // The window is stored in a member through the reference, so the destructor can remove it. The
    // dialog works on the shared default store, which ExportMidi also reads unless SetMappingStore
    // has named another.
    DrumMidi::ShowMappingDialog (mappingWindow, DrumMidi::DefaultMappingStore::getInstance()->store,
                                 DrumMidi::SettingsFor (noteEditor->GetSettings()), *this);
}

void NoteEditorHeader::alert (const juce::String& title, const juce::String& message)
{
    if (showAlert)
        showAlert (title, message);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

//==============================================================================
void NoteEditorHeader::groupRenamed (juce::String oldKey, juce::String newKey)
{
    // The other callbacks compare against trackKey, so without this the header would ignore its
    // own track after a rename.
    if (oldKey == trackKey)
        trackKey = newKey;
}

void NoteEditorHeader::showLayerChanged (juce::String track, int kind, bool shown)
{
    // Kind 2 is the MIDI layer, as SetTrack passes it together with ShowMidi; changes to other
    // layers are ignored.
    if (track != trackKey || kind != 2)
        return;

    dragSource.setEnabled (shown);
    saveMidiButton.setEnabled (shown);
    sensitivityKnob->setEnabled (shown);
}

void NoteEditorHeader::algoNameChanged (const juce::String& track, const juce::String& algorithm)
{
    if (track != trackKey)
        return;

    // The new algorithm may switch the track to or from drums, so the range comes first, then the
    // buttons, and the stored value last, when it can no longer be clamped to the old range.
    ConfigureSensitivity (algorithm);
    UpdateDrumControls();

    if (const auto group = pitchModel->FindGroup (trackKey); group >= 0)
        sensitivityKnob->setValue (pitchModel->GetNoteStart (group), juce::dontSendNotification);
}

void NoteEditorHeader::groupParameterChanged (juce::String track, int scope, int parameterId, float value, juce::String)
{
    // Covers changes made elsewhere as well as the echo of the knob's own. Setting the value
    // silently keeps that echo from calling sensitivityChanged again.
    if (track == trackKey && scope == 2 && parameterId == 1)
        sensitivityKnob->setValue (value, juce::dontSendNotification);
}

void NoteEditorHeader::profileChanged (const juce::String& track, const InstrumentSettings& settings)
{
    // Only the shown track's own profile counts, and a drum knob always returns to the drum default:
    // a restored song sets every track's profile, which must not move this knob's double-click value.
    const auto group = pitchModel->FindGroup (trackKey);

    if (track != trackKey || group < 0 || pitchModel->IsDrumsGroup (group))
        return;

    sensitivityKnob->setDoubleClickReturnValue (true, settings.sensitivity);
}
