#pragma once

#include "analysis/ChannelLevels.h"
#include "analysis/MemoryBudget.h"
#include "analysis/RetryBackoff.h"
#include "analysis/WaveformWorker.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zantic::waveform
{
class DetailRequestHandle;

/** A snapshot of a source, taken under its lock. */
struct SourceState
{
    double sampleRate = 0.0;
    juce::int64 lengthInSamples = 0;
    juce::int64 samplesReady = 0;        // furthest position any pass reached since the last reset
    int numChannels = 0;
    juce::uint64 changeCounter = 0;
    bool unreadable = false;
    juce::int64 samplesPerPeak = peakBlockSize;
    juce::uint64 detailBudgetCounter = 0;
    bool rebuilding = false;             // a refinement or re-scan replaces peaks already shown
};

/** What readPeaks answers: one (min, max) per requested point and channel; points without
    data are empty ranges. */
struct PeakResult
{
    std::vector<std::vector<PeakRange>> channels;
    juce::uint64 changeCounter = 0;
    bool exact = false;    // every point is an interpolated raw sample: draw a line
    bool detail = false;   // every point came from the granted detail request
};

//==============================================================================
/** The waveform overview of one audio source: per channel a pyramid of (min, max) peaks built
    progressively by the shared worker while views already draw, and, for views zoomed in below
    the pyramid's resolution, finer peaks or raw samples of the visible 32768-sample chunks.

    Peak memory comes from the two process-wide budgets; an evictable source computes only while
    it has viewers (or until it is evicted after the last one left), and its pyramid gets coarser
    when the budget is short, to be refined when memory frees up. Views read through readPeaks
    and repaint on the change messages, which arrive on the message thread.

    Held by std::shared_ptr by its cache and its views. readPeaks, the viewer and format calls
    run on the message thread; useTimeSlice runs on the worker, which reads audio outside the
    lock. Lock order: eviction registry, view owner, source.
*/
class Source  : public juce::ChangeBroadcaster,
                public juce::TimeSliceClient
{
public:
    /** Lets views reach a source that may be gone: source is cleared, under lock, when the
        source is destroyed. */
    struct ViewOwner
    {
        juce::CriticalSection lock;
        Source* source = nullptr;   // not owned
    };

    /** A view's wish for detail over a range; owned by the view's handle, seen weakly here.
        Fields are read and written under the source's lock only. */
    struct DetailRequest
    {
        juce::int64 start = 0;      // first chunk start, a multiple of 32768
        juce::int64 end = 0;        // exclusive end sample
        int samplesPerPeak = 0;     // 0: raw samples; else a power of two, 2 to 32768
        bool granted = false;       // chunks reserved, will be computed
    };

    /** The worker is shared with the owning cache; evictable sources give up their peaks when
        idle and memory is short. */
    Source (std::shared_ptr<Worker> worker, bool evictable, Clock clock = systemClock());
    ~Source() override;

    //==============================================================================
    /** Detaches the reader and resets every peak to the new format. */
    void setFormat (double sampleRate, int numChannels, juce::int64 lengthInSamples);

    /** Installs the reader (read on the worker thread); resets only when its format differs. */
    void attachReader (std::unique_ptr<juce::AudioFormatReader> reader);
    /** Leaves the worker (waiting for a running slice), then deletes the reader. */
    void detachReader();

    /** Empties the source and lets the worker open the file. Only regular files are opened;
        anything else counts as unreadable. */
    void setPendingFile (const juce::String& path);

    /** Forgets failed reads and lets an active source work again at once. */
    void clearReadFailures();

    /** The only way activity changes: adds viewerDelta to the viewers and, when given, stores
        whether the host enables the source. */
    void setViewerState (int viewerDelta, std::optional<bool> enable);

    /** The samples changed (not the format): re-scan after a short hold that gathers bursts. */
    void invalidateContent();

    //==============================================================================
    SourceState getState() const;

    /** numPoints (min, max) points evenly over [startSeconds, endSeconds). Registers, moves or
        drops the view's detail request as the zoom needs. */
    PeakResult readPeaks (DetailRequestHandle& handle, double startSeconds, double endSeconds, int numPoints);

    /** Worker thread only. Milliseconds until the next call. */
    int useTimeSlice() override;

    //==============================================================================
    std::weak_ptr<ViewOwner> getViewOwner() const       { return viewOwner; }
    const std::shared_ptr<Worker>& getWorker() const    { return worker; }

    bool hasReader() const;
    bool hasPendingFile() const;
    bool isActive() const;
    bool isEnabled() const;
    int getNumViewers() const;
    /** Bytes held against the peak and the detail budget. */
    juce::int64 getPeakBytes() const;
    juce::int64 getDetailBytes() const;
    /** Detail chunks held now, raw or peaks. */
    int getNumDetailChunks() const;

private:
    friend class EvictionRegistry;
    friend class DetailRequestHandle;

    struct ChunkKey
    {
        juce::int64 chunkStart = -1;
        int samplesPerPeak = 0;

        bool operator< (const ChunkKey& o) const noexcept
        {
            return chunkStart != o.chunkStart ? chunkStart < o.chunkStart : samplesPerPeak < o.samplesPerPeak;
        }
    };

    struct DetailChunk
    {
        std::shared_ptr<juce::AudioBuffer<float>> samples;   // raw chunks
        std::vector<PeakPair> peaks;                         // peak chunks, channel after channel
        int numSamples = 0;
    };

    /** A slice's read and what was computed from it outside the lock. */
    struct SliceWork
    {
        bool detailSlice = false;
        ChunkKey key;
        juce::int64 start = 0;
        int numSamples = 0;
        int numChannels = 0;
        std::vector<int> peakSizes;                          // detail peak sizes wanted at this chunk start
        std::shared_ptr<juce::AudioBuffer<float>> buffer;
        bool ok = false;
        std::vector<std::vector<PeakRange>> blocks;          // per channel, main slices only
        std::vector<std::vector<PeakPair>> detailPeaks;      // per entry of peakSizes
    };

    //==============================================================================
    // All of these expect the lock to be held.
    void reset (double newSampleRate, int newNumChannels, juce::int64 newLength);
    void clearDetailState();
    bool tryRefine();
    bool evictIfIdle();
    bool anyRefusedRequest() const;
    PeakPair queryOverview (int channel, juce::int64 first, juce::int64 end) const;

    // Detail (the lock held as well).
    bool isChunkWanted (ChunkKey key) const;
    void pruneDetailRequests();
    juce::int64 chunkBytes (juce::int64 chunkStart, int samplesPerPeak) const;
    /** Whether the handle's request is granted; reserved tells that chunks were reserved now. */
    bool registerDetailRequest (DetailRequestHandle& handle, double t0, double t1, double samplesPerPoint, bool& reserved);
    ChunkKey nextDetailChunk (double nowMs, int& wait);
    std::optional<PeakRange> readDetailPeaks (int channel, juce::int64 first, juce::int64 end, int samplesPerPeakToUse) const;
    std::optional<float> readDetailSample (int channel, juce::int64 position) const;
    std::vector<int> wantedPeakSizes (juce::int64 chunkStart) const;
    bool storeDetailResults (const SliceWork& work, double nowMs);

    bool openPendingFile (const juce::String& path);
    int runSlice (double nowMs);

    //==============================================================================
    const std::shared_ptr<Worker> worker;
    const Clock clock;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String pendingFile;
    mutable juce::CriticalSection lock;

    const bool evictable;
    bool active;
    bool enabled = true;
    int viewers = 0;

    double sampleRate = 0.0;
    juce::int64 lengthInSamples = 0;
    juce::int64 samplesReady = 0;
    int numChannels = 0;
    juce::uint64 changeCounter = 0;
    bool unreadable = false;
    juce::int64 samplesPerPeak = peakBlockSize;
    bool rebuilding = false;

    MemoryBudget::Reservation peakReservation;
    std::vector<ChannelLevels> levels, previousLevels;
    juce::int64 previousLevelsBytes = 0;
    juce::uint64 lastPeakBudgetCounter = 0, lastDetailBudgetCounter = 0;

    MemoryBudget::Reservation detailReservation;
    std::map<ChunkKey, DetailChunk> detailCache;
    std::map<ChunkKey, juce::int64> detailLedger;
    std::vector<std::weak_ptr<DetailRequest>> requests;
    juce::uint64 requestEpoch = 0;
    juce::uint64 nextRequestIndex = 0;
    RetryBackoff detailBackoff;
    std::map<ChunkKey, RetryBackoff> chunkBackoffs;

    bool lastSliceWasDetail = false;
    std::shared_ptr<ViewOwner> viewOwner;

    juce::int64 position = 0, passEnd = 0, rescanEnd = 0;
    juce::uint64 readEpoch = 0;
    double holdUntilMs = 0.0, holdDeadlineMs = 0.0;
    RetryBackoff mainBackoff;
    juce::uint32 lastNotifyMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Source)
};

//==============================================================================
/** A view's claim on detail data of one source: it owns the request, the source only sees it
    weakly, so dropping the handle's request frees the chunks at the source's next prune.

    Message thread; one per view.
*/
class DetailRequestHandle
{
public:
    DetailRequestHandle() = default;
    ~DetailRequestHandle()   { release(); }

    /** Drops the request and the link to its source. */
    void reset() noexcept;
    /** As reset, and lets a still living source free the request's chunks at once. */
    void release();

    /** The current request, null when none. */
    const Source::DetailRequest* getRequest() const noexcept   { return request.get(); }

private:
    friend class Source;

    std::shared_ptr<Source::DetailRequest> request;
    std::weak_ptr<Source::ViewOwner> owner;
    juce::uint64 requestEpoch = 0;

    JUCE_DECLARE_NON_COPYABLE (DetailRequestHandle)
};
} // namespace zantic::waveform
