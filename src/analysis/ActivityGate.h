#pragma once

#include <cstdint>

/** Settings of the activity gate that silences the stretches of a drum signal between hits,
    so that the model does not hear amplified noise there. */
struct ActivityGateParams
{
    /** Close level as a fraction of the open level (amplitude). */
    float closeRatio = 0.5f;
    /** Consecutive blocks at or above the open level needed to open. */
    int32_t attackBlocks = 2;
    /** Blocks kept before the first block of the opening run. */
    int32_t preRollBlocks = 1;
    /** Quiet blocks kept after the last loud one; the gate closes on the last of them. */
    int32_t releaseBlocks = 3;
    /** Inner silent gaps shorter than this many blocks are kept. */
    int32_t gapFillBlocks = 3;
    /** Linear fades at the edges of kept regions; at most 256 samples are used. */
    int32_t fadeSamples = 128;
};

/** Gates the signal in place in 512-sample blocks (the model's hop): blocks are kept while the
    gate is open and zeroed otherwise, with linear fades where a kept region meets a zeroed one.
    Does nothing unless openLevel > 0. Any thread; touches only the given samples. */
void ApplyActivityGate (float* samples, int64_t numSamples, float openLevel, const ActivityGateParams& params);
