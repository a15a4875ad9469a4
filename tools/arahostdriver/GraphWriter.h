#pragma once

#include <juce_core/juce_core.h>

namespace zantic::arahostdriver
{
/** Writes a filter graph of JUCE's AudioPluginHost holding one node: the bundle's plug-in, used
    through ARA, with the host's ARA document made from one audio file and the plug-in's own
    editor window open. Opening the graph fills the document without any drag and drop.
    Message thread only: it scans the bundle. */
juce::Result writeAraGraph (const juce::File& bundle, const juce::File& audioFile, const juce::File& graphFile);
} // namespace zantic::arahostdriver
