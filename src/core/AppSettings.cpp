#include "core/AppSettings.h"

#include "lookandfeel/DrumTheme.h"
#include "model/StoredText.h"
#include "model/StoredXml.h"
#include "platform/Platform.h"

#include <algorithm>

namespace
{
    const juce::String defaultMappingId   ("builtin.general-midi");
    const juce::String defaultMappingName ("General MIDI");
    const juce::String defaultColour      ("ff99a3b6");

    // Our settings come nowhere near these; a file this large is damage, not settings.
    constexpr juce::int64 maxSettingsFileBytes = 4 * 1024 * 1024;
    // JUCE's properties file looks each value's key up among those it read before it, and reads
    // the file twice more after our check: ours hold a few dozen values of two attributes each.
    constexpr int maxSettingsValues = 1024;
    constexpr int maxSettingsItems = 4 * maxSettingsValues;

    /** Why the settings file's bytes are not a settings file JUCE may parse, or empty when they
        are one. JUCE trusts the text's encoding, and its parser read past the text of a file
        with bytes after the XML that were not UTF-8. */
    juce::String findDamage (const juce::File& file)
    {
        if (file.getSize() > maxSettingsFileBytes)
            return "it is larger than " + juce::String (maxSettingsFileBytes) + " bytes";

        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
            return "it cannot be read";

        const auto* data = static_cast<const char*> (bytes.getData());

        if (std::find (data, data + bytes.getSize(), '\0') != data + bytes.getSize())
            return "it holds a zero byte";

        // JUCE's reader of the file steps over a UTF-8 byte-order mark.
        const auto markBytes = bytes.getSize() >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data) ? 3 : 0;
        const auto text = StoredText::toString (data + markBytes, bytes.getSize() - (size_t) markBytes);

        if (! text.has_value())
            return "it is not UTF-8 text";

        juce::String refusal;
        const auto xml = StoredXml::parse (*text, refusal, maxSettingsItems);

        if (refusal.isNotEmpty())
            return refusal;

        if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
            return "it is not a settings document";

        if (xml->getNumChildElements() > maxSettingsValues)
            return "it holds more than " + juce::String (maxSettingsValues) + " values";

        return {};
    }

    /** Moves a damaged settings file aside, so that the defaults take its place and the next save
        cannot overwrite what the user may want back. False when the file is damaged and stays
        where it is: it must then not be parsed. */
    bool setAsideIfDamaged (const juce::File& file)
    {
        if (! file.existsAsFile() || file.getSize() == 0)
            return true;

        const auto damage = findDamage (file);

        if (damage.isEmpty())
            return true;

        const auto aside = file.getSiblingFile (file.getFileName() + ".damaged").getNonexistentSibling (false);
        const auto kept = file.moveFileTo (aside);

        juce::Logger::writeToLog ("Settings file '" + file.getFullPathName() + "' is damaged (" + damage + "); "
                                  + (kept ? "kept as '" + aside.getFullPathName() + "'" : juce::String ("it could not be moved aside"))
                                  + ", defaults used");
        return kept;
    }
}

juce::PropertiesFile::Options makeSettingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Zantic Drums";
    options.filenameSuffix = "settings.xml";
    // JUCE's own Linux rule takes the folder name as a path from the home folder; name the
    // application-data folder explicitly.
    options.folderName = zantic::platform::getZanticDataFolder().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

//==============================================================================
AppSettings::AppSettings()
    : properties (openFile()),
      loadedValues (properties->getAllProperties())
{
    const auto folder = properties->getFile().getParentDirectory();
    const auto created = folder.createDirectory();

    if (created.wasOk())
        watcher.addFolder (folder);
    else
        juce::Logger::writeToLog ("Cannot create settings directory: " + folder.getFullPathName() + ": " + created.getErrorMessage());

    watcher.coalesceEvents (100);
    watcher.addListener (this);
}

AppSettings::~AppSettings()
{
    watcher.removeListener (this);

    // Only what this instance changed and never saved is written, onto the file as it is now:
    // another instance may have saved newer values that this one hasn't reloaded yet.
    if (properties->needsToBeSaved())
    {
        auto current = openFile();
        carryUnsavedChanges (*properties, *current);
        current->saveIfNeeded();
        properties->setNeedsToBeSaved (false);
    }
}

std::unique_ptr<juce::PropertiesFile> AppSettings::openFile()
{
    const auto options = makeSettingsFileOptions();

    // No file to load or save: defaults, until the damaged one can be moved aside.
    if (! setAsideIfDamaged (options.getDefaultFile()))
        return std::make_unique<juce::PropertiesFile> (juce::File(), options);

    return std::make_unique<juce::PropertiesFile> (options);
}

juce::PropertiesFile& AppSettings::GetPropertiesFile()   { return *properties; }

void AppSettings::carryUnsavedChanges (juce::PropertiesFile& from, juce::PropertiesFile& onto) const
{
    const auto now = from.getAllProperties();

    for (auto& key : now.getAllKeys())
        if (! loadedValues.containsKey (key) || loadedValues[key] != now[key])
            onto.setValue (key, now[key]);

    for (auto& key : loadedValues.getAllKeys())
        if (! now.containsKey (key))
            onto.removeValue (key);
}

