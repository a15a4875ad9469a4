#pragma once

#include "drummapping/MappingEditorComponent.h"
#include "platform/WindowPlacement.h"

namespace DrumMidi
{
/** The "Drum Mapping" window: holds a mapping editor panel, always on top and not modal, so
    the rest of the plug-in stays usable. Closing hides it (after the panel's discard question);
    whoever opened it deletes it. Message thread only.
*/
class MappingDialogWindow  : public juce::DialogWindow
{
public:
    /** Shows the window at once, centred on the owner inside the owner's display, in the owner's
        look and feel. The store
        must outlive the window. */
    MappingDialogWindow (MappingStore& store, SelectionSettings selection, juce::Component& owner);
    ~MappingDialogWindow() override;

    /** The title-bar close button and Escape: the panel's RequestClose. */
    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

    MappingEditorComponent& GetEditor() noexcept   { return *editor; }

private:
    MappingEditorComponent* editor = nullptr;   // owned as the content component
    zantic::WindowPlacement placement { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingDialogWindow)
};

/** A new, visible "Drum Mapping" window on this store and selection, centred on the owner. */
std::unique_ptr<MappingDialogWindow> CreateMappingDialog (MappingStore& store, SelectionSettings selection,
                                                          juce::Component& owner);

/** What a "Mapping..." button does: while the window in the holder is visible it is only brought
    to the front; otherwise a new window replaces it (deleting the hidden one), so each opening
    shows a freshly loaded panel. The holder deletes the window with the opener; callers pass
    the process-wide store (DefaultMappingStore) and SettingsFor of their settings.
*/
void ShowMappingDialog (std::unique_ptr<juce::Component>& holder, MappingStore& store, SelectionSettings selection,
                        juce::Component& owner);
} // namespace DrumMidi
