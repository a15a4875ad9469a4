/*
 * Runs the panel that picks the active drum mapping and edits its notes as a draft. LoadMapping
 * sets the loaded mapping and draftNotes together; RefreshStatus then derives button states, row
 * markers and the message from how the two differ. Picking, importing and closing first call
 * CommitNoteEdits, then go through afterDiscardConfirmation, which asks before a changed draft is
 * dropped. While busy is set, store notices are ignored, and SetBusy (false) catches up with them.
 * The continuations hold a SafePointer, since the panel may be deleted while a question is open.
 */
#include "drummapping/MappingEditorComponent.h"

#include "drummapping/BuiltInMappings.h"
#include "drummapping/MappingDialogLayout.h"
#include "drummapping/PresetNameWindow.h"

#include <map>

namespace DrumMidi
{
namespace
{
    // Indexed by the same row number as DrumClassKeys and the notes array, so the order here must
    // match the order of the drum classes.
    constexpr std::array<const char*, numDrumClasses> drumDisplayNames {
        "Kick", "Snare", "Closed Hi-Hat", "Open Hi-Hat", "Low Tom", "Mid Tom", "High Tom", "Crash", "Ride"
    };

    juce::String rowId (const char* prefix, int row)
    {
        return juce::String (prefix) + DrumClassKeys()[(size_t) row];
    }

    // Leaves the id out: callers have either compared it already or looked the mapping up by it.
    bool sameContent (const Mapping& a, const Mapping& b)
    {
        return a.revision == b.revision && a.name == b.name && a.notes == b.notes && a.description == b.description;
    }
} // namespace

//==============================================================================
MappingEditorComponent::NoteInput::~NoteInput() = default;

// juce::Slider does not expose its value box, so it is found as the first child that is a Label.
// The result is null when the slider has no text box and must not be kept, since a look-and-feel
// change replaces the box.
juce::Label* MappingEditorComponent::NoteInput::ValueBox() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

juce::TextEditor* MappingEditorComponent::NoteInput::GetOpenEditor() const
{
    auto* box = ValueBox();
    return box != nullptr ? box->getCurrentTextEditor() : nullptr;
}

// The hooks sit on the value box itself, so they are lost with the old box and have to be attached
// again after the base class has made the new one.
void MappingEditorComponent::NoteInput::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();   // makes a new value box

    for (auto* child : getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            // A Label makes a new TextEditor each time editing starts, so onTextChange is set on
            // every show and not once.
            label->onEditorShow = [this, label]
            {
                if (auto* editor = label->getCurrentTextEditor())
                    editor->onTextChange = [this] { if (onTextEdited != nullptr) onTextEdited(); };
            };
            // Closing the box without a new value sends no onValueChange. If 40 is typed over 36
            // and Escape pressed, this call is what lets the status go back to unchanged.
            label->onEditorHide = [this] { if (onTextEdited != nullptr) onTextEdited(); };
        }
    }
}