void AppSettings::Reload()
{
    auto fresh = openFile();
    auto freshValues = fresh->getAllProperties();

    if (properties->needsToBeSaved())
    {
        carryUnsavedChanges (*properties, *fresh);

        // Unsaved carried values must stay unlike loadedValues, or the next carry drops them.
        if (fresh->saveIfNeeded())
            freshValues = fresh->getAllProperties();

        properties->setNeedsToBeSaved (false);   // its destructor would write its stale copy
    }

    std::swap (properties, fresh);
    loadedValues = freshValues;
}

bool AppSettings::saveOntoCurrentFile (const juce::StringArray& keysJustSet)
{
    auto current = openFile();
    carryUnsavedChanges (*properties, *current);

    // A value set again to what this copy loaded is no change here, but another instance may
    // have saved another value since: what the user just chose must still reach the file.
    for (const auto& key : keysJustSet)
        current->setValue (key, properties->getValue (key));

    if (current->needsToBeSaved() && ! current->save())
        return false;

    properties->setNeedsToBeSaved (false);   // its destructor would write its stale copy
    loadedValues = current->getAllProperties();
    std::swap (properties, current);
    return true;
}

void AppSettings::tellListeners()
{
    listeners.call ([] (Listener& l) { l.settingsChanged(); });
}

void AppSettings::fileChanged (const juce::File& file, zantic::FileSystemWatcher::FileSystemEvent)
{
    if (file != properties->getFile())
        return;

    Reload();
    tellListeners();
}

void AppSettings::SetValueAndSave (juce::StringRef key, const juce::var& value)
{
    properties->setValue (key, value);

    // Another instance may have saved since this one last loaded: its values must survive.
    saveOntoCurrentFile (juce::StringArray (juce::String (key)));
}

//==============================================================================
const DrumTheme& AppSettings::GetDrumTheme() const
{
    return findDrumTheme (properties->getValue ("DrumTheme", "violet-hot-pink"));
}

void AppSettings::SetDrumTheme (const juce::String& themeId)
{
    SetValueAndSave ("DrumTheme", findDrumTheme (themeId).id);
    tellListeners();
}

juce::File AppSettings::GetCaptureFolder() const
{
    const auto stored = properties->getValue ("CaptureFolder", {});

    // A relative text is no folder we can use: JUCE's File would assert on it.
    if (stored.isEmpty() || ! juce::File::isAbsolutePath (stored))
        return GetDefaultCaptureFolder();

    return juce::File (stored);
}

juce::File AppSettings::GetDefaultCaptureFolder()
{
    return zantic::platform::getUserMusicFolder().getChildFile ("ZanticDrums_Captures");
}

void AppSettings::SetCaptureFolder (const juce::String& fullPath)   { SetValueAndSave ("CaptureFolder", fullPath); }
juce::String AppSettings::GetMidiNoteColor() const    { return properties->getValue ("MidiNoteColor", defaultColour); }
juce::String AppSettings::GetWaveformColor() const    { return properties->getValue ("WaveformColor", defaultColour); }
juce::String AppSettings::GetSnapSettings() const     { return properties->getValue ("SnapSettings", "5|1/16|0.25|0"); }
int AppSettings::GetMouseWheelAction() const          { return properties->getIntValue ("MouseWheelAction", 1); }
bool AppSettings::GetReverseMouseWheel() const        { return properties->getBoolValue ("ReverseMouseWheel", false); }
void AppSettings::SetAlgoName (const juce::String& algorithmName)   { SetValueAndSave ("AlgoName", algorithmName); }

juce::String AppSettings::GetDrumMidiMappingId() const     { return properties->getValue ("DrumMidiMappingId", defaultMappingId); }
juce::String AppSettings::GetDrumMidiMappingName() const   { return properties->getValue ("DrumMidiMappingName", defaultMappingName); }

//==============================================================================
juce::Result AppSettings::SaveDrumMidiMappingSelection (const juce::String& mappingId, const juce::String& mappingName)
{
    auto& file = *properties;

    struct Remembered { const char* key; bool present; juce::String value; };
    Remembered remembered[] = {
        { "DrumMidiMappingId",   file.containsKey ("DrumMidiMappingId"),   GetDrumMidiMappingId() },
        { "DrumMidiMappingName", file.containsKey ("DrumMidiMappingName"), GetDrumMidiMappingName() },
    };

    bool neededSaving = false;

    {
        const juce::ScopedLock sl (file.getLock());
        neededSaving = file.needsToBeSaved();
    }

    file.setValue ("DrumMidiMappingId", mappingId);
    file.setValue ("DrumMidiMappingName", mappingName);

    if (saveOntoCurrentFile ({ "DrumMidiMappingId", "DrumMidiMappingName" }))
        return juce::Result::ok();   // `file` is gone: the saved copy replaced it

    // A key that was absent goes away again rather than being written with its default.
    for (auto& r : remembered)
    {
        if (r.present)
            file.setValue (r.key, r.value);
        else
            file.removeValue (r.key);
    }

    {
        const juce::ScopedLock sl (file.getLock());
        file.setNeedsToBeSaved (neededSaving);
    }

    return juce::Result::fail ("Cannot save the selected drum mapping to application settings.");
}

juce::Result AppSettings::RenameDrumMidiMappingSelection (const juce::String& mappingId, const juce::String& mappingName)
{
    if (GetDrumMidiMappingId() == mappingId)
        return SaveDrumMidiMappingSelection (mappingId, mappingName);

    return juce::Result::ok();
}
