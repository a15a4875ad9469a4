/*
 * Checks that StoredXml::nestingDepth counts elements as deep as JUCE's parser nests them, and
 * that StoredXml::parse gives a tree for usable documents and otherwise null with the exact
 * refusal text. Tables of short documents fix the counting rules and the limits, and documents
 * written at random from a seed compare the count with the tree juce::parseXML builds. There the
 * count comes first, and the parser runs only when a count came back. The tree walkers keep their
 * own stack, so a deep tree cannot exhaust the call stack while it is measured.
 */
#include "model/StoredXml.h"

#include "common/HostileXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using zantic::test::repeated;

// All openings come first, then all closings: nested (2, "<A>", "</A>") gives <A><A></A></A>. An
// empty close leaves every element open.
juce::String nested (int depth, const char* open, const char* close)
{
    return juce::String (repeated (open, depth) + repeated (close, depth));
}

juce::String utf8 (const std::string& text)   { return juce::String::fromUTF8 (text.data(), (int) text.size()); }

/** Levels of elements (not text) in the tree, counted without recursion. */
int treeDepth (const juce::XmlElement& root)
{
    struct Level { const juce::XmlElement* element; int depth; };
    // The root counts as level 1, as nestingDepth counts it, so <A><B/></A> gives 2, and text
    // inside B would still give 2.
    std::vector<Level> pending { { &root, 1 } };
    int deepest = 0;

    while (! pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        deepest = std::max (deepest, depth);

        for (auto* child : element->getChildIterator())
            if (! child->isTextElement())
                pending.push_back ({ child, depth + 1 });
    }

    return deepest;
}

// Counts the root and everything below it but leaves text out, so added CDATA, comments and
// instructions do not change the result; <A>x<B/></A> gives 2.
int elementCount (const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending { &root };
    int count = 0;

    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        ++count;

        for (auto* child : element->getChildIterator())
            if (! child->isTextElement())
                pending.push_back (child);
    }

    return count;
}

/** A document of elements nested at random up to maxDepth, written with everything JUCE's parser
    reads between and inside tags: quoted values holding '<', '>', '/>' and the other quote,
    entities, comments and processing instructions (between attributes, around '=', before the
    tag's end, between elements), CDATA, text, and elements inside an unknown entity's name. One
    in four is damaged: cut short, elements left open, or stray closing tags. */
class DocumentMaker
{
public:
    // The seed alone decides every later draw, so the seed named in a failure's trace makes the
    // same document again in the same build.
    explicit DocumentMaker (int seed) : random ((std::mt19937::result_type) seed) {}

    std::string make (int maxDepth)
    {
        // Shared by all elements off the spine, which keeps the random branching from growing
        // without bound.
        elementsLeft = 1500;
        // 0 and 1 cut the text short, 2 lets stray closing tags in, 3 leaves out some closing
        // tags, and 4 to 19 change nothing.
        damage = nextInt (20);
        std::string text = pick ({ "", "<?xml version=\"1.0\"?>", " <!-- lead --> ", "<?p a?>\n" });
        element (text, 1, maxDepth, true);

        if (damage == 0 || damage == 1)
            text.resize ((size_t) nextInt ((int) text.size() + 1));

        return text;
    }

private:
    // Gives 0 to below - 1, so below must be at least 1: a remainder by 0 is undefined.
    int nextInt (int below)     { return (int) (random() % (std::mt19937::result_type) below); }
    bool chance (int percent)   { return nextInt (100) < percent; }

    std::string pick (std::initializer_list<const char*> choices)
    {
        return *(choices.begin() + nextInt ((int) choices.size()));
    }

    // No piece in the list holds a quote, and the one appended is the kind not used around the
    // value, so the value ends only at its closing quote.
    std::string quoted()
    {
        const auto quote = chance (50) ? "\"" : "'";
        const auto other = quote[0] == '"' ? "'" : "\"";
        std::string value;

        for (int i = nextInt (4); --i >= 0;)
            value += pick ({ "v", "<", ">", "/>", "&amp;", "&#252;", "&#x41;", "&lt;b&gt;", " ", "-->", "?>" });

        if (chance (20))
            value += other;

        return quote + value + quote;
    }

    /** What JUCE skips wherever it skips white space. Text after a processing instruction
        between elements hangs the parser, so those stand only before a tag. */
    std::string skipped (bool beforeATag)
    {
        if (chance (60))
            return pick ({ "", " ", "\n" });

        if (beforeATag && chance (50))
            return pick ({ "<?p > ?>", "<?x \"?>", "<?p /> ?>", "<?p </a> ?>", "<?x > <!-- ?>" });

        return pick ({ "<!-- c -->", "<!-- \" -->", "<!-- /> -->", "<!-- > -->", " <!-- <A> --> ", "<!-- <?x -->" });
    }

