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
    synthesiser.renderNextBlock (*info.buffer, midiBuffer, info.startSample, info.numSamples);
}
