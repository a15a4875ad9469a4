/*
 * Pins one published state of a playback cache by counting the reader in the slot that holds it,
 * then answers questions about that state and copies samples from it. Construction raises the
 * count, release or destruction lowers it, and a move hands the hold over without touching it. The
 * reading methods work from the pinned snapshot; only the content revision is read live from the
 * cache, so a held snapshot can go stale while its samples stay readable.
 */
#include "playback/PlaybackCacheLease.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr juce::int64 blockSize = CacheBlock::blockSize;
}

PlaybackCacheLease::PlaybackCacheLease (PlaybackCache& c) noexcept
    : cache (&c)
{
    auto n = cache->publishCount.load();

    for (;;)
    {
        auto& slot = cache->slots[(size_t) (n % 2)];
        // The count is raised before the publish count is read again. An unchanged value proves
        // that this slot was still active once the reader was visible, so a writer retiring it
        // later must wait. If the value went from 4 to 5 in between, the reader leaves slot 0 and
        // tries slot 1.
        ++slot.readers;
        const auto now = cache->publishCount.load();

        if (now == n)
            break;

        --slot.readers;
        n = now;
    }

    sequence = n;
    parity = (int) (n % 2);
    snapshot = cache->slots[(size_t) parity].snapshot.load();
    // A rate of 44100 gives 132 samples; a rate of 0 gives the lower limit, 16.
    fadeLength = juce::jlimit (16, 4096, juce::roundToInt (snapshot->sampleRate * 0.003));
}

PlaybackCacheLease::PlaybackCacheLease (PlaybackCacheLease&& other) noexcept
    : cache (std::exchange (other.cache, nullptr)),
      snapshot (std::exchange (other.snapshot, nullptr)),
      sequence (other.sequence),
      parity (other.parity),
      fadeLength (other.fadeLength)
{
}

PlaybackCacheLease& PlaybackCacheLease::operator= (PlaybackCacheLease&& other) noexcept
{
    if (this != &other)
    {
        // The old hold is given back while parity still names its slot; after the copy below, the
        // wrong count would be lowered.
        release();
        cache = std::exchange (other.cache, nullptr);
        snapshot = std::exchange (other.snapshot, nullptr);
        sequence = other.sequence;
        parity = other.parity;
        fadeLength = other.fadeLength;
    }

    return *this;
}

void PlaybackCacheLease::release() noexcept
{
    // A null snapshot means no hold, so releasing twice, or releasing a moved-from lease, leaves
    // the count alone.
    if (snapshot != nullptr)
        --cache->slots[(size_t) parity].readers;

    snapshot = nullptr;
}

bool PlaybackCacheLease::matches (double sampleRate, int channels) const noexcept
{
    return snapshot != nullptr && snapshot->sampleRate == sampleRate && snapshot->channels == channels;
}

bool PlaybackCacheLease::isRangeReady (double sampleRate, int channels, juce::int64 length, juce::int64 start, juce::int64 end) const noexcept
{
    if (! matches (sampleRate, channels) || snapshot->lengthInSamples != length)
        return false;

    const auto lo = std::max<juce::int64> (start, 0);
    // With length 100000, the range -500 .. 70000 becomes 0 .. 70000, which needs blocks 0 and 1.
    // A reversed range collapses to an empty one.
    const auto hi = std::max (lo, std::min (end, std::max<juce::int64> (length, 0)));

    if (lo == hi)
        return true;

    const auto revision = cache->contentRevision.load();

    for (auto b = lo / blockSize; b <= (hi - 1) / blockSize; ++b)
    {
        const auto* entry = snapshot->entryFor (b);

        if (entry == nullptr || entry->block == nullptr || entry->readyRevision != revision)
            return false;
    }

    return true;
}

bool PlaybackCacheLease::isBlockMissing (juce::int64 blockIndex) const noexcept
{
    return presentBlock (blockIndex) == nullptr;
}

const BlockEntry* PlaybackCacheLease::presentBlock (juce::int64 blockIndex) const noexcept
{
    const auto* entry = snapshot != nullptr ? snapshot->entryFor (blockIndex) : nullptr;
    return entry != nullptr && entry->block != nullptr ? entry : nullptr;
}

bool PlaybackCacheLease::copySamples (float* const* destinations, int numDestinations, int destinationOffset,
                                      juce::int64 position, int count, int firstChannel) const noexcept
{
    const auto zero = [&] (int offset, int n)
    {
        for (int c = 0; c < numDestinations; ++c)
            if (destinations[c] != nullptr)
                std::fill_n (destinations[c] + offset, n, 0.0f);
    };

    // Without a snapshot the length is 0, so the whole copy is zeros and the result stays true.
    const auto length = snapshot != nullptr ? snapshot->lengthInSamples : 0;
    bool result = true;

    while (count > 0)
    {
        if (position < 0)
        {
            const auto n = (int) std::min<juce::int64> (-position, count);
            zero (destinationOffset, n);
            position += n;
            destinationOffset += n;
            count -= n;
            continue;
        }

        if (position >= length)
        {
            zero (destinationOffset, count);
            break;
        }

        const auto offset = position % blockSize;
        // A pass stops at the block's edge, the request's end or the source's end, whichever comes
        // first: position 65000, count 1000 and length 100000 give 536 samples from block 0, then
        // 464 from block 1.
        const auto n = (int) std::min ({ blockSize - offset, (juce::int64) count, length - position });
        const auto* entry = presentBlock (position / blockSize);

        for (int c = 0; c < numDestinations; ++c)
        {
            if (destinations[c] == nullptr)
                continue;

            const auto sourceChannel = firstChannel + c;

            if (entry != nullptr && sourceChannel >= 0 && sourceChannel < entry->block->samples.getNumChannels())
                std::memcpy (destinations[c] + destinationOffset, entry->block->samples.getReadPointer (sourceChannel, (int) offset),
                             sizeof (float) * (size_t) n);
            else
                std::fill_n (destinations[c] + destinationOffset, n, 0.0f);
        }

        // A missing block clears the result but the loop goes on, so the destinations are still
        // filled completely. A missing channel gives zeros without clearing it.
        result = result && entry != nullptr;
        position += n;
        destinationOffset += n;
        count -= n;
    }

    return result;
}