//==============================================================================
MappingEditorComponent::MappingEditorComponent (MappingStore& storeToUse, SelectionSettings selectionToUse)
    : store (storeToUse),
      selection (std::move (selectionToUse))
{
    SetupDialogLabel (activeLabel, "Active mapping", 13.0f);
    SetupDialogLabel (kindLabel, {}, 12.0f);
    SetupDialogLabel (unsavedLabel, "Unsaved changes", 12.0f);
    SetupDialogLabel (drumHeader, "Drum", 13.0f);
    SetupDialogLabel (noteHeader, "MIDI note", 13.0f);
    SetupDialogLabel (rangeHint, "MIDI note numbers: 0-127", 12.0f);
    SetupDialogLabel (messageLabel, {}, 12.0f);

    newButton.setButtonText ("New");
    importButton.setButtonText ("Import...");
    revertButton.setButtonText ("Revert");
    editDetailsButton.setButtonText ("Edit details...");
    closeButton.setButtonText ("Close");
    saveButton.setButtonText ("Save Changes");

    chooser.setComponentID ("mappingPresets");
    newButton.setComponentID ("mappingNew");
    importButton.setComponentID ("mappingImport");
    revertButton.setComponentID ("mappingRevert");
    closeButton.setComponentID ("mappingClose");
    saveButton.setComponentID ("mappingSave");
    messageLabel.setComponentID ("mappingMessage");
    editDetailsButton.setComponentID ("mappingEditDetails");
    activeLabel.setComponentID ("mappingActiveLabel");
    kindLabel.setComponentID ("mappingKind");
    unsavedLabel.setComponentID ("mappingUnsaved");
    drumHeader.setComponentID ("mappingDrumHeader");
    noteHeader.setComponentID ("mappingNoteHeader");
    rangeHint.setComponentID ("mappingRangeHint");
    chooser.setEditableText (false);

    newButton.setTooltip ("Create a custom mapping from the selected mapping.");
    importButton.setTooltip ("Import a custom mapping file from any folder.");

    revertButton.setName (MappingDialogButton::textOnlyName);
    editDetailsButton.setName (MappingDialogButton::textOnlyName);

    newButton.onClick = [this] { showSavePopup (true); };
    editDetailsButton.onClick = [this] { showSavePopup (false); };

    for (auto* child : std::initializer_list<juce::Component*> { &activeLabel, &kindLabel, &unsavedLabel, &drumHeader, &noteHeader,
                                                                 &rangeHint, &messageLabel, &chooser, &newButton, &importButton,
                                                                 &revertButton, &editDetailsButton, &closeButton, &saveButton })
        addAndMakeVisible (child);

    for (int i = 0; i < numDrumClasses; ++i)
    {
        const auto name = juce::String (drumDisplayNames[(size_t) i]);
        auto& drumLabel = drumLabels[(size_t) i];
        auto& previous = previousNoteLabels[(size_t) i];
        auto& input = noteInputs[(size_t) i];

        SetupDialogLabel (drumLabel, name, 14.0f);
        SetupDialogLabel (previous, {}, 12.0f);
        drumLabel.setComponentID (rowId ("mappingDrum.", i));
        previous.setComponentID (rowId ("mappingWas.", i));

        input.setComponentID (rowId ("mappingNote.", i));
        input.setName (name);
        input.setSliderStyle (juce::Slider::IncDecButtons);
        input.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 62, 26);
        input.setIncDecButtonsMode (juce::Slider::incDecButtonsNotDraggable);
        // Whole steps from 0 to 127 make the int32_t cast in onValueChange exact and keep typed
        // notes in the MIDI range.
        input.setRange (0.0, 127.0, 1.0);
        input.setNumDecimalPlacesToDisplay (0);
        input.setTooltip ("Destination MIDI note for " + name + " (0-127).");
        input.onTextEdited = [this] { RefreshStatus(); };
        input.onValueChange = [this, i]
        {
            draftNotes[(size_t) i] = (int32_t) noteInputs[(size_t) i].getValue();
            RefreshStatus();
        };

        addAndMakeVisible (drumLabel);
        addAndMakeVisible (input);
        addAndMakeVisible (previous);
    }

    chooser.onChange = [this] { OnChooserChanged(); };
    importButton.onClick = [this]
    {
        // Text still being typed has to reach the draft first, so that the discard question is
        // decided on the final numbers.
        CommitNoteEdits();
        afterDiscardConfirmation ([safeThis = juce::Component::SafePointer<MappingEditorComponent> (this)]
                                  {
                                      if (auto* panel = safeThis.getComponent())
                                          panel->chooseImportFile();
                                  });
    };
    revertButton.onClick = [this] { Revert(); };
    closeButton.onClick = [this] { RequestClose(); };
    saveButton.onClick = [this] { SaveChanges(); };

    juce::StringArray warnings;
    LoadMapping (ResolveActiveMapping (store, selection, &warnings));

    // Set after LoadMapping, which clears the status message.
    if (! warnings.isEmpty())
        SetStatus (warnings.joinIntoString (" "), true);

    store.addChangeListener (this);
    MarkPrimary (saveButton);
    // Comes last because setSize runs resized at once, which places the children added above.
    setSize (440, 576);
}

