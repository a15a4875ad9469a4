#include "playback/SynthBase.h"

SynthBase::SynthBase (juce::MidiKeyboardState* state)
    : keyboardState (state), collector (state)
{
}

SynthBase::~SynthBase() = default;

void SynthBase::prepareToPlay (int, double sampleRate)
{
    collector.reset (sampleRate);
    midiBuffer.ensureSize (16384);
    synthesiser.setCurrentPlaybackSampleRate (sampleRate);
}

void SynthBase::releaseResources() {}

void SynthBase::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    info.clearActiveBufferRegion();

    const juce::ScopedTryLock sl (synthesiser.getLock());

    if (! sl.isLocked())
        return;

    midiBuffer.clear();
    collector.collectBlock (midiBuffer, info.numSamples);

    // The collector places events from 0, the synthesiser reads them in the buffer's own sample
    // positions: the region is rendered as a buffer of its own, or notes before its start are lost.
    juce::AudioBuffer<float> region (info.buffer->getArrayOfWritePointers(), info.buffer->getNumChannels(),
                                     info.startSample, info.numSamples);
    synthesiser.renderNextBlock (region, midiBuffer, 0, info.numSamples);
}
