#include "core/ZanticPluginProcessor.h"
#include "core/ZanticEditor.h"

ZanticPluginProcessor::ZanticPluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

ZanticPluginProcessor::~ZanticPluginProcessor() = default;

void ZanticPluginProcessor::prepareToPlay (double, int) {}
void ZanticPluginProcessor::releaseResources() {}

bool ZanticPluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void ZanticPluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // Nothing renders yet: the host hears silence rather than its own input twice.
    buffer.clear();
}

juce::AudioProcessorEditor* ZanticPluginProcessor::createEditor()
{
    return new ZanticEditor (*this);
}

void ZanticPluginProcessor::getStateInformation (juce::MemoryBlock&) {}
void ZanticPluginProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZanticPluginProcessor();
}
