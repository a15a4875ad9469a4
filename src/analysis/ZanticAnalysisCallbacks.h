#pragma once

#include <cstdint>

/** What an analysis algorithm may ask of the task running it: the job's audio, progress
    reports and whether to stop. Called on the task's worker thread. */
class ZanticAnalysisCallbacks
{
public:
    virtual ~ZanticAnalysisCallbacks() = default;

    /** Analysis of the current job starts. */
    virtual void begin() = 0;
    /** 0..1. */
    virtual void setProgress (float progress) = 0;
    /** Analysis of the current job ends; called once after every begin(). */
    virtual void end() = 0;
    /** Reads count samples from start into one buffer per channel, each at least count long. */
    virtual bool readSamples (int64_t start, int64_t count, float* const* channelBuffers) = 0;
    virtual bool isCancelled() = 0;
};
