#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ZanticPluginProcessor;

/** The plug-in's editor window. It takes its size from the processor's "ui" tree and writes it
    back there. Message thread only; owned by the host.
*/
class ZanticEditor  : public juce::AudioProcessorEditor
{
public:
    explicit ZanticEditor (ZanticPluginProcessor&);
    ~ZanticEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Writes "editorWidth" and "editorHeight" into the processor's "ui" tree. */
    void saveEditorSize();

    /** A stored size, kept within the resize limits and the largest display (when one is known):
        a size saved on another machine, or a damaged one, must not open a window nobody can
        reach. Missing values give 1024 x 600. */
    static juce::Rectangle<int> sizeFromUiState (const juce::ValueTree& ui, juce::Rectangle<int> displayArea);

    static constexpr int minWidth = 300, minHeight = 233, maxWidth = 4000, maxHeight = 3000;
    static constexpr int defaultWidth = 1024, defaultHeight = 600;
    static const juce::Identifier editorWidth, editorHeight;

private:
    ZanticPluginProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticEditor)
};
