/*
 * Builds and reads a channel's pyramid of sample extremes within a byte budget. The cost functions
 * price a pyramid at ever coarser resolutions until it fits. init lays out the levels for one
 * resolution, addBlock gathers 256-sample blocks into base peaks and refreshes their parents, and
 * query joins stored peaks with the unfinished one. init has to come first, and blocks must arrive
 * in order from the source's start.
 */
#include "analysis/ChannelLevels.h"

namespace zantic::waveform
{
namespace
{
    juce::int64 ceilDiv (juce::int64 a, juce::int64 b) noexcept   { return (a + b - 1) / b; }
}

// 1025 entries need a second array, so they cost 4100 + 8 + 48 = 4156.
juce::int64 levelCost (juce::int64 entries) noexcept
{
    return 4 * entries + 8 * ((entries - 1) / peakArraySize) + 48;
}

juce::int64 pyramidCost (juce::int64 lengthInSamples, juce::int64 samplesPerPeak, int numChannels) noexcept
{
    if (lengthInSamples <= 0 || samplesPerPeak <= 0)
        return 0;

    const auto count = ceilDiv (lengthInSamples, samplesPerPeak);

    if (count < 2)
        return 0;

    juce::int64 sum = 0;

    // Halves as init does: 1024 samples at 256 give 4, 2 and 1 entries, 64 + 56 + 52 = 172 bytes
    // per channel.
    for (auto d = count; d > 0; d /= 2)
        sum += levelCost (d);

    return sum * juce::jmax (numChannels, 0);
}

juce::int64 nextCoarserResolution (juce::int64 samplesPerPeak, juce::int64 lengthInSamples) noexcept
{
    return samplesPerPeak * 2 > lengthInSamples ? lengthInSamples : samplesPerPeak * 2;
}

juce::int64 peakMemoryFor (juce::int64 lengthInSamples, int numChannels) noexcept
{
    // Ends at the latest when s reaches the whole length, as a single base peak costs 0. Ten
    // million mono samples cost over 312,000 bytes at 256, so the 157,232 at 512 is returned.
    for (juce::int64 s = peakBlockSize;; s = nextCoarserResolution (s, lengthInSamples))
    {
        const auto cost = pyramidCost (lengthInSamples, s, numChannels);

        if (cost <= maxPyramidBytes)
            return cost;
    }
}

//==============================================================================
void PeakLevel::store (juce::int64 index, PeakPair pair)
{
    if (index > count || index >= capacity)
    {
        jassertfalse;   // levels are written in order
        return;
    }

    if (index == count && count % peakArraySize == 0)
    {
        // The last array is cut to what is left: a capacity of 1500 gives 1024 and 476 pairs.
        const auto size = (size_t) juce::jmin (capacity - count, peakArraySize);
        auto array = std::make_unique<PeakPair[]> (size);   // value-initialised: empty pairs
        blocks.push_back (std::move (array));
    }

    blocks[(size_t) (index / peakArraySize)][(size_t) (index % peakArraySize)] = pair;

    if (index == count)
        ++count;
}

//==============================================================================
void ChannelLevels::init (juce::int64 lengthInSamples, juce::int64 resolution)
{
    levels.clear();
    samplesPerPeak = resolution;
    blocksTotal = blocksInAcc = highWater = 0;
    minAcc = FLT_MAX;
    maxAcc = -FLT_MAX;
    partial = PeakPair::empty();

    if (lengthInSamples <= 0 || resolution <= 0)
    {
        single = true;
        return;
    }

    const auto count = ceilDiv (lengthInSamples, resolution);
    single = count < 2;

    if (single)
        return;

    // Halving rounds down: 5 base peaks give levels of 5, 2 and 1, and the fifth has no parent.
    for (auto capacity = count; capacity > 0; capacity /= 2)
    {
        PeakLevel level;
        level.capacity = capacity;
        level.blocks.reserve ((size_t) ceilDiv (capacity, peakArraySize));
        levels.push_back (std::move (level));
    }
}

// Leaves highWater, partial and the levels alone, so queries still answer from the earlier pass.
void ChannelLevels::restartPass() noexcept
{
    blocksTotal = blocksInAcc = 0;
    minAcc = FLT_MAX;
    maxAcc = -FLT_MAX;
}

void ChannelLevels::addBlock (float blockMin, float blockMax)
{
    ++blocksTotal;
    ++blocksInAcc;
    minAcc = juce::jmin (minAcc, blockMin);
    maxAcc = juce::jmax (maxAcc, blockMax);

    // With levels in use, the resolution must be a multiple of 256 and not below it, or this count
    // is wrong or zero.
    const auto blocksPerPeak = samplesPerPeak / peakBlockSize;

    if (single || blocksInAcc < blocksPerPeak)
    {
        // A repeated pass still behind highWater must not replace the tail with an earlier
        // stretch.
        if (highWater <= blocksTotal)
            partial = PeakPair::fromRange (minAcc, maxAcc);

        highWater = juce::jmax (highWater, blocksTotal);
        return;
    }

    const auto peak = PeakPair::fromRange (minAcc, maxAcc);
    auto index = blocksTotal / blocksPerPeak - 1;
    blocksInAcc = 0;
    minAcc = FLT_MAX;
    maxAcc = -FLT_MAX;

    if (blocksTotal >= highWater)
        partial = PeakPair::empty();

    highWater = juce::jmax (highWater, blocksTotal);
    levels[0].store (index, peak);

    for (size_t level = 0; level + 1 < levels.size(); ++level)
    {
        index /= 2;

        // A parent needs both children: on a first pass entry 2 stops here, and entry 3 then
        // writes parent 1.
        if (2 * index + 1 >= levels[level].count)
            break;

        levels[level + 1].store (index, PeakPair::merge (levels[level].get (2 * index), levels[level].get (2 * index + 1)));
    }
}

PeakPair ChannelLevels::query (juce::int64 first, juce::int64 end) const noexcept
{
    if (first >= end || end <= 0 || first >= highWater * peakBlockSize)
        return PeakPair::empty();

    const auto baseCount = single ? 0 : levels[0].count;
    auto result = (single || end > baseCount * samplesPerPeak) ? partial : PeakPair::empty();

    if (single)
        return result;

    auto g = juce::jmax (first, (juce::int64) 0) / samplesPerPeak;
    const auto f = juce::jmin (ceilDiv (end, samplesPerPeak), baseCount);

    // Takes the largest aligned span that fits. Base peaks 2 to 8 (g = 2, f = 9) need three reads:
    // level 1 entry 1, level 2 entry 1, level 0 entry 8.
    while (g < f)
    {
        juce::int64 span = 1;
        size_t level = 0;

        while (level + 1 < levels.size() && span <= (f - g) / 2 && g % (2 * span) == 0)
        {
            span *= 2;
            ++level;
        }

        result = PeakPair::merge (result, levels[level].get (g / span));
        g += span;
    }

    return result;
}
} // namespace zantic::waveform
