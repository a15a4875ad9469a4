/*
 * Builds and reads the raw material of the mapping tests: files byte for byte, mapping documents
 * as JSON text, and folder snapshots and id lists that compare with plain equality. It can also
 * cap the size of files the process writes for the length of a scope, so that a test can make
 * saving fail.
 */
#include "MappingTestSupport.h"

#include <csignal>

namespace mappingtest
{
void writeRaw (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
}

std::string readRaw (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString().toStdString();
}

// Nothing is escaped or checked, so a caller can produce malformed or out-of-range documents on
// purpose. extraMembers is inserted straight after the revision and must bring its own leading
// comma.
std::string document (const std::string& id, const std::string& name, int revision, const std::string& notes,
                      const std::string& extraMembers)
{
    juce::StringArray values;
    values.addTokens (notes, ",", "");
    std::string noteMembers;

    for (int i = 0; i < values.size(); ++i)
    {
        // Fewer values than drum classes leave the last keys out; surplus ones get made-up keys
        // from their index, such as "extra12".
        const auto key = i < DrumMidi::numDrumClasses ? std::string (DrumMidi::DrumClassKeys()[(size_t) i])
                                                      : "extra" + std::to_string (i);
        noteMembers += (i > 0 ? ", \"" : "\"") + key + "\": " + values[i].trim().toStdString();
    }

    return "{\"schemaVersion\": 1, \"preset\": {\"id\": \"" + id + "\", \"name\": \"" + name
         + "\", \"revision\": " + std::to_string (revision) + extraMembers + ", \"notes\": {" + noteMembers + "}}}";
}

DrumMidi::Mapping mapping (const std::string& id, const std::string& name, int firstNote, int revision)
{
    DrumMidi::Mapping m;
    m.id = id;
    m.name = name;
    m.notes[0] = firstNote;
    m.revision = revision;
    return m;
}

std::map<std::string, std::string> snapshot (const juce::File& folder)
{
    std::map<std::string, std::string> entries;

    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        entries[entry.getFileName().toStdString()] = entry.isDirectory() ? std::string ("<dir>") : readRaw (entry);

    return entries;
}

std::vector<std::string> idsOf (const std::vector<DrumMidi::Mapping>& mappings)
{
    std::vector<std::string> ids;

    for (const auto& m : mappings)
        ids.push_back (m.id);

    return ids;
}

std::vector<std::string> userIds (const DrumMidi::MappingStore& store)
{
    return idsOf (store.GetUserPresets().presets);
}
ScopedFileSizeLimit::ScopedFileSizeLimit (long long bytes)
{
    previousHandler = std::signal (SIGXFSZ, SIG_IGN);   // a failed write, not a killed process
    ::getrlimit (RLIMIT_FSIZE, &previous);
    // The hard limit stays as it was, because an unprivileged process could not raise it again
    // afterwards.
    rlimit limited { (rlim_t) bytes, previous.rlim_max };
    ::setrlimit (RLIMIT_FSIZE, &limited);
}

// The limit goes back before the handler, so the signal is still ignored for as long as the cap is
// in force.
ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);
}
} // namespace mappingtest
