/*
 * Builds min/max peak pyramids of audio on a worker thread and answers view queries while they
 * fill. useTimeSlice opens a pending file, tries a finer pyramid when memory has come free, then
 * lets runSlice choose work under the lock, read and reduce samples without it, and store the
 * result under it again. readPeaks prefers cached detail and falls back on the pyramid. Resets,
 * refinements and content changes raise readEpoch, which makes runSlice discard a read that was
 * under way. detachReader waits for the worker, so it must be called without holding the lock that
 * a slice needs.
 */
#include "analysis/WaveformSource.h"

#include "analysis/CaptureClipFile.h"
#include "analysis/EvictionRegistry.h"

#include <cmath>

namespace zantic::waveform
{
namespace
{
    // Limits one read, and with it the time that detachReader may have to wait for a slice.
    constexpr juce::int64 maxSliceSamples = 32768;

    // For example, 1000 in steps of 256 gives (3 + 1) * 256 = 1024, while 512 stays 512. The value
    // must not be negative and the step must be above 0.
    juce::int64 roundUpToMultiple (juce::int64 value, juce::int64 step) noexcept
    {
        return value % step == 0 ? value : (value / step + 1) * step;
    }
}

// A source that is not evictable is active from the start; an evictable one waits for
// setViewerState to bring its first viewer. An empty clock selects the system clock.
Source::Source (std::shared_ptr<Worker> workerToUse, bool isEvictable, Clock clockToUse)
    : worker (std::move (workerToUse)),
      clock (clockToUse ? std::move (clockToUse) : systemClock()),
      evictable (isEvictable),
      active (! isEvictable),
      peakReservation (GetPeakMemoryBudget()),
      detailReservation (GetDetailMemoryBudget()),
      viewOwner (std::make_shared<ViewOwner>())
{
    jassert (worker != nullptr);
    // Request handles refer to this owner weakly, so a handle can outlive the source.
    viewOwner->source = this;
}

Source::~Source()
{
    EvictionRegistry::getInstance().setCandidate (this, false);

    {
        // Clearing the pointer under the owner's lock, before the members go, lets later users of
        // the owner see that the source is gone.
        const juce::ScopedLock sl (viewOwner->lock);
        viewOwner->source = nullptr;
    }

    detachReader();

    const juce::ScopedLock sl (lock);
    peakReservation.release();
    detailReservation.release();
    levels.clear();
    previousLevels.clear();
    detailCache.clear();
    detailLedger.clear();
}

//==============================================================================
void Source::setFormat (double newSampleRate, int newNumChannels, juce::int64 newLength)
{
    detachReader();

    {
        const juce::ScopedLock sl (lock);
        reset (newSampleRate, newNumChannels, newLength);
    }

    sendChangeMessage();
}

// If the new reader matches the stored format, the peaks are kept and the scan goes on from
// position, for example when sample access returns. If it differs, the reader's format wins and
// everything starts again. Passing null leaves the source without a reader.
void Source::attachReader (std::unique_ptr<juce::AudioFormatReader> newReader)
{
    detachReader();

    {
        const juce::ScopedLock sl (lock);

        if (newReader != nullptr
            && (newReader->sampleRate != sampleRate || (int) newReader->numChannels != numChannels
                || newReader->lengthInSamples != lengthInSamples))
            reset (newReader->sampleRate, (int) newReader->numChannels, newReader->lengthInSamples);

        reader = std::move (newReader);
    }

    clearReadFailures();
}

void Source::detachReader()
{
    // Comes before the lock: removal waits for a running slice, and that slice takes the same lock
    // to finish.
    worker->removeTimeSliceClient (this);

    // Declared before the lock, so it is destroyed after it and the reader is deleted with the
    // lock released.
    std::unique_ptr<juce::AudioFormatReader> oldReader;

    const juce::ScopedLock sl (lock);
    oldReader = std::move (reader);
    pendingFile.clear();
    pruneDetailRequests();
}

void Source::setPendingFile (const juce::String& path)
{
    // Also clears any earlier path, so the new one can be stored only after this call.
    detachReader();

    {
        const juce::ScopedLock sl (lock);
        // The format is unknown until the worker has opened the file; openPendingFile then resets
        // to the real one.
        reset (0.0, 0, 0);
    }

    sendChangeMessage();

    {
        const juce::ScopedLock sl (lock);
        pendingFile = path;
    }

    clearReadFailures();
}

void Source::clearReadFailures()
{
    bool isActiveNow = false;

    {
        const juce::ScopedLock sl (lock);
        unreadable = false;
        mainBackoff.reset();
        detailBackoff.reset();
        chunkBackoffs.clear();
        isActiveNow = active;
    }

    // An inactive source is left out here; setViewerState adds it to the worker when it becomes
    // active.
    if (isActiveNow)
        worker->addTimeSliceClient (this);
}

//==============================================================================
void Source::setViewerState (int viewerDelta, std::optional<bool> enable)
{
    juce::int64 need = 0;

    {
        const juce::ScopedLock sl (lock);

        // Estimates what activation would cost, using the same condition as below but with the
        // viewer count as it will be after the change. An already active source needs nothing
        // more.
        if (! active && enable.value_or (enabled) && ! (evictable && viewers + viewerDelta <= 0))
            need = peakMemoryFor (lengthInSamples, numChannels);
    }

    // The registry is called with this source's lock released, so the state is worked out afresh
    // under the second lock below.
    if (need > 0)
        EvictionRegistry::getInstance().makeRoom (need, this);

    bool activityChanged = false, nowActive = false, candidate = false;

    {
        const juce::ScopedLock sl (lock);
        viewers = juce::jmax (0, viewers + viewerDelta);

        if (enable.has_value())
            enabled = *enable;

        // An evictable source starts with a viewer and stays active when the last one leaves.
        const auto newActive = enabled && ! (evictable && viewers <= 0 && ! active);

        // For an enabled evictable source, going from 0 to 1 viewers activates it. Going back to 0
        // leaves it active, but makes it a candidate for eviction, so its peaks are still there if
        // a viewer returns in time.
        if (newActive != active)
        {
            active = newActive;
            // Reserves and prepares a pyramid if the source is now active, or frees it if not.
            reset (sampleRate, numChannels, lengthInSamples);
            activityChanged = true;
        }

        nowActive = active;
        candidate = evictable && active && viewers == 0;
    }

    EvictionRegistry::getInstance().setCandidate (this, candidate);

    if (activityChanged)
    {
        sendChangeMessage();

        if (nowActive)
            worker->addTimeSliceClient (this);
        else
            worker->removeTimeSliceClient (this);
    }
}

// Checks again under the lock, since a viewer may have arrived after the source became a
// candidate. The format and reader stay, so a later viewer can start a new scan; until then
// runSlice finds the source inactive and idles.
bool Source::evictIfIdle()
{
    const juce::ScopedLock sl (lock);

    if (! (evictable && viewers == 0 && active))
        return false;

    active = false;
    reset (sampleRate, numChannels, lengthInSamples);
    return true;
}

void Source::invalidateContent()
{
    bool notify = false;

    {
        const juce::ScopedLock sl (lock);
        const auto now = clock();

        // A burst of changes re-scans 200 ms after the latest one, but at most 1 s after the first.
        if (position >= passEnd && rescanEnd == 0)
        {
            if (holdUntilMs == 0.0)
                holdDeadlineMs = now + 1000.0;

            // With changes at 5000 and 5150 ms the hold ends at 5200, then at 5350. Further
            // changes can push it to 6000 at most.
            holdUntilMs = juce::jmin (holdDeadlineMs, now + 200.0);
        }
        else if (holdUntilMs != 0.0)
        {
            // Only extends a hold that is already running; a change in the middle of a scan does
            // not pause it.
            holdUntilMs = juce::jmin (holdDeadlineMs, now + 200.0);
        }

        passEnd = lengthInSamples;
        // The scan continues from position to the end with the new audio, and a second pass then
        // replaces the outdated part before position. Its end is rounded up to a whole peak: with
        // 65536 samples per peak, a position of 32768 gives 65536, capped at the length. A
        // position of 0 needs no second pass.
        rescanEnd = juce::jmin (roundUpToMultiple (position, samplesPerPeak), lengthInSamples);

        const auto hadDetail = ! detailCache.empty();
        detailCache.clear();
        // A read under way may hold old samples; runSlice compares this number and drops them.
        ++readEpoch;
        rebuilding = lengthInSamples > 0;
        pruneDetailRequests();

        if (hadDetail)
        {
            // Views are told at once only if detail was lost. The pyramid keeps its old values
            // until the scan overwrites them.
            ++changeCounter;
            notify = true;
        }
    }

    if (notify)
        sendChangeMessage();

    worker->moveToFrontOfQueue (this);
}

//==============================================================================
void Source::reset (double newSampleRate, int newNumChannels, juce::int64 newLength)
{
    // The caller must hold the lock. Peaks, detail and scan progress are all discarded, even if
    // the format stays the same.
    sampleRate = newSampleRate;
    numChannels = juce::jmax (0, newNumChannels);
    lengthInSamples = juce::jmax ((juce::int64) 0, newLength);
    samplesReady = 0;
    ++changeCounter;
    unreadable = false;
    rebuilding = false;
    samplesPerPeak = peakBlockSize;
    levels.clear();
    previousLevels.clear();
    previousLevelsBytes = 0;
    // Released before the search below, so the old pyramid's bytes do not count against the new
    // one.
    peakReservation.release();

    if (active && lengthInSamples > 0)
    {
        // Ends at the latest at the whole length, which costs nothing.
        for (auto s = peakBlockSize;; s = nextCoarserResolution (s, lengthInSamples))
        {
            // Starts with the finest resolution and goes coarser until the cost fits both the
            // limit for one pyramid and the shared budget.
            const auto cost = pyramidCost (lengthInSamples, s, numChannels);

            if (cost <= maxPyramidBytes && peakReservation.resize (cost))
            {
                samplesPerPeak = s;
                break;
            }
        }
    }

    // An inactive source has no channels here, so queries must test active before they index
    // levels.
    levels.resize (active ? (size_t) numChannels : 0);

    for (auto& channel : levels)
        channel.init (lengthInSamples, samplesPerPeak);

    clearDetailState();
    position = 0;
    passEnd = lengthInSamples;
    rescanEnd = 0;
    holdUntilMs = holdDeadlineMs = 0.0;
    mainBackoff.reset();
    lastSliceWasDetail = false;
    ++readEpoch;
}

// Replaces a coarse pyramid with a finer one once the memory budget allows it. Needs the lock, and
// a finished scan with no second pass due and no earlier refinement still filling. Returns true if
// a new scan was started.
bool Source::tryRefine()
{
    if (! active || reader == nullptr || lengthInSamples <= 0 || numChannels <= 0
        || position < passEnd || rescanEnd != 0 || ! previousLevels.empty())
        return false;

    auto& budget = GetPeakMemoryBudget();
    const auto budgetCounter = budget.getChangeCounter();

    // Without a change in the budget since the last attempt, a new search would meet the same
    // limits.
    if (budgetCounter == lastPeakBudgetCounter)
        return false;

    lastPeakBudgetCounter = budgetCounter;

    if (samplesPerPeak <= peakBlockSize)
        return false;

    const auto held = peakReservation.getBytes();
    auto s = peakBlockSize;

    for (;;)
    {
        // Both pyramids exist until the new one is full, so the reservation must cover the two
        // together. runSlice gives the old share back at the end.
        const auto cost = pyramidCost (lengthInSamples, s, numChannels);

        if (cost <= maxPyramidBytes && peakReservation.resize (held + cost))
            break;

        s = nextCoarserResolution (s, lengthInSamples);

        if (s >= samplesPerPeak)
            return false;
    }

    // The new pyramid fills from 0 while queries take the old one beyond position.
    previousLevels = std::move (levels);
    previousLevelsBytes = held;
    levels = std::vector<ChannelLevels> ((size_t) numChannels);

    for (auto& channel : levels)
        channel.init (lengthInSamples, s);

    ++changeCounter;
    ++readEpoch;
    passEnd = lengthInSamples;
    samplesPerPeak = s;
    rebuilding = true;
    position = 0;
    // The reservation made above may itself have moved the counter, which must not count as a
    // reason to try again.
    lastPeakBudgetCounter = budget.getChangeCounter();
    return true;
}

//==============================================================================
SourceState Source::getState() const
{
    // Taken in one locked step, so a caller cannot see a new length beside an old sample count.
    const juce::ScopedLock sl (lock);
    return { sampleRate, lengthInSamples, samplesReady, numChannels, changeCounter, unreadable,
             samplesPerPeak, GetDetailMemoryBudget().getChangeCounter(), rebuilding };
}

// While a refinement fills, the new pyramid is valid only up to position and the old one supplies
// the rest. With position at 40000, a query from 30000 to 50000 asks the old pyramid for 40000 to
// 50000 and merges both answers. The caller holds the lock and passes a valid channel.
PeakPair Source::queryOverview (int channel, juce::int64 first, juce::int64 end) const
{
    auto peak = levels[(size_t) channel].query (first, end);

    if (! previousLevels.empty() && position < end)
        peak = PeakPair::merge (peak, previousLevels[(size_t) channel].query (juce::jmax (first, position), end));

    return peak;
}

// Returns one min/max pair per point and channel for the time span from t0 to t1, and registers
// the span through the handle so that the worker can load detail for it. It never reads audio
// itself, so it does not wait for a file or the host.
PeakResult Source::readPeaks (DetailRequestHandle& handle, double t0, double t1, int numPoints)
{
    // A handle last used with another source must give up that request before it can register
    // here.
    if (handle.request != nullptr && handle.owner.lock() != viewOwner)
        handle.release();

    PeakResult result;
    bool newlyGranted = false;

    {
        const juce::ScopedLock sl (lock);
        result.changeCounter = changeCounter;

        if (! active || numPoints <= 0 || numChannels <= 0 || sampleRate <= 0.0
            || ! std::isfinite (t0) || ! std::isfinite (t1) || t1 <= t0)
        {
            // A span that cannot be drawn gives up its detail request; the result then has no
            // channels.
            handle.reset();
            pruneDetailRequests();
            return result;
        }

        // For example, 2 seconds at 48000 Hz over 1000 points gives 96 samples per point.
        const auto samplesPerPoint = (t1 - t0) * sampleRate / numPoints;
        const auto base = t0 * sampleRate;
        const auto granted = registerDetailRequest (handle, t0, t1, samplesPerPoint, newlyGranted);
        const auto detailSize = granted ? handle.request->samplesPerPeak : 0;
        const auto length = lengthInSamples;

        // At one sample per point or less the values come from raw samples. This is provisional: a
        // single point without detail clears it below.
        result.exact = samplesPerPoint <= 1.0;
        result.detail = granted;
        result.channels.resize ((size_t) numChannels);

        for (int c = 0; c < numChannels; ++c)
        {
            auto& points = result.channels[(size_t) c];
            points.reserve ((size_t) numPoints);

            for (int h = 0; h < numPoints; ++h)
            {
                const auto l = base + h * samplesPerPoint;
                // Rounding outwards leaves no gap between points. At 2.5 samples per point from 0,
                // the first point covers samples 0 to 3 and the second 2 to 5, ends excluded.
                const auto first = juce::jlimit ((juce::int64) 0, length, (juce::int64) std::floor (l));
                const auto end = juce::jlimit ((juce::int64) 0, length, (juce::int64) std::ceil (l + samplesPerPoint));

                if (granted && l >= 0.0 && l < (double) length)
                {
                    if (samplesPerPoint > 1.0)
                    {
                        if (const auto range = readDetailPeaks (c, first, end, detailSize))
                        {
                            points.push_back (*range);
                            continue;
                        }
                    }
                    else if (const auto s0 = readDetailSample (c, first))
                    {
                        // At the last sample the neighbour is that sample itself, so the line ends
                        // flat.
                        if (const auto s1 = readDetailSample (c, juce::jmin (length - 1, first + 1)))
                        {
                            // A line through the samples, interpolated at the point's position.
                            const auto v = (float) ((l - std::floor (l)) * (*s1 - *s0) + *s0);
                            // At position 10.25 between samples 0.2 and 0.6, v is 0.25 * 0.4 + 0.2
                            // = 0.3. Minimum and maximum are equal because the point lies on a
                            // line.
                            points.push_back ({ v, v });
                            continue;
                        }
                    }
                }

                // Points outside the audio and points whose detail is not loaded yet come here.
                // One of them is enough to mark the whole result as inexact, though detail already
                // found for other points stays in it.
                result.exact = result.detail = false;
                points.push_back (queryOverview (c, first, end).toRange());
            }
        }
    }

    // Lets the worker turn to the new request soon; done after the lock is released.
    if (newlyGranted)
        worker->moveToFrontOfQueue (this);

    return result;
}

//==============================================================================
bool Source::hasReader() const              { const juce::ScopedLock sl (lock); return reader != nullptr; }
bool Source::hasPendingFile() const         { const juce::ScopedLock sl (lock); return pendingFile.isNotEmpty(); }
bool Source::isActive() const               { const juce::ScopedLock sl (lock); return active; }
bool Source::isEnabled() const              { const juce::ScopedLock sl (lock); return enabled; }
int Source::getNumViewers() const           { const juce::ScopedLock sl (lock); return viewers; }
juce::int64 Source::getPeakBytes() const    { const juce::ScopedLock sl (lock); return peakReservation.getBytes(); }
juce::int64 Source::getDetailBytes() const  { const juce::ScopedLock sl (lock); return detailReservation.getBytes(); }
int Source::getNumDetailChunks() const      { const juce::ScopedLock sl (lock); return (int) detailCache.size(); }

//==============================================================================
bool Source::openPendingFile (const juce::String& path)
{
    // Runs on the worker through useTimeSlice. The file is opened without the lock, so views can
    // go on querying meanwhile.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto newReader = CaptureClipFile::openReader (formats, juce::File (path));

    const auto made = newReader != nullptr;
    const auto rate = made ? newReader->sampleRate : 0.0;
    const auto channels = made ? (int) newReader->numChannels : 0;
    const auto length = made ? newReader->lengthInSamples : (juce::int64) 0;
    bool isActiveNow = false;

    {
        const juce::ScopedLock sl (lock);
        reader = std::move (newReader);
        // Cleared on failure too, so an unreadable file is not opened again on every slice.
        pendingFile.clear();
        isActiveNow = active;

        if (! made)
        {
            unreadable = true;
            ++changeCounter;
        }
    }

    if (made)
    {
        // Room is made before reset looks for a resolution, which gives a finer one a better
        // chance to fit.
        if (isActiveNow)
            EvictionRegistry::getInstance().makeRoom (peakMemoryFor (length, channels), this);

        const juce::ScopedLock sl (lock);
        reset (rate, channels, length);
    }

    sendChangeMessage();
    return made;
}

//==============================================================================

namespace
{
    /** Extremes of the finite samples: host audio and float files can hold NaN or infinities,
        which must never reach the int16 packing. Empty when no sample is finite. */
    PeakRange finiteExtremes (const float* samples, int num, bool& sawNonFinite) noexcept
    {
        PeakRange r;

        for (int i = 0; i < num; ++i)
        {
            const auto v = samples[i];

            // False for NaN, since comparisons with NaN fail, and for infinities, which exceed
            // FLT_MAX.
            if (std::abs (v) <= FLT_MAX)
            {
                r.min = juce::jmin (r.min, v);
                r.max = juce::jmax (r.max, v);
            }
            else
            {
                sawNonFinite = true;
            }
        }

        return r;
    }

