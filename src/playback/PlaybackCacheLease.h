#pragma once

#include "playback/PlaybackCache.h"

/** A wait-free hold on the snapshot that a playback cache has published: while it lives the
    snapshot and its blocks stay valid, and publishing goes on without it.

    Any thread; never blocks, never allocates. Held for at most one render.
*/
class PlaybackCacheLease
{
public:
    PlaybackCacheLease() noexcept = default;
    explicit PlaybackCacheLease (PlaybackCache&) noexcept;
    ~PlaybackCacheLease()   { release(); }

    PlaybackCacheLease (PlaybackCacheLease&&) noexcept;
    PlaybackCacheLease& operator= (PlaybackCacheLease&&) noexcept;

    void release() noexcept;
    bool isHeld() const noexcept   { return snapshot != nullptr; }

    //==============================================================================
    /** The snapshot was made for this format. */
    bool matches (double sampleRate, int channels) const noexcept;
    /** Every block of [start, end), clamped to the length, is present and valid for the cache's
        current content revision, in a snapshot of exactly this format. An empty range is ready. */
    bool isRangeReady (double sampleRate, int channels, juce::int64 length, juce::int64 start, juce::int64 end) const noexcept;
    /** Outside the table, or without samples. */
    bool isBlockMissing (juce::int64 blockIndex) const noexcept;
    /** The entry of a present block, else null. */
    const BlockEntry* presentBlock (juce::int64 blockIndex) const noexcept;

    /** Copies count samples from the source position into each non-null destination channel,
        source channel firstChannel + c into destination c. Positions outside the source and
        channels the cache lacks read as zeros; so do missing blocks, which make it return false. */
    bool copySamples (float* const* destinations, int numDestinations, int destinationOffset,
                      juce::int64 position, int count, int firstChannel) const noexcept;

    //==============================================================================
    PlaybackCache* cache = nullptr;              // not owned
    const CacheSnapshot* snapshot = nullptr;     // valid until release
    juce::int64 sequence = 0;                    // publish count at acquisition
    int parity = 0;                              // the slot whose reader count this lease raised
    int fadeLength = 16;                         // 3 ms at the snapshot's rate, 16 .. 4096 samples

private:
    JUCE_DECLARE_NON_COPYABLE (PlaybackCacheLease)
};