    /** Elements on the spine nest down to maxDepth; the others end where chance has them. */
    void element (std::string& text, int depth, int maxDepth, bool onSpine)
    {
        const auto name = pick ({ "A", "b", "x:y", "n.1" });
        text += "<" + name + skipped (true);

        // The index counts down from at most 2 to 0, so names within one element never repeat: a
        // draw of 3 writes a2, a1, a0.
        for (int i = nextInt (4); --i >= 0;)
            text += " a" + std::to_string (i) + skipped (true) + "=" + skipped (true) + quoted() + skipped (true);

        // The order of the tests matters: at maxDepth or on the spine nothing is taken from
        // elementsLeft, so the budget can run out without shortening the spine. Elsewhere each
        // element takes 1 and ends at once when the budget is spent, or in 15 cases of 100.
        if (depth >= maxDepth || (! onSpine && (--elementsLeft < 0 || chance (15))))
        {
            text += "/>";
            return;
        }

        text += ">";

        // Up to three items in the first seven levels and at most one from level 8 down, or a
        // document 300 levels deep would spread too widely.
        for (int i = nextInt (depth < 8 ? 4 : 2); --i >= 0;)
        {
            switch (nextInt (7))
            {
                case 0:  text += "text > &amp; "; break;
                // Taken for tags, these would look like two open elements; the parser reads them
                // as text.
                case 1:  text += "<![CDATA[ <A><A> ]]>"; break;
                case 2:  text += skipped (false); break;
                case 3:  text += "&<B><B v='1'/></B>;"; break;
                case 4:  if (damage == 2 && chance (10)) text += "</z>"; break;
                default: text += skipped (true); element (text, depth + 1, maxDepth, false); break;
            }
        }

        // The spine goes on through exactly one child, written after the other items, so at each
        // level the count may already have met siblings that it must not add up.
        if (onSpine || chance (60))
        {
            text += skipped (true);
            element (text, depth + 1, maxDepth, onSpine);
        }

        // Only documents with damage 3 draw here, and about one closing tag in twenty is left out.
        // What follows then lies inside the element still open, which can nest deeper than
        // maxDepth.
        if (damage != 3 || ! chance (5))
            text += skipped (true) + "</" + name + pick ({ "", " " }) + ">";
    }

    std::mt19937 random;
    int elementsLeft = 0, damage = 0;
};
} // namespace