MappingEditorComponent::~MappingEditorComponent()
{
    // Unregistered first, so that no store notice reaches a panel that is being taken apart; the
    // box, name window and file chooser are closed next, while the members they may refer to still
    // exist.
    store.removeChangeListener (this);
    messageBox.close();
    presetNameWindow.reset();
    importChooser.reset();
}

//==============================================================================
juce::Colour MappingEditorComponent::AccentColour() const
{
    return findColour (juce::TextButton::buttonOnColourId);
}

// Falls back to the label text colour at 18% opacity when the look and feel has a transparent
// combo box outline; otherwise the table grid and the note boxes would have no visible lines.
juce::Colour MappingEditorComponent::DefaultOutlineColour() const
{
    const auto outline = findColour (juce::ComboBox::outlineColourId);
    return outline.isTransparent() ? findColour (juce::Label::textColourId).withAlpha (0.18f) : outline;
}

Mapping MappingEditorComponent::Draft() const
{
    auto draft = loaded;
    draft.notes = draftNotes;
    return draft;
}

// Takes its argument by value, so a caller can pass the loaded member itself to drop the draft, as
// RequestClose does. It also ends a pending activation and clears the status message, so a message
// meant to stay must be set afterwards.
void MappingEditorComponent::LoadMapping (Mapping mapping)
{
    loaded = std::move (mapping);
    activationPending = false;
    draftNotes = loaded.notes;
    statusMessage.clear();
    statusIsError = false;

    // No notification is sent: draftNotes is already complete, and onValueChange would refresh the
    // status row by row while later sliders still show old values.
    for (size_t i = 0; i < noteInputs.size(); ++i)
        noteInputs[i].setValue (draftNotes[i], juce::dontSendNotification);

    RebuildChooser();
    RefreshStatus();
}

// Counts text in an open value box as well, before it becomes a slider value. The comparison is on
// text: with 36 loaded, "36 " is unchanged after trimming, while "036" counts as a change until
// the box closes and the number is read as 36.
bool MappingEditorComponent::HasUnsavedChanges() const
{
    if (draftNotes != loaded.notes)
        return true;

    for (size_t i = 0; i < noteInputs.size(); ++i)
        if (const auto* editor = noteInputs[i].GetOpenEditor())
            if (editor->getText().trim() != juce::String (loaded.notes[i]))
                return true;

    return false;
}

void MappingEditorComponent::RefreshStatus()
{
    const bool dirty = HasUnsavedChanges();
    const auto accent = AccentColour();

    // A built-in mapping can be edited as a draft but never saved in place. A pending activation
    // keeps the button on even with a clean draft, so that the save can be retried.
    saveButton.setEnabled (! busy && (dirty || activationPending) && ! loaded.builtIn);
    saveButton.setTooltip (activationPending ? "Retry making this saved mapping active."
                                             : loaded.builtIn ? "Use New to save a custom copy of a built-in mapping."
                                                              : "Save changes to this custom mapping.");

    editDetailsButton.setVisible (! loaded.builtIn);
    editDetailsButton.setEnabled (! busy);

    unsavedLabel.setColour (juce::Label::textColourId, accent);
    kindLabel.setText (loaded.builtIn ? "Built-in" : "Custom mapping", juce::dontSendNotification);
    unsavedLabel.setVisible (dirty);

    // Also enabled while a status message is showing, because Revert reloads the mapping and
    // thereby clears the message.
    revertButton.setEnabled (! busy && (dirty || activationPending || statusMessage.isNotEmpty()));

    const auto outline = DefaultOutlineColour();

    for (size_t i = 0; i < noteInputs.size(); ++i)
    {
        const bool changed = draftNotes[i] != loaded.notes[i];
        previousNoteLabels[i].setColour (juce::Label::textColourId, accent);
        previousNoteLabels[i].setText (changed ? "was " + juce::String (loaded.notes[i]) : juce::String(), juce::dontSendNotification);
        noteInputs[i].setColour (juce::Slider::textBoxOutlineColourId, changed ? accent : outline);
    }

    // Looks for one equal pair and stops there. Two drums on note 38, say, give a hint only; it
    // does not affect whether the draft can be saved, and a status message takes its place.
    bool sharedNote = false;

    for (size_t i = 0; i < draftNotes.size() && ! sharedNote; ++i)
        for (size_t j = i + 1; j < draftNotes.size() && ! sharedNote; ++j)
            sharedNote = draftNotes[i] == draftNotes[j];

    messageLabel.setText (statusMessage.isNotEmpty() ? statusMessage
                                                     : sharedNote ? juce::String ("Multiple drums share a MIDI note.") : juce::String(),
                          juce::dontSendNotification);
    messageLabel.setColour (juce::Label::textColourId, statusIsError ? MappingErrorColour() : accent);

    repaint();
}

