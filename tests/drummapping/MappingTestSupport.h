#pragma once

#include "drummapping/MappingStore.h"

#include "common/ScopedLogCapture.h"

#include <map>
#include <string>

#include <sys/resource.h>

/** Helpers shared by the mapping tests: raw files, folder snapshots, captured log lines. */
namespace mappingtest
{
/** Writes the bytes of a UTF-8 text as they stand (no line-end conversion). */
void writeRaw (const juce::File&, const std::string& bytes);
std::string readRaw (const juce::File&);

/** A mapping document as a hand-written file would hold it. */
std::string document (const std::string& id, const std::string& name, int revision = 1,
                      const std::string& notes = "36, 38, 42, 46, 43, 47, 50, 49, 51",
                      const std::string& extraMembers = {});

DrumMidi::Mapping mapping (const std::string& id, const std::string& name, int firstNote = 36, int revision = 1);

/** Every entry of a folder (hidden ones too), name to bytes; folders show as "<dir>". */
std::map<std::string, std::string> snapshot (const juce::File& folder);

std::vector<std::string> idsOf (const std::vector<DrumMidi::Mapping>&);
std::vector<std::string> userIds (const DrumMidi::MappingStore&);

/** Counts the change messages a store delivers (they are asynchronous; flush() delivers them). */
struct ChangeCounter  : juce::ChangeListener
{
    explicit ChangeCounter (DrumMidi::MappingStore& s) : store (s) { store.addChangeListener (this); }
    ~ChangeCounter() override { store.removeChangeListener (this); }

    int flush() { store.dispatchPendingMessages(); return count; }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    DrumMidi::MappingStore& store;
    int count = 0;
};

/** Makes writes to files past this many bytes fail (as on a full disk) while it exists. */
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (long long bytes);
    ~ScopedFileSizeLimit();

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** Collects log lines while it exists. */
using LogCapture = zantic::test::ScopedLogCapture;
} // namespace mappingtest