TEST (StoredXml, NestingIsCountedAsDeepAsTheParserWouldGo)
{
    struct Case { const char* what; juce::String text; int depth; };
    std::vector<Case> cases = {
        { "our own tree", "<?xml version=\"1.0\"?>\r\n<A><B x=\"1\"><C><D id=\"M~0.00\"/><D/></C></B><B/></A>", 4 },
        { "siblings do not add up", nested (1, "<A>", "</A>") + nested (4, "<B>", "</B>") + nested (4, "<C>", "</C>"), 1 },
        { "siblings inside the root", "<R>" + nested (4, "<B>", "</B>") + nested (4, "<C>", "</C>") + "</R>", 5 },
        { "five levels never closed", nested (5, "<A x='1'>", ""), 5 },
        { "a \"/>\" inside a value does not close the tag", nested (5, "<A v=\"/>\">", "</A>"), 5 },
        { "a '>' inside a value does not end the tag", nested (5, "<A v='>'>", "</A>"), 5 },
        { "comments and CDATA hold no elements", "<A><!-- <B><B><B><B> --><![CDATA[<B><B><B><B>]]></A>", 1 },
        { "a quote in a closing tag ends nothing", "<R><A></A \">" + nested (5, "<B>", "</B>") + "</R>", 6 },
        { "nothing after the root is read", "<A/>" + nested (5, "<B>", "</B>"), 1 },
    };

    // Each of these texts is asked for with five levels; one that begins with <R is expected to
    // give one more, 6. rfind with position 0 looks only at the very start.
    for (const auto& h : zantic::test::deepElementsPastACount (5))
        cases.push_back ({ h.what, utf8 (h.text), h.text.rfind ("<R", 0) == 0 ? 6 : 5 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (StoredXml::nestingDepth (c.text, 100), std::optional<int> (c.depth));
        // With a limit of depth - 1 the count must still pass the limit by one, which is how a
        // caller tells too deep from just deep enough: for depth 5, a limit of 4 gives 5.
        EXPECT_EQ (StoredXml::nestingDepth (c.text, c.depth - 1), std::optional<int> (c.depth)) << "one past the count asked for";
    }
}

TEST (StoredXml, NeverCountsShallowerThanTheTreeTheParserBuildsFromGeneratedDocuments)
{
    int parsed = 0, deep = 0;
    constexpr int documents = 3000;

    for (int seed = 0; seed < documents; ++seed)
    {
        const auto text = utf8 (DocumentMaker (seed).make (seed % 10 == 0 ? 300 : 12));
        SCOPED_TRACE ("seed " + std::to_string (seed) + ": " + text.substring (0, 300).toStdString());
        const auto counted = StoredXml::nestingDepth (text, 1000);

        // The parser itself would loop for ever or read past the text: nothing to compare with.
        if (! counted.has_value())
            continue;

        const auto xml = juce::parseXML (text);

        if (xml == nullptr)
            continue;

        ++parsed;
        deep += treeDepth (*xml) > 100 ? 1 : 0;
        // A count below the real depth would let a too deep document past the limit, so it ends
        // the test; a count above it only refuses too much and is recorded while the loop goes on.
        ASSERT_GE (*counted, treeDepth (*xml));
        EXPECT_EQ (*counted, treeDepth (*xml)) << "counted deeper than the parser went";
    }

    // The documents must mostly parse, some deep, or the comparison says little.
    EXPECT_GT (parsed, documents / 2);
    EXPECT_GT (deep, 20);
}

// Regression: documents from outside went to the parser unchecked, and one nested 200,000 levels
// deep, or declaring an entity made of itself, overflowed the stack; a check that ended tags and
// processing instructions where the parser does not let deep text through; text after a
// processing instruction inside an element hung the parser, a cut-off character reference made it
// read past the text; one element of many attributes made every later save quadratic and a value
// of many entities made the parser copy it once per entity.
TEST (StoredXml, ParsesOurDocumentsAndRefusesWhatTheParserCannotReadSafelyOrQuickly)
{
    const auto attributes = [] (int count)
    {
        std::string text = "<A";
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"1\"";
        return juce::String (text + "/>");
    };
    const auto entities = [] (int count, const std::string& before = {})
    {
        return juce::String ("<A v=\"" + before + repeated ("&amp;", count) + "\"/>");
    };
    const auto deep = "its elements nest deeper than 64 levels";

    // No case that leaves maxItems at -1 is refused for its number of elements and attributes. An
    // empty refusal beside a false parses means that the parser itself gave nothing.
    struct Case { const char* what; juce::String text; bool parses; const char* refusal; int maxItems = -1; };
    // In the first two cases A, B, x and B make 4 items, and y makes 5. Further down, a case aimed
    // at one rule stays inside the others: 1,000 entities are below the 1,024 for one value, and
    // 64 open levels are still allowed, so only the named reason can refuse them.
    std::vector<Case> cases = {
        { "four elements and attributes, four allowed", "<A><B x='1'/><B/></A>", true, "", 4 },
        { "five elements and attributes, four allowed", "<A><B x='1'/><B y='2'/></A>", false, "it holds more than 4 elements and attributes", 4 },
        { "a settings file",          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"a\" val=\"&lt;b&gt;\"/></PROPERTIES>", true, "" },
        { "a comment that mentions a document type", "<?xml version=\"1.0\"?>\n<!-- no <!DOCTYPE here --><PROPERTIES><!-- nor <!DOCTYPE x> --></PROPERTIES>", true, "" },
        { "64 levels",                nested (64, "<A>", "</A>"), true, "" },
        { "65 levels",                nested (65, "<A>", "</A>"), false, deep },
        { "200,000 levels",           nested (200000, "<A>", "</A>"), false, deep },
        { "200,000 levels never closed", nested (200000, "<A x=\"1\">", ""), false, deep },
        { "an entity made of itself", "<!DOCTYPE A [<!ENTITY x \"&&x;\">]><A v=\"&x;\"/>", false, "it declares a document type" },
        { "a document type in lower case after the header", "<?xml version=\"1.0\"?> <!-- c --> <!doctype A><A/>", false, "it declares a document type" },
        { "256 attributes",           attributes (256), true, "" },
        { "257 attributes",           attributes (257), false, "an element has more than 256 attributes" },
        { "100,000 attributes",       attributes (100000), false, "an element has more than 256 attributes" },
        { "1,024 entities in a value", entities (1024), true, "" },
        { "1,025 entities in a value", entities (1025), false, "a value holds more than 1024 entities" },
        { "1,000,000 entities in a value", entities (1000000), false, "a value holds more than 1024 entities" },
        { "1,000 entities after 4 MB of a value, in each of 2 values",
          "<R>" + entities (1000, std::string (2 << 20, 'v')) + entities (1000, std::string (2 << 20, 'v')) + "</R>", false,
          "its values' entities would make the parser copy them over and over" },
        { "100,000 entities in text that never end", "<A>" + juce::String (repeated ("&a", 100000)) + "</A>", false,
          "the parser would search its rest for an end that never comes again and again" },
        { "closing tags that never end, 64 levels up", nested (64, "<A>", "") + juce::String ("</" + std::string (1 << 20, 'A')), false,
          "the parser would search its rest for an end that never comes again and again" },
        { "text after a processing instruction inside an element", "<A><?p?>x</A>", false,
          "the parser would never finish it: text follows a processing instruction inside an element" },
        { "a character reference cut off at the end of a value", "<A v=\"&#x", false,
          "the parser would read past its end: a character reference is cut off" },
        { "a character reference cut off at the end of text", "<A>&#x4", false,
          "the parser would read past its end: a character reference is cut off" },
        { "text that does not parse", "pluginState? no", false, "" },
        { "no text",                  "", false, "" },
    };

    for (const auto& h : zantic::test::deepElementsPastACount (200000))
        cases.push_back ({ h.what, utf8 (h.text), false, deep });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // parse must replace this on success and on failure alike; text left over from an earlier
        // call would read as a refusal.
        juce::String refusal = "stale";
        const auto xml = StoredXml::parse (c.text, refusal, c.maxItems);
        EXPECT_EQ (xml != nullptr, c.parses);
        EXPECT_EQ (refusal, juce::String (c.refusal));
    }
}

