/*
 * Serves an audio source's prepared samples through JUCE's reader interface. Each readSamples call
 * goes through readFromLease, using either the lease held since takeLease or a temporary one that
 * ends with the call. Only reads from the held lease count towards allReadsOk, so takeLease must
 * come before the reads whose outcome matters.
 */
#include "playback/CachedPlaybackReader.h"

namespace zantic::ara
{
CachedPlaybackReader::CachedPlaybackReader (PlaybackCache& c, double rate, int channels, juce::int64 length)
    : juce::AudioFormatReader (nullptr, "ARA resident playback"),
      cache (&c)
{
    sampleRate = rate;
    bitsPerSample = 32;
    lengthInSamples = length;
    numChannels = (unsigned int) juce::jmax (0, channels);
    // JUCE passes float buffers through the int pointers of readSamples when this is set; the cast
    // there relies on it.
    usesFloatingPointData = true;
}

CachedPlaybackReader::~CachedPlaybackReader()
{
    heldLease.release();
}

void CachedPlaybackReader::takeLease() noexcept
{
    heldLease = PlaybackCacheLease (*cache);
    allReadsOk = true;
}

void CachedPlaybackReader::dropLease() noexcept
{
    heldLease.release();
}

bool CachedPlaybackReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                        juce::int64 startSampleInFile, int numSamples)
{
    auto* const* destinations = reinterpret_cast<float* const*> (destChannels);

    if (heldLease.isHeld())
    {
        const auto ok = readFromLease (heldLease, destinations, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
        // One failed read keeps the flag false until the next takeLease.
        allReadsOk = allReadsOk && ok;
        return ok;
    }

    const PlaybackCacheLease temporary (*cache);
    return readFromLease (temporary, destinations, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
}

bool CachedPlaybackReader::readFromLease (const PlaybackCacheLease& lease, float* const* destinations, int numDestinations,
                                          int destinationOffset, juce::int64 startSample, int numSamples) const noexcept
{
    const auto channels = (int) numChannels;

    // Strict mode checks the whole range before copying anything: 512 samples from 1000 need 1000
    // to 1512 ready. A negative count becomes an empty range.
    if (lease.matches (sampleRate, channels)
        && (! strict || lease.isRangeReady (sampleRate, channels, lengthInSamples, startSample, std::max (startSample, startSample + numSamples))))
        return lease.copySamples (destinations, numDestinations, destinationOffset, startSample, numSamples, 0);

    // Null destinations are skipped; the others are silenced only from the offset on.
    for (int c = 0; c < numDestinations; ++c)
        if (destinations[c] != nullptr)
            std::fill_n (destinations[c] + destinationOffset, juce::jmax (0, numSamples), 0.0f);

    return false;
}
} // namespace zantic::ara
