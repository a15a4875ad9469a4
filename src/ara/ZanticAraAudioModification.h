#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's audio modification: one use of an audio source, with no changes of its own.
    Made by the document controller, owned by its audio source; message thread. */
class ZanticAraAudioModification  : public juce::ARAAudioModification
{
public:
    using juce::ARAAudioModification::ARAAudioModification;
};
