#pragma once

#include "analysis/ZanticAnalysisCallbacks.h"

#include <cstdint>
#include <vector>

/** The longest job the drum analysis takes: a copy of it at the source rate and its resampled
    copy are held together, about 1 GiB each at this length. */
constexpr int64_t maxDrumAnalysisSamples = 268435455;

/** Reads count samples from start in blocks of 8192 frames and averages the channels into
    output. False (logged when the job is too long) when a read fails or the job is cancelled
    (asked before each block); output may then be partly filled. */
bool ReadMonoDownmix (ZanticAnalysisCallbacks& callbacks, int64_t start, int64_t count, int32_t numChannels,
                      std::vector<float>& output);

/** Reads length samples from 0 in blocks of 8192 frames and sums the channels (not their mean)
    into out, which ends up length long. False when a read fails or the job is cancelled (asked
    before each block); out is then silent from that block on. */
bool ReadSummedSignal (ZanticAnalysisCallbacks& callbacks, int64_t length, int32_t numChannels, std::vector<float>& out);

/** Resamples with speexdsp at quality 4 between the whole-hertz parts of the rates. The output
    has round (n * target / source) samples (ties to even); the filter's delay is kept and an
    unwritten tail stays zero. Empty when a rate is below 1 Hz, which the library cannot take. */
void ResampleMonoSignal (double sourceRate, double targetRate, const std::vector<float>& input, std::vector<float>& output);
