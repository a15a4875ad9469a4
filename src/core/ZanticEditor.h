#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ZanticPluginProcessor;

/** The plug-in's editor window. Message thread only; owned by the host. */
class ZanticEditor  : public juce::AudioProcessorEditor
{
public:
    explicit ZanticEditor (ZanticPluginProcessor&);
    ~ZanticEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ZanticPluginProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticEditor)
};
