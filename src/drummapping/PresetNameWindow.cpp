/*
 * Asks for a mapping's name and description in a modal window and passes them to the callbacks
 * given by the owner. Save or the Return key leads to attemptSave, which looks for a file
 * conflict; without one it goes straight to saveConfirmed, otherwise a message box must be
 * answered first. saveConfirmed runs the save callback and closes the window on success. Close is
 * the single way out for Cancel, Escape and the title bar button. The nested contents decide when
 * Save is enabled.
 */
#include "drummapping/PresetNameWindow.h"

#include "drummapping/MappingDialogLayout.h"

namespace DrumMidi
{
PresetNameWindow::PresetNameWindow (const Mapping& mapping, bool dirty, bool createNew, juce::Component& owner,
                                    ConflictCheck conflictCheckToUse, Save saveToUse, std::function<void()> onClosedToUse,
                                    MappingPrompts promptsToUse)
    : juce::DialogWindow (createNew ? "New Drum Mapping" : "Save Drum Mapping",
                          owner.findColour (juce::ResizableWindow::backgroundColourId), true, true, 1.0f),
      conflictCheck (std::move (conflictCheckToUse)),
      save (std::move (saveToUse)),
      onClosed (std::move (onClosedToUse)),
      prompts (std::move (promptsToUse))
{
    setLookAndFeel (&owner.getLookAndFeel());
    setUsingNativeTitleBar (true);

    // The window takes ownership of the contents and the raw pointer is kept for access. Passing
    // true makes the window fit itself to the size the contents set.
    auto ownedContents = std::make_unique<Contents> (mapping, dirty, createNew);
    contents = ownedContents.get();
    setContentOwned (ownedContents.release(), true);

    contents->saveButton.onClick = [this] { attemptSave(); };
    contents->cancelButton.onClick = [this] { Close(); };
    contents->nameEditor.onReturnKey = [this]
    {
        // The Return key does not go through the button, so it has to respect the disabled state
        // itself.
        if (contents->saveButton.isEnabled())
            attemptSave();
    };
    contents->nameEditor.onEscapeKey = [this] { Close(); };

    placement.place (&owner);

    // If the owner's window floats above normal ones, a normal dialog would open behind it, modal
    // but hidden.
    if (auto* top = owner.getTopLevelComponent(); top != nullptr && top->isAlwaysOnTop())
        setAlwaysOnTop (true);

    // The final false stops JUCE from deleting the window when the modal state ends; the owner
    // deletes it. Focus is taken afterwards, because a component cannot take it before it is
    // showing.
    enterModalState (true, nullptr, false);
    contents->nameEditor.grabKeyboardFocus();
    contents->nameEditor.selectAll();
}

// Deleting a window that is still open ends its modal state but does not call onClosed; only Close
// does that.
PresetNameWindow::~PresetNameWindow()
{
    messageBox.close();

    // Passing false also finds the window when another modal component is in front of it.
    if (isCurrentlyModal (false))
        exitModalState (0);

    // The look belongs to the owner's side and is only borrowed, so it is released here.
    setLookAndFeel (nullptr);
    conflictCheck = nullptr;
    save = nullptr;
    onClosed = nullptr;
}

void PresetNameWindow::closeButtonPressed()
{
    Close();
}

bool PresetNameWindow::escapeKeyPressed()
{
    // JUCE's own only hides the window, which would leave the editor busy for good.
    closeButtonPressed();
    return true;
}

void PresetNameWindow::Close()
{
    if (closed)
        return;

    // Set before anything else, so a nested call returns at once and onClosed runs at most once.
    closed = true;
    messageBox.close();
    exitModalState (0);
    setVisible (false);

    if (onClosed != nullptr)
        onClosed();
}

void PresetNameWindow::attemptSave()
{
    if (closed)
        return;

    const auto name = contents->nameEditor.getText().trim();
    const auto description = contents->descriptionEditor.getText().trim();
    // Without a conflict check, the name counts as free.
    const auto conflict = conflictCheck != nullptr ? conflictCheck (name) : std::nullopt;

    if (! conflict.has_value())
    {
        saveConfirmed (name, description, nullptr);
        return;
    }

    // Blocks edits and a second save while the question is open, so the answer applies to the
    // texts it was asked about.
    contents->setEnabled (false);
    const juce::Component::SafePointer<PresetNameWindow> safeThis (this);

    // A ScopedMessageBox closes its box when destroyed, so it is kept in a member. The callback
    // holds copies of the texts and the conflict, and a SafePointer because the window may be gone
    // by the time the answer comes. Only result 1 saves; any other answer just enables the fields
    // again.
    messageBox = prompts.ask ("Overwrite drum mapping?",
                              "A mapping already exists in \"" + conflict->file.getFileName() + "\". Replace it with these settings?",
                              { "Overwrite", "Cancel" }, this,
                              [safeThis, name, description, confirmed = *conflict] (int result)
                              {
                                  if (auto* window = safeThis.getComponent())
                                  {
                                      window->contents->setEnabled (true);

                                      if (result == 1)
                                          window->saveConfirmed (name, description, &confirmed);
                                  }
                              });
}

void PresetNameWindow::saveConfirmed (const juce::String& name, const juce::String& description,
                                      const MappingStore::SaveConflict* conflict)
{
    if (closed)
        return;

    const juce::Component::SafePointer<PresetNameWindow> safeThis (this);
    const auto result = save != nullptr ? save (name, description, conflict)
                                        : juce::Result::fail ("The mapping editor was closed.");

    // The save callback may delete this window, so no member is touched until this test has
    // passed.
    if (safeThis == nullptr)
        return;

    // On failure the typed texts stay, and the next edit clears the message through
    // updateSaveButton.
    if (result.failed())
        contents->errorLabel.setText (result.getErrorMessage(), juce::dontSendNotification);
    else
        Close();
}

//==============================================================================
PresetNameWindow::Contents::Contents (const Mapping& mapping, bool dirty, bool createNew)
{
    SetupDialogLabel (nameLabel, "Preset name", 13.0f);
    SetupDialogLabel (descriptionLabel, "Description (optional)", 13.0f);
    SetupDialogLabel (errorLabel, {}, 12.0f);
    errorLabel.setColour (juce::Label::textColourId, MappingErrorColour());

    nameEditor.setComponentID ("mappingPresetName");
    nameEditor.setTextToShowWhenEmpty ("e.g. My Studio Kit", juce::Colour (0xff808080));
    nameEditor.setText (createNew ? juce::String() : toJuceString (mapping.name), false);

    descriptionEditor.setComponentID ("mappingPresetDescription");
    descriptionEditor.setMultiLine (true, true);
    // Return adds a line here, whereas in the name field it saves.
    descriptionEditor.setReturnKeyStartsNewLine (true);
    // A new mapping starts with the description of the user mapping it is made from, but not with
    // that of a built-in one.
    descriptionEditor.setText (createNew && mapping.builtIn ? juce::String() : toJuceString (mapping.description), false);

    // Captures copies, since the callbacks run long after the constructor's arguments are gone.
    // Save needs a name that is not blank and something to save: for a clean existing "Kit",
    // typing "Kit " leaves it disabled after trimming, while "Kit 2" enables it. A new or dirty
    // mapping needs only the name.
    const auto updateSaveButton = [this, name = toJuceString (mapping.name),
                                   description = toJuceString (mapping.description).trim(), dirty, createNew]
    {
        const auto typedName = nameEditor.getText().trim();
        const bool changed = createNew || dirty || typedName != name || descriptionEditor.getText().trim() != description;

        saveButton.setEnabled (typedName.isNotEmpty() && changed);
        errorLabel.setText ({}, juce::dontSendNotification);
    };

    nameEditor.onTextChange = updateSaveButton;
    descriptionEditor.onTextChange = updateSaveButton;

    saveButton.setComponentID ("mappingConfirmSave");
    cancelButton.setComponentID ("mappingCancelSave");
    nameLabel.setComponentID ("mappingPresetNameLabel");
    descriptionLabel.setComponentID ("mappingPresetDescriptionLabel");
    errorLabel.setComponentID ("mappingPresetError");

    for (auto* child : std::initializer_list<juce::Component*> { &nameLabel, &nameEditor, &descriptionLabel, &descriptionEditor,
                                                                 &errorLabel, &saveButton, &cancelButton })
        addAndMakeVisible (child);

    // The texts were set without notification, so the first button state has to be worked out
    // explicitly.
    updateSaveButton();
    MarkPrimary (saveButton);
    // Setting the size triggers resized, which lays out the children.
    setSize (430, 286);
}

PresetNameWindow::Contents::~Contents() = default;

void PresetNameWindow::Contents::lookAndFeelChanged()
{
    MarkPrimary (saveButton);
}

void PresetNameWindow::Contents::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void PresetNameWindow::Contents::resized()
{
    const auto l = LayOutPresetNameContents (getWidth(), getHeight());
    nameLabel.setBounds (l.nameLabel);
    nameEditor.setBounds (l.nameEditor);
    descriptionLabel.setBounds (l.descriptionLabel);
    descriptionEditor.setBounds (l.descriptionEditor);
    errorLabel.setBounds (l.errorLabel);
    cancelButton.setBounds (l.cancelButton);
    saveButton.setBounds (l.saveButton);
}
} // namespace DrumMidi
