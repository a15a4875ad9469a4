/*
 * Keeps analysis results and spectrograms in one hash map guarded by a mutex. Storing either kind
 * under a key clears the other, so a lookup for the wrong kind gives null, just as a missing key
 * does. Exact lookups go through the hash, while questions about a source or a track scan the
 * entries. Renaming takes entries out and files them again, because a key cannot be changed inside
 * the map.
 */
#include "model/ResultsRegistry.h"

#include <functional>
#include <vector>

namespace
{
std::string cutAtFirstTilde (const std::string& region)
{
    // "a~1" and "a~2" both give "a". Without a tilde, find returns npos and substr keeps the whole
    // name.
    return region.substr (0, region.find ('~'));
}
} // namespace

bool ResultsRegistry::Key::operator== (const Key& other) const noexcept
{
    return notify == other.notify && layer == other.layer && region == other.region && track == other.track;
}

// Must use no field that operator== ignores, or equal keys could hash differently and entries
// would not be found.
size_t ResultsRegistry::KeyHash::operator() (const Key& key) const noexcept
{
    auto hash = std::hash<std::string>() (key.region);
    // Each step depends on the hash so far, so the order of the fields counts and swapping region
    // and track generally gives another value.
    const auto mix = [&hash] (size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };
    mix (std::hash<std::string>() (key.track));
    mix (std::hash<int>() (key.notify));
    mix (std::hash<int>() (key.layer));
    return hash;
}

void ResultsRegistry::putResults (const Key& key, Results results)
{
    const std::lock_guard<std::mutex> lock (mutex);
    auto& entry = entries[key];
    entry.results = std::move (results);
    entry.spectrogram.reset();
}

void ResultsRegistry::putSpectrogram (const Key& key, Spectrogram layer)
{
    const std::lock_guard<std::mutex> lock (mutex);
    auto& entry = entries[key];
    entry.results.reset();
    entry.spectrogram = std::move (layer);
}

ResultsRegistry::Results ResultsRegistry::findResults (const Key& key) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Uses find because operator[] would insert an empty entry, which a const lookup cannot do.
    const auto it = entries.find (key);
    return it != entries.end() ? it->second.results : nullptr;
}

ResultsRegistry::Spectrogram ResultsRegistry::findSpectrogram (const Key& key) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto it = entries.find (key);
    return it != entries.end() ? it->second.spectrogram : nullptr;
}

void ResultsRegistry::erase (const Key& key)
{
    const std::lock_guard<std::mutex> lock (mutex);
    entries.erase (key);
}

ResultsRegistry::Results ResultsRegistry::findSourceResults (const Key& key) const
{
    const auto source = cutAtFirstTilde (key.region);
    const std::lock_guard<std::mutex> lock (mutex);

    // The first match ends the search, even if its results are null. With several matches, the
    // map's unspecified order decides.
    for (const auto& [entryKey, entry] : entries)
        if (entryKey.track == key.track && entryKey.notify == key.notify && entryKey.layer == key.layer
            && cutAtFirstTilde (entryKey.region) == source)
            return entry.results;

    return nullptr;
}

bool ResultsRegistry::hasOtherRegionResults (const std::string& track, const std::string& region) const
{
    const std::lock_guard<std::mutex> lock (mutex);

    // The results pointer is checked too, because dropTrackResults leaves emptied entries behind.
    for (const auto& [entryKey, entry] : entries)
        if (entryKey.track == track && entryKey.notify == 1 && entryKey.layer == 0
            && entryKey.region != region && entry.results != nullptr)
            return true;

    return false;
}

void ResultsRegistry::dropTrackResults (const std::string& track)
{
    const std::lock_guard<std::mutex> lock (mutex);

    for (auto& [entryKey, entry] : entries)
        if (entryKey.layer == 0 && entryKey.track == track)
            entry.results.reset();
}

// The caller must already hold the mutex: std::mutex is not recursive, so it cannot be locked
// again here.
template <typename Predicate, typename MakeKey>
void ResultsRegistry::moveEntriesLocked (Predicate&& matches, MakeKey&& newKeyFor)
{
    // Keys are collected first, since inserting while walking the map could rehash it and
    // invalidate the iterators.
    std::vector<Key> toMove;

    for (const auto& item : entries)
        if (matches (item.first))
            toMove.push_back (item.first);

    for (const auto& oldKey : toMove)
    {
        // A copy, not a reference, because the entry is erased before its contents are filed
        // again.
        auto moved = entries[oldKey];
        entries.erase (oldKey);

        // An entry already under the new key loses both its pointers to the moved one.
        auto& target = entries[newKeyFor (oldKey)];
        target.results = std::move (moved.results);
        target.spectrogram = std::move (moved.spectrogram);
    }
}

void ResultsRegistry::renameTrack (const std::string& oldTrack, const std::string& newTrack)
{
    if (oldTrack == newTrack)
        return;

    const std::lock_guard<std::mutex> lock (mutex);
    // The key is passed by value and only its track changed, so region, notify and layer carry
    // over.
    moveEntriesLocked ([&] (const Key& k) { return k.track == oldTrack; },
                       [&] (Key k) { k.track = newTrack; return k; });
}

void ResultsRegistry::renameRegion (const std::string& track, const std::string& oldRegion, const std::string& newRegion)
{
    if (oldRegion == newRegion)
        return;

    const std::lock_guard<std::mutex> lock (mutex);
    // Matches any notify and layer, so the region's results and spectrograms move together.
    moveEntriesLocked ([&] (const Key& k) { return k.track == track && k.region == oldRegion; },
                       [&] (Key k) { k.region = newRegion; return k; });
}
