/*
 * Keeps blocks of audio in a snapshot that is replaced whole, never edited once published.
 * prepareBlocks plans a job's layout, then reads at most one missing block per call; each change
 * builds a new snapshot, publishes it in the idle one of two slots, waits for the readers of the
 * other slot and only then frees what was replaced. ownedBlocks owns the blocks, index for index
 * with the current table, whose entries hold bare pointers. preparationMutex keeps preparation and
 * clear apart and is taken before publishMutex, which is not held while waiting for readers.
 */
#include "playback/PlaybackCache.h"

#include "playback/PreparationClient.h"
#include "playback/PreparationJob.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr juce::int64 blockSize = CacheBlock::blockSize;
constexpr juce::int64 margin = 4096;   // around each used range, for resampler history and small moves

using BlockRanges = std::vector<std::pair<juce::int64, juce::int64>>;

// Returns sorted, half-open block ranges that neither overlap nor touch. If a block held 10000
// samples, the range 20000 to 30000 of a 100000-sample source would widen to 15904 to 34096 and
// give blocks 1 to 3, as [1, 4).
BlockRanges planBlockRanges (const PreparationJob& job)
{
    BlockRanges ranges;
    const auto length = std::max<juce::int64> (job.lengthInSamples, 0);

    for (const auto& [start, end] : job.ranges)
    {
        const auto s = std::max<juce::int64> (start, 0);
        // Lifting e to s turns an inverted range, or one past the end, into an empty one, which is
        // dropped.
        const auto e = std::max (s, std::min (end, length));

        if (e == s)
            continue;

        ranges.emplace_back (std::max<juce::int64> (0, s - margin) / blockSize,
                             (e - 1 + std::min (margin, job.lengthInSamples - e)) / blockSize + 1);
    }

    std::sort (ranges.begin(), ranges.end());
    BlockRanges merged;

    for (const auto& r : ranges)
    {
        if (! merged.empty() && r.first <= merged.back().second)
        {
            merged.back().first = std::min (merged.back().first, r.first);
            merged.back().second = std::max (merged.back().second, r.second);
        }
        else
        {
            merged.push_back (r);
        }
    }

    return merged;
}

// Compares bits over the whole block, padding included, so 0.0 and -0.0 count as different.
bool sameSamples (const CacheBlock& a, const CacheBlock& b) noexcept
{
    if (a.samples.getNumChannels() != b.samples.getNumChannels())
        return false;

    for (int ch = 0; ch < a.samples.getNumChannels(); ++ch)
        if (std::memcmp (a.samples.getReadPointer (ch), b.samples.getReadPointer (ch), sizeof (float) * (size_t) blockSize) != 0)
            return false;

    return true;
}
} // namespace

//==============================================================================
CacheBlock::CacheBlock (int numChannels, std::atomic<juce::int64>& byteCount)
    : samples (numChannels, blockSize), bytes (byteCount)
{
    bytes += (juce::int64) numChannels * blockSize * (juce::int64) sizeof (float);
}

CacheBlock::~CacheBlock()
{
    bytes -= (juce::int64) samples.getNumChannels() * blockSize * (juce::int64) sizeof (float);
}

//==============================================================================
PlaybackCache::PlaybackCache()
    : current (std::make_unique<CacheSnapshot>())
{
    current->revision = contentRevision.load();
    slots[0].snapshot.store (current.get());
}

PlaybackCache::~PlaybackCache()
{
    current.reset();
    // After the snapshot that points at them, and while the byte counter their destructors update
    // still exists.
    ownedBlocks.clear();
}

// The caller holds publishMutex, and afterwards keeps old alive until waitForReaders has returned
// for the slot given back. At count 6 the snapshot goes into slot 1, the count becomes 7 and slot
// 0 is returned.
int PlaybackCache::publish (std::unique_ptr<CacheSnapshot> snapshot, std::unique_ptr<CacheSnapshot>& old)
{
    old = std::move (current);
    current = std::move (snapshot);

    const auto n = publishCount.load();
    slots[(size_t) ((n + 1) % 2)].snapshot.store (current.get());
    // Stored after the pointer, so that whoever sees the new count finds the new snapshot in its
    // slot.
    publishCount.store (n + 1);
    lastPublishTimeMs.store (juce::Time::getMillisecondCounterHiRes());
    return (int) (n % 2);
}