// Refills choices and the combo box together, since an item's id is its index in choices plus one.
// It sends no change notification, so OnChooserChanged can call it without being triggered again.
void MappingEditorComponent::RebuildChooser()
{
    choices = BuiltInMappings();
    const auto& published = store.GetUserPresets();
    choices.insert (choices.end(), published.presets.begin(), published.presets.end());

    // Built-in mappings come first and compare as equal among themselves, so the stable sort keeps
    // their given order; custom ones follow by name, ignoring case.
    std::stable_sort (choices.begin(), choices.end(), [] (const Mapping& a, const Mapping& b)
                      {
                          if (a.builtIn != b.builtIn)
                              return a.builtIn;

                          return ! a.builtIn && toJuceString (a.name).compareIgnoreCase (toJuceString (b.name)) < 0;
                      });

    // Ids are unique among the choices, so a name held by two entries is held by two ids.
    std::map<juce::String, int> namesInUse;

    // Built-in names are counted too, so a custom mapping that shares a name with a built-in one
    // also gets its file name added. "Rock" and "rock" count as the same name, and as two custom
    // mappings both are marked.
    for (const auto& m : choices)
        ++namesInUse[toJuceString (m.name).toLowerCase()];

    chooser.clear (juce::dontSendNotification);
    chooser.addSectionHeading ("Built-in");
    bool customStarted = false, selected = false;

    for (size_t k = 0; k < choices.size(); ++k)
    {
        const auto& m = choices[k];
        auto text = toJuceString (m.name);

        if (! m.builtIn)
        {
            if (! customStarted)
            {
                chooser.addSeparator();
                chooser.addSectionHeading ("Custom");
                customStarted = true;
            }

            if (namesInUse[text.toLowerCase()] > 1)
            {
                const auto file = published.files.find (m.id);
                text << " (" << (file != published.files.end() ? file->second.getFileName() : juce::String()) << ")";
            }
        }

        // A combo box item needs text. Ids come from k and not from the number of items added, so
        // a skipped entry leaves a gap and the later ids still lead to the right choice.
        if (text.isEmpty())
            continue;

        chooser.addItem (text, (int) k + 1);

        if (m.id == loaded.id)
        {
            chooser.setSelectedId ((int) k + 1, juce::dontSendNotification);
            selected = true;
        }
    }

    // The loaded mapping is not among the listed choices, for example because its preset has gone
    // from the store; its name stays visible without any item being selected.
    if (! selected)
        chooser.setText (toJuceString (loaded.name) + " (unavailable)", juce::dontSendNotification);
}

void MappingEditorComponent::SetStatus (const juce::String& message, bool isError)
{
    statusMessage = message;
    statusIsError = isError;
    RefreshStatus();
}

// Disables four controls directly; Save, Revert and Edit details follow through RefreshStatus,
// which reads busy, so the flag has to be set first.
void MappingEditorComponent::EnterBusy()
{
    busy = true;

    for (auto* control : std::initializer_list<juce::Component*> { &chooser, &importButton, &newButton, &closeButton })
        control->setEnabled (false);

    RefreshStatus();
}

void MappingEditorComponent::SetBusy (bool shouldBeBusy)
{
    if (shouldBeBusy)
    {
        EnterBusy();
        return;
    }

    busy = false;

    // Must list the same controls as EnterBusy, or one of them would stay disabled.
    for (auto* control : std::initializer_list<juce::Component*> { &chooser, &importButton, &newButton, &closeButton })
        control->setEnabled (true);

    RefreshStatus();
    // Needs busy to be false already, as the callback returns at once while it is set. With a
    // clean draft this may load another mapping.
    changeListenerCallback (&store);   // catches up with the notices ignored while busy
}

