#pragma once

#include "drummapping/Mapping.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <set>
#include <map>
#include <optional>

namespace DrumMidi
{
/** All drum mappings: the built-in table and the user's own, one JSON file each in a folder
    that several plug-in processes share.

    It publishes a snapshot of the user mappings, reloads it from disk when asked, and runs every
    change as one transaction under an inter-process lock on the folder (fresh load, change,
    checks, write, publish). Listeners get a change message when the list really changed.
    Message thread only; one per process lives in DefaultMappingStore.
*/
class MappingStore  : public juce::ChangeBroadcaster
{
public:
    /** A list of user mappings and the file each was read from or written to. */
    struct State
    {
        std::vector<Mapping> presets;
        std::map<std::string, juce::File> files;

        /** The first mapping with exactly this id: built-ins first, then presets. */
        const Mapping* Find (const std::string& id) const;
    };

    /** A file that a save would overwrite, with its text when the conflict was found. */
    struct SaveConflict
    {
        juce::File file;
        juce::String contents;
    };

    /** What an import does with a preset whose id a user mapping already has. */
    enum class ImportConflict
    {
        Refuse = 0,
        Replace = 1,
        AddAsCopy = 2   // every preset becomes a new mapping with a fresh id and a free name
    };

    /** Edits a freshly loaded state in place inside a transaction. */
    using Change = std::function<juce::Result (State&)>;

    explicit MappingStore (const juce::File& folder);
    ~MappingStore() override;

    const juce::File& GetFolder() const noexcept { return folder; }

    /** "Harlune.DrumMidiMappings." and the hash of the folder's path: the name every process
        using that folder agrees on. */
    static juce::String LockNameFor (const juce::File& folder);

    /** Reload's failure when another process keeps the folder locked. */
    static constexpr const char* folderBusyMessage = "Drum mapping folder is busy.";

    static constexpr int reloadLockTimeoutMs = 100;
    static constexpr int changeLockTimeoutMs = 3000;

    /** An import document with more presets is refused whole, before anything is written: each
        preset is parsed, checked and named on the message thread. */
    static constexpr int maxImportPresets = 1000;
    static constexpr const char* tooManyPresetsMessage = "Too many mapping presets to import.";

    //==============================================================================
    /** Reads the folder again and publishes what it holds. Fails with "Drum mapping folder is
        busy." when another process keeps the folder longer than lockTimeoutMs, or with the
        load's warnings (one "Ignored ..." line each) while the valid mappings are published. */
    juce::Result Reload (int lockTimeoutMs = reloadLockTimeoutMs);

    /** The result of the last reload or successful change. */
    juce::Result GetLastLoadResult() const { return lastLoadResult; }

    /** Reads every mapping file of the folder into the (emptied) state; unusable files are
        skipped with a warning. Fails only when the folder path names something else. */
    juce::Result LoadUserPresets (State&, juce::StringArray& warnings) const;

    /** Publishes a state, with a change message when the serialised list differs. */
    void SetUserPresets (State);

    //==============================================================================
    /** Built-ins in table order, then the published user mappings. Does not reload. */
    std::vector<Mapping> GetAllMappings() const;
    std::optional<Mapping> FindMapping (const std::string& id) const;
    juce::File GetUserPresetFile (const std::string& id) const;
    const State& GetUserPresets() const noexcept { return userPresets; }

    /** Reloads, then the mapping with this id (empty means General MIDI), or General MIDI with
        a warning when there is none. Load problems become warnings too; a warning is logged
        once while it stays the same. */
    Mapping ResolveSelection (const std::string& id, juce::StringArray* warnings);

    //==============================================================================
    /** The file a mapping is kept in: its recorded file while its name stays byte for byte the
        same, otherwise the file named after the mapping's name. */
    juce::File TargetFileFor (const State&, const Mapping&) const;

    /** The file named after a mapping name: a legal file name of at most 128 characters and
        250 bytes, "Drum mapping" when nothing is left, and ".json". */
    juce::File FileNamedAfter (const std::string& name) const;

