#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"
#include "platform/FontOptions.h"

ZanticEditor::ZanticEditor (ZanticPluginProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setResizable (true, true);
    setResizeLimits (640, 400, 4096, 2160);
    setSize (1000, 640);
}

ZanticEditor::~ZanticEditor() = default;

void ZanticEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e2127));
    g.setColour (juce::Colour (0xffe8a33d));
    g.setFont (zantic::FontOptions (28.0f, juce::Font::bold));
    g.drawText (processor.getName(), getLocalBounds().removeFromTop (80), juce::Justification::centred);
}

void ZanticEditor::resized() {}
