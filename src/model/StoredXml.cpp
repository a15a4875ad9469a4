/*
 * Walks an XML text the way JUCE's parser would, without building elements, so that the text can
 * be measured or refused before the real parser sees it. Elements, their children, character data
 * and entities are read by functions that call each other recursively and move one shared input
 * pointer through the current text. A refusal or the end of the text makes them wind back up to
 * the top. The outcome is a nesting depth or a reason for refusal, and parsing goes ahead only
 * without such a reason.
 */
#include "model/StoredXml.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace StoredXml
{
namespace
{
using Pointer = juce::String::CharPointerType;

/** JUCE's XmlIdentifierChars::isIdentifierChar, which its parser keeps to itself. */
bool isIdentifierChar (juce::juce_wchar c) noexcept
{
    static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

    // Five words of 32 bits cover the characters below 160: for 'A', 65, the test looks at bit 1
    // of word 2. Characters from 160 up go to the letter and digit test instead.
    return (int) c < (int) juce::numElementsInArray (legalChars) * 32
               ? (legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0
               : juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

Pointer findEndOfToken (Pointer p) noexcept
{
    // The zero that ends the text is no identifier character, so the scan stops there at the
    // latest.
    while (isIdentifierChar (*p))
        ++p;

    return p;
}

/** One text the parser reads to its zero byte: the document, or an entity's text it reads as
    elements. Knows where each end the parser searches for last occurs, so that a search that
    finds nothing is told without making it. */
struct Text
{
    // Keeps only a pointer and a view into s, so the string must outlive this object and stay
    // unchanged.
    explicit Text (const juce::String& s)
        : start (s.getCharPointer()),
          bytes (s.toRawUTF8(), s.getNumBytesAsUTF8()),
          lastSemicolon (bytes.rfind (';')),
          lastGreaterThan (bytes.rfind ('>')),
          lastCommentEnd (bytes.rfind ("-->")),
          lastInstructionEnd (bytes.rfind ("?>"))
    {
    }

    size_t offsetOf (Pointer p) const noexcept   { return (size_t) (p.getAddress() - start.getAddress()); }

    Pointer start;
    std::string_view bytes;
    // Byte offsets from start, npos where that end does not occur. They are initialised from
    // bytes, so they must stay declared after it.
    size_t lastSemicolon, lastGreaterThan, lastCommentEnd, lastInstructionEnd;
};

/** JUCE's XmlDocument::parseDocumentElement and what it calls, step for step, building nothing.
    Each function mirrors the parser's function of the same name; where the parser's own code
    would loop for ever or read past the text, the walk stops. */
class ParserWalk
{
public:
    // applyBounds switches on the limits on items, attributes, entities and repeated work; the
    // depth limit and the unsafe cases hold either way. A negative maxItems means no limit on
    // items.
    ParserWalk (int depthLimitToUse, bool applyBounds, int maxItemsToUse = -1)
        : depthLimit (depthLimitToUse), bounded (applyBounds), maxItems (maxItemsToUse)
    {
    }

    void walk (const juce::String& document)
    {
        const Text text (document);
        // text lives only as long as this call, so current must not be used afterwards. The
        // counters are not reset either: an object is good for one walk.
        current = &text;
        documentBytes = text.bytes.size();
        input = text.start;

        if (input.isEmpty())
            return;

        skipNextWhiteSpace();

        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));

            if (headerEnd.isEmpty())
                return;

            input = headerEnd + 2;
            skipNextWhiteSpace();
        }

        // Its entities expand by calling the parser again, without bound; ours never declare one.
        if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
        {
            refuseAsUnsafe ("it declares a document type");
            return;
        }

        readNextElement (true, 1);
    }

    juce::String refusal;
    int deepest = 0;
    bool unsafe = false;   // the parser would never finish, read past the text, or expand a document type

private:
    //==============================================================================
    bool stopped() const noexcept   { return refusal.isNotEmpty(); }

    // The first reason is kept. A non-empty refusal is also the stop signal that the loops test,
    // so why must not be empty.
    void refuse (const juce::String& why)
    {
        if (refusal.isEmpty())
            refusal = why;
    }

    void refuseAsUnsafe (const juce::String& why)
    {
        unsafe = true;
        refuse (why);
    }

    // Elements and attributes share one count: with maxItems 2, an element with two attributes
    // makes 3 and is refused.
    void countItem()
    {
        if (bounded && maxItems >= 0 && ++items > maxItems)
            refuse ("it holds more than " + juce::String (maxItems) + " elements and attributes");
    }

    size_t bytesLeft() const noexcept   { return current->bytes.size() - current->offsetOf (input); }

    bool occursAhead (size_t lastOccurrence) const noexcept
    {
        // npos is the largest size_t and would pass the comparison, so it is ruled out first. With
        // the last occurrence at offset 40, a search from 12 is sure to find one and a search from
        // 41 is sure to fail.
        return lastOccurrence != std::string_view::npos && lastOccurrence >= current->offsetOf (input);
    }

    /** The parser searched the rest of the text for an end and found none. A damaged document
        makes it search once or a few times; the parser searches again at every level and for
        every entity in text that has no end, so text can make it search its rest endlessly. */
    void searchedToTheEnd()
    {
        failedSearchBytes += bytesLeft();

        // The allowance is four times the document plus 1 MiB: a 1,000-byte document may spend
        // 1,052,576 bytes on failed searches. documentBytes stays the size of the whole document
        // even while an entity's text is walked.
        if (bounded && failedSearchBytes > 4 * documentBytes + (1 << 20))
            refuse ("the parser would search its rest for an end that never comes again and again");
    }

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            // Steps back onto the zero, so another read gives zero again and does not pass the
            // end.
            --input;
        }

        return c;
    }

    //==============================================================================
    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    // Passes the opening mark first, so that its own dashes cannot count as part
                    // of the closing one.
                    input += 4;

                    if (! occursAhead (current->lastCommentEnd))
                    {
                        searchedToTheEnd();
                        outOfData = true;
                        break;
                    }

                    input += input.indexOf (juce::CharPointer_ASCII ("-->")) + 3;
                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;

                    if (! occursAhead (current->lastInstructionEnd))
                    {
                        searchedToTheEnd();
                        outOfData = true;
                        break;
                    }

                    input += input.indexOf (juce::CharPointer_ASCII ("?>")) + 2;
                    continue;
                }
            }

            break;
        }
    }

    void readQuotedString()
    {
        const auto quote = readNextChar();
        const auto valueStart = input;
        int entities = 0;

        // The parser appends each run of characters and each entity to the value's string, and
        // every append copies what the string holds so far.
        const auto appended = [&]
        {
            // Adds up each append's length so far: runs ending 10, 20 and 30 bytes into the value
            // add 60. If the text ends right after the opening quote, the step back below leaves
            // input one byte before valueStart, and the -1 counts as 0.
            valueCopyBytes += (size_t) std::max ((std::ptrdiff_t) 0, input.getAddress() - valueStart.getAddress());

            if (bounded && valueCopyBytes > 256 * documentBytes + (64 << 20))
                refuse ("its values' entities would make the parser copy them over and over");
        };

        while (! outOfData && ! stopped())
        {
            const auto c = readNextChar();

            if (c == quote)
                break;

            --input;

            if (c == '&')
            {
                if (bounded && ++entities > maxEntitiesPerValue)
                {
                    refuse ("a value holds more than " + juce::String (maxEntitiesPerValue) + " entities");
                    return;
                }

                readEntity();
                appended();
            }
            else
            {
                for (;;)
                {
                    const auto character = *input;

                    if (character == quote)
                    {
                        appended();
                        ++input;
                        return;
                    }

                    if (character == '&')
                    {
                        appended();
                        break;
                    }

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }
        }
    }

    /** True when the parser would make an element. */
    bool readNextElement (bool alsoParseSubElements, int depth)
    {
        skipNextWhiteSpace();

        if (outOfData || stopped() || *input != '<')
            return false;

        ++input;
        auto endOfToken = findEndOfToken (input);

        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);

            if (endOfToken == input)
                return false;
        }

        if (depth > depthLimit)
        {
            // One above the limit stands for anything deeper: with a limit of 3, documents 4 and
            // 50 levels deep both give 4. Refusing here also bounds the recursion of the walk.
            deepest = depthLimit + 1;
            refuse ("its elements nest deeper than " + juce::String (depthLimit) + " levels");
            return false;
        }

        deepest = std::max (deepest, depth);
        countItem();
        input = endOfToken;
        int attributes = 0;

        // Each turn takes one attribute or ends the tag. A missing '=', a value without quotes or
        // a stray character ends the element on the spot, its children unread, and the result is
        // still true.
        while (! stopped())
        {
            skipNextWhiteSpace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                break;
            }

            if (c == '>')
            {
                ++input;

                if (alsoParseSubElements)
                    readChildElements (depth);

                break;
            }

            if (isIdentifierChar (c))
            {
                input = findEndOfToken (input);
                skipNextWhiteSpace();

                if (readNextChar() != '=')
                    break;

                skipNextWhiteSpace();

                if (*input == '"' || *input == '\'')
                {
                    countItem();

                    if (bounded && ++attributes > maxAttributesPerElement)
                        refuse ("an element has more than " + juce::String (maxAttributesPerElement) + " attributes");
                    else
                        readQuotedString();

                    continue;
                }
            }

            break;
        }

        return true;
    }

    void readChildElements (int depth)
    {
        while (! stopped())
        {
            // White space before text belongs to the text, so the position is kept for
            // readCharacters to start from.
            const auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            if (outOfData)
                break;

            if (*input == '<')
            {
                const auto c1 = input[1];

                if (c1 == '/')
                {
                    if (occursAhead (current->lastGreaterThan))
                        input += input.indexOf ((juce::juce_wchar) '>') + 1;
                    else
                        searchedToTheEnd();

                    break;
                }

                if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    // Nine characters are the whole opening mark. Inside the section '<' and '&'
                    // mean nothing, so the scan looks only for the closing mark or the end of the
                    // text.
                    input += 9;

                    for (;;)
                    {
                        const auto c0 = *input;

                        if (c0 == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }

                        ++input;
                    }
                }
                else if (! readNextElement (true, depth + 1))
                {
                    break;
                }
            }
            else
            {
                input = preWhitespaceInput;

                if (! readCharacters (depth))
                    return;

                // The parser rolls back to where it was and reads the same again.
                if (input == preWhitespaceInput)
                {
                    // When an instruction is followed by the letter x, the skip above passes the
                    // instruction and lands on x, the reset goes back to the instruction's '<',
                    // and readCharacters stops there at once. Input has not moved, so the next
                    // turn would be the same.
                    refuseAsUnsafe ("the parser would never finish it: text follows a processing instruction inside an element");
                    return;
                }
            }
        }
    }

    /** The parser's character block in readChildElements; false where it returns from there. */
    bool readCharacters (int depth)
    {
        // Text runs on across comments and entities and ends at any other '<', which is left for
        // readChildElements. A refusal can also end the loop with true; the caller's loop then
        // sees it.
        while (! stopped())
        {
            const auto c = *input;

            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;

                    if (! occursAhead (current->lastCommentEnd))
                    {
                        searchedToTheEnd();
                        outOfData = true;
                        return false;
                    }

                    input += input.indexOf (juce::CharPointer_ASCII ("-->")) + 3;
                    continue;
                }

                break;
            }

            if (c == 0)
            {
                outOfData = true;
                return false;
            }

            if (c == '&')
            {
                const auto entity = readEntity();

                // An entity the parser does not know stands for its own name, and a name that
                // starts with '<' is read as elements, children of this one.
                if (entity.startsWithChar ('<') && entity[1] != 0)
                    readElementsOfEntity (entity, depth);
            }
            else
            {
                for (;; ++input)
                {
                    const auto nextChar = *input;

                    if (nextChar == '\r' && input[1] == '\n')
                        continue;

                    if (nextChar == '<' || nextChar == '&')
                        break;

                    if (nextChar == 0)
                    {
                        outOfData = true;
                        return false;
                    }
                }
            }
        }

        return true;
    }

    void readElementsOfEntity (const juce::String& entity, int depth)
    {
        // These three describe one position and must be changed and restored together, before text
        // goes out of scope. Counters and refusal are shared with the outer walk. The entity's
        // name ends before its first semicolon, so no entity inside this text can yield a name,
        // and this function does not nest in itself.
        const auto oldInput = input;
        const auto oldOutOfData = outOfData;
        const auto* oldText = current;

        const Text text (entity);
        current = &text;
        input = text.start;
        outOfData = false;

        while (readNextElement (true, depth + 1))
        {
        }

        current = oldText;
        input = oldInput;
        outOfData = oldOutOfData;
    }

    /** The parser's readEntity; gives the name of an entity it does not know (which it takes as
        the entity's text), else nothing. */
    juce::String readEntity()
    {
        ++input;

        for (const auto* known : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::char_traits<char>::length (known);

            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (known), length) == 0)
            {
                input += length;
                return {};
            }
        }

        if (*input == '#')
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;

                // Stops on the semicolon, on the first character that is no hex digit or on a
                // ninth digit. The zero at the end is no digit either, which the test after the
                // loop catches.
                for (int numChars = 0; input[0] != ';'; ++input)
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                        break;

                // The parser steps over the character that ended the digits, whatever it is.
                if (input.isEmpty())
                {
                    refuseAsUnsafe ("the parser would read past its end: a character reference is cut off");
                    return {};
                }

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                // Only the first character was tested for being a digit. The loop ends on the
                // semicolon or on a thirteenth character, which is then stepped over; at the end
                // of the text input stays on the zero.
                for (int numChars = 0;; ++input)
                {
                    const auto firstChar = input[0];

                    if (firstChar == 0)
                        return {};

                    if (firstChar == ';' || ++numChars > 12)
                        break;
                }

                ++input;
            }

            return {};
        }

        if (! occursAhead (current->lastSemicolon))
        {
            searchedToTheEnd();
            outOfData = true;
            return {};
        }

        // The name is everything up to the next semicolon, whatever it holds: an '&' followed by
        // nbsp and a semicolon gives nbsp and leaves input after the semicolon.
        const auto entityNameStart = input;
        const auto closingSemiColon = input.indexOf ((juce::juce_wchar) ';');
        input += closingSemiColon + 1;
        return juce::String (entityNameStart, (size_t) closingSemiColon);
    }

    //==============================================================================
    const int depthLimit;
    const bool bounded;
    const int maxItems;
    int items = 0;

    const Text* current = nullptr;
    Pointer input { nullptr };
    bool outOfData = false;

    size_t documentBytes = 0, failedSearchBytes = 0, valueCopyBytes = 0;
};
} // namespace

// Gives nothing for an unsafe text, 0 when no element is found and at most countUpTo + 1. The
// other bounds are off, so a long document is still measured.
std::optional<int> nestingDepth (const juce::String& xmlText, int countUpTo)
{
    ParserWalk walk (countUpTo, false);
    walk.walk (xmlText);
    return walk.unsafe ? std::nullopt : std::optional<int> (walk.deepest);
}

// An empty result does not mean well-formed XML: a damaged tag can end the walk without a refusal.
juce::String findRefusal (const juce::String& xmlText, int maxItems)
{
    ParserWalk walk (maxDepth, true, maxItems);
    walk.walk (xmlText);
    return walk.refusal;
}

// A null result with an empty refusal means that JUCE's parser itself rejected the text. The
// string walked must be the one parsed, as the verdict holds for those exact characters.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String& refusal, int maxItems)
{
    refusal = findRefusal (text, maxItems);

    if (refusal.isNotEmpty())
        return {};

    return juce::parseXML (text);
}
} // namespace StoredXml
