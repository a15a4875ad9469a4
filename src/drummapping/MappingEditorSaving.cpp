/*
 * Runs the editor's ways of storing a mapping and making it active. The name dialog opened by
 * showSavePopup and the direct SaveChanges both end in SaveDraft, which writes through the store,
 * loads the stored record back and then activates it. Saving and activating can fail separately,
 * and activationPending remembers a mapping that was saved but not selected, so that a later save
 * retries only the selection. Dialog callbacks hold a SafePointer because the editor may be gone
 * when they run.
 */
#include "drummapping/MappingEditorComponent.h"

#include "drummapping/PresetNameWindow.h"
#include "platform/Platform.h"

// Saving (New, Edit details..., Save Changes), making a saved mapping active, and Import...

namespace DrumMidi
{
void MappingEditorComponent::showSavePopup (bool createNew)
{
    // A built-in mapping can be the base of a new one but is not edited in place.
    if (busy || (! createNew && loaded.builtIn))
        return;

    // Must precede HasUnsavedChanges below, so that the dirty flag given to the dialog counts the
    // committed notes.
    CommitNoteEdits();
    EnterBusy();

    // Shared by the dialog's callbacks: after a first successful save, Save again (a retried
    // activation) updates the mapping just made instead of making a second one.
    const auto createNewFlag = std::make_shared<bool> (createNew);
    const bool dirty = HasUnsavedChanges();
    const juce::Component::SafePointer<MappingEditorComponent> safeThis (this);

    // Reloads the store first, so that the name is checked against the mappings as they are now.
    // The draft here is the loaded record with only its name replaced.
    auto conflictCheck = [safeThis, createNewFlag] (const juce::String& name) -> std::optional<MappingStore::SaveConflict>
    {
        auto* panel = safeThis.getComponent();

        if (panel == nullptr)
            return std::nullopt;

        panel->store.Reload();
        auto draft = panel->loaded;
        draft.name = toStdString (name);
        return panel->store.FindSaveConflict (draft, *createNewFlag);
    };

    auto save = [safeThis, createNewFlag] (const juce::String& name, const juce::String& description,
                                           const MappingStore::SaveConflict* conflict)
    {
        auto* panel = safeThis.getComponent();
        // The flag goes in by reference: once SaveDraft clears it, the next conflict check and the
        // next save both treat the mapping as existing.
        return panel == nullptr ? juce::Result::fail ("The mapping editor was closed.")
                                : panel->SaveDraft (name, description, conflict, *createNewFlag);
    };

    auto closed = [safeThis]
    {
        if (auto* panel = safeThis.getComponent())
            panel->SetBusy (false);
    };

    presetNameWindow = std::make_unique<PresetNameWindow> (loaded, dirty, createNew, *this, std::move (conflictCheck),
                                                           std::move (save), std::move (closed), prompts);
}

juce::Result MappingEditorComponent::SaveDraft (const juce::String& name, const juce::String& description,
                                                const MappingStore::SaveConflict* conflict, bool& createNew)
{
    const auto nameText = toStdString (name);
    const auto descriptionText = toStdString (description);

    // Retry after a failed activation: nothing differs from the stored record, so only the
    // selection is tried again and no file is written.
    if (activationPending && ! createNew && ! HasUnsavedChanges()
        && nameText == loaded.name && descriptionText == loaded.description)
        return ActivateSavedMapping();

    auto draft = Draft();
    draft.name = nameText;
    draft.description = descriptionText;

    std::string savedId;
    auto result = store.SaveUserPreset (draft, savedId, &loaded, conflict, createNew);

    if (result.wasOk())
    {
        // Cleared before activation is tried, so it stays cleared when the save worked and the
        // activation failed.
        createNew = false;

        // Activation below uses loaded.id, so the stored record has to be loaded first.
        if (const auto* saved = store.GetUserPresets().Find (savedId))
            LoadMapping (*saved);

        result = ActivateSavedMapping();
    }

    return result;
}

juce::Result MappingEditorComponent::ActivateSavedMapping()
{
    const auto error = ActivateMapping (loaded.id);

    if (error.isEmpty())
        return juce::Result::ok();

    // The mapping is already stored at this point; the failure concerns the selection alone.
    activationPending = true;
    const auto message = "Mapping saved, but selection could not be saved: " + error;
    SetStatus (message, true);
    return juce::Result::fail (message);
}

void MappingEditorComponent::SaveChanges()
{
    if (busy || loaded.builtIn)
        return;

    CommitNoteEdits();

    if (HasUnsavedChanges())
    {
        bool createNew = false;
        const auto result = SaveDraft (toJuceString (loaded.name), toJuceString (loaded.description), nullptr, createNew);

        if (result.failed())
            SetStatus (result.getErrorMessage(), true);
    }
    else if (activationPending)
    {
        // The result can be dropped because ActivateSavedMapping puts its own failure in the
        // status line.
        ActivateSavedMapping();
    }
}

void MappingEditorComponent::chooseImportFile()
{
    EnterBusy();

    const auto documents = zantic::platform::getUserDocumentsFolder();
    const auto startFolder = documents.isDirectory() ? documents : juce::File();

    // The chooser is kept in a member because deleting it would drop the callback.
    importChooser = prompts.chooseFile ("Import a custom drum mapping", startFolder, "*.json", this,
                                        [safeThis = juce::Component::SafePointer<MappingEditorComponent> (this)] (const juce::File& file)
                                        {
                                            auto* panel = safeThis.getComponent();

                                            if (panel == nullptr)
                                                return;

                                            // Ends the busy state on cancel too, which arrives as
                                            // an empty file.
                                            panel->SetBusy (false);

                                            if (file.getFullPathName().isNotEmpty())
                                                if (const auto result = panel->ImportFile (file); result.failed())
                                                    panel->SetStatus (result.getErrorMessage(), true);
                                        });
}

juce::Result MappingEditorComponent::ImportFile (const juce::File& file)
{
    // The store reads only small regular files: a FIFO or a huge file must not hang the host.
    std::vector<std::string> ids;

    if (const auto result = store.ImportUserPresetsFromFile (file, MappingStore::ImportConflict::AddAsCopy, ids); result.failed())
        return result;

    if (ids.size() == 1)
    {
        if (const auto error = ActivateMapping (ids.front()); error.isNotEmpty())
        {
            // The import itself succeeded, so the chooser must list the new mapping although
            // another one stays active.
            RebuildChooser();
            return juce::Result::fail ("Mapping imported, but the active mapping could not be changed: " + error);
        }

        SetStatus ("Imported 1 custom mapping.", false);
        return juce::Result::ok();
    }

    // With several mappings none is picked for the user; the editor shows the one that is active
    // already.
    LoadMapping (ResolveActiveMapping (store, selection, nullptr));
    SetStatus ("Imported " + juce::String ((int) ids.size()) + " custom mappings. Choose one from Active mapping to use it.", false);
    return juce::Result::ok();
}
} // namespace DrumMidi
