#pragma once

#include "playback/CtSynth.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Makes samplers; owned by the global state beside the format manager it points to. */
class SynthFactory
{
public:
    /** @param formatManager  not owned; may be null, and then no synthesiser is made */
    explicit SynthFactory (juce::AudioFormatManager* formatManager) noexcept   : formatManager (formatManager) {}

    /** A synthesiser without keyboard state, loaded with the set chosen for the name;
        null without a format manager. Message thread. */
    std::unique_ptr<CtSynth> createSynth (const juce::String& sampleSetName) const;

    juce::AudioFormatManager* getFormatManager() const noexcept   { return formatManager; }

private:
    juce::AudioFormatManager* formatManager;   // not owned
};
