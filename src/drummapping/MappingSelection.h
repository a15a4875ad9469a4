#pragma once

#include "drummapping/MappingStore.h"

#include <functional>

namespace DrumMidi
{
/** How the mapping code reads and writes which mapping is active, without knowing where that
    is stored. Copyable; members built by SettingsFor refer to the settings object, which must
    outlive them. Message thread only.
*/
struct SelectionSettings
{
    std::function<std::string()> getActiveId;
    std::function<std::string()> getActiveName;
    /** Stores the mapping's id and name as the selection. */
    std::function<juce::Result (const Mapping&)> select;
    /** Stores the mapping again only when it is the selected one (to refresh a changed name). */
    std::function<juce::Result (const Mapping&)> refreshIfActive;
};

/** Binds the selection to a settings object (AppSettings), which must outlive the result:
    "DrumMidiMappingId" and "DrumMidiMappingName" (defaults General MIDI), both written and saved
    at once on select, and put back when saving fails. */
template <typename Settings>
SelectionSettings SettingsFor (Settings& settings)
{
    return {
        [&settings] { return toStdString (settings.GetDrumMidiMappingId()); },
        [&settings] { return toStdString (settings.GetDrumMidiMappingName()); },
        [&settings] (const Mapping& m) { return settings.SaveDrumMidiMappingSelection (toJuceString (m.id), toJuceString (m.name)); },
        [&settings] (const Mapping& m) { return settings.RenameDrumMidiMappingSelection (toJuceString (m.id), toJuceString (m.name)); }
    };
}

/** Reloads the store and makes the mapping with this id the active one; "Unknown drum mapping."
    when there is none. Sends the store's change message on success so that open editors
    refresh although the list did not change. */
juce::Result SelectMapping (MappingStore&, const SelectionSettings&, const std::string& id);

/** The active mapping, or General MIDI with a warning when it is unavailable. Refreshes the
    stored name when the mapping was renamed; a fallback never changes the stored selection. */
Mapping ResolveActiveMapping (MappingStore&, const SelectionSettings&, juce::StringArray* warnings);

/** Shows a warning to the user: title, then message. */
using MappingWarningAlert = std::function<void (const juce::String& title, const juce::String& message)>;

/** The mapping a MIDI export uses. Warnings (an unavailable mapping, a busy folder, unusable
    files) are shown once in a "Drum Mapping" alert while they stay the same, except that a fall
    back to General MIDI caused by a busy folder is shown every time. The export does not wait
    for the alert. */
Mapping ResolveMappingForExport (MappingStore&, const SelectionSettings&);

/** The same with the alert supplied by the caller. A selected mapping that is unavailable only
    because another process holds the folder is waited for, up to busyWaitMs in all, before
    General MIDI takes its place. folderStillBusy (when given) is set when the folder was still
    held at the end while a user mapping is selected. */
Mapping ResolveMappingForExport (MappingStore&, const SelectionSettings&, const MappingWarningAlert&,
                                 bool* folderStillBusy = nullptr, int busyWaitMs = MappingStore::changeLockTimeoutMs);
} // namespace DrumMidi
