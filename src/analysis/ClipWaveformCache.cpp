/*
 * Hands out one shared peak source per file path and has it read again when the file's time or
 * size differs from the last request. getSource looks up or creates the entry, compares the
 * stamps, marks it as just used and trims the cache. The worker is made on first need and shared
 * by the sources.
 */
#include "analysis/ClipWaveformCache.h"

using zantic::waveform::Source;

ClipWaveformCache::ClipWaveformCache (std::shared_ptr<zantic::waveform::Worker> workerToUse)
    : worker (std::move (workerToUse))
{
}

ClipWaveformCache::~ClipWaveformCache()
{
    // Views may still hold sources: they stay alive, without readers.
    for (auto& [path, entry] : entries)
        entry.source->detachReader();

    entries.clear();
    worker.reset();
}

std::shared_ptr<Source> ClipWaveformCache::getSource (const juce::String& filePath)
{
    auto& entry = entries[filePath];

    // A relative path names no file here (juce::File wants absolute ones).
    const auto file = juce::File::isAbsolutePath (filePath) ? juce::File (filePath) : juce::File();
    const bool exists = file.existsAsFile();
    const auto modificationTime = exists ? file.getLastModificationTime().toMilliseconds() : (juce::int64) 0;
    const auto size = exists ? file.getSize() : (juce::int64) 0;

    if (entry.source == nullptr)
    {
        if (worker == nullptr)
            worker = std::make_shared<zantic::waveform::Worker>();

        entry.source = std::make_shared<Source> (worker, true);
    }

    // A missing file counts as time 0 and size 0, so it is set once and again when it appears. The
    // Source object stays the same, so views holding it follow the change.
    if (! entry.valid || modificationTime != entry.modificationTime || size != entry.size)
    {
        entry.source->setPendingFile (filePath);
        entry.modificationTime = modificationTime;
        entry.size = size;
        entry.valid = true;
    }

    entry.lastUse = ++useCounter;

    // This copy raises the use count to 2, which keeps trim from erasing the entry being returned.
    auto source = entry.source;
    trim();
    return source;
}

void ClipWaveformCache::trim()
{
    while ((int) entries.size() > maxIdleEntries)
    {
        auto oldest = entries.end();

        // A use count of 1 means that only the cache holds the source. If views hold them all, the
        // map stays over the limit.
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->second.source.use_count() == 1 && (oldest == entries.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;

        if (oldest == entries.end())
            return;

        entries.erase (oldest);
    }
}
