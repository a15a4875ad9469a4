#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** XML text from outside (a project's plug-in state, an ARA archive's track tree, the settings
    file) reaches JUCE's parser only once it is known to be safe for it: the parser,
    ValueTree::fromXml and XmlElement's destructor recurse once per level of nesting, the parser
    expands entities declared in a document type by calling itself, loops for ever on text after
    a processing instruction inside an element, reads past the end of a hexadecimal character
    reference that the text cuts off, and grows a value's string once per entity in it; and
    ValueTree::createXml searches an element's attributes once per attribute, at every save.

    The check walks the text as the parser does (the same skipping of comments and processing
    instructions inside and between tags, the same entities, the same ends of tags), without
    building anything and without recursing past maxDepth, in time proportional to the text.
    Any thread.
*/
namespace StoredXml
{
/** Deepest nesting a stored document may have. Our own documents nest four levels at most; this
    leaves a wide margin and still only a few kilobytes of stack. */
constexpr int maxDepth = 64;

/** Our widest element (the editor's view state) has 13 attributes. */
constexpr int maxAttributesPerElement = 256;

/** Our values are names, paths and numbers; every character outside ASCII is written as an
    entity, and the longest names and paths we store hold a few hundred. */
constexpr int maxEntitiesPerValue = 1024;

/** How many levels deep JUCE's parser would nest elements reading the text (the depth of the
    tree it would build, counting every element it starts even where it then fails): exact up to
    countUpTo, and countUpTo + 1 for anything deeper. Nothing for text where the parser would
    never finish, would read past the text, or would expand a document type's entities. */
std::optional<int> nestingDepth (const juce::String& xmlText, int countUpTo);

/** Why the text must not reach JUCE's parser, or empty when it may. A document of more elements
    and attributes in all than maxItems (a reader's own bound; none when negative) is refused too. */
juce::String findRefusal (const juce::String& xmlText, int maxItems = -1);

/** juce::parseXML, but text findRefusal refuses is not parsed: null, and refusal says why.
    refusal is empty when the text was parsed, or handed to the parser and did not parse. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String& refusal, int maxItems = -1);
} // namespace StoredXml
