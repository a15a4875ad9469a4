/*
 * Renders one region from the playback cache in pairs of calls: seekTo takes a lease on the cache
 * and sets the read position, then render pulls the audio, smooths it and drops the lease. Audio
 * comes straight from the reader source when the rates agree, otherwise through the resampler,
 * whose history is filled by readChannel. Smoothing first scales the output around missing blocks,
 * then crossfades where block revisions changed since the last render. The state for this carries
 * over while positions follow on and is reset by a jump.
 */
#include "playback/ResidentRegionPlayer.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
constexpr juce::int64 blockSize = CacheBlock::blockSize;

juce::int64 floorToInt64 (double x) noexcept   { return (juce::int64) std::floor (x); }
}

ResidentRegionPlayer::ResidentRegionPlayer (PlaybackCache& cache, double sourceRate, int sourceChannels, juce::int64 sourceLength,
                                            double rate, int maximumBlock)
{
    // The reader source takes ownership of the reader; the raw pointer stays valid as long as
    // readerSource lives.
    auto ownedReader = std::make_unique<zantic::ara::CachedPlaybackReader> (cache, sourceRate, sourceChannels, sourceLength);
    reader = ownedReader.get();
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (ownedReader.release(), true);
    readerSource->setLooping (false);
    readerSource->setNextReadPosition (0);

    if (sourceRate != rate)
        resampler = std::make_unique<SpeexResamplingSource> (readerSource.get(), false, sourceChannels, sourceRate, rate, 4);

    prepare (maximumBlock, rate);
}

ResidentRegionPlayer::~ResidentRegionPlayer()
{
    // The resampler was given a pointer to readerSource, so it goes first.
    resampler.reset();
    readerSource.reset();
}

void ResidentRegionPlayer::prepare (int maximumBlock, double rate)
{
    readerSource->prepareToPlay (maximumBlock, rate);
    // A resampler made for another rate is bypassed when the output is prepared at the source's
    // own rate.
    sameRate = resampler == nullptr || rate == reader->sampleRate;

    if (! sameRate)
        resampler->prepareToPlay (maximumBlock, rate);

    outputRate = rate;
    positioned = false;
    lastRenderedBlock = 0;
    // 3 ms in output samples: 144 at 48000 Hz.
    fadeLength = juce::jlimit (16, 4096, juce::roundToInt (rate * 0.003));
    gainInitialised = false;

    // Half the filter length plus buffered input, used as the margin in source samples by which
    // the filter reaches to either side of a position.
    latency = sameRate || ! resampler->hasState() ? 0
                                                  : (resampler->getFilterLength() + resampler->getBufferedInputCount()) / 2;

    // Sized for the largest render, so that applyBlockChangeCrossfades needs no allocation. The
    // extra two leave room for a span that starts and ends inside a block.
    const auto blocks = (int) std::ceil ((reader->sampleRate / rate * maximumBlock + 2.0 * latency) / (double) blockSize) + 2;
    previousBlockIds.assign ((size_t) blocks, 0);
    currentBlockIds.assign ((size_t) blocks, 0);
    crossfadePositions.assign ((size_t) blocks, 0);
    lastOutput.assign (reader->numChannels, 0.0f);
    heldOutput.assign (reader->numChannels, 0.0f);

    previousBlockCount = 0;
    previousLeaseSequence = 0;
    renderedBefore = false;
    crossfadeCounter = -1;
}

void ResidentRegionPlayer::resetSmoothing() noexcept
{
    // The next render takes its target gain at once and starts no crossfade, as there is no
    // earlier output to join.
    gainInitialised = false;
    previousBlockCount = 0;
    previousLeaseSequence = 0;
    renderedBefore = false;
    crossfadeCounter = -1;
}

//==============================================================================
void ResidentRegionPlayer::seekTo (juce::int64 sourcePosition, juce::int64 songPosition, juce::int64 offset) noexcept
{
    // Comes first because primeHistory reads through readChannel, which uses the held lease.
    reader->takeLease();

    // render advances expectedSongPosition by the samples it made, so a seek to just that place
    // continues: the read position and the smoothing state are kept.
    if (! positioned || songPosition != expectedSongPosition || offset != lastOffset)
    {
        resetSmoothing();

        if (sameRate)
        {
            readerSource->setNextReadPosition (sourcePosition);
        }
        else
        {
            // The absolute position alone fixes phase and history, so any two seeks to it agree.
            const auto inputPosition = resampler->seekToOutputPosition (songPosition + offset);
            readerSource->setNextReadPosition (inputPosition);
            resampler->primeHistory (inputPosition, *this);
        }
    }
    else if (! sameRate)
    {
        // Samples that reached the cache since the last block replace the zeros read for them.
        resampler->primeHistory (readerSource->getNextReadPosition(), *this);
    }

    expectedSongPosition = songPosition;
    lastOffset = offset;
    positioned = true;
}