    // Reduces each channel to one range per peakBlockSize samples, the unit in which the pyramid
    // is fed. The last range may cover fewer samples.
    void computeBlocks (const juce::AudioBuffer<float>& buffer, int num,
                        std::vector<std::vector<PeakRange>>& blocks, bool& sawNonFinite)
    {
        blocks.resize ((size_t) buffer.getNumChannels());

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto* data = buffer.getReadPointer (c);
            auto& out = blocks[(size_t) c];
            out.reserve ((size_t) ((num + peakBlockSize - 1) / peakBlockSize));

            for (int i = 0; i < num; i += (int) peakBlockSize)
                out.push_back (finiteExtremes (data + i, juce::jmin ((int) peakBlockSize, num - i), sawNonFinite));
        }
    }

    // Puts all channels into one list, one after another. Two channels of 1000 samples in groups
    // of 300 give four peaks each, so the second channel starts at index 4.
    std::vector<PeakPair> computeDetailPeaks (const juce::AudioBuffer<float>& buffer, int num, int groupSize, bool& sawNonFinite)
    {
        std::vector<PeakPair> peaks;
        peaks.reserve ((size_t) (buffer.getNumChannels() * ((num + groupSize - 1) / groupSize)));

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto* data = buffer.getReadPointer (c);

            for (int i = 0; i < num; i += groupSize)
            {
                const auto r = finiteExtremes (data + i, juce::jmin (groupSize, num - i), sawNonFinite);
                peaks.push_back (PeakPair::fromRange (r.min, r.max));
            }
        }

