#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct PreparationJob;
class PreparationClient;

/** The samples of one block of an audio source: channels x blockSize, sample b * blockSize + i
    at index i; the part after the source's end is zero. Its bytes count in the cache's total
    from construction to destruction. */
class CacheBlock
{
public:
    static constexpr int blockSize = 65536;

    CacheBlock (int numChannels, std::atomic<juce::int64>& byteCount);
    ~CacheBlock();

    juce::AudioBuffer<float> samples;

private:
    std::atomic<juce::int64>& bytes;

    JUCE_DECLARE_NON_COPYABLE (CacheBlock)
};

/** One block index of a snapshot. */
struct BlockEntry
{
    CacheBlock* block = nullptr;           // not owned; none when not prepared
    juce::int64 readyRevision = 0;         // the content revision the samples are valid for
    juce::int64 changedRevision = 0;       // the revision at which this index's samples last changed
    juce::int64 replacedAtPublish = 0;     // publish sequence of the first snapshot holding samples that replaced others; 0 for a first fill
};

static_assert (sizeof (BlockEntry) == 32, "the block table is scanned per render; keep entries small");

/** One published state of a cache. Never changes once published. */
struct CacheSnapshot
{
    juce::int64 firstBlock = 0;
    std::vector<BlockEntry> table;   // block indices firstBlock, firstBlock + 1, ...
    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 lengthInSamples = 0;
    juce::int64 revision = 0;

    /** The entry of a block index, or null outside the table. */
    const BlockEntry* entryFor (juce::int64 blockIndex) const noexcept
    {
        const auto i = blockIndex - firstBlock;
        return i >= 0 && i < (juce::int64) table.size() ? &table[(size_t) i] : nullptr;
    }
};

/** An audio source's copy of the host audio that its playback regions use, in blocks of
    65536 samples, filled by the preparation workers and read by the audio thread.

    Writers (a worker's slice, clear) hold preparationMutex and publish whole snapshots; a
    reader raises the reader count of the active publication slot (PlaybackCacheLease) and
    takes no lock. A writer frees a snapshot, and any block only it referred to, after the
    slot that held it has no readers left, so a reader never waits and never sees freed memory.

    Owned by its audio source; clear and the generation counters on the message thread.
*/
class PlaybackCache
{
public:
    PlaybackCache();
    ~PlaybackCache();

    //==============================================================================
    struct PublicationSlot
    {
        std::atomic<const CacheSnapshot*> snapshot { nullptr };
        std::atomic<std::int32_t> readers { 0 };
    };

    std::array<PublicationSlot, 2> slots;
    std::atomic<juce::int64> publishCount { 0 };   // the active slot is publishCount % 2
    std::atomic<juce::int64> contentRevision { 1 };

    //==============================================================================
    /** Empties the cache: every read gives zeros and no range is ready until blocks are
        prepared again. Waits for a running slice. */
    void clear();

    /** Increments the counter under the publication lock and returns its new value. */
    juce::int64 nextGeneration (std::atomic<juce::int64>& counter);

    /** Makes every block prepared so far stale, and with it every job staged before. */
    void invalidateContent();

    juce::int64 getByteCount() const noexcept           { return blockBytes.load(); }
    /** juce::Time::getMillisecondCounterHiRes at the last publish; 0 before the first. */
    double getLastPublishTimeMs() const noexcept        { return lastPublishTimeMs.load(); }

    /** One slice of work on a job, on a preparation worker: the layout on its first slice,
        then at most one host read and one publish. True when the job finished with every read
        succeeding; sets the job's done when it finished or was abandoned (stale, invalid). */
    friend bool prepareBlocks (PlaybackCache&, PreparationJob&, const PreparationClient&);

private:
    std::atomic<juce::int64> blockBytes { 0 };
    std::atomic<double> lastPublishTimeMs { 0.0 };
    std::vector<std::unique_ptr<CacheBlock>> ownedBlocks;   // slot i: block firstBlock + i of current
    std::unique_ptr<CacheSnapshot> current;
    std::mutex preparationMutex;
    std::mutex publishMutex;

    /** The caller holds publishMutex; returns the index of the slot that was active. */
    int publish (std::unique_ptr<CacheSnapshot>, std::unique_ptr<CacheSnapshot>& old);
    void waitForReaders (int slotIndex) const;

    JUCE_DECLARE_NON_COPYABLE (PlaybackCache)
};

bool prepareBlocks (PlaybackCache&, PreparationJob&, const PreparationClient&);