juce::Range<juce::int64> ResidentRegionPlayer::computeSourceRange (juce::int64 sourcePosition, juce::int64 songPosition,
                                                                  juce::int64 offset, int count) const
{
    // A negative count gives an empty range.
    if (sameRate)
        return { sourcePosition, sourcePosition + std::max (count, 0) };

    // The same test as in seekTo, so call this before it. When playback continues, the resampler's
    // present phase is used; otherwise the absolute position fixes it.
    const auto continues = positioned && songPosition == expectedSongPosition && offset == lastOffset;
    return resampler->computeSourceRange (readerSource->getNextReadPosition(), count,
                                          continues ? std::optional<juce::int64>() : std::optional<juce::int64> (songPosition + offset));
}

void ResidentRegionPlayer::takeOverSmoothingFrom (const ResidentRegionPlayer& other) noexcept
{
    // Fades may be joined only at the same song position and offset. Equal sizes make sure that
    // the copies below fit the vectors prepare has made.
    if (! other.positioned || ! positioned || other.expectedSongPosition != expectedSongPosition || other.lastOffset != lastOffset
        || other.previousBlockIds.size() != previousBlockIds.size() || other.lastOutput.size() != lastOutput.size())
        return;

    availabilityGain = other.availabilityGain;
    gainInitialised = other.gainInitialised;
    previousFirstBlock = other.previousFirstBlock;
    previousBlockCount = other.previousBlockCount;
    previousLeaseSequence = other.previousLeaseSequence;
    crossfadeCounter = other.crossfadeCounter;
    renderedBefore = other.renderedBefore;
    std::copy (other.previousBlockIds.begin(), other.previousBlockIds.end(), previousBlockIds.begin());
    std::copy (other.lastOutput.begin(), other.lastOutput.end(), lastOutput.begin());
    std::copy (other.heldOutput.begin(), other.heldOutput.end(), heldOutput.begin());
}

bool ResidentRegionPlayer::render (const juce::AudioSourceChannelInfo& info) noexcept
{
    bool result = true;
    const auto n = info.numSamples;

    if (n > 0)
    {
        // The source position of the first output sample, read before the pull below moves the
        // reader source on. At 44100 Hz source and 48000 Hz output, output position 48000 gives
        // 44100.
        const auto x = sameRate ? (double) readerSource->getNextReadPosition()
                                : (double) (lastOffset + expectedSongPosition) * reader->sampleRate / outputRate;

        if (sameRate)
            readerSource->getNextAudioBlock (info);
        else
            resampler->getNextAudioBlock (info);

        auto& buffer = *info.buffer;

        // A mono source fills channel 0, which is copied to the others.
        if (reader->numChannels == 1 && ! buffer.hasBeenCleared())
            for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
                buffer.copyFrom (ch, info.startSample, buffer, 0, info.startSample, n);

        result = reader->allReadsOk;

        // Strict rendering leaves the samples as read, and the reset keeps a later realtime render
        // from fading out of older output.
        if (reader->strict)
        {
            resetSmoothing();
        }
        else
        {
            // The gain comes first, so that the crossfade holds and remembers samples as they were
            // really put out.
            applyAvailabilityGain (info, x);
            applyBlockChangeCrossfades (info, x);
        }

        expectedSongPosition += n;
    }

    // The lease is dropped for an empty block too, as seekTo has taken one in any case.
    reader->dropLease();
    return result;
}

bool ResidentRegionPlayer::readChannel (int sourceChannel, float* destination, juce::int64 sourcePosition, int count) noexcept
{
    const auto& lease = reader->getHeldLease();
    const auto channels = (int) reader->numChannels;

    // A lease of another format can't be read at all, and a strict reader wants the whole range
    // ready. Either way the destination gets silence and the failure is noted for render's result.
    if (! lease.matches (reader->sampleRate, channels)
        || (reader->strict && ! lease.isRangeReady (reader->sampleRate, channels, reader->lengthInSamples,
                                                     sourcePosition, std::max (sourcePosition, sourcePosition + count))))
    {
        std::fill_n (destination, juce::jmax (0, count), 0.0f);
        reader->allReadsOk = false;
        return false;
    }

    float* destinations[] = { destination };
    const auto ok = lease.copySamples (destinations, 1, 0, sourcePosition, count, sourceChannel);
    // One failed read keeps the flag false, whatever later reads return.
    reader->allReadsOk = reader->allReadsOk && ok;
    return ok;
}

