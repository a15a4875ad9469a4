#pragma once

#include "analysis/WaveformSource.h"

#include <map>
#include <memory>

/** The peak sources of the captured WAV files of one non-ARA document: one per file path,
    shared by every clip view of that file, read again when the file changed on disk (another
    modification time or size).

    At most maxIdleEntries entries are kept unless more files than that are shown at once: the
    least recently asked-for file that no view holds goes first. Owned by the document's global
    state; clip views may keep a source past the cache. Message thread only.
*/
class ClipWaveformCache
{
public:
    static constexpr int maxIdleEntries = 20;

    ClipWaveformCache() = default;
    /** worker is shared by every source this cache makes; tests pass one that does not run. */
    explicit ClipWaveformCache (std::shared_ptr<zantic::waveform::Worker> worker);
    ~ClipWaveformCache();

    //==============================================================================
    /** The file's peak source; a missing or unreadable file gives a source that turns unreadable
        without channels once the worker tried it. */
    std::shared_ptr<zantic::waveform::Source> getSource (const juce::String& filePath);

    /** Drops idle entries, least recently used first, while more than maxIdleEntries remain. */
    void trim();

    //==============================================================================
    int getNumEntries() const noexcept   { return (int) entries.size(); }
    bool contains (const juce::String& filePath) const   { return entries.count (filePath) != 0; }

private:
    struct Entry
    {
        std::shared_ptr<zantic::waveform::Source> source;
        juce::int64 modificationTime = 0;   // ms since 1970
        juce::int64 size = 0;               // bytes
        juce::int64 lastUse = 0;
        bool valid = false;
    };

    std::shared_ptr<zantic::waveform::Worker> worker;
    std::map<juce::String, Entry> entries;
    juce::int64 useCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipWaveformCache)
};
