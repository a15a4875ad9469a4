/*
 * Changes the user's drum mappings: save, import, create, update and delete each supply a function
 * that edits a State, and ApplyUserPresetChange runs it under the folder lock. That state is read
 * fresh from disk, so an edit judges what the folder holds now and not the published snapshot.
 * Name and record checks follow, then the write, then publication, and a failure at one step skips
 * the rest. FindSaveConflict tells a caller beforehand what a save would overwrite; SaveUserPreset
 * asks again inside the transaction to make sure the confirmed answer still holds.
 */
#include "drummapping/MappingStore.h"

#include "drummapping/BuiltInMappings.h"
#include "drummapping/MappingFiles.h"

#include <map>
#include <optional>
#include <set>

namespace DrumMidi
{
namespace
{
    juce::String normalisedName (const std::string& name)
    {
        return toJuceString (name).trim().toLowerCase();
    }

    bool sameNameIgnoringCase (const std::string& a, const std::string& b)
    {
        return toJuceString (a).trim().equalsIgnoreCase (toJuceString (b).trim());
    }

    /** Equal for two names exactly when sameNameIgnoringCase holds (it compares in upper case). */
    juce::String nameKey (const std::string& name)
    {
        return toJuceString (name).trim().toUpperCase();
    }

    juce::Result checkNamesAreUnique (const MappingStore::State& next, const std::map<std::string, juce::String>& loadedNames)
    {
        // One pass to group the names, so that an import of many presets stays linear.
        std::set<juce::String> builtInNames;
        // The groups hold pointers into next.presets, so that vector must not change while this
        // function runs.
        std::map<juce::String, std::vector<const Mapping*>> byName;

        for (const auto& m : BuiltInMappings())
            builtInNames.insert (nameKey (m.name));

        for (const auto& m : next.presets)
            byName[nameKey (m.name)].push_back (&m);

        for (const auto& m : next.presets)
        {
            // Both sides are trimmed and in lower case, so going from "Kit" to "KIT" does not
            // count as a rename and skips the comparison.
            const auto loaded = loadedNames.find (m.id);

            // Only new and renamed mappings are compared: two files that already share a name
            // must not block every other change.
            if (loaded != loadedNames.end() && loaded->second == normalisedName (m.name))
                continue;

            const auto key = nameKey (m.name);
            const auto& sameName = byName[key];
            // Ids are compared, not addresses, so a mapping does not clash with itself. Two
            // records sharing one id do not clash here either; CheckUserMappings runs next and
            // reports them as a duplicate id.
            const auto taken = builtInNames.count (key) > 0
                            || std::any_of (sameName.begin(), sameName.end(), [&m] (const Mapping* other) { return other->id != m.id; });

            if (taken)
                return juce::Result::fail ("Mapping names must be unique: " + toJuceString (m.name));
        }

        return juce::Result::ok();
    }

    /** The names and files that import copies may not take, gathered once, so that each copy's
        free name is found without a scan of every mapping (an import of a thousand presets of
        one name took minutes on the message thread). */
    class CopyNames
    {
    public:
        CopyNames (const MappingStore& s, const MappingStore::State& state)  : store (s)
        {
            for (const auto& m : BuiltInMappings())
                names.insert (nameKey (m.name));

            for (const auto& m : state.presets)
            {
                const auto recorded = state.files.find (m.id);
                names.insert (nameKey (m.name));
                // A user mapping blocks the file it is recorded in, which may differ from the one
                // its name would give. Without a record, the file named after it stands in.
                files.insert (! m.builtIn && recorded != state.files.end() ? recorded->second : store.FileNamedAfter (m.name));
            }
        }

        /** A mapping with a fresh id may not take its name. */
        bool isTaken (const std::string& name) const
        {
            // Different names can end up with the same file name once made legal and shortened, so
            // the file is tested as well as the name. The test on disk also finds files that
            // belong to no loaded mapping, such as ones skipped with a warning.
            const auto target = store.FileNamedAfter (name);
            return names.count (nameKey (name)) > 0 || files.count (target) > 0 || target.existsAsFile();
        }