//==============================================================================
void ResidentRegionPlayer::applyAvailabilityGain (const juce::AudioSourceChannelInfo& info, double x) noexcept
{
    const auto n = info.numSamples;
    const auto ratio = reader->sampleRate / outputRate;
    const auto& lease = reader->getHeldLease();
    const bool matches = lease.matches (reader->sampleRate, (int) reader->numChannels);
    const auto length = matches ? lease.snapshot->lengthInSamples : 0;
    const auto phi = (double) lease.fadeLength;

    // Shortcut for the usual case: with gain at 1, or not yet set, and the blocks present, the
    // buffer stays untouched.
    if (! gainInitialised || availabilityGain == 1.0)
    {
        const auto last = ratio * (n - 1) + x;

        if (matches && length > 0 && x >= 0.0 && last < (double) length)
        {
            bool allPresent = true;
            const auto to = std::min (floorToInt64 (last / blockSize) + 1, (length - 1) / blockSize);

            // One block more on either side is checked, because a missing neighbour puts a ramp
            // inside a present block.
            for (auto b = std::max<juce::int64> (0, floorToInt64 (x / blockSize) - 1); allPresent && b <= to; ++b)
                allPresent = ! lease.isBlockMissing (b);

            if (allPresent)
            {
                gainInitialised = true;
                availabilityGain = 1.0;
                return;
            }
        }
    }

    const auto step = 1.0 / fadeLength;
    auto& buffer = *info.buffer;

    for (int i = 0; i < n; ++i)
    {
        const auto e = ratio * i + x;
        // Positions outside the source keep a target of 1: no cached audio is missing there.
        double target = 1.0;

        if (e >= 0.0 && e < (double) reader->lengthInSamples)
        {
            target = 0.0;
            const auto h = floorToInt64 (e / blockSize);

            if (matches && e < (double) length && ! lease.isBlockMissing (h))
            {
                const auto blockEnd = std::min (length, (h + 1) * blockSize);
                double o = 1.0;

                // After a missing block the target rises from 0 at the first sample: a quarter of
                // phi into the block it is 0.25.
                if (h > 0 && lease.isBlockMissing (h - 1))
                    o = std::min (1.0, (e - (double) (h * blockSize)) / phi);

                // Before a missing block it falls to 0 at the last present sample. The lower of
                // the two ramps wins in a block between two gaps.
                if (blockEnd < length && lease.isBlockMissing (h + 1))
                    o = std::min (o, ((double) blockEnd - 1.0 - e) / phi);

                target = juce::jlimit (0.0, 1.0, o);
            }
        }

        double g = target;

        // The gain moves by at most one step per output sample, so a block that appears or
        // vanishes between renders fades over fadeLength samples instead of jumping.
        if (gainInitialised)
            g = availabilityGain + juce::jlimit (-step, step, target - availabilityGain);
        else
            gainInitialised = true;

        // Snapping removes the rounding error of the summed steps; the tests for exactly 1.0
        // depend on it.
        availabilityGain = std::abs (target - g) < 1.0e-12 ? target : g;

        if (availabilityGain != 1.0)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, info.startSample + i, buffer.getSample (ch, info.startSample + i) * (float) availabilityGain);
    }
}

