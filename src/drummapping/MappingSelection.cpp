#include "drummapping/MappingSelection.h"

#include "drummapping/BuiltInMappings.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace DrumMidi
{
namespace
{
    /** The warning text last shown by an export, for the whole process. */
    struct ExportWarningMemory
    {
        juce::CriticalSection lock;
        juce::String text;
    };

    ExportWarningMemory& exportWarningMemory()
    {
        static ExportWarningMemory memory;   // thread-safe one-time initialisation
        return memory;
    }

    void showWarningAlert (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    }
} // namespace

juce::Result SelectMapping (MappingStore& store, const SelectionSettings& settings, const std::string& id)
{
    store.Reload();
    const auto mapping = store.FindMapping (id);

    if (! mapping.has_value())
        return juce::Result::fail ("Unknown drum mapping.");

    const auto result = settings.select (*mapping);

    if (result.wasOk())
        store.sendChangeMessage();

    return result;
}

Mapping ResolveActiveMapping (MappingStore& store, const SelectionSettings& settings, juce::StringArray* warnings)
{
    const auto id = settings.getActiveId();
    auto mapping = store.ResolveSelection (id, warnings);

    if (mapping.id == id && mapping.name != settings.getActiveName())
    {
        const auto refreshed = settings.refreshIfActive (mapping);

        if (refreshed.failed() && warnings != nullptr)
            warnings->add (refreshed.getErrorMessage());

        if (const auto nowActive = settings.getActiveId(); nowActive != id)
            mapping = store.ResolveSelection (nowActive, warnings);
    }

    return mapping;
}

Mapping ResolveMappingForExport (MappingStore& store, const SelectionSettings& settings)
{
    return ResolveMappingForExport (store, settings, showWarningAlert);
}

Mapping ResolveMappingForExport (MappingStore& store, const SelectionSettings& settings, const MappingWarningAlert& alert,
                                 bool* folderStillBusy, int busyWaitMs)
{
    const auto isBusy = [&store] { return store.GetLastLoadResult().getErrorMessage() == MappingStore::folderBusyMessage; };
    const auto selectedId = settings.getActiveId();

    // A change in another process holds the folder for a moment; a mapping the store has not
    // read yet is worth that moment rather than an export in General MIDI.
    store.Reload();

    if (isBusy() && ! store.FindMapping (selectedId.empty() ? std::string (generalMidiMappingId) : selectedId).has_value())
        store.Reload (juce::jmax (0, busyWaitMs - MappingStore::reloadLockTimeoutMs));

    juce::StringArray warnings;
    const auto mapping = ResolveActiveMapping (store, settings, &warnings);
    const auto text = warnings.joinIntoString (" ");

    // A folder that another process holds is passing trouble: the next export may find the
    // mapping again, so every fallback it causes is told, not only the first.
    const auto activeId = settings.getActiveId();
    const bool fellBack = mapping.id != (activeId.empty() ? std::string (generalMidiMappingId) : activeId);
    const bool fellBackOnBusyFolder = fellBack && store.GetLastLoadResult().getErrorMessage() == MappingStore::folderBusyMessage;

    auto& memory = exportWarningMemory();
    bool show = false;
    {
        const juce::ScopedLock sl (memory.lock);
        show = text.isNotEmpty() && (text != memory.text || fellBackOnBusyFolder);
        memory.text = text;
    }

    if (show)
        alert ("Drum Mapping", text + "\n\nThis export uses \"" + toJuceString (mapping.name) + "\".");

    if (folderStillBusy != nullptr)
        *folderStillBusy = isBusy() && IsUserMappingId (activeId);

    return mapping;
}
} // namespace DrumMidi
