/*
 * Fills a fixed set of sampler voices with the sounds of one named sample set. Sounds come from
 * the shared cache behind getOrLoadSamplerSound, so synthesisers loading the same entries share
 * their audio.
 */
#include "playback/CtSynth.h"

#include "playback/HlndSamplerSound.h"
#include "playback/HlndSamplerVoice.h"

CtSynth::CtSynth (juce::MidiKeyboardState* state, juce::AudioFormatManager* formats)
    : SynthBase (state), formatManager (formats)
{
    for (int i = 0; i < numVoices; ++i)
        synthesiser.addVoice (new HlndSamplerVoice());
}

void CtSynth::setDrumMode (bool on)
{
    drumMode = on;

    for (int i = 0; i < synthesiser.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<HlndSamplerVoice*> (synthesiser.getVoice (i)))
            voice->setDrumMode (on);
}

bool CtSynth::loadSampleSet (const juce::String& name, const SampleSet& entries)
{
    // Set before the early return, so reloading the current set also undoes an earlier setDrumMode
    // call. The name check below minds case: going from "drums" to "Drums" keeps drum mode but
    // reloads.
    setDrumMode (name.equalsIgnoreCase ("drums"));

    if (name == currentSampleSet)
        return true;

    currentSampleSet = name;
    synthesiser.clearSounds();

    for (const auto& entry : entries)
    {
        HlndSamplerSound::Ptr sound;

        if (formatManager != nullptr)
            sound = getOrLoadSamplerSound (entry, *formatManager);

        if (sound == nullptr)
        {
            // With a size above zero, data is the sample's bytes rather than a path, so it can't
            // be logged as text.
            juce::Logger::writeToLog ("ERROR: Failed to load audio sample: "
                                      + (entry.size > 0 ? juce::String ("bin_resource")
                                                        : juce::String::fromUTF8 ((const char*) entry.data)));
            continue;
        }

        synthesiser.addSound (sound.get());   // takes the synthesiser's lock
    }

    return true;
}
