/*
 * Loads mappings from a folder of JSON files and saves a changed set back as one transaction.
 * Loading pairs each accepted mapping with the file it came from, and that record later decides
 * where the mapping is saved. Saving compares the previous and next states, plans one operation
 * per changed or removed mapping, and only then touches the mapping files. A problem found while
 * planning ends the save with those files as they were; a failed step during the commit starts an
 * undo of the steps made so far.
 */
#include "drummapping/MappingStore.h"

#include "drummapping/MappingFiles.h"

#include <algorithm>

// The store's reader and writer of the mapping folder. File paths are compared with juce::File
// equality, i.e. as the file system compares them: on a case-sensitive system "Kit.json" and
// "kit.json" are two files, and treating them as one could delete another mapping's file.

namespace DrumMidi
{
namespace
{
    constexpr int maxFileNameCharacters = 128;
    constexpr size_t maxFileNameBytes = 240;   // before ".json", well inside the 255 bytes Linux allows

    /** A pasted tab or line break has no place in a file name. */
    juce::String withoutControlCharacters (const juce::String& name)
    {
        // Characters are dropped, not replaced: a tab between "My" and "Kit" gives "MyKit".
        juce::String kept;

        for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
            if (const auto c = *p; c >= 0x20 && ! (c >= 0x7f && c <= 0x9f))
                kept += c;

        return kept;
    }

    bool isLegacyListDocument (const juce::var& document)
    {
        // Indexing a var by a missing name yields a void var, so a document without either of the
        // two keys simply fails the test.
        auto* object = document.getDynamicObject();
        return object != nullptr && ! object->hasProperty ("preset")
            && document["userPresets"].isArray() && document["activeByProduct"].isObject();
    }

    /** One planned file operation of the writer. */
    struct PlannedFile
    {
        juce::File target;
        std::unique_ptr<juce::TemporaryFile> temporary;   // null for a deletion
        // The target's bytes before the commit, meaningful only when existed is true.
        juce::MemoryBlock previousContent;
        bool existed = false;
        juce::File oldFile;                                // set when the mapping changes file
        juce::MemoryBlock oldFileContent;
        // Set in phase 2 once the old file bears the target's name, so the undo knows whether to
        // rename it back.
        bool moved = false;
    };

    // Reads the bytes an undo would need. A file that cannot be read could not be restored either,
    // so the save is refused while nothing has changed yet.
    juce::Result readForRollback (const juce::File& file, juce::MemoryBlock& content)
    {
        const auto result = ReadMappingFile (file, content);
        return result.wasOk() ? result : juce::Result::fail ("Cannot write mapping file: " + file.getFileName());
    }
} // namespace

//==============================================================================
juce::Result MappingStore::LoadUserPresets (State& state, juce::StringArray& warnings) const
{
    state = {};

    // A folder that does not exist yet means no user mappings, not an error.
    if (folder == juce::File() || ! folder.exists())
        return juce::Result::ok();

    if (! folder.isDirectory())
        return juce::Result::fail ("Mapping folder is not a directory: " + folder.getFullPathName());

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.json");

    // Code point order, so the list order is the same on every machine.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compare (b.getFileName()) < 0; });

    // Seeded with the built-in ids and handed to the check for each file in sorted order, so the
    // outcome for clashing files does not depend on the order the disk lists them in.
    auto knownIds = BuiltInMappingIds();

    for (const auto& file : files)
    {
        juce::String text;
        auto result = ReadMappingFileText (file, text);
        juce::var document;

        // Each step runs only while the result is still ok, so the first failure skips the rest
        // and its message ends up in the warning below.
        if (result.wasOk())
            result = ParseMappingJson (text, document);

        if (result.wasOk() && ! IsSchemaVersionOne (document))
            result = juce::Result::fail ("Unsupported mapping schema.");

        // Skipped without a warning, but only after the schema test: a list document of another
        // schema version is reported like any other bad file.
        if (result.wasOk() && isLegacyListDocument (document))
            continue;

        Mapping mapping;

        if (result.wasOk())
            result = ParseMapping (document["preset"], mapping);

        if (result.wasOk())
            result = CheckNextUserMapping (mapping, knownIds);

        if (result.wasOk())
            state.presets.push_back (mapping);

        if (result.failed())
        {
            warnings.add ("Ignored " + file.getFileName() + ": " + result.getErrorMessage());
            continue;
        }

        // Reached only by accepted mappings, so every preset in the state has a file recorded
        // under its id.
        state.files[mapping.id] = file;
    }

    return juce::Result::ok();
}

// A user mapping that keeps its name keeps its file, whatever that file is called. "Kit" loaded
// from "my-kit.json" stays there when only its description changes; renamed to "Kit 2", it gets
// "Kit 2.json". A new mapping is also filed by its name.
juce::File MappingStore::TargetFileFor (const State& state, const Mapping& mapping) const
{
    for (const auto& m : state.presets)
    {
        if (m.id != mapping.id)
            continue;

        const auto recorded = state.files.find (m.id);

        if (! m.builtIn && m.name == mapping.name && recorded != state.files.end())
            return recorded->second;

        break;
    }

    return FileNamedAfter (mapping.name);
}

juce::File MappingStore::FileNamedAfter (const std::string& mappingName) const
{
    auto name = withoutControlCharacters (juce::File::createLegalFileName (toJuceString (mappingName)))
                    .substring (0, maxFileNameCharacters);

    // A file name holds at most 255 bytes however few characters they are; cut at a character.
    while (name.getNumBytesAsUTF8() > maxFileNameBytes)
        name = name.dropLastCharacters (1);

    if (name.isEmpty())
        name = "Drum mapping";

    // Not getChildFile: it takes a name starting with "~" for a path from a home folder.
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name + ".json");
}

