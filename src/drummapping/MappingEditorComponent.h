#pragma once

#include "drummapping/MappingDialogButton.h"
#include "drummapping/MappingDialogLabel.h"
#include "drummapping/MappingPrompts.h"
#include "drummapping/MappingSelection.h"

#include <array>

namespace DrumMidi
{
class PresetNameWindow;

/** The panel in which the user picks the active drum mapping and edits the MIDI note of each
    drum class.

    The note inputs change only a draft (the loaded mapping with other notes); nothing reaches
    the store or the active selection until the user saves, imports or picks another mapping,
    and no draft is dropped without the user's say. It listens to the store, so changes made in
    another window or process show up. Lives in the "Drum Mapping" window, which sets onClose.
    Message thread only; the store does its own locking.
*/
class MappingEditorComponent  : public juce::Component,
                                public juce::ChangeListener
{
public:
    /** Loads the active mapping at once. The store must outlive the panel. */
    MappingEditorComponent (MappingStore& store, SelectionSettings selection);
    ~MappingEditorComponent() override;

    /** The user's request to close (Close button, the window's close button): asks before a
        draft with unsaved changes is dropped, then calls onClose. While a box, the name dialog
        or the file chooser is open it only brings that to the front. */
    void RequestClose();

    /** Called once the user has closed the panel. */
    std::function<void()> onClose;

    /** Replaces the boxes and file chooser the panel opens (tests answer them this way). */
    void SetPrompts (MappingPrompts newPrompts)   { prompts = std::move (newPrompts); }

    //==============================================================================
    /** The note input of one drum class: an inc/dec slider whose value box can be typed into. */
    class NoteInput  : public juce::Slider
    {
    public:
        NoteInput() = default;
        ~NoteInput() override;

        /** Called on every keystroke in the value box and once more when it closes. */
        std::function<void()> onTextEdited;

        /** The text box the user is typing into, or null when the value box is closed. */
        juce::TextEditor* GetOpenEditor() const;

        void lookAndFeelChanged() override;

    private:
        juce::Label* ValueBox() const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteInput)
    };

    //==============================================================================
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void LoadMapping (Mapping);
    void RefreshStatus();
    void RebuildChooser();
    bool HasUnsavedChanges() const;
    void SetStatus (const juce::String& message, bool isError);
    void SetBusy (bool);
    void EnterBusy();
    void CommitNoteEdits();
    juce::String ActivateMapping (const std::string& id);
    void OnChooserChanged();
    void Revert();
    void afterDiscardConfirmation (std::function<void()> then);

    // Saving and importing
    void showSavePopup (bool createNew);
    juce::Result SaveDraft (const juce::String& name, const juce::String& description,
                            const MappingStore::SaveConflict* conflict, bool& createNew);
    juce::Result ActivateSavedMapping();
    void SaveChanges();
    void chooseImportFile();
    juce::Result ImportFile (const juce::File&);

    Mapping Draft() const;
    juce::Colour AccentColour() const;
    juce::Colour DefaultOutlineColour() const;

    //==============================================================================
    MappingStore& store;
    SelectionSettings selection;
    MappingPrompts prompts;
    Mapping loaded;
    std::array<int32_t, numDrumClasses> draftNotes {};
    std::vector<Mapping> choices;
    bool busy = false;
    bool activationPending = false;
    juce::String statusMessage;
    bool statusIsError = false;
    juce::Rectangle<int> tableArea;
    int footerLineY = 0;

    MappingDialogLabel activeLabel, kindLabel, unsavedLabel, drumHeader, noteHeader, rangeHint, messageLabel;
    juce::ComboBox chooser;
    MappingDialogButton newButton, importButton, revertButton, editDetailsButton, closeButton, saveButton;
    std::array<MappingDialogLabel, numDrumClasses> drumLabels;
    std::array<MappingDialogLabel, numDrumClasses> previousNoteLabels;
    std::array<NoteInput, numDrumClasses> noteInputs;

    std::unique_ptr<PresetNameWindow> presetNameWindow;
    std::unique_ptr<juce::FileChooser> importChooser;
    juce::ScopedMessageBox messageBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingEditorComponent)
};
} // namespace DrumMidi