        /** The mapping's own name, or it with " (2)", " (3)" ... up to " (10000)", whichever is
            free first; it is then taken. False when all are taken. Each own name goes on from
            the number it reached before: the names taken only grow. */
        bool takeFreeName (Mapping& m)
        {
            const auto ownName = toJuceString (m.name);
            // A reference into the map, so the count carries over to the next copy with this name.
            // With "Kit" already taken, a first import of "Kit" fails at 1, takes "Kit (2)" and
            // leaves 3 here; a second one starts at 3 and takes "Kit (3)".
            auto& number = nextNumber.try_emplace (ownName, 1).first->second;

            for (; number <= 10000; ++number)
            {
                const auto suffix = " (" + juce::String (number) + ")";
                // The name is cut to make room for the suffix, keeping the result within 128
                // characters: " (2)" has 4, so at most 124 of the name remain, and " (10)" leaves
                // 123.
                const auto candidate = number == 1 ? m.name : toStdString (ownName.substring (0, 128 - suffix.length()) + suffix);

                if (! isTaken (candidate))
                {
                    m.name = candidate;
                    names.insert (nameKey (candidate));
                    // Copies reach the disk only when the whole change is written, so existsAsFile
                    // cannot see the ones made earlier in the same import. Reserving the file here
                    // keeps two copies from getting one target.
                    files.insert (store.FileNamedAfter (candidate));
                    ++number;
                    return true;
                }
            }

            return false;
        }

    private:
        const MappingStore& store;
        std::set<juce::String> names;
        std::set<juce::File> files;
        std::map<juce::String, int> nextNumber;
    };

    // Searches the user list alone, unlike State::Find, so a caller cannot get a built-in to edit.
    // The pointer is invalid once presets grows or loses an element.
    Mapping* findUserMapping (MappingStore::State& state, const std::string& id)
    {
        for (auto& m : state.presets)
            if (m.id == id)
                return &m;

        return nullptr;
    }

    juce::String readConflictText (const juce::File& file)
    {
        juce::String text;
        ReadMappingFileText (file, text);
        return text;
    }

