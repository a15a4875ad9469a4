#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** One stored or imported format the plug-in reads: its reader as the plug-in calls it (and
    what the plug-in does next with what it read), and a valid sample made by the plug-in's own
    writer. Message thread only; a format keeps its reader's objects between inputs, as a
    running plug-in keeps its own. */
struct FuzzFormat
{
    const char* name;
    const char* sampleFileName;

    /** True when the input was read whole (the sample must be); false when it was refused. */
    std::function<bool (const juce::MemoryBlock&)> read;
    std::function<juce::MemoryBlock()> makeSample;

    /** Makes what the reader keeps between inputs (empty when it keeps nothing), so that no
        input's time holds the reader's start-up. */
    std::function<void()> prepare;
};

/** Every format, each with a scratch folder of its own inside workFolder. */
std::vector<FuzzFormat> makeFuzzFormats (const juce::File& workFolder);
