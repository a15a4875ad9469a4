#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The sampler's synthesiser. It keeps juce::Synthesiser's behaviour (note stealing on,
    32-sample minimum sub-block); its owner renders it either under a try-lock
    (SynthBase::getNextAudioBlock) or directly. */
class NonBlockingRenderSynthesiser  : public juce::Synthesiser
{
public:
    NonBlockingRenderSynthesiser() = default;

    /** The lock that rendering and every change of voices or sounds take. */
    const juce::CriticalSection& getLock() const noexcept   { return lock; }

private:
    JUCE_DECLARE_NON_COPYABLE (NonBlockingRenderSynthesiser)
};