//==============================================================================
juce::Result MappingStore::WriteUserPresets (State& next, const State& previous, const SaveConflict* confirmed)
{
    std::vector<PlannedFile> plan;

    // Phase 1: every new content goes to a temporary file; no mapping file is touched yet.
    for (const auto& m : next.presets)
    {
        // Mappings whose content text is unchanged get no plan entry, so their files are neither
        // read nor rewritten.
        if (const auto* before = previous.Find (m.id))
            if (MappingContentText (*before) == MappingContentText (m))
                continue;

        const auto target = TargetFileFor (previous, m);

        if (target.isDirectory())
            return juce::Result::fail ("A folder already exists at " + target.getFileName());

        const auto recorded = previous.files.find (m.id);
        const bool hasRecordedFile = recorded != previous.files.end();
        const bool isOwnFile = hasRecordedFile && recorded->second == target;

        PlannedFile entry;
        entry.target = target;
        entry.existed = target.existsAsFile();

        // A mapping may replace its own recorded file freely. Any other existing file needs a
        // confirmation for this very file, and its text must still equal what the user was asked
        // about; a file edited in the meantime is refused.
        if (entry.existed && ! isOwnFile)
        {
            juce::String currentText;
            const bool confirmedHere = confirmed != nullptr && confirmed->file == target
                                    && ReadMappingFileText (target, currentText).wasOk()
                                    && currentText == confirmed->contents;

            if (! confirmedHere)
                return juce::Result::fail ("A mapping file already exists: " + target.getFileName()
                                           + ". Confirm overwrite before saving.");
        }

        for (const auto& earlier : plan)
            if (earlier.target == target)
                return juce::Result::fail ("Mapping filenames must be unique: " + target.getFileName());

        if (entry.existed)
        {
            const auto readable = readForRollback (target, entry.previousContent);

            if (readable.failed())
                return readable;
        }

        if (hasRecordedFile && recorded->second != target)
        {
            entry.oldFile = recorded->second;
            const auto readable = readForRollback (entry.oldFile, entry.oldFileContent);

            if (readable.failed())
                return readable;
        }

        // The plan owns the temporary file, and juce::TemporaryFile deletes it on destruction, so
        // the early returns of this phase leave no temporaries behind.
        entry.temporary = std::make_unique<juce::TemporaryFile> (target, TemporarySiblingFile (target));

        if (! WriteMappingFileText (entry.temporary->getFile(), MappingDocumentText (m)))
            return juce::Result::fail ("Cannot write mapping file: " + target.getFileName());

        plan.push_back (std::move (entry));
        // Recorded before the commit, so after a failed result next.files does not describe the
        // folder and next must not be adopted.
        next.files[m.id] = target;
    }

    for (const auto& m : previous.presets)
    {
        if (next.Find (m.id) != nullptr)
            continue;

        const auto recorded = previous.files.find (m.id);

        // A removed mapping without a recorded file has nothing to delete on disk.
        if (recorded != previous.files.end())
        {
            PlannedFile entry;
            entry.target = recorded->second;
            entry.existed = entry.target.existsAsFile();   // one already gone counts as deleted

            if (entry.existed)
            {
                const auto readable = readForRollback (entry.target, entry.previousContent);

                if (readable.failed())
                    return readable;
            }

            plan.push_back (std::move (entry));
        }

        next.files.erase (m.id);
    }

    // Phase 2: commit in plan order; the first failure undoes this entry and all before it.
    for (size_t i = 0; i < plan.size(); ++i)
    {
        auto& entry = plan[i];

        if (beforeCommitHook != nullptr)
            beforeCommitHook (entry.target);

        bool ok = true;

        if (entry.oldFile != juce::File())
        {
            // The target must be gone before the rename, and the rename runs only if that deletion
            // worked. Saving "Kit" as "Studio" renames "Kit.json" to "Studio.json" here; the new
            // content replaces it in the next step.
            ok = (! entry.existed || entry.target.deleteFile()) && RenameFile (entry.oldFile, entry.target);
            entry.moved = ok;
        }

        if (ok)
            ok = entry.temporary != nullptr ? entry.temporary->overwriteTargetFileWithTemporary()
                                            : entry.target.deleteFile();

        if (ok)
            continue;

        // Counts down from i to 0, newest first: a failure at i = 2 undoes 2, 1 and 0. The test
        // compares before it decrements, so the unsigned index ends the loop at 0. Entry i is
        // included because it may have been renamed or deleted before it failed.
        for (size_t j = i + 1; j-- > 0;)
        {
            auto& undo = plan[j];

            // The rename is undone before the target's former content is restored; the other way
            // round, that content would be moved to the old file name.
            if (undo.moved)
            {
                if (! RenameFile (undo.target, undo.oldFile))
                {
                    juce::Logger::writeToLog ("Could not undo mapping rename: " + undo.target.getFullPathName());
                    // The target is now the only file holding this mapping, so it is left alone
                    // rather than overwritten or deleted.
                    continue;
                }

                RestoreFileContent (undo.oldFile, undo.oldFileContent);
            }

            if (undo.existed)
                RestoreFileContent (undo.target, undo.previousContent);
            else if (undo.target.existsAsFile())
                undo.target.deleteFile();
        }

        return juce::Result::fail ("Cannot save mapping file: " + entry.target.getFileName());
    }

    return juce::Result::ok();
}
} // namespace DrumMidi
