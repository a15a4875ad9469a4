#pragma once

#include "playback/CtSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

/** Makes the notes pressed in the editor audible: renders what the shared keyboard state holds,
    MIDI channel 10 through the drum set and every other channel through the piano set.

    prepareToPlay and releaseResources on the owner's prepare thread; getNextAudioBlock and
    stopAllNotes on the owner's audio callback. Owned by a renderer.
*/
class alignas (64) ZanticMidiAudition  : public juce::AudioSource
{
public:
    /** @param keyboardState  not owned, outlives the audition
        @param formatManager  decodes the samples; not owned */
    ZanticMidiAudition (juce::MidiKeyboardState& keyboardState, juce::AudioFormatManager* formatManager);
    ~ZanticMidiAudition() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    /** Replaces the given range with the auditioned notes. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

    /** Cuts every sounding note at once. */
    void stopAllNotes();

    CtSynth& getPianoSynth() noexcept   { return pianoSynth; }
    CtSynth& getDrumSynth() noexcept    { return drumSynth; }

private:
    juce::MidiKeyboardState* keyboardState;   // not owned
    CtSynth pianoSynth;
    CtSynth drumSynth;
    juce::MidiBuffer blockEvents, pianoEvents, drumEvents;

    JUCE_DECLARE_NON_COPYABLE (ZanticMidiAudition)
};
