#pragma once

#include "playback/PlaybackCacheLease.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace zantic::ara
{
/** Serves an audio source's playback cache as a JUCE reader. In realtime (lenient) missing
    blocks read as silence; offline (strict) a read succeeds only when its whole range is
    prepared, and otherwise gives silence for all of it.

    The thread that renders owns it. It holds a lease only from a player's seek to the end of
    its render, so no snapshot is pinned between blocks.
*/
class CachedPlaybackReader  : public juce::AudioFormatReader
{
public:
    /** The source's format: its rate, channel count and length in samples. */
    CachedPlaybackReader (PlaybackCache& cache, double sampleRate, int numChannels, juce::int64 lengthInSamples);
    ~CachedPlaybackReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    //==============================================================================
    /** Drops a held lease and holds one on the cache's latest snapshot; all reads count as ok again. */
    void takeLease() noexcept;
    void dropLease() noexcept;
    const PlaybackCacheLease& getHeldLease() const noexcept   { return heldLease; }
    bool holdsLease() const noexcept                           { return heldLease.isHeld(); }

    /** The reads from the held lease, or the one read from a temporary lease. */
    bool readFromLease (const PlaybackCacheLease&, float* const* destinations, int numDestinations,
                        int destinationOffset, juce::int64 startSample, int numSamples) const noexcept;

    PlaybackCache& getCache() const noexcept   { return *cache; }

    //==============================================================================
    bool allReadsOk = true;   // since the lease was taken
    bool strict = false;      // offline: set by the renderer before each render

private:
    PlaybackCache* cache;   // not owned; the audio source's
    PlaybackCacheLease heldLease;

    JUCE_DECLARE_NON_COPYABLE (CachedPlaybackReader)
};
} // namespace zantic::ara
