#pragma once

#include "analysis/ZanticAnalysisCallbacks.h"
#include "model/AAudioToPitch.h"

#include <juce_core/juce_core.h>

#include <memory>

/** An analysis algorithm that an analysis task runs over the audio of its jobs. */
class ZanticProcessingAlgorithm
{
public:
    virtual ~ZanticProcessingAlgorithm() = default;

    virtual const juce::String& getName() const = 0;
    /** Reverse-domain identifier. */
    virtual const juce::String& getIdentifier() const = 0;
    /** Prepares for the named model; on the task's worker thread, before any job. */
    virtual bool load (const juce::String& name) = 0;
    /** Asks a running process() to stop; from any thread. */
    virtual void cancel() = 0;
    /** Analyses count samples from start of the job the callbacks serve; null on failure. */
    virtual std::shared_ptr<AAudioToPitch::OutputResults> process (ZanticAnalysisCallbacks* callbacks, int64_t start, int64_t count,
                                                                   double sampleRate, int32_t numChannels) = 0;
};
