#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** XML text from outside (a project's plug-in state, an ARA archive's track tree, the settings
    file) reaches JUCE's parser only once it is known not to drive the parser's recursion deep:
    the parser, ValueTree::fromXml and XmlElement's destructor recurse once per level of nesting,
    and the parser's expansion of entities declared in a document type recurses without bound.
    A few hundred kilobytes of either end the host with a stack overflow.
    Any thread.
*/
namespace StoredXml
{
/** Deepest nesting a stored document may have. Our own documents nest four levels at most; this
    leaves a wide margin and still only a few kilobytes of stack. */
constexpr int maxDepth = 64;

/** True when element tags nest deeper than maxDepth. Counts conservatively (never fewer levels
    than the parser would descend), in one pass and without recursion, so that text refused here
    is the only text that could overflow the parser's stack. */
bool nestsDeeperThan (const juce::String& xmlText, int maxDepth);

/** juce::parseXML, but text nested deeper than maxDepth or declaring a document type (ours
    never do) is refused unparsed: null, and refusal says why. refusal is empty when the text was
    parsed, or handed to the parser and did not parse. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String& refusal);
} // namespace StoredXml