// Closes open value boxes and keeps their text. The slider takes the number, limited to its range
// (200 becomes 127), and onValueChange writes it to draftNotes before this returns.
void MappingEditorComponent::CommitNoteEdits()
{
    for (auto& input : noteInputs)
        if (input.GetOpenEditor() != nullptr)
            input.hideTextBox (false);
}

// Returns an empty string on success, because an ok Result carries no message. When the selection
// fails, the loaded mapping and its draft stay as they were.
juce::String MappingEditorComponent::ActivateMapping (const std::string& id)
{
    const auto result = SelectMapping (store, selection, id);

    if (result.wasOk())
        if (const auto* found = store.GetUserPresets().Find (id))
            LoadMapping (*found);

    return result.getErrorMessage();
}

void MappingEditorComponent::OnChooserChanged()
{
    // Item ids start at 1 and 0 means no selection, so k is -1 when nothing is picked.
    const int k = chooser.getSelectedId() - 1;

    if (k < 0 || k >= (int) choices.size())
        return;

    // Copied before the rebuild, which replaces choices. The rebuild also puts the chooser back on
    // the loaded mapping, so it already shows the right name if the user keeps editing or the
    // activation fails.
    const auto id = choices[(size_t) k].id;
    RebuildChooser();

    if (id == loaded.id)
        return;

    CommitNoteEdits();
    afterDiscardConfirmation ([safeThis = juce::Component::SafePointer<MappingEditorComponent> (this), id]
                              {
                                  if (auto* panel = safeThis.getComponent())
                                      if (const auto error = panel->ActivateMapping (id); error.isNotEmpty())
                                          panel->SetStatus (error, true);
                              });
}

// Resolves the active mapping again instead of restoring loaded, so it also picks up changes made
// elsewhere and may end on a different mapping. It asks nothing, as the button itself is the
// user's decision to drop the draft.
void MappingEditorComponent::Revert()
{
    juce::StringArray warnings;
    LoadMapping (ResolveActiveMapping (store, selection, &warnings));

    if (! warnings.isEmpty())
        SetStatus (warnings.joinIntoString ("\n"), true);
}

// With a clean draft, then runs before this returns; otherwise it runs later, from the answer to
// the box. While busy the request is dropped, not queued. Callers commit open note edits first.
void MappingEditorComponent::afterDiscardConfirmation (std::function<void()> then)
{
    if (busy)
        return;

    if (! HasUnsavedChanges())
    {
        then();
        return;
    }

    EnterBusy();
    messageBox = prompts.ask ("Discard unsaved changes?", "Your mapping edits have not been saved.", { "Discard", "Keep Editing" }, this,
                              [safeThis = juce::Component::SafePointer<MappingEditorComponent> (this), then = std::move (then)] (int result)
                              {
                                  if (auto* panel = safeThis.getComponent())
                                  {
                                      // Busy ends before then runs, so the continuation finds the
                                      // controls enabled and the missed store notices handled. Any
                                      // result other than 1 leaves the draft in place.
                                      panel->SetBusy (false);

                                      if (result == 1)
                                          then();
                                  }
                              });
}

void MappingEditorComponent::RequestClose()
{
    if (busy)
    {
        // The panel is waiting for an answer elsewhere, so the request is not remembered; the user
        // has to close again after answering.
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->toFront (true);

        return;
    }

    CommitNoteEdits();
    afterDiscardConfirmation ([safeThis = juce::Component::SafePointer<MappingEditorComponent> (this)]
                              {
                                  if (auto* panel = safeThis.getComponent())
                                  {
                                      // Closing may only hide the window, so the discarded draft
                                      // has to go here, or the hidden panel would still count as
                                      // having unsaved changes. onClose comes last, and the panel
                                      // is not touched after it.
                                      panel->LoadMapping (panel->loaded);

                                      if (panel->onClose != nullptr)
                                          panel->onClose();
                                  }
                              });
}

void MappingEditorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (busy)
        return;

    // The loaded mapping need not be the active one yet. Following the active mapping here would
    // replace it and clear the pending flag, so only the list is refreshed.
    if (activationPending)
    {
        RebuildChooser();
        return;
    }

    if (! HasUnsavedChanges())
    {
        const auto active = ResolveActiveMapping (store, selection, nullptr);

        // Reloads only on a real difference. When some other preset was renamed, for example,
        // rebuilding the list is enough and a status message stays visible.
        if (active.id != loaded.id || ! sameContent (active, loaded))
            LoadMapping (active);
        else
            RebuildChooser();

        return;
    }

    // From here on there are unsaved edits, so nothing is reloaded: the draft is kept and the user
    // is told through the status line.
    RebuildChooser();
    const auto* found = store.GetUserPresets().Find (loaded.id);

    if (found != nullptr && sameContent (*found, loaded))
    {
        if (ResolveActiveMapping (store, selection, nullptr).id != loaded.id)
            SetStatus ("The active mapping changed elsewhere. Save this draft to use it, or Revert.", true);
    }
    else
    {
        SetStatus ("This preset changed elsewhere. Revert to load the saved mapping.", true);
    }
}

//==============================================================================
void MappingEditorComponent::lookAndFeelChanged()
{
    // The accent, outline and error colours are stored on the labels and inputs as fixed values,
    // so a new look and feel shows only once RefreshStatus has set them again.
    MarkPrimary (saveButton);
    RefreshStatus();
}

void MappingEditorComponent::resized()
{
    const auto l = LayOutMappingEditor (getWidth(), getHeight());

    activeLabel.setBounds (l.activeLabel);
    chooser.setBounds (l.chooser);
    newButton.setBounds (l.newButton);
    importButton.setBounds (l.importButton);
    kindLabel.setBounds (l.kindLabel);
    unsavedLabel.setBounds (l.unsavedLabel);
    editDetailsButton.setBounds (l.editDetailsButton);
    revertButton.setBounds (l.revertButton);
    drumHeader.setBounds (l.drumHeader);
    noteHeader.setBounds (l.noteHeader);

    for (size_t i = 0; i < noteInputs.size(); ++i)
    {
        drumLabels[i].setBounds (l.drumLabels[i]);
        noteInputs[i].setBounds (l.noteInputs[i]);
        previousNoteLabels[i].setBounds (l.previousNoteLabels[i]);
    }

    // The table and the footer line are not components; their geometry is kept for paint.
    tableArea = l.tableArea;
    rangeHint.setBounds (l.rangeHint);
    messageLabel.setBounds (l.messageLabel);
    closeButton.setBounds (l.closeButton);
    saveButton.setBounds (l.saveButton);
    footerLineY = l.footerLineY;
}

// Row lines lie 26, 60, 94 and so on below the table's top: the header height, then one row pitch
// of 34 each. The first line therefore separates the header from the first drum.
void MappingEditorComponent::paint (juce::Graphics& g)
{
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    g.fillAll (background);

    const auto table = tableArea.toFloat();
    g.setColour (background.contrasting (0.045f));
    g.fillRoundedRectangle (table, 4.0f);

    g.setColour (DefaultOutlineColour());
    g.drawRoundedRectangle (table, 4.0f, 1.0f);

    // Fixed spacing, also when the rows had to shrink.
    for (int k = 0; k < numDrumClasses; ++k)
        g.fillRect (tableArea.getX(), tableArea.getY() + MappingEditorLayout::headerHeight + MappingEditorLayout::rowHeight * k,
                    tableArea.getWidth(), 1);

    g.fillRect (tableArea.getX() + MappingEditorLayout::drumColumnWidth, tableArea.getY(), 1, tableArea.getHeight());

    // The line keeps 18 pixels free on both sides: at a width of 440 it is 404 long. At 36 or less
    // its length would be zero or negative, so it is left out.
    if (getWidth() - 18 > 18)
        g.fillRect (18, footerLineY, getWidth() - 36, 1);
}
} // namespace DrumMidi
