#pragma once

#include "playback/HlndSamplerSound.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** Plays one HlndSamplerSound at a time with linear interpolation, gain velocity squared.

    In drum mode a note-off with tail-off is ignored, so a drum hit always plays to its end and
    repeated hits overlap; otherwise the sound's envelope releases. Called by its synthesiser
    under the synthesiser's lock; drum mode may be set from any thread.
*/
class HlndSamplerVoice  : public juce::SynthesiserVoice
{
public:
    HlndSamplerVoice();

    void setDrumMode (bool on) noexcept   { drumMode.store (on, std::memory_order_relaxed); }
    bool isDrumMode() const noexcept      { return drumMode.load (std::memory_order_relaxed); }

    //==============================================================================
    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newValue) override;
    void controllerMoved (int controllerNumber, int newValue) override;
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** Source frames advanced per output sample. */
    float getPlaybackRatio() const noexcept   { return playbackRatio; }

private:
    double sourceSamplePosition = 0.0;
    float leftGain = 0.0f, rightGain = 0.0f;
    juce::ADSR envelope;
    HlndSamplerSound* currentSound = nullptr;   // kept alive by the synthesiser while it plays
    float playbackRatio = 1.0f;
    int pitchWheel = 8192;
    std::atomic<bool> drumMode { false };

    void updatePlaybackRatio (int midiNoteNumber) noexcept;
    void clearVoice() noexcept;

    JUCE_DECLARE_NON_COPYABLE (HlndSamplerVoice)
};