TEST (StoredXml, OurDocumentsWithCommentsInstructionsCdataAndAngleBracketsInValuesStillParse)
{
    // What our writers write (the editor state, a settings file, an ARA track tree), then the
    // same with what another writer, or a hand, may add.
    const juce::String ours[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<pluginState notesEdited=\"0\">\r\n  <ui editorWidth=\"777\" editorHeight=\"555\" editingTrack=\"Schlagzeug &#252;\" visTime=\"1.5|12.25\" visNote=\"30|70\" isLoop=\"1\" loopRange=\"2|6\"/>\r\n</pluginState>\r\n",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"DrumMidiMappingId\" val=\"user.fuzz\"/>\n  <VALUE name=\"CaptureFolder\" val=\"/tmp/Zantic &amp; Captures\"/>\n</PROPERTIES>\n",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PitchViewer>\n  <PitchGroup araTrackName=\"Drums\" araTrackIdentity=\"x\" araTrackOrder=\"0\">\n    <araTrackRegions>\n      <region id=\"M0~0.00\" modification=\"M0\"/>\n    </araTrackRegions>\n  </PitchGroup>\n</PitchViewer>\n",
    };

    // text goes in right behind the first occurrence of after: with val=" and >, the value
    // user.fuzz becomes >user.fuzz.
    struct Addition { const char* what; const char* after; const char* text; };
    const Addition additions[] = {
        { "a comment before the root",            "?>",     "<!-- saved by hand -->" },
        { "a processing instruction inside a tag", "<PROPERTIES", " <?keep this?>" },
        { "comments between attributes",          "name=\"DrumMidiMappingId\"", " <!-- id --> " },
        { "a processing instruction between elements", "/>",  "<?p x > y ?>" },
        { "CDATA between elements",               "/>",     "<![CDATA[ <A><A> ]]>" },
        { "a '>' in a value",                     "val=\"", ">" },
    };

    for (const auto& document : ours)
    {
        juce::String refusal;
        const auto original = StoredXml::parse (document, refusal);
        ASSERT_NE (original, nullptr) << document;

        for (const auto& a : additions)
        {
            const auto at = document.indexOf (a.after);

            if (at < 0)
                continue;

            SCOPED_TRACE (juce::String (a.what) + " in " + original->getTagName());
            // strlen counts bytes and substring characters; the two agree because the anchors are
            // plain ASCII.
            const auto added = document.substring (0, at + (int) strlen (a.after)) + a.text + document.substring (at + (int) strlen (a.after));
            const auto xml = StoredXml::parse (added, refusal);
            ASSERT_NE (xml, nullptr) << refusal << "\n" << added;
            // No addition may add or swallow an element, so the counts stay 2, 3 and 4 for the
            // three documents. CDATA read as tags would show here as extra elements.
            EXPECT_EQ (elementCount (*xml), elementCount (*original));
        }
    }
}