void ResidentRegionPlayer::applyBlockChangeCrossfades (const juce::AudioSourceChannelInfo& info, double x) noexcept
{
    const auto n = info.numSamples;
    const auto ratio = reader->sampleRate / outputRate;
    const auto& lease = reader->getHeldLease();
    const bool matches = lease.matches (reader->sampleRate, (int) reader->numChannels);
    auto& buffer = *info.buffer;

    // The span is widened by latency because the filter also uses samples around the rendered
    // ones, then held within the source.
    const auto first = std::max<juce::int64> (0, floorToInt64 (x - latency));
    const auto last = std::min (floorToInt64 ((n - 1) * ratio + x + latency), reader->lengthInSamples - 1);
    const auto firstBlock = first / blockSize;
    // The cap keeps the block ids within the vectors made by prepare.
    const auto count = last < first ? 0 : (int) std::min<juce::int64> (last / blockSize - firstBlock + 1, (juce::int64) currentBlockIds.size());
    int positions = 0;

    for (int k = 0; k < count; ++k)
    {
        const auto i = firstBlock + k;
        const auto* entry = matches ? lease.presentBlock (i) : nullptr;
        const auto identity = entry != nullptr ? entry->changedRevision : 0;
        currentBlockIds[(size_t) k] = identity;

        bool changed = false;

        if (i >= previousFirstBlock && i < previousFirstBlock + previousBlockCount)
        {
            const auto before = previousBlockIds[(size_t) (i - previousFirstBlock)];
            // A block that has come or gone (identity 0) is left to the availability gain; a
            // crossfade needs content on both sides.
            changed = before != 0 && identity != 0 && before != identity;
        }
        else
        {
            // The last render didn't cover this block, so its publish number tells whether it was
            // replaced after that render's lease.
            changed = entry != nullptr && entry->replacedAtPublish > previousLeaseSequence;
        }

        // Skipped after the identity is stored, since the next render compares against it.
        if (! renderedBefore || ! changed)
            continue;

        // The first output sample whose filter reaches the block. A block starting 1000 source
        // samples after x, with latency 32 and ratio 2, gives 968 / 2 = 484. Zero or less means it
        // already affects the first sample.
        const auto v = std::ceil (((double) (i * blockSize) - latency - x) / ratio);
        int position = 0;

        if (v > 0.0)
        {
            // One preparation's blocks join seamlessly: only the first of them fades.
            const auto* previous = i > 0 && matches ? lease.presentBlock (i - 1) : nullptr;

            if (previous != nullptr && previous->changedRevision == identity)
                continue;

            position = (int) std::min<double> (n - 1, v);
        }

        // Blocks are visited in rising order, so the positions rise too and the loop below can
        // take them one after another.
        crossfadePositions[(size_t) positions++] = position;
    }

    // Swapping keeps both allocations; this render's ids become the ones the next render compares
    // with.
    std::swap (previousBlockIds, currentBlockIds);
    previousFirstBlock = firstBlock;
    previousBlockCount = count;
    previousLeaseSequence = lease.sequence;

    const auto sourceChannels = (int) reader->numChannels;
    const auto bufferChannels = buffer.getNumChannels();

    // A crossfade begun in an earlier render goes on here even without a new change.
    if (positions > 0 || crossfadeCounter >= 0)
    {
        int next = 0;

        for (int l = 0; l < n; ++l)
        {
            if (next < positions && crossfadePositions[(size_t) next] == l)
            {
                // Holds the sample put out just before the change: from this buffer, or from the
                // last render at l = 0. Since the buffer is mixed in place, a change during a
                // running crossfade starts from the mixed value without a jump.
                for (int m = 0; m < sourceChannels; ++m)
                    heldOutput[(size_t) m] = l > 0 && m < bufferChannels ? buffer.getSample (m, info.startSample + l - 1)
                                                                         : lastOutput[(size_t) m];
                crossfadeCounter = 0;

                while (next < positions && crossfadePositions[(size_t) next] == l)
                    ++next;
            }

            if (crossfadeCounter < 0)
                continue;

            // The weight starts at 0, which repeats the held sample, and grows evenly: with
            // fadeLength 144, count 36 gives 0.25.
            const auto w = std::min (1.0f, (float) crossfadeCounter / (float) fadeLength);
            // For a mono source every buffer channel carries the same signal and fades from held
            // value 0.
            const auto channels = sourceChannels > 1 ? std::min (bufferChannels, sourceChannels) : bufferChannels;

            for (int m = 0; m < channels; ++m)
            {
                const auto held = heldOutput[(size_t) (sourceChannels > 1 ? m : 0)];
                const auto out = buffer.getSample (m, info.startSample + l);
                buffer.setSample (m, info.startSample + l, (out - held) * w + held);
            }

            if (++crossfadeCounter >= fadeLength)
                crossfadeCounter = -1;
        }
    }

    // Taken after the smoothing, for a crossfade that starts at the next render's first sample.
    // render calls this with n > 0, so the index is valid.
    for (int m = 0; m < sourceChannels; ++m)
        lastOutput[(size_t) m] = m < bufferChannels ? buffer.getSample (m, info.startSample + n - 1) : 0.0f;

    renderedBefore = true;
}