void PlaybackCache::waitForReaders (int slotIndex) const
{
    while (slots[(size_t) slotIndex].readers.load() != 0)
        juce::Thread::sleep (1);
}

void PlaybackCache::clear()
{
    const std::lock_guard<std::mutex> preparation (preparationMutex);
    auto empty = std::make_unique<CacheSnapshot>();
    std::unique_ptr<CacheSnapshot> old;
    int wasActive = 0;

    {
        const std::lock_guard<std::mutex> publishing (publishMutex);
        empty->revision = ++contentRevision;
        wasActive = publish (std::move (empty), old);
    }

    waitForReaders (wasActive);
    old.reset();
    ownedBlocks.clear();
}

// Under the lock a bump falls wholly before or after a publish, and prepareBlocks checks
// isJobCurrent inside that same lock.
juce::int64 PlaybackCache::nextGeneration (std::atomic<juce::int64>& counter)
{
    const std::lock_guard<std::mutex> publishing (publishMutex);
    return ++counter;
}

// Frees nothing: the blocks stay published, but a job carrying the new revision finds their
// readyRevision different and reads them again.
void PlaybackCache::invalidateContent()
{
    const std::lock_guard<std::mutex> publishing (publishMutex);
    ++contentRevision;
}

//==============================================================================
bool prepareBlocks (PlaybackCache& cache, PreparationJob& job, const PreparationClient& client)
{
    const std::lock_guard<std::mutex> preparation (cache.preparationMutex);
    auto& progress = job.progress;

    const auto abandon = [&progress]
    {
        progress.done = true;
        return false;
    };

    if (! client.isJobCurrent (job) || job.sampleRate <= 0.0 || job.channels < 1 || job.lengthInSamples < 0)
        return abandon();

    if (! progress.planned)
    {
        const auto& before = *cache.current;
        // Blocks carry over only within one format. The layout then keeps the old revision too, as
        // nothing of the new content has been read yet.
        const bool sameFormat = before.sampleRate == job.sampleRate && before.channels == job.channels;
        auto ranges = planBlockRanges (job);

        auto layout = std::make_unique<CacheSnapshot>();
        layout->sampleRate = job.sampleRate;
        layout->channels = job.channels;
        layout->lengthInSamples = job.lengthInSamples;
        layout->revision = sameFormat ? before.revision : job.contentRevision;
        layout->firstBlock = ranges.empty() ? 0 : ranges.front().first;
        // One entry per block from the first range's start to the last one's end, gaps included:
        // [1, 4) and [8, 10) make nine entries.
        layout->table.resize (ranges.empty() ? 0 : (size_t) (ranges.back().second - layout->firstBlock));

        if (sameFormat)
            for (const auto& [first, end] : ranges)
                for (auto b = first; b < end; ++b)
                    if (const auto* kept = before.entryFor (b))
                        layout->table[(size_t) (b - layout->firstBlock)] = *kept;

        std::vector<std::unique_ptr<CacheBlock>> owned (layout->table.size());

        bool changed = ! (sameFormat && before.lengthInSamples == job.lengthInSamples
                          && before.firstBlock == layout->firstBlock && before.table.size() == layout->table.size());

        for (size_t i = 0; ! changed && i < layout->table.size(); ++i)
            changed = before.table[i].block != layout->table[i].block || before.table[i].readyRevision != layout->table[i].readyRevision;

        std::unique_ptr<CacheSnapshot> old;
        int wasActive = 0;

        {
            const std::lock_guard<std::mutex> publishing (cache.publishMutex);

            if (! client.isJobCurrent (job))
                return abandon();

            if (changed)
            {
                std::swap (owned, cache.ownedBlocks);
                wasActive = cache.publish (std::move (layout), old);
            }
        }

        if (changed)
        {
            // owned now holds the blocks of the old layout; the covered ones move over.
            if (sameFormat)
                for (const auto& [first, end] : ranges)
                    for (auto b = first; b < end; ++b)
                    {
                        // With an old layout from block 3 and a new one from block 4, block 5
                        // moves from index 2 to index 1. The block itself stays where it is in
                        // memory, so the new table's pointer holds.
                        const auto from = b - old->firstBlock;

                        if (from >= 0 && from < (juce::int64) owned.size() && owned[(size_t) from] != nullptr)
                            cache.ownedBlocks[(size_t) (b - cache.current->firstBlock)] = std::move (owned[(size_t) from]);
                    }

            cache.waitForReaders (wasActive);
            old.reset();
            owned.clear();
        }

        progress.blockRanges = std::move (ranges);
        progress.planned = true;
        progress.rangeIndex = 0;
        progress.nextBlock = progress.blockRanges.empty() ? 0 : progress.blockRanges.front().first;
    }

    bool readABlock = false;

    for (;;)
    {
        if (progress.rangeIndex >= (juce::int64) progress.blockRanges.size())
        {
            progress.done = true;
            return progress.ok;
        }

        const auto b = progress.nextBlock;

        if (b >= progress.blockRanges[(size_t) progress.rangeIndex].second)
        {
            if (++progress.rangeIndex < (juce::int64) progress.blockRanges.size())
                progress.nextBlock = progress.blockRanges[(size_t) progress.rangeIndex].first;

            continue;
        }

        if (! client.isJobCurrent (job))
            return abandon();

        const auto* entry = cache.current->entryFor (b);

        if (entry == nullptr)   // the layout is not this job's: only a newer job replans
            return abandon();

        if (entry->block != nullptr && entry->readyRevision == job.contentRevision)
        {
            progress.nextBlock = b + 1;
            continue;
        }

        // nextBlock still names b, so the next call resumes here. Ready blocks are passed above
        // without ending the slice.
        if (readABlock)
            return false;   // one host read per slice, so that the workers take turns between sources

        readABlock = true;
        // Advanced before the read, so a block that fails is not tried again by this job.
        progress.nextBlock = b + 1;

        auto block = std::make_unique<CacheBlock> (job.channels, cache.blockBytes);
        const auto count = std::min (job.lengthInSamples - b * blockSize, blockSize);

        // Silence after the source's last sample also gives sameSamples defined values to compare.
        if (count < blockSize)
            for (int ch = 0; ch < job.channels; ++ch)
                block->samples.clear (ch, (int) std::max<juce::int64> (count, 0), (int) (blockSize - std::max<juce::int64> (count, 0)));

        const bool readOk = count >= 1 && job.read (block->samples, b * blockSize, (int) count);

        if (! client.isJobCurrent (job))
            return abandon();

        if (! readOk)
        {
            progress.ok = false;
            continue;
        }

        const auto before = *entry;
        const bool identical = before.block != nullptr && sameSamples (*before.block, *block);
        auto next = std::make_unique<CacheSnapshot> (*cache.current);
        next->revision = job.contentRevision;
        auto& updated = next->table[(size_t) (b - next->firstBlock)];

        std::unique_ptr<CacheBlock> replaced;
        std::unique_ptr<CacheSnapshot> old;
        int wasActive = 0;

        {
            const std::lock_guard<std::mutex> publishing (cache.publishMutex);

            if (! client.isJobCurrent (job))
                return abandon();

            if (identical)
            {
                // The old block stays in use and changedRevision keeps its value; only readiness
                // moves on, and the new copy is freed below.
                updated = { before.block, job.contentRevision, before.changedRevision, before.replacedAtPublish };
            }
            else
            {
                // The count plus one is the number publish is about to store, fixed because the
                // lock is held: at count 6, 7. A block where there was none gets 0.
                updated = { block.get(), job.contentRevision, job.contentRevision,
                            before.block != nullptr ? cache.publishCount.load() + 1 : 0 };
                auto& slot = cache.ownedBlocks[(size_t) (b - next->firstBlock)];
                replaced = std::move (slot);
                slot = std::move (block);
            }

            wasActive = cache.publish (std::move (next), old);
        }

        cache.waitForReaders (wasActive);
        old.reset();
        replaced.reset();
        block.reset();
    }
}
