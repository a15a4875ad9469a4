/*
 * Loads the sample set chosen by name before handing the synthesiser over; preparing it for
 * playback is left to the caller.
 */
#include "playback/SynthFactory.h"

std::unique_ptr<CtSynth> SynthFactory::createSynth (const juce::String& sampleSetName) const
{
    if (formatManager == nullptr)
        return {};

    auto synth = std::make_unique<CtSynth> (nullptr, formatManager);
    synth->loadSampleSet (sampleSetName, chooseSampleSet (sampleSetName));
    return synth;
}