        return peaks;
    }

    void replaceNonFiniteWithZero (juce::AudioBuffer<float>& buffer, int num) noexcept
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* data = buffer.getWritePointer (c);

            for (int i = 0; i < num; ++i)
                if (! (std::abs (data[i]) <= FLT_MAX))
                    data[i] = 0.0f;
        }
    }
} // namespace

// Called by the worker thread; the result is the number of milliseconds until the next call.
int Source::useTimeSlice()
{
    juce::String path;

    {
        const juce::ScopedLock sl (lock);
        path = pendingFile;
    }

    if (path.isNotEmpty())
        openPendingFile (path);

    bool changed = false;

    {
        const juce::ScopedLock sl (lock);
        changed = tryRefine();
        const auto detailCounter = GetDetailMemoryBudget().getChangeCounter();

        if (detailCounter != lastDetailBudgetCounter)
        {
            // Requests refused earlier may fit now. The change message gets views to call
            // readPeaks again, which registers their requests anew.
            lastDetailBudgetCounter = detailCounter;
            changed = anyRefusedRequest() || changed;
        }
    }

    if (changed)
        sendChangeMessage();

    return runSlice (clock());
}

// Handles one read of at most maxSliceSamples, for the pyramid or for a detail chunk. The lock is
// held while choosing and storing, but not during the read and the peak computation.
int Source::runSlice (double nowMs)
{
    SliceWork work;
    juce::AudioFormatReader* sliceReader = nullptr;
    juce::uint64 epoch = 0;

    {
        const juce::ScopedLock sl (lock);
        pruneDetailRequests();

        if (! active || reader == nullptr || sampleRate <= 0.0 || numChannels <= 0)
            return 1000;

        // Rounded up, so the worker does not come back just before the hold ends.
        if (nowMs < holdUntilMs)
            return (int) std::ceil (holdUntilMs - nowMs);

        holdUntilMs = 0.0;

        if (position >= passEnd && rescanEnd > 0)
        {
            // The first pass has reached the end, so the outdated start is scanned next, from 0 to
            // rescanEnd.
            position = 0;
            passEnd = rescanEnd;
            rescanEnd = 0;

            for (auto& channel : levels)
                channel.restartPass();
        }

        int wait = 1000;
        const auto mainWait = mainBackoff.msUntilRetry (nowMs);
        const auto mainPending = position < passEnd && mainWait == 0;

        if (position < passEnd && mainWait > 0)
            wait = juce::jmin (mainWait, 1000);

        // Main and detail work take turns, so neither a visible zoom nor the first pass stalls.
        if (! (lastSliceWasDetail && mainPending))
        {
            // A negative chunkStart means that no detail chunk is due. If the pyramid has nothing
            // to do either, the source sleeps.
            work.key = nextDetailChunk (nowMs, wait);
            work.detailSlice = work.key.chunkStart >= 0;

            if (! work.detailSlice && ! mainPending)
                return wait;
        }

        lastSliceWasDetail = work.detailSlice;
        work.start = work.detailSlice ? work.key.chunkStart : position;
        // With passEnd at 50000, the pyramid reads 32768 samples and then the remaining 17232.
        work.numSamples = (int) juce::jmin (work.detailSlice ? lengthInSamples - work.start : passEnd - position, maxSliceSamples);
        work.numChannels = numChannels;
        // Pyramid slices ask as well, so audio read for the pyramid can also serve detail requests
        // at the same place.
        work.peakSizes = wantedPeakSizes (work.start);
        epoch = readEpoch;
        sliceReader = reader.get();
    }

    // The reader stays alive: detachReader waits for this slice before deleting it.
    work.buffer = std::make_shared<juce::AudioBuffer<float>> (work.numChannels, work.numSamples);
    work.ok = sliceReader->read (work.buffer->getArrayOfWritePointers(), work.numChannels, work.start, work.numSamples);

    if (work.ok)
    {
        // computeBlocks looks at every sample of a pyramid slice, so this flag is complete there.
        // A detail slice without wanted peak sizes looks at none, hence its unconditional
        // replacement below.
        bool sawNonFinite = false;

        // Peaks are taken before bad samples become zero. A block from 0.5 to 0.8 with one NaN
        // keeps 0.5 as its minimum instead of 0.
        if (! work.detailSlice)
            computeBlocks (*work.buffer, work.numSamples, work.blocks, sawNonFinite);

        for (auto size : work.peakSizes)
            work.detailPeaks.push_back (computeDetailPeaks (*work.buffer, work.numSamples, size, sawNonFinite));

        // Raw samples are served as they are, except what is not a number.
        if (work.detailSlice || sawNonFinite)
            replaceNonFiniteWithZero (*work.buffer, work.numSamples);
    }

    bool notify = false;

    {
        const juce::ScopedLock sl (lock);

        // The audio, format or pyramid changed during the read, so the samples no longer fit; the
        // next slice chooses again.
        if (readEpoch != epoch)
            return 1;

        pruneDetailRequests();
        // The read may have been slow, so retry delays count from now and not from the start of
        // the slice.
        const auto now = clock();

        if (! work.detailSlice)
        {
            if (work.ok)
            {
                mainBackoff.reset();

                for (size_t c = 0; c < levels.size() && c < work.blocks.size(); ++c)
                    for (const auto& block : work.blocks[c])
                        levels[c].addBlock (block.min, block.max);

                position += work.numSamples;
                // A second pass or refinement starts again at 0, but peaks already available must
                // not be reported as missing.
                samplesReady = juce::jmax (samplesReady, position);

                if (position >= lengthInSamples && ! previousLevels.empty())
                {
                    // The finer pyramid now covers the whole length, so the old one and its share
                    // of the reservation can go.
                    previousLevels.clear();
                    peakReservation.resize (peakReservation.getBytes() - previousLevelsBytes);
                    previousLevelsBytes = 0;
                }

                if (position >= passEnd && rescanEnd == 0)
                    rebuilding = false;
            }
            else
            {
                // Position stays where it is, so the same samples are read again after the delay.
                mainBackoff.fail (now);
            }
        }

        const auto stored = storeDetailResults (work, now);

        if ((! work.detailSlice && work.ok) || stored)
        {
            ++changeCounter;
            // The step through a 64-bit integer makes large times wrap to 32 bits; converting the
            // double directly would be undefined for them.
            const auto now32 = (juce::uint32) (juce::int64) now;

            // Scan progress is announced at most every 40 ms, except at the end of a pass; stored
            // detail slices are announced at once. The unsigned difference survives a wrap: 5 -
            // 4294967290 gives 11.
            if (work.detailSlice || position >= passEnd || now32 - lastNotifyMs >= 40)
            {
                lastNotifyMs = now32;
                notify = true;
            }
        }
    }

    if (notify)
        sendChangeMessage();

    return 1;
}
} // namespace zantic::waveform
