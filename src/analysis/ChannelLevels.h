#pragma once

#include "analysis/PeakPair.h"

#include <memory>
#include <vector>

namespace zantic::waveform
{
/** Samples reduced to one (min, max) before they enter a pyramid. */
constexpr juce::int64 peakBlockSize = 256;
/** Pairs per allocated array of a level; the budget's cost formula counts on it. */
constexpr juce::int64 peakArraySize = 1024;
/** The most one source's pyramid may cost; coarser resolutions are chosen above it. */
constexpr juce::int64 maxPyramidBytes = 262144;

/** Bytes a level of the given number of entries costs against the peak budget. */
juce::int64 levelCost (juce::int64 entries) noexcept;
/** Bytes of a whole pyramid: 0 when the source fits one base peak. */
juce::int64 pyramidCost (juce::int64 lengthInSamples, juce::int64 samplesPerPeak, int numChannels) noexcept;
/** The resolution tried after s: twice as coarse, or the whole length once that is closer. */
juce::int64 nextCoarserResolution (juce::int64 samplesPerPeak, juce::int64 lengthInSamples) noexcept;
/** Cost of the finest pyramid (from 256 samples per peak) that stays within maxPyramidBytes. */
juce::int64 peakMemoryFor (juce::int64 lengthInSamples, int numChannels) noexcept;

//==============================================================================
/** One level of a channel's pyramid: arrays of up to 1024 pairs, each allocated (filled with
    empty pairs) when its first entry is written. */
struct PeakLevel
{
    std::vector<std::unique_ptr<PeakPair[]>> blocks;
    juce::int64 count = 0;      // entries written so far, in index order
    juce::int64 capacity = 0;

    PeakPair get (juce::int64 index) const noexcept
    {
        return blocks[(size_t) (index / peakArraySize)][(size_t) (index % peakArraySize)];
    }

    /** Appends at index == count or overwrites an existing entry. */
    void store (juce::int64 index, PeakPair pair);
};

//==============================================================================
/** One channel's pyramid of (min, max) peaks, level 0 finest, fed block by block by a pass
    over the source, and queried over any sample range.

    Not thread-safe: its source guards it with its lock.
*/
struct ChannelLevels
{
    std::vector<PeakLevel> levels;
    float minAcc = FLT_MAX, maxAcc = -FLT_MAX;   // the base peak being accumulated
    PeakPair partial;                            // the base peak in progress past the last complete one
    juce::int64 samplesPerPeak = peakBlockSize;
    juce::int64 blocksTotal = 0;                 // blocks consumed in the current pass
    juce::int64 blocksInAcc = 0;
    juce::int64 highWater = 0;                   // highWater * 256 samples are covered
    bool single = true;                          // one base peak holds the source: no levels

    void init (juce::int64 lengthInSamples, juce::int64 resolution);
    /** Starts a new pass from sample 0; what earlier passes stored stays until overwritten. */
    void restartPass() noexcept;

    /** Adds the extremes of the next 256-sample block (the last one of a source may be shorter);
        a block without data is (FLT_MAX, -FLT_MAX). */
    void addBlock (float blockMin, float blockMax);

    /** Merged peaks over samples [first, end); empty where nothing was processed yet. */
    PeakPair query (juce::int64 first, juce::int64 end) const noexcept;
};
} // namespace zantic::waveform
