#include "GraphWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zantic::arahostdriver
{
namespace
{
    juce::String toBinaryXmlBase64 (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block.toBase64Encoding();
    }
} // namespace

juce::Result writeAraGraph (const juce::File& bundle, const juce::File& audioFile, const juce::File& graphFile)
{
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat().findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
        return juce::Result::fail ("no VST3 plug-in in " + bundle.getFullPathName());

    if (! audioFile.existsAsFile())
        return juce::Result::fail ("no audio file at " + audioFile.getFullPathName());

    // This scan has no ARA hosting compiled in; the host checks the factory itself when it loads.
    auto description = *types.getFirst();
    description.hasARAExtension = true;

    // The host's ARA wrapper keeps its document as the path of the one audio file it was given.
    juce::XmlElement context ("ARATestHostContext");
    context.setAttribute ("AudioFile", audioFile.getFullPathName());
    juce::XmlElement wrapperState ("ARAPluginInstanceWrapperState");
    wrapperState.createNewChildElement ("host")->addTextElement (toBinaryXmlBase64 (context));

    juce::XmlElement graph ("FILTERGRAPH");
    auto* node = graph.createNewChildElement ("FILTER");
    node->setAttribute ("uid", 100);
    node->setAttribute ("x", 0.5);
    node->setAttribute ("y", 0.5);
    node->setAttribute ("useARA", 1);
    node->setAttribute ("uiLastX_Normal", 0);
    node->setAttribute ("uiLastY_Normal", 0);
    node->setAttribute ("uiopen_Normal", 1);
    node->addChildElement (description.createXml().release());
    node->createNewChildElement ("STATE")->addTextElement (toBinaryXmlBase64 (wrapperState));

    if (! graph.writeTo (graphFile))
        return juce::Result::fail ("cannot write " + graphFile.getFullPathName());

    return juce::Result::ok();
}
} // namespace zantic::arahostdriver
