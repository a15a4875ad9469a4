#pragma once

#include "model/AAudioToPitch.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class SpectrogramBase;

/** The note model's analysis results and spectrogram layers, per region.

    Any thread: every operation holds the registry's mutex for its whole work and hands out shared
    pointers that stay valid after it is released. Nothing here calls out of the registry, so the
    mutex is never held while listeners or a document state run.
*/
class ResultsRegistry
{
public:
    using Results = std::shared_ptr<AAudioToPitch::OutputResults>;
    using Spectrogram = std::shared_ptr<SpectrogramBase>;

    struct Key
    {
        std::string region, track;
        int notify = 1;   // 0: stored silently (the controller's per-source spectrograms)
        int layer = 0;    // 0 results, 1 spectrogram

        bool operator== (const Key& other) const noexcept;
        bool operator!= (const Key& other) const noexcept   { return ! operator== (other); }
    };

    struct KeyHash
    {
        size_t operator() (const Key& key) const noexcept;
    };

    struct Entry
    {
        Results results;
        Spectrogram spectrogram;
    };

    ResultsRegistry() = default;

    //==============================================================================
    /** Finds or makes the entry: it gets the results and loses any spectrogram. */
    void putResults (const Key& key, Results results);
    /** Finds or makes the entry: it gets the layer and loses any results. */
    void putSpectrogram (const Key& key, Spectrogram layer);

    Results findResults (const Key& key) const;
    Spectrogram findSpectrogram (const Key& key) const;
    void erase (const Key& key);

    /** Results of the first entry with the key's track, notify and layer whose region is the
        key's region when both are cut at their first "~": another region of the same source. */
    Results findSourceResults (const Key& key) const;

    /** Whether a results entry (notify 1, layer 0) of the exact track other than the given region
        holds results. */
    bool hasOtherRegionResults (const std::string& track, const std::string& region) const;

    /** Empties the results of every results entry of the track; the entries stay. */
    void dropTrackResults (const std::string& track);

    /** Moves every entry of the old track to the new one. */
    void renameTrack (const std::string& oldTrack, const std::string& newTrack);
    /** Moves every entry of track and old region to the new region. */
    void renameRegion (const std::string& track, const std::string& oldRegion, const std::string& newRegion);

private:
    mutable std::mutex mutex;
    std::unordered_map<Key, Entry, KeyHash> entries;

    template <typename Predicate, typename MakeKey>
    void moveEntriesLocked (Predicate&& matches, MakeKey&& newKeyFor);

    JUCE_DECLARE_NON_COPYABLE (ResultsRegistry)
};
