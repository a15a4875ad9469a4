#pragma once

#include "drummapping/MappingDialogButton.h"
#include "drummapping/MappingDialogLabel.h"
#include "drummapping/MappingPrompts.h"
#include "drummapping/MappingStore.h"
#include "platform/WindowPlacement.h"

#include <optional>

namespace DrumMidi
{
/** The modal name dialog ("New Drum Mapping" or "Save Drum Mapping") in which the user names a
    mapping before the mapping editor saves it; asks before a save overwrites another file.

    Made by the mapping editor, which owns it and deletes it when it opens the next one or goes.
    Closing only hides it and calls onClosed, once. Message thread only.
*/
class PresetNameWindow  : public juce::DialogWindow
{
public:
    using ConflictCheck = std::function<std::optional<MappingStore::SaveConflict> (const juce::String& name)>;
    using Save = std::function<juce::Result (const juce::String& name, const juce::String& description,
                                             const MappingStore::SaveConflict* confirmedConflict)>;

    /** dirty: the editor's draft has unsaved changes; createNew: save as a new mapping. */
    PresetNameWindow (const Mapping& mapping, bool dirty, bool createNew, juce::Component& owner,
                      ConflictCheck conflictCheck, Save save, std::function<void()> onClosed,
                      MappingPrompts prompts = {});
    ~PresetNameWindow() override;

    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

    /** Saves with the conflict the user confirmed (or none); closes on success, otherwise shows
        the error and stays open with the typed texts. */
    void saveConfirmed (const juce::String& name, const juce::String& description, const MappingStore::SaveConflict* conflict);

    //==============================================================================
    /** The dialog's fields and buttons, 430 x 286. */
    class Contents  : public juce::Component
    {
    public:
        Contents (const Mapping& mapping, bool dirty, bool createNew);
        ~Contents() override;

        void lookAndFeelChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

        MappingDialogLabel nameLabel, descriptionLabel, errorLabel;
        juce::TextEditor nameEditor { {}, 0 }, descriptionEditor { {}, 0 };
        MappingDialogButton cancelButton { "Cancel" }, saveButton { "Save" };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Contents)
    };

private:
    void attemptSave();
    void Close();

    Contents* contents = nullptr;   // owned as the content component
    ConflictCheck conflictCheck;
    Save save;
    std::function<void()> onClosed;
    MappingPrompts prompts;
    juce::ScopedMessageBox messageBox;
    bool closed = false;
    zantic::WindowPlacement placement { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameWindow)
};
} // namespace DrumMidi