    juce::Result revisionLimitReached()
    {
        return juce::Result::fail ("Mapping revision limit reached.");
    }
} // namespace

//==============================================================================
juce::Result MappingStore::ApplyUserPresetChange (const Change& change, const SaveConflict* confirmed)
{
    // Creating the folder first lets the very first change work when there is none yet. It
    // succeeds without effect if the folder exists, and fails if the path names a file.
    if (const auto created = folder.createDirectory(); created.failed())
        return created;

    const ScopedFolderLock folderLock (lock, changeLockTimeoutMs);

    if (! folderLock.locked)
        return juce::Result::fail ("Drum mapping folder is busy; no changes saved.");

    State next;
    juce::StringArray warnings;

    if (const auto loaded = LoadUserPresets (next, warnings); loaded.failed())
        return loaded;

    // An untouched copy of what was loaded: the writer compares next with it to bring the folder
    // in line, and the names in it tell renamed mappings from unchanged ones.
    const auto previous = next;
    std::map<std::string, juce::String> loadedNames;

    for (const auto& m : previous.presets)
        loadedNames[m.id] = normalisedName (m.name);

    // The change may leave next half edited when it fails, which does no harm because next is
    // local and is dropped by the return below.
    auto result = change (next);

    if (result.wasOk())
        result = checkNamesAreUnique (next, loadedNames);

    if (result.wasOk())
        result = CheckUserMappings (next);

    if (result.wasOk())
        result = WriteUserPresets (next, previous, confirmed);

    if (result.failed())
        return result;

    // These warnings come from the load at the start of this transaction. A change can therefore
    // succeed while GetLastLoadResult still reports files that were ignored.
    lastLoadResult = WarningsToResult (warnings);
    SetUserPresets (std::move (next));
    return juce::Result::ok();
}

//==============================================================================
std::optional<MappingStore::SaveConflict> MappingStore::FindSaveConflict (const Mapping& draft, bool asNew) const
{
    return FindSaveConflict (userPresets, draft, asNew);
}

std::optional<MappingStore::SaveConflict> MappingStore::FindSaveConflict (const State& state, const Mapping& draft, bool asNew) const
{
    const auto target = TargetFileFor (state, draft);
    const auto recorded = state.files.find (draft.id);

    // A file at the target is no conflict when it is the draft's own recorded file and the save is
    // not asNew: that is an ordinary save in place. A file that no mapping is recorded for does
    // count, so a skipped file is not overwritten without confirmation.
    if (target.existsAsFile()
        && (asNew || recorded == state.files.end() || recorded->second != target))
        return SaveConflict { target, readConflictText (target) };

    const auto* found = state.Find (draft.id);

    // A plain save that keeps its name skips the name search, so a mapping that already shares its
    // name with another can still be saved. The search is for new mappings, renamed ones and
    // drafts made from a built-in.
    if (asNew || found == nullptr || found->builtIn || ! sameNameIgnoringCase (found->name, draft.name))
    {
        for (const auto& m : state.presets)
        {
            // With asNew the draft's own mapping is compared too, since saving a copy under the
            // same name would collide with the original.
            if (! asNew && m.id == draft.id)
                continue;

            if (sameNameIgnoringCase (m.name, draft.name))
            {
                const auto file = state.files.find (m.id);
                // A mapping without a recorded file yields an empty File, so the conflict is still
                // reported, though it names no file.
                const auto conflictFile = file != state.files.end() ? file->second : juce::File();
                return SaveConflict { conflictFile, readConflictText (conflictFile) };
            }
        }
    }

    return std::nullopt;
}

juce::Result MappingStore::SaveUserPreset (Mapping draft, std::string& savedId, const Mapping* source,
                                           const SaveConflict* confirmed, bool asNew)
{
    std::string newId;

    // The lambda edits draft and newId by reference, while savedId is left alone until the
    // transaction has succeeded.
    const auto change = [&] (State& state) -> juce::Result
    {
        draft.name = toStdString (toJuceString (draft.name).trim());

        const auto* found = state.Find (draft.id);

        // found is null when the mapping was deleted since the draft was made. The flag comparison
        // keeps a draft of a built-in from being matched with a user mapping, and the reverse.
        if (found == nullptr || found->builtIn != draft.builtIn)
            return juce::Result::fail ("The source preset is unavailable. Revert before saving.");

        // The revision reveals a save made elsewhere: a draft at 3 is refused once the folder
        // holds 4. Comparing the content with source, when given, also catches a file that was
        // edited without raising its revision. Built-in drafts skip both tests.
        if (! draft.builtIn
            && (draft.revision != found->revision
                || (source != nullptr && MappingContentText (*source) != MappingContentText (*found))))
            return juce::Result::fail ("This preset changed elsewhere. Revert to load it before saving.");

        // Judged on the freshly loaded state, as the published one the user saw may be out of date
        // by now.
        const auto conflict = FindSaveConflict (state, draft, asNew);

        if (conflict.has_value() && confirmed == nullptr)
            return juce::Result::fail ("A mapping already exists: " + conflict->file.getFileName()
                                       + ". Confirm overwrite before saving.");

        // A confirmation covers one file with one exact text. If either differs from what is there
        // now, the user agreed to overwrite something else and must be asked again.
        if (conflict.has_value() && (confirmed->file != conflict->file || confirmed->contents != conflict->contents))
            return juce::Result::fail ("The destination mapping changed. Save again to confirm the current file.");

        // The conflict the user confirmed has gone, for instance because the file was deleted or
        // renamed, so the confirmation no longer describes this save.
        if (! conflict.has_value() && confirmed != nullptr)
            return juce::Result::fail ("The destination mapping changed. Save again before overwriting.");

        Mapping* overwritten = nullptr;

        // Looks for the mapping that owns the conflicting file. There may be none, as with a file
        // that was skipped on load; overwritten then stays null and the file is left to the
        // writer, which receives the same confirmation.
        if (conflict.has_value())
            for (auto& m : state.presets)
                if (const auto file = state.files.find (m.id); file != state.files.end() && file->second == conflict->file)
                {
                    overwritten = &m;
                    break;
                }

        // Must run before draft.id is replaced below, as it records where the copy came from. A
        // copy saved over its own original is excluded, or the mapping would name itself as its
        // source.
        if (draft.builtIn || (asNew && (overwritten == nullptr || overwritten->id != draft.id)))
            draft.sourcePresetId = draft.id;

        // The draft takes over the identity of the mapping it replaces, so selections that hold
        // that id now resolve to the new content. Its revision goes on from there too: saving over
        // a mapping at 7 gives 8, whatever the draft had.
        if (overwritten != nullptr)
        {
            draft.id = overwritten->id;
            draft.revision = overwritten->revision;
        }
        else if (! draft.builtIn && ! asNew)
        {
            // An ordinary save of a user mapping, possibly under a new name: it keeps its id and
            // its place in the list.
            overwritten = findUserMapping (state, draft.id);
        }

        // Null here means a new mapping, made from a built-in or by asNew. It gets a fresh id and
        // starts at revision 1.
        if (overwritten == nullptr)
        {
            draft.id = MakeUserMappingId();
            draft.builtIn = false;
            draft.revision = 1;
            state.presets.push_back (draft);
        }
        else
        {
            // Checked before the increment, so the revision never passes maxMappingRevision and a
            // mapping at the limit is left unchanged.
            if (draft.revision == maxMappingRevision)
                return revisionLimitReached();

            draft.builtIn = false;
            draft.revision += 1;
            *overwritten = draft;
        }

        newId = draft.id;
        return juce::Result::ok();
    };

    const auto result = ApplyUserPresetChange (change, confirmed);

    if (result.wasOk())
        savedId = newId;

    return result;
}

//==============================================================================
bool IsCopyNameTaken (const MappingStore& store, const MappingStore::State& state, const Mapping& mapping)
{
    // Gathers all the names for a single question. A loop over many mappings should keep one
    // CopyNames instead, as ImportUserPresets does.
    return CopyNames (store, state).isTaken (mapping.name);
}

juce::Result MappingStore::ImportUserPresets (const juce::String& json, ImportConflict policy, std::vector<std::string>& importedIds)
{
    juce::var document;

    if (const auto parsed = ParseMappingJson (json, document); parsed.failed())
        return parsed;

    if (! IsSchemaVersionOne (document))
        return juce::Result::fail ("Unsupported mapping import schema.");

    juce::Array<juce::var> presetValues;

    // A "preset" property wins over a "presets" list when a document has both. If neither gives a
    // value, the array stays empty and is refused below.
    if (auto* object = document.getDynamicObject(); object != nullptr && object->hasProperty ("preset"))
        presetValues.add (document["preset"]);
    else if (const auto* list = document["presets"].getArray())
        presetValues = *list;

    if (presetValues.isEmpty())
        return juce::Result::fail ("No mapping presets to import.");

    if (presetValues.size() > maxImportPresets)
        return juce::Result::fail (tooManyPresetsMessage);

    // The whole document is parsed before the transaction begins, so one bad preset refuses the
    // import without the folder lock being taken.
    std::vector<Mapping> presets;

    for (const auto& value : presetValues)
    {
        Mapping m;

        if (const auto parsed = ParseMapping (value, m); parsed.failed())
            return parsed;

        if (! toJuceString (m.id).startsWith ("user."))
            return juce::Result::fail ("Imports cannot override built-in IDs.");

        presets.push_back (std::move (m));
    }

    std::vector<std::string> ids;

    const auto change = [&] (State& state) -> juce::Result
    {
        ids.clear();
        // Filled only for AddAsCopy, because gathering the names walks over all mappings. It must
        // be built inside the change to reflect the state just loaded.
        std::optional<CopyNames> copyNames;

        if (policy == ImportConflict::AddAsCopy)
            copyNames.emplace (*this, state);

        // Each preset is copied, which leaves the parsed list as it was. Presets appended earlier
        // in this loop count as existing: if a document holds one new id twice, Refuse fails at
        // the second, while Replace puts the second over the first and lists the id twice in ids.
        for (auto p : presets)
        {
            if (policy == ImportConflict::AddAsCopy)
            {
                p.id = MakeUserMappingId();
                p.revision = 1;

                if (! copyNames->takeFreeName (p))
                    return juce::Result::fail ("Cannot find an available copy name. Rename the mapping before importing.");

                // The copy has its new id and free name by now, so it cannot clash with the list
                // it joins.
                state.presets.push_back (p);
            }
            else if (auto* existing = findUserMapping (state, p.id); existing == nullptr)
            {
                state.presets.push_back (p);
            }
            else if (policy == ImportConflict::Refuse)
            {
                return juce::Result::fail ("Mapping ID already exists: " + toJuceString (p.id));
            }
            else
            {
                if (existing->revision == maxMappingRevision)
                    return revisionLimitReached();

                // The revision in the document is ignored on a replacement and counted on from the
                // stored one: a stored 4 becomes 5 even if the import says 1. A draft opened at 4
                // is then refused by SaveUserPreset.
                p.revision = existing->revision + 1;
                *existing = p;
            }

            ids.push_back (p.id);
        }

        return juce::Result::ok();
    };

    const auto result = ApplyUserPresetChange (change, nullptr);

    if (result.wasOk())
        importedIds = ids;

    return result;
}

juce::Result MappingStore::ImportUserPresetsFromFile (const juce::File& file, ImportConflict policy, std::vector<std::string>& importedIds)
{
    juce::String text;

    // A file that cannot be read gets a message suited to a file the user picked; other failures
    // keep their reason and add the file name.
    if (const auto read = ReadMappingFileText (file, text); read.failed())
        return read.getErrorMessage() == cannotReadMappingFile
                 ? juce::Result::fail ("Cannot read the selected mapping file.")
                 : juce::Result::fail ("Ignored " + file.getFileName() + ": " + read.getErrorMessage());

    return ImportUserPresets (text, policy, importedIds);
}

//==============================================================================
juce::Result MappingStore::CreateUserPreset (Mapping mapping, std::string& newId)
{
    // The id is fixed before the transaction so that it can be reported afterwards. An id given by
    // the caller is kept, and CheckUserMappings refuses it if it is taken or is not a user id.
    if (mapping.id.empty())
        mapping.id = MakeUserMappingId();

    const auto result = ApplyUserPresetChange ([&mapping] (State& state)
                                               {
                                                   state.presets.push_back (mapping);
                                                   return juce::Result::ok();
                                               }, nullptr);
    if (result.wasOk())
        newId = mapping.id;

    return result;
}

juce::Result MappingStore::UpdateUserPreset (Mapping mapping)
{
    return ApplyUserPresetChange ([&mapping] (State& state)
                                  {
                                      auto* found = findUserMapping (state, mapping.id);

                                      if (found == nullptr)
                                          return juce::Result::fail ("Only existing user mappings can be edited.");

                                      if (found->revision == maxMappingRevision)
                                          return revisionLimitReached();

                                      // Whatever revision the caller passed is replaced, so an
                                      // update is not refused for being based on an older one;
                                      // SaveUserPreset is the path that compares them.
                                      mapping.revision = found->revision + 1;
                                      mapping.name = toStdString (toJuceString (mapping.name).trim());
                                      *found = mapping;
                                      return juce::Result::ok();
                                  }, nullptr);
}

juce::Result MappingStore::DeleteUserPreset (const std::string& id)
{
    return ApplyUserPresetChange ([&id] (State& state)
                                  {
                                      const auto it = std::find_if (state.presets.begin(), state.presets.end(),
                                                                    [&id] (const Mapping& m) { return m.id == id; });

                                      if (it == state.presets.end())
                                          return juce::Result::fail ("Only existing user mappings can be deleted.");

                                      // Only the list entry goes; its record in state.files stays.
                                      // The writer learns of the deletion from the difference
                                      // between next and previous.
                                      state.presets.erase (it);
                                      return juce::Result::ok();
                                  }, nullptr);
}
} // namespace DrumMidi