    /** Brings the folder in line with next, which previous was loaded from. New contents go to
        temporary files first; nothing is replaced unless every one was written, and a failed
        step puts back what was replaced. Call only with the folder lock held. */
    juce::Result WriteUserPresets (State& next, const State& previous, const SaveConflict* confirmed);

    //==============================================================================
    /** Runs one change as a transaction; nothing is published unless every step succeeded. */
    juce::Result ApplyUserPresetChange (const Change&, const SaveConflict* confirmed);

    /** The file or mapping a save of the draft would overwrite, judged on the published state. */
    std::optional<SaveConflict> FindSaveConflict (const Mapping& draft, bool asNew) const;
    std::optional<SaveConflict> FindSaveConflict (const State&, const Mapping& draft, bool asNew) const;

    /** Saves a draft made from the mapping with the draft's id (built-in or user). The id of
        the saved mapping goes to savedId on success only. */
    juce::Result SaveUserPreset (Mapping draft, std::string& savedId, const Mapping* source,
                                 const SaveConflict* confirmed, bool asNew);

    /** Imports a mapping document or a {"presets": [...]} document; importedIds receives the
        ids in document order, on success only. */
    juce::Result ImportUserPresets (const juce::String& json, ImportConflict, std::vector<std::string>& importedIds);

    /** ImportUserPresets of a file's text; only a regular file of at most 1 MiB is read. */
    juce::Result ImportUserPresetsFromFile (const juce::File&, ImportConflict, std::vector<std::string>& importedIds);

    /** Appends a mapping; an empty id is replaced by a fresh user id, reported in newId. */
    juce::Result CreateUserPreset (Mapping, std::string& newId);
    juce::Result UpdateUserPreset (Mapping);
    juce::Result DeleteUserPreset (const std::string& id);

    //==============================================================================
    /** Called with each planned target just before the writer commits it; lets fault tests
        change the folder at that moment. */
    void SetBeforeCommitHook (std::function<void (const juce::File& target)> hook) { beforeCommitHook = std::move (hook); }

private:
    /** Holds the folder lock for a scope when it could be entered in time. */
    struct ScopedFolderLock
    {
        ScopedFolderLock (juce::InterProcessLock& l, int timeoutMs) : lock (l), locked (l.enter (timeoutMs)) {}
        ~ScopedFolderLock() { if (locked) lock.exit(); }

        juce::InterProcessLock& lock;
        const bool locked;
        JUCE_DECLARE_NON_COPYABLE (ScopedFolderLock)
    };

    juce::File folder;
    juce::InterProcessLock lock;
    State userPresets;
    juce::Result lastLoadResult { juce::Result::ok() };
    juce::String lastSerialisedPresets;
    juce::String lastLoggedWarning;
    std::function<void (const juce::File&)> beforeCommitHook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingStore)
};

/** Checks the user list in order: each record, a "user." id that is not a built-in's, no
    duplicate ids. Stops at the first failure. */
juce::Result CheckUserMappings (const MappingStore::State&);

/** The ids of the built-in mappings: what a user mapping's id must not be. */
std::set<std::string> BuiltInMappingIds();

/** Checks one more record of the user list as CheckUserMappings does, against the ids before
    it; its id joins knownIds when it passes. A whole list checked this way costs one check per
    record, not one pass over the list per record. */
juce::Result CheckNextUserMapping (const Mapping&, std::set<std::string>& knownIds);

/** Whether an import copy (a mapping with a fresh id) may not take the mapping's name: a file is at its target, or a
    built-in or user mapping has that name (ignoring case) or that target file. */
bool IsCopyNameTaken (const MappingStore&, const MappingStore::State&, const Mapping&);

/** The load warnings as one failure (one line each), or ok when there are none. */
juce::Result WarningsToResult (const juce::StringArray& warnings);
} // namespace DrumMidi
