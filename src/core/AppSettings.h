#pragma once

#include "platform/FileSystemWatcher.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

struct DrumTheme;

/** Options of the one per-user settings file ("Zantic Drums.settings.xml" in
    <user application data>/Harlune/ZanticDrums). The log and diagnostics folders lie beside it. */
juce::PropertiesFile::Options makeSettingsFileOptions();

/** The per-user settings: typed access to the keys the plug-in uses over one
    juce::PropertiesFile, saved at once on every change.

    Every global state owns one, so a process may hold several over the same file; each
    watches the settings folder and reloads when the file changes on disk, whoever wrote it,
    then tells its listeners. Message thread only.
*/
class AppSettings  : public zantic::FileSystemWatcher::Listener
{
public:
    AppSettings();
    ~AppSettings() override;

    //==============================================================================
    /** Invalid after the next reload: don't keep it. */
    juce::PropertiesFile& GetPropertiesFile();

    /** Sets the value and saves when that changed anything. Tells no listener. */
    void SetValueAndSave (juce::StringRef key, const juce::var& value);

    /** Replaces the loaded file by a fresh load from disk. */
    void Reload();

    //==============================================================================
    const DrumTheme& GetDrumTheme() const;
    /** Stores the id of the theme findDrumTheme gives (so only known ids are stored), saves
        and tells every listener at once. */
    void SetDrumTheme (const juce::String& themeId);

    /** The stored folder, or "ZanticDrums_Captures" in the music folder when none is stored.
        Not created here. */
    juce::File GetCaptureFolder() const;
    /** "ZanticDrums_Captures" in the music folder: what an empty "CaptureFolder" means. */
    static juce::File GetDefaultCaptureFolder();
    void SetCaptureFolder (const juce::String& fullPath);

    /** Colours as eight lower-case hex digits, alpha first. */
    juce::String GetMidiNoteColor() const;
    juce::String GetWaveformColor() const;

    /** "type|label|quarters|adaptive", e.g. "5|1/16|0.25|0". */
    juce::String GetSnapSettings() const;

    /** 0 zoom, 1 scroll. */
    int GetMouseWheelAction() const;
    bool GetReverseMouseWheel() const;

    void SetAlgoName (const juce::String& algorithmName);

    //==============================================================================
    juce::String GetDrumMidiMappingId() const;
    juce::String GetDrumMidiMappingName() const;

    /** Stores both and saves at once; on a failed save puts both values and the unsaved-changes
        state back exactly as they were and fails. */
    juce::Result SaveDrumMidiMappingSelection (const juce::String& mappingId, const juce::String& mappingName);

    /** Saves the new name only when this id is the selected one; otherwise changes nothing. */
    juce::Result RenameDrumMidiMappingSelection (const juce::String& mappingId, const juce::String& mappingName);

    //==============================================================================
    /** Where the next MIDI export starts; lasts while the plug-in runs, never stored. */
    juce::String midiExportFolder;

    //==============================================================================
    /** Called on the message thread after a reload or a theme change. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void settingsChanged() = 0;
    };

    void addListener (Listener* listener)      { listeners.add (listener); }
    void removeListener (Listener* listener)   { listeners.remove (listener); }

    //==============================================================================
    /** The watcher's callback; reloads only for the settings file itself. */
    void fileChanged (const juce::File& file, zantic::FileSystemWatcher::FileSystemEvent event) override;

    /** Lets tests deliver the watcher's events without waiting for its coalescing timer. */
    zantic::FileSystemWatcher& getWatcher() noexcept   { return watcher; }

private:
    static std::unique_ptr<juce::PropertiesFile> openFile();

    /** Writes what `from` changed since it was loaded onto `onto`, so that an instance never
        puts its stale copy of other keys over what another instance saved meanwhile. */
    void carryUnsavedChanges (juce::PropertiesFile& from, juce::PropertiesFile& onto) const;

    /** Saves this instance's changes, and the keys just set whether or not they changed here,
        onto the file as it is now and keeps that as the loaded file; writes only when the file
        differs. False, with nothing changed here, when the file cannot be written. */
    bool saveOntoCurrentFile (const juce::StringArray& keysJustSet);

    void tellListeners();

    std::unique_ptr<juce::PropertiesFile> properties;
    juce::StringPairArray loadedValues;   // the file's values when `properties` was loaded
    juce::ListenerList<Listener> listeners;
    zantic::FileSystemWatcher watcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppSettings)
};
