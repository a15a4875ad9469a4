/*
 * Keeps an in-memory snapshot of the user's drum mappings and answers lookups from it together
 * with the built-in table. Reload reads the folder under the inter-process lock into a separate
 * State and hands it to SetUserPresets, which swaps it in and notifies listeners when the list
 * changed. ResolveSelection reloads first, whereas FindMapping and GetAllMappings use the snapshot
 * as it stands. The check functions at the end validate a user list before a change is written.
 */
#include "drummapping/MappingStore.h"

#include "drummapping/BuiltInMappings.h"
#include "drummapping/MappingFiles.h"

#include <set>

namespace DrumMidi
{
// A pointer to one of presets stays valid only until that vector is changed or replaced, so copy
// the mapping or finish with it before then.
const Mapping* MappingStore::State::Find (const std::string& id) const
{
    for (const auto& m : BuiltInMappings())
        if (m.id == id)
            return &m;

    for (const auto& m : presets)
        if (m.id == id)
            return &m;

    return nullptr;
}

//==============================================================================
MappingStore::MappingStore (const juce::File& folderToUse)
    : folder (folderToUse),
      lock (LockNameFor (folderToUse))
{
    Reload();
}

MappingStore::~MappingStore() = default;

juce::String MappingStore::LockNameFor (const juce::File& folder)
{
    return "Harlune.DrumMidiMappings." + juce::String::toHexString (folder.getFullPathName().hashCode64());
}

//==============================================================================
juce::Result MappingStore::Reload (int lockTimeoutMs)
{
    const ScopedFolderLock folderLock (lock, lockTimeoutMs);

    // The snapshot published earlier stays in place here, so lookups go on working with the older
    // list.
    if (! folderLock.locked)
    {
        lastLoadResult = juce::Result::fail (folderBusyMessage);
        return lastLoadResult;
    }

    // Loading goes into a local state so that a failed load leaves the published one untouched.
    State loaded;
    juce::StringArray warnings;
    const auto result = LoadUserPresets (loaded, warnings);

    if (result.failed())
    {
        lastLoadResult = result;
        return lastLoadResult;
    }

    SetUserPresets (std::move (loaded));
    lastLoadResult = WarningsToResult (warnings);
    return lastLoadResult;
}

void MappingStore::SetUserPresets (State state)
{
    const auto text = juce::JSON::toString (UserPresetsToVar (state), true);

    // sendChangeMessage delivers asynchronously, so listeners run after userPresets has been
    // assigned below. That assignment happens even when the text is equal, because the files map
    // may differ while the list does not.
    if (text != lastSerialisedPresets)
    {
        lastSerialisedPresets = text;
        sendChangeMessage();
    }

    userPresets = std::move (state);
}

//==============================================================================
std::vector<Mapping> MappingStore::GetAllMappings() const
{
    auto all = BuiltInMappings();
    all.insert (all.end(), userPresets.presets.begin(), userPresets.presets.end());
    return all;
}

std::optional<Mapping> MappingStore::FindMapping (const std::string& id) const
{
    if (const auto* m = userPresets.Find (id))
        return *m;

    return std::nullopt;
}

juce::File MappingStore::GetUserPresetFile (const std::string& id) const
{
    const auto it = userPresets.files.find (id);
    return it != userPresets.files.end() ? it->second : juce::File();
}

Mapping MappingStore::ResolveSelection (const std::string& id, juce::StringArray* warnings)
{
    auto message = Reload().getErrorMessage();
    auto result = GeneralMidiMapping();

    // After a failed Reload this searches the previous snapshot, so a selection can still resolve
    // while the folder is busy.
    if (const auto* found = userPresets.Find (id.empty() ? std::string (generalMidiMappingId) : id))
        result = *found;
    else
        message += " Selected drum mapping is unavailable; using General MIDI: " + toJuceString (id);

    if (message.isNotEmpty())
    {
        const auto trimmed = message.trim();

        if (warnings != nullptr)
            warnings->add (trimmed);

        if (message != lastLoggedWarning)
            juce::Logger::writeToLog ("Drum MIDI mappings: " + trimmed);
    }

    // Stored even when empty, so a warning that goes away and later returns is logged again.
    lastLoggedWarning = message;
    return result;
}

//==============================================================================
std::set<std::string> BuiltInMappingIds()
{
    std::set<std::string> ids;

    for (const auto& m : BuiltInMappings())
        ids.insert (m.id);

    return ids;
}

juce::Result CheckNextUserMapping (const Mapping& m, std::set<std::string>& knownIds)
{
    const auto valid = ValidateMapping (m);

    if (valid.failed())
        return valid;

    if (! IsUserMappingId (m.id) || m.builtIn)
        return juce::Result::fail ("User mappings must have a nonempty user. ID and cannot replace built-ins.");

    // insert gives false in second for an id already in the set, which catches the duplicate and
    // records a new id in one step.
    if (! knownIds.insert (m.id).second)
        return juce::Result::fail ("Duplicate mapping ID: " + toJuceString (m.id));

    return juce::Result::ok();
}

juce::Result CheckUserMappings (const MappingStore::State& state)
{
    auto knownIds = BuiltInMappingIds();

    for (const auto& m : state.presets)
        if (const auto checked = CheckNextUserMapping (m, knownIds); checked.failed())
            return checked;

    return juce::Result::ok();
}

juce::Result WarningsToResult (const juce::StringArray& warnings)
{
    return warnings.isEmpty() ? juce::Result::ok() : juce::Result::fail (warnings.joinIntoString ("\n"));
}
} // namespace DrumMidi
