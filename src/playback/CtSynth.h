#pragma once

#include "playback/SampleSets.h"
#include "playback/SynthBase.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** The 24-voice sampler, loaded with one sample set (drums or piano).

    Load on the message thread; render on the audio thread (see SynthBase). Loading swaps the
    synthesiser's sounds under its lock, so it briefly holds off rendering of this synthesiser.
*/
class alignas (64) CtSynth  : public SynthBase
{
public:
    static constexpr int numVoices = 24;

    /** @param keyboardState  may be null; not owned
        @param formatManager  decodes the samples; not owned, must outlive the synthesiser */
    CtSynth (juce::MidiKeyboardState* keyboardState, juce::AudioFormatManager* formatManager);

    /** Drum mode follows the name ("drums" in any case). Loading the set already loaded (same
        name, same case) keeps the sounds. An entry that cannot be read is logged and skipped.
        Always true. */
    bool loadSampleSet (const juce::String& name, const SampleSet& entries);

    void setDrumMode (bool on);
    bool isDrumMode() const noexcept                        { return drumMode; }
    const juce::String& getCurrentSampleSet() const noexcept { return currentSampleSet; }

private:
    juce::AudioFormatManager* formatManager;   // not owned
    juce::String currentSampleSet;
    bool drumMode = false;

    JUCE_DECLARE_NON_COPYABLE (CtSynth)
};
