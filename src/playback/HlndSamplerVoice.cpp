/*
 * Plays a sample at the pitch of the note struck, by stepping a fractional read position through
 * its frames and adding the result to the output. startNote sets the step, gain and envelope;
 * renderNextBlock then runs until the position passes the sample's end or the envelope finishes,
 * and frees the voice through clearVoice. A wheel move changes only the step, so the sound goes on
 * from where it is.
 */
#include "playback/HlndSamplerVoice.h"

#include <cmath>

HlndSamplerVoice::HlndSamplerVoice()
{
    envelope.setSampleRate (44100.0);
    envelope.setParameters ({ 0.1f, 0.1f, 1.0f, 0.1f });
}

bool HlndSamplerVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<HlndSamplerSound*> (sound) != nullptr;
}

// The wheel spans two semitones each way, since 4096 steps make one. An octave above the root,
// wheel centred, a 44100 Hz sample in a 48000 Hz voice gets 2 * 44100 / 48000 = 1.8375 frames per
// output sample.
void HlndSamplerVoice::updatePlaybackRatio (int midiNoteNumber) noexcept
{
    if (currentSound == nullptr || getSampleRate() <= 0.0)
        return;

    const auto semitones = (pitchWheel - 8192) / 4096.0 + (midiNoteNumber - currentSound->getRootNote());
    playbackRatio = (float) (std::pow (2.0, semitones / 12.0) * currentSound->getSourceSampleRate() / getSampleRate());
}

void HlndSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel)
{
    auto* sound = dynamic_cast<HlndSamplerSound*> (s);

    // Without a sound of ours the voice would hold its note for ever; renderNextBlock frees it.
    currentSound = sound;

    if (sound == nullptr)
        return;

    pitchWheel = wheel;
    updatePlaybackRatio (midiNoteNumber);
    sourceSamplePosition = 0.0;
    leftGain = rightGain = velocity * velocity;

    // The envelope steps once per output sample, so it counts at the rate the voice renders at:
    // at the sample's own rate a release would end early at 96 kHz and late at 22.05 kHz.
    envelope.setSampleRate (getSampleRate() > 0.0 ? getSampleRate() : 44100.0);
    // Follows the rate, from which juce::ADSR works out its step per sample.
    envelope.setParameters (sound->getEnvelopeParameters());
    envelope.noteOn();
}

void HlndSamplerVoice::clearVoice() noexcept
{
    clearCurrentNote();
    envelope.reset();
    currentSound = nullptr;
}

void HlndSamplerVoice::stopNote (float, bool allowTailOff)
{
    if (! allowTailOff)
    {
        clearVoice();
        return;
    }

    if (isDrumMode())
        return;

    envelope.noteOff();
}

void HlndSamplerVoice::pitchWheelMoved (int newValue)
{
    pitchWheel = newValue;
    updatePlaybackRatio (getCurrentlyPlayingNote());
}

void HlndSamplerVoice::controllerMoved (int, int) {}

void HlndSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (! isVoiceActive())
        return;

    auto* sound = currentSound;
    const auto* data = sound != nullptr ? sound->getAudioData() : nullptr;

    if (data == nullptr || data->getNumChannels() == 0)
    {
        clearVoice();
        return;
    }

    const auto* inL = data->getReadPointer (0);
    const auto* inR = data->getNumChannels() > 1 ? data->getReadPointer (1) : nullptr;
    auto* outL = output.getWritePointer (0, startSample);
    auto* outR = output.getNumChannels() > 1 ? output.getWritePointer (1, startSample) : nullptr;
    const auto length = (double) sound->getLength();

    while (--numSamples >= 0)
    {
        const auto pos = (int) sourceSamplePosition;
        const auto alpha = (float) (sourceSamplePosition - pos);
        const auto invAlpha = 1.0f - alpha;

        auto l = inL[pos] * invAlpha + inL[pos + 1] * alpha;
        // A mono sample feeds both sides alike.
        auto r = inR != nullptr ? inR[pos] * invAlpha + inR[pos + 1] * alpha : l;

        const auto env = envelope.getNextSample();
        l *= env * leftGain;
        r *= env * rightGain;

        if (outR != nullptr)
        {
            *outL++ += l;
            *outR++ += r;
        }
        else
        {
            *outL++ += (l + r) * 0.5f;
        }

        sourceSamplePosition += playbackRatio;

        // At a position equal to length the next pass still reads frame length + 1, which the four
        // spare frames allow. Clearing resets the envelope and drops the sound, so the loop must
        // end here.
        if (sourceSamplePosition > length || ! envelope.isActive())
        {
            clearVoice();
            break;
        }
    }
}
