// The detail half of Source: finer peaks and raw samples of the visible 32768-sample chunks for
// views zoomed in below the pyramid's resolution. Everything here runs under the source's lock.

#include "analysis/WaveformSource.h"

#include <cmath>

namespace zantic::waveform
{
namespace
{
    // Peaks and raw samples are cached, reserved and read in blocks of this size, aligned to
    // multiples of it.
    constexpr juce::int64 chunkSize = 32768;
    constexpr int maxDetailPeakSize = 32768;
    /** Wider visible ranges are served by the pyramid alone. */
    constexpr double maxDetailRangeSamples = 8323072.0;
    // Cap for one view's request: a full raw stereo chunk takes 262144 bytes, so eight of them fit
    // and a ninth is refused.
    constexpr juce::int64 maxRequestBytes = 2097152;

    // Rounds down to a multiple of chunkSize, so 40000 gives 32768. Positions must be zero or
    // more, because % truncates towards zero and would put -5 in chunk 0.
    juce::int64 chunkStartOf (juce::int64 position) noexcept   { return position - position % chunkSize; }
    juce::int64 ceilDiv (juce::int64 a, juce::int64 b) noexcept  { return (a + b - 1) / b; }
}

// Handles still own their old requests after this; the raised epoch lets registerDetailRequest
// notice and make a new one that is listed here again.
void Source::clearDetailState()
{
    detailCache.clear();
    detailLedger.clear();
    detailReservation.release();
    requests.clear();
    ++requestEpoch;
    nextRequestIndex = 0;
    detailBackoff.reset();
    chunkBackoffs.clear();
}

// Only granted requests count, and the peak size must match exactly. One covering request is
// enough to keep a chunk that several views share.
bool Source::isChunkWanted (ChunkKey key) const
{
    for (const auto& weak : requests)
        if (const auto r = weak.lock())
            if (r->granted && r->samplesPerPeak == key.samplesPerPeak && r->start <= key.chunkStart && key.chunkStart < r->end)
                return true;

    return false;
}

bool Source::anyRefusedRequest() const
{
    for (const auto& weak : requests)
        if (const auto r = weak.lock())
            if (! r->granted && r->start < r->end)
                return true;

    return false;
}

// Brings cache, ledger, reservation and back-offs into line with the living granted requests. The
// reservation follows the ledger, not the cache, because the ledger also lists chunks reserved but
// not yet computed.
void Source::pruneDetailRequests()
{
    requests.erase (std::remove_if (requests.begin(), requests.end(), [] (const auto& w) { return w.expired(); }),
                    requests.end());

    const auto unwanted = [this] (const auto& entry) { return ! isChunkWanted (entry.first); };

    for (auto it = detailCache.begin(); it != detailCache.end();)
        it = unwanted (*it) ? detailCache.erase (it) : std::next (it);

    juce::int64 sum = 0;

    for (auto it = detailLedger.begin(); it != detailLedger.end();)
    {
        if (unwanted (*it))
        {
            it = detailLedger.erase (it);
        }
        else
        {
            sum += it->second;
            ++it;
        }
    }

    detailReservation.resize (sum);

    for (auto it = chunkBackoffs.begin(); it != chunkBackoffs.end();)
        it = unwanted (*it) ? chunkBackoffs.erase (it) : std::next (it);

    // With no failed chunk left the shared back-off ends too, so failures nobody waits for cannot
    // delay other chunks.
    if (chunkBackoffs.empty())
        detailBackoff.reset();
}

// The last chunk may be shorter, and a partial peak block counts as a whole one. Stereo with 256
// samples per peak costs 2 * 128 * 4 = 1024 bytes for a full chunk.
juce::int64 Source::chunkBytes (juce::int64 chunkStart, int size) const
{
    const auto w = juce::jmin (lengthInSamples - chunkStart, chunkSize);
    return size > 0 ? numChannels * ceilDiv (w, size) * 4 : numChannels * w * 4;
}

bool Source::registerDetailRequest (DetailRequestHandle& handle, double t0, double t1, double samplesPerPoint, bool& reserved)
{
    reserved = false;

    // Written as a negated test so that a NaN in the range or zoom also ends here without a
    // request.
    if (! (samplesPerPoint < (double) samplesPerPeak && (t1 - t0) * sampleRate <= maxDetailRangeSamples))
    {
        handle.reset();   // the source forgets the request at its next prune
        return false;
    }

    int size = 0;

    // Picks the largest power of two not above samplesPerPoint, at most 32768: 300 gives 256.
    // Below 2 the size stays 0, which asks for raw samples.
    if (samplesPerPoint >= 2.0)
        for (size = 2; size < maxDetailPeakSize && size * 2 <= samplesPerPoint; size *= 2) {}

    if (handle.request == nullptr || handle.requestEpoch != requestEpoch)
    {
        handle.request = std::make_shared<DetailRequest>();
        handle.owner = viewOwner;
        handle.requestEpoch = requestEpoch;
        requests.push_back (handle.request);
    }

    auto& request = *handle.request;
    const auto start = chunkStartOf (juce::jlimit ((juce::int64) 0, lengthInSamples, (juce::int64) std::floor (t0 * sampleRate)));
    const auto end = juce::jlimit ((juce::int64) 0, lengthInSamples, (juce::int64) std::ceil (t1 * sampleRate) + 1);

    if (request.start == start && request.end == end && request.samplesPerPeak == size && request.granted)
        return true;

    // Marked granted before the prune, because isChunkWanted skips ungranted requests: chunks
    // common to the old and new range could be dropped otherwise.
    request = { start, end, size, true };

    // Frees what the old range held before the new range asks for memory.
    pruneDetailRequests();

    auto held = detailReservation.getBytes();
    juce::int64 total = 0;

    // Chunks already in the ledger, perhaps reserved for another view, add nothing to held but
    // still count towards this request's total.
    for (auto c = start; c < end; c += chunkSize)
    {
        const auto bytes = chunkBytes (c, size);

        if (detailLedger.count ({ c, size }) == 0)
            held += bytes;

        total += bytes;
    }

    if (total > maxRequestBytes || ! detailReservation.resize (held))
    {
        request.granted = false;
        return false;
    }

    // Entered only once the budget agreed, which keeps the ledger's sum equal to the reservation.
    for (auto c = start; c < end; c += chunkSize)
        detailLedger[{ c, size }] = chunkBytes (c, size);

    reserved = true;
    return true;
}

// Requests take turns: the search starts at nextRequestIndex, and a pick moves that past the
// request served, so with three requests a pick from number 1 makes 2 the next start. A chunkStart
// of -1 means nothing can be read now, and wait is then lowered to the shortest back-off met.
Source::ChunkKey Source::nextDetailChunk (double nowMs, int& wait)
{
    const auto n = (juce::uint64) requests.size();
    ChunkKey retry;
    juce::uint64 retryIndex = 0;

    for (juce::uint64 k = 0; k < n; ++k)
    {
        const auto b = (nextRequestIndex + k) % n;
        const auto r = requests[(size_t) b].lock();

        if (r == nullptr || ! r->granted)
            continue;

        for (auto c = r->start; c < r->end; c += chunkSize)
        {
            const ChunkKey key { c, r->samplesPerPeak };

            if (detailCache.count (key) != 0)
                continue;

            const auto backoff = chunkBackoffs.find (key);
            const auto chunkWait = backoff != chunkBackoffs.end() ? backoff->second.msUntilRetry (nowMs) : 0;
            const auto wait2 = juce::jmax (detailBackoff.msUntilRetry (nowMs), chunkWait);

            if (wait2 > 0)
            {
                wait = juce::jmin (wait, wait2);
                continue;
            }

            // Chunks never tried come before those that failed before.
            if (backoff == chunkBackoffs.end())
            {
                nextRequestIndex = (b + 1) % n;
                return key;
            }

            if (retry.chunkStart < 0)
            {
                retry = key;
                retryIndex = b;
            }
        }
    }

    if (retry.chunkStart >= 0)
        nextRequestIndex = (retryIndex + 1) % n;

    return retry;
}

// Merges chunk by chunk and gives up at the first gap, so a partly loaded span never passes for a
// complete one.
std::optional<PeakRange> Source::readDetailPeaks (int channel, juce::int64 first, juce::int64 end, int size) const
{
    PeakRange range;

    while (first < end)
    {
        const auto c = chunkStartOf (first);
        const auto entry = detailCache.find ({ c, size });

        if (entry == detailCache.end())
            return std::nullopt;

        const auto& chunk = entry->second;
        const auto stop = juce::jmin (c + chunk.numSamples, end);

        if (first >= stop)
            return std::nullopt;

        if (size > 0)
        {
            const auto pairsPerChannel = ceilDiv (chunk.numSamples, size);
            const auto* pairs = chunk.peaks.data() + channel * pairsPerChannel;

            // Rounds outwards to whole blocks: with size 256, samples 300 to 600 of the chunk read
            // pairs 1 and 2, which cover 256 to 767.
            for (auto i = (first - c) / size; i < ceilDiv (stop - c, size); ++i)
                range.merge (pairs[i].toRange());
        }
        else
        {
            const auto* samples = chunk.samples->getReadPointer (channel);

            for (auto i = first - c; i < stop - c; ++i)
                range.merge ({ samples[i], samples[i] });
        }

        first = stop;
    }

    if (range.isEmpty())
        return std::nullopt;

    return range;
}

std::optional<float> Source::readDetailSample (int channel, juce::int64 samplePosition) const
{
    const auto c = chunkStartOf (samplePosition);
    const auto entry = detailCache.find ({ c, 0 });

    if (entry == detailCache.end() || samplePosition - c >= entry->second.numSamples)
        return std::nullopt;

    return entry->second.samples->getSample (channel, (int) (samplePosition - c));
}

std::vector<int> Source::wantedPeakSizes (juce::int64 chunkStart) const
{
    std::vector<int> sizes;

    for (int size = 2; size <= maxDetailPeakSize; size *= 2)
        if (isChunkWanted ({ chunkStart, size }))
            sizes.push_back (size);

    return sizes;
}

// Requests may have changed while the slice read outside the lock, so each chunk is checked again
// before it is kept. Nothing is reserved here: a wanted chunk was booked when its request was
// granted.
bool Source::storeDetailResults (const SliceWork& work, double nowMs)
{
    const auto stillWanted = work.detailSlice && isChunkWanted (work.key);

    if (! work.ok)
    {
        // A chunk nobody wants any more leaves no back-off behind.
        if (stillWanted)
        {
            detailBackoff.fail (nowMs);
            chunkBackoffs[work.key].fail (nowMs);
        }

        return false;
    }

    if (work.detailSlice)
    {
        chunkBackoffs.erase (work.key);

        if (stillWanted)
            detailBackoff.reset();
    }

    bool stored = false;
    const auto store = [&] (ChunkKey key, DetailChunk chunk)
    {
        detailCache[key] = std::move (chunk);
        chunkBackoffs.erase (key);
        stored = true;
    };

    // Runs for main slices too, so their reads can fill a waiting raw chunk. The chunk shares the
    // buffer instead of copying the samples.
    if (isChunkWanted ({ work.start, 0 }))
        store ({ work.start, 0 }, { work.buffer, {}, work.numSamples });

    for (size_t i = 0; i < work.peakSizes.size(); ++i)
        if (isChunkWanted ({ work.start, work.peakSizes[i] }))
            store ({ work.start, work.peakSizes[i] }, { nullptr, work.detailPeaks[i], work.numSamples });

    return stored;
}

//==============================================================================
void DetailRequestHandle::reset() noexcept
{
    request.reset();
    owner.reset();
    requestEpoch = 0;
}

// The owner is fetched before reset clears the link, and the request is dropped before the prune,
// which would otherwise find it alive. Holding the owner's lock keeps the source from going away
// meanwhile; the source's lock comes second.
void DetailRequestHandle::release()
{
    const auto liveOwner = owner.lock();
    reset();

    if (liveOwner == nullptr)
        return;

    const juce::ScopedLock ownerLock (liveOwner->lock);

    if (auto* source = liveOwner->source)
    {
        const juce::ScopedLock sourceLock (source->lock);
        source->pruneDetailRequests();
    }
}
} // namespace zantic::waveform
