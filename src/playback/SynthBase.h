#pragma once

#include "playback/NonBlockingRenderSynthesiser.h"
#include "playback/RealtimeMidiMessageCollector.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** A synthesiser that can run as an audio source, fed by its realtime MIDI collector, or be
    played directly through getSynthesiser() with a MIDI buffer of the caller's own.

    prepareToPlay on the owner's prepare thread; getNextAudioBlock on the audio thread, where it
    never waits: when the synthesiser's lock is busy the block stays silent.
*/
class SynthBase  : public juce::AudioSource
{
public:
    /** @param keyboardState  may be null; not owned */
    explicit SynthBase (juce::MidiKeyboardState* keyboardState);
    ~SynthBase() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

    NonBlockingRenderSynthesiser& getSynthesiser() noexcept        { return synthesiser; }
    RealtimeMidiMessageCollector& getCollector() noexcept           { return collector; }

protected:
    juce::MidiKeyboardState* keyboardState;   // not owned
    RealtimeMidiMessageCollector collector;
    juce::MidiBuffer midiBuffer;
    NonBlockingRenderSynthesiser synthesiser;

private:
    JUCE_DECLARE_NON_COPYABLE (SynthBase)
};
