/*
 * Checks how a drum mapping travels between a JSON file and a DrumMidi::Mapping. On the way in,
 * ReadMappingFile fetches the bytes, ParseMappingJson turns text into a juce::var while refusing
 * excessive depth, keys or numbers, and ParseMapping checks one preset object and fills the
 * Mapping. On the way out, MappingDocumentText makes the text and WriteMappingFileText stores it.
 * Error messages are compared word for word, so rewording one means changing it here too. The
 * tables of cases run under SCOPED_TRACE, so a failure names its case, and the tests that write to
 * disk work in temporary folders of their own.
 */
#include "drummapping/MappingFiles.h"

#include "MappingTestSupport.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sys/stat.h>

using namespace mappingtest;

namespace
{
    // The nine members stand without the braces around them, so a case can append to them: gmNotes
    // plus a "cowbell" member makes the tenth note that ParseMapping must refuse.
    const std::string gmNotes = R"("kick": 36, "snare": 38, "closed_hi_hat": 42, "open_hi_hat": 46, "low_tom": 43, "mid_tom": 47, "high_tom": 50, "crash": 49, "ride": 51)";

    // Builds only the inner preset object, not the document with its schemaVersion around it. With
    // empty members the comma is left out as well, because "{, " would not be JSON.
    std::string preset (const std::string& members, const std::string& notes = gmNotes)
    {
        return "{" + members + (members.empty() ? "" : ", ") + "\"notes\": {" + notes + "}}";
    }
}

TEST (MappingFiles, ParseMappingChecksEveryMemberFirstFailureFirst)
{
    // Valid identity members for the cases whose fault lies further on, in the metadata or the
    // notes, so that the expected message can only come from there.
    const std::string identity = R"("id": "user.a", "name": "Kit", "revision": 3)";

    struct Case { const char* what; std::string json; std::string expected; };
    // An empty expected string means success, since an ok juce::Result has an empty message. The
    // array "[1, 2]" lacks everything, yet must give the identity message, which fixes that check
    // as the first. Revisions run from 1 to 2147483647: one more no longer fits 32 bits, and 1.0
    // is refused because the reader makes it a double. Nine notes with "cowbell" in place of
    // "ride" pass the count, so the missing key itself has to be noticed.
    const Case cases[] = {
        { "a full preset",            preset (identity + R"(, "sourcePresetId": "builtin.bfd3", "description": "d")"), "" },
        { "not an object",            "[1, 2]", "Invalid mapping identity." },
        { "id not a string",          preset (R"("id": 5, "name": "Kit", "revision": 1)"), "Invalid mapping identity." },
        { "name missing",             preset (R"("id": "user.a", "revision": 1)"), "Invalid mapping identity." },
        { "revision 1.0",             preset (R"("id": "user.a", "name": "Kit", "revision": 1.0)"), "Invalid mapping revision." },
        { "revision 0",               preset (R"("id": "user.a", "name": "Kit", "revision": 0)"), "Invalid mapping revision." },
        { "revision above 32 bits",   preset (R"("id": "user.a", "name": "Kit", "revision": 2147483648)"), "Invalid mapping revision." },
        { "revision as text",         preset (R"("id": "user.a", "name": "Kit", "revision": "1")"), "Invalid mapping revision." },
        { "revision at the limit",    preset (R"("id": "user.a", "name": "Kit", "revision": 2147483647)"), "" },
        { "description null",         preset (identity + R"(, "description": null)"), "Invalid mapping metadata." },
        { "source id a number",       preset (identity + R"(, "sourcePresetId": 4)"), "Invalid mapping metadata." },
        { "notes not an object",      "{" + identity + R"(, "notes": [36]})", "A mapping must contain exactly nine drum classes." },
        { "a tenth note",             preset (identity, gmNotes + R"(, "cowbell": 56)"), "A mapping must contain exactly nine drum classes." },
        { "eight notes",              preset (identity, R"("kick": 36, "snare": 38, "closed_hi_hat": 42, "open_hi_hat": 46, "low_tom": 43, "mid_tom": 47, "high_tom": 50, "crash": 49)"),
                                      "A mapping must contain exactly nine drum classes." },
        { "a key replaced by another", preset (identity, R"("kick": 36, "snare": 38, "closed_hi_hat": 42, "open_hi_hat": 46, "low_tom": 43, "mid_tom": 47, "high_tom": 50, "crash": 49, "cowbell": 51)"),
                                      "Invalid MIDI note for ride" },
        { "note 128",                 preset (identity, R"("kick": 128, "snare": 38, "closed_hi_hat": 42, "open_hi_hat": 46, "low_tom": 43, "mid_tom": 47, "high_tom": 50, "crash": 49, "ride": 51)"),
                                      "Invalid MIDI note for kick" },
        { "note as text",             preset (identity, R"("kick": 36, "snare": "38", "closed_hi_hat": 42, "open_hi_hat": 46, "low_tom": 43, "mid_tom": 47, "high_tom": 50, "crash": 49, "ride": 51)"),
                                      "Invalid MIDI note for snare" },
        { "note -1",                  preset (identity, R"("kick": 36, "snare": 38, "closed_hi_hat": 42, "open_hi_hat": 46, "low_tom": 43, "mid_tom": 47, "high_tom": 50, "crash": 49, "ride": -1)"),
                                      "Invalid MIDI note for ride" },
        { "blank name after trimming", preset (R"("id": "user.a", "name": "   ", "revision": 1)"), "A mapping name is required." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::var value;
        // The text goes through JUCE's own reader here, which keeps ParseMappingJson's limits out
        // of this test. The assertion stops a typing error in a case from passing for a refusal.
        ASSERT_TRUE (juce::JSON::parse (juce::String (c.json), value).wasOk());
        DrumMidi::Mapping m;
        EXPECT_EQ (DrumMidi::ParseMapping (value, m).getErrorMessage().toStdString(), c.expected);
    }
}

TEST (MappingFiles, ParseMappingTrimsTheNameAndKeepsTheIdAsItStands)
{
    juce::var value;
    // The "ride" member is written first and the id has spaces at both ends, so both reading by
    // position and trimming the id would show in the checks below.
    ASSERT_TRUE (juce::JSON::parse (juce::String (preset (R"("id": " user.x ", "name": "  My Kit  ", "revision": 7, "sourcePresetId": "builtin.bfd3")",
                                                          R"("ride": 60, "kick": 24, "snare": 26, "closed_hi_hat": 30, "open_hi_hat": 34, "low_tom": 31, "mid_tom": 35, "high_tom": 38, "crash": 72)")),
                                    value).wasOk());
    DrumMidi::Mapping m;
    ASSERT_TRUE (DrumMidi::ParseMapping (value, m).wasOk());
    EXPECT_EQ (m.id, " user.x ");
    EXPECT_EQ (m.name, "My Kit");
    EXPECT_EQ (m.revision, 7);
    EXPECT_EQ (m.sourcePresetId, "builtin.bfd3");
    EXPECT_EQ (m.description, "");
    // The array runs kick, snare, closed and open hi-hat, low, mid and high tom, crash, ride. The
    // ride's 60, written first in the text, must therefore come last.
    EXPECT_EQ (m.notes, (std::array<int32_t, 9> { 24, 26, 30, 34, 31, 35, 38, 72, 60 })) << "members are read by key, not by position";
}

TEST (MappingFiles, AWrittenFileIsUtf8WithoutMarkWithCrLfAndMembersInOrder)
{
    zantic::test::ScopedTempFolder temp;
    // The last two arguments are the kick's note and the revision, as the expected text below
    // shows with "kick":40 and "revision":3. The name holds an en dash in UTF-8 to bring out the
    // escaping.
    auto m = mapping ("user.0123", "Kit \xE2\x80\x93 A", 40, 3);
    m.description = "Snare \"tight\"";
    const auto file = temp.folder.getChildFile ("Kit.json");

    ASSERT_TRUE (DrumMidi::WriteMappingFileText (file, DrumMidi::MappingDocumentText (m)));
    const auto bytes = readRaw (file);

    EXPECT_NE (bytes.substr (0, 3), "\xEF\xBB\xBF");
    EXPECT_NE (bytes.find ("\r\n"), std::string::npos);
    // Once each CR LF pair is taken out, an LF that is left must have stood without its CR.
    EXPECT_EQ (juce::String (bytes).replace ("\r\n", "").containsChar ('\n'), false) << "every line ends in CR LF";
    EXPECT_NE (bytes.find ("Kit \\u2013 A"), std::string::npos) << "JSON escapes what is not ASCII";

    const auto compact = juce::String (bytes).removeCharacters (" \r\n").toStdString();
    EXPECT_EQ (compact, R"({"schemaVersion":1,"preset":{"id":"user.0123","name":"Kit\u2013A","revision":3,"description":"Snare\"tight\"",)"
                        R"("notes":{"kick":40,"snare":38,"closed_hi_hat":42,"open_hi_hat":46,"low_tom":43,"mid_tom":47,"high_tom":50,"crash":49,"ride":51}}})");

    juce::var reread;
    ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()), reread).wasOk());
    DrumMidi::Mapping back;
    // ParseMapping takes the preset object, not the whole document, so a caller has to step
    // through the "preset" member first.
    ASSERT_TRUE (DrumMidi::ParseMapping (reread["preset"], back).wasOk());
    EXPECT_EQ (DrumMidi::MappingContentText (back), DrumMidi::MappingContentText (m)) << "round trip";
    EXPECT_FALSE (back.builtIn);
}

TEST (MappingFiles, ReadingRefusesWhatIsNotASmallRegularFileWithoutBlocking)
{
    zantic::test::ScopedTempFolder temp;
    const auto regular = temp.folder.getChildFile ("a.json");
    const auto atLimit = temp.folder.getChildFile ("limit.json");
    const auto huge = temp.folder.getChildFile ("huge.json");
    const auto fifo = temp.folder.getChildFile ("fifo.json");
    const auto folder = temp.folder.getChildFile ("folder.json");

    writeRaw (regular, "{}");
    // The two files differ by a single byte, which pins the limit as inclusive:
    // maxMappingFileBytes is still read, one more is refused. Blanks will do as content because
    // ReadMappingFile does not parse.
    writeRaw (atLimit, std::string ((size_t) DrumMidi::maxMappingFileBytes, ' '));
    writeRaw (huge, std::string ((size_t) DrumMidi::maxMappingFileBytes + 1, ' '));
    // Opening a FIFO for reading normally waits until somebody opens it for writing. Nobody does
    // here, so a reader that opened it in blocking mode would hang the test instead of failing it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    folder.createDirectory();

    struct Case { juce::File file; const char* expected; size_t size; };
    // The size column is the number of bytes handed over. It is 0 for each refusal, so a caller
    // never finds part of a file in the block after an error.
    const Case cases[] = {
        { regular, "", 2 },
        { atLimit, "", (size_t) DrumMidi::maxMappingFileBytes },
        { huge, "File is larger than 1 MiB.", 0 },
        { fifo, "Not a regular file.", 0 },
        { folder, "Not a regular file.", 0 },
        { temp.folder.getChildFile ("missing.json"), "Cannot read the file.", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        juce::MemoryBlock content;
        EXPECT_EQ (DrumMidi::ReadMappingFile (c.file, content).getErrorMessage().toStdString(), c.expected);
        EXPECT_EQ (content.getSize(), c.size);
    }
}

TEST (MappingFiles, RenameNeverReplacesAnExistingFile)
{
    zantic::test::ScopedTempFolder temp;
    const auto a = temp.folder.getChildFile ("a.json");
    const auto b = temp.folder.getChildFile ("b.json");
    const auto c = temp.folder.getChildFile ("c.json");
    writeRaw (a, "A");
    writeRaw (b, "B");

    // A plain POSIX rename would silently replace b. Here the call must report failure and leave
    // both files as they were, so that neither mapping is lost.
    EXPECT_FALSE (DrumMidi::RenameFile (a, b));
    EXPECT_EQ (readRaw (a), "A");
    EXPECT_EQ (readRaw (b), "B");

    EXPECT_TRUE (DrumMidi::RenameFile (a, c));
    EXPECT_FALSE (a.exists());
    EXPECT_EQ (readRaw (c), "A");
}

TEST (MappingFiles, TemporarySiblingsAreHiddenUniqueAndBesideTheTarget)
{
    const juce::File target ("/some/folder/Kit.json");
    const auto t1 = DrumMidi::TemporarySiblingFile (target);
    const auto t2 = DrumMidi::TemporarySiblingFile (target);

    // The temporary file has to share the target's folder because a rename is only sure to work
    // within one file system.
    EXPECT_EQ (t1.getParentDirectory(), target.getParentDirectory());
    EXPECT_NE (t1, t2);

    const auto name = t1.getFileName();
    EXPECT_TRUE (name.startsWith (".drum-midi-"));
    EXPECT_TRUE (name.endsWith (".tmp"));
    // The parts are the prefix of 11 characters, 32 hex digits and the suffix of 4, 47 in all. The
    // digits therefore take positions 11 to 42, and substring's end of 43 is exclusive.
    EXPECT_EQ (name.length(), 11 + 32 + 4);
    EXPECT_TRUE (name.substring (11, 43).containsOnly ("0123456789abcdef"));
}

TEST (MappingFiles, RestoringPutsBackTheExactBytes)
{
    zantic::test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("Kit.json");
    const std::string original = "\xEF\xBB\xBF{\n \"a\": 1\n}";   // a mark and LF ends, as a person might have saved it
    writeRaw (file, "changed");

    DrumMidi::RestoreFileContent (file, juce::MemoryBlock (original.data(), original.size()));
    EXPECT_EQ (readRaw (file), original);
    // Only Kit.json may be in the folder, so a temporary file used on the way must be gone by now.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // Empty content means a file of no bytes, not a missing file: a restore must not delete.
    DrumMidi::RestoreFileContent (file, {});
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);
}

// Regression: File::replaceWithText/replaceWithData ignore a failed write, so on a full disk a
// cut-off file replaced the mapping and the write still counted as done.
TEST (MappingFiles, AWriteThatCannotFinishLeavesTheFileAsItWas)
{
    // At 1000 characters the text is well past the limit of 100 set below, so the write breaks off
    // part way.
    const std::string longText (1000, 'x');

    struct Case { const char* what; std::function<bool (const juce::File&)> write; };
    const Case cases[] = {
        { "writing a mapping file", [&] (const juce::File& f) { return DrumMidi::WriteMappingFileText (f, longText); } },
        { "restoring content",      [&] (const juce::File& f)
                                    {
                                        DrumMidi::RestoreFileContent (f, juce::MemoryBlock (longText.data(), longText.size()));
                                        return false;   // it reports failure only in the log
                                    } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        zantic::test::ScopedTempFolder temp;
        const auto file = temp.folder.getChildFile ("Kit.json");
        writeRaw (file, "as it was");
        LogCapture log;
        bool written = true;

        {
            // The limit has a block of its own so that it ends before the checks read the file
            // back and list the folder.
            ScopedFileSizeLimit fullDisk (100);
            written = c.write (file);
        }

        EXPECT_FALSE (written);
        EXPECT_EQ (readRaw (file), "as it was");
        // Together with the unchanged content this shows that a failed write also clears up after
        // itself: the one entry is Kit.json.
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file is left";
    }
}

TEST (MappingFiles, ParsingRefusesDeepNestingButCountsOnlyBracketsOutsideStrings)
{
    // Puts inner at the bottom of the given number of arrays: nested (2, "0") is [[0]].
    const auto nested = [] (int levels, const std::string& inner = {})
    { return std::string ((size_t) levels, '[') + inner + std::string ((size_t) levels, ']'); };

    const auto limit = DrumMidi::maxMappingJsonDepth;
    const std::string manyOpen (100, '[');

    struct Case { const char* what; std::string json; bool refused; };
    // The cases with quotes aim at a scanner that loses track of where a string ends. In "a double
    // quote in single quotes", one that took the lone double quote for an opening one would skip
    // the nesting after it; in truth the outer array plus limit levels is one too many. Counting
    // the 100 closing brackets in a string would likewise hide the depth that follows. The 100
    // opening brackets, inside one outer level, only prove something while the limit is 100 or
    // less.
    const Case cases[] = {
        { "at the limit",                       nested (limit), false },
        { "one level more",                     nested (limit + 1), true },
        { "brackets in a string",               "{\"a\": \"" + manyOpen + "\"}", false },
        { "after an escaped quote",             "{\"a\": \"\\\"" + manyOpen + "\"}", false },
        { "in a single-quoted string",          "['" + manyOpen + "']", false },
        { "a double quote in single quotes",    "['\"', " + nested (limit) + "]", true },
        { "closing brackets in a string",       "[\"" + std::string (100, ']') + "\", " + nested (limit) + "]", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::var document;
        const auto result = DrumMidi::ParseMappingJson (juce::String::fromUTF8 (c.json.data(), (int) c.json.size()), document);
        // Comparing the message, not just the failure, keeps an ordinary syntax error from
        // counting as the refusal for depth.
        EXPECT_EQ (result.getErrorMessage() == "JSON is nested too deeply.", c.refused) << result.getErrorMessage();

        if (! c.refused)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        }
    }
}

// Regression: JUCE's reader looks every key up among those of its object before it, so an object
// of 80,000 keys (1 MiB) took 1.9 s to read and one of four times the keys 36 s.
TEST (MappingFiles, ParsingRefusesMoreKeysOrKeyNamesThanAMappingCouldHave)
{
    const auto limit = DrumMidi::maxMappingJsonKeysPerObject;
    // The cases at this limit build names / 4 objects of 4 keys each, which lands on it exactly
    // only while it is divisible by 4. The object {"x": 0} put in after the opening bracket then
    // adds the one name too many.
    const auto names = DrumMidi::maxMappingJsonKeyNames;
    const auto tooManyKeys = "A JSON object has more than " + std::to_string (limit) + " keys.";
    const auto tooManyNames = "JSON has more than " + std::to_string (names) + " different keys.";

    // "k<first>": 0, "k<first + 1>": 0, ...; or "k": 0 count times
    const auto members = [] (int count, bool distinct = true, int first = 0)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += (i > 0 ? ", \"k" : "\"k") + (distinct ? std::to_string (first + i) : std::string()) + "\": 0";

        return text;
    };
    const auto object = [&] (int count, int first = 0) { return "{" + members (count, true, first) + "}"; };
    // objectCount objects of keysEach keys, all named apart or all alike
    const auto objects = [&] (int objectCount, int keysEach, bool namedApart)
    {
        std::string text ("[");

        for (int i = 0; i < objectCount; ++i)
            text += (i > 0 ? ", " : "") + object (keysEach, namedApart ? i * keysEach : 0);

        return text + "]";
    };
    const auto values = [] (int count)
    {
        std::string text ("0");

        for (int i = 1; i < count; ++i)
            text += ", 0";

        return text;
    };
    const auto identity = std::string (R"("id": "user.a", "name": "Kit", "revision": 1)");

    struct Case { const char* what; std::string json; std::string error; };
    // In the preset case the nine notes and limit - 8 more make limit + 1 keys. A key written
    // limit + 1 times is refused too, although the finished object would hold it once, so keys
    // count as written. Inner and outer objects count separately: the outer one has "inner" and
    // limit - 1 others. The last case writes eight times as many keys as the limit on names, but
    // only four different names, so names count once for the whole document.
    const Case cases[] = {
        { "keys at the limit",                    object (limit), "" },
        { "one key more",                         object (limit + 1), tooManyKeys },
        { "one key more, among a preset's notes", "{\"schemaVersion\": 1, \"preset\": " + preset (identity, gmNotes + ", " + members (limit - 8)) + "}", tooManyKeys },
        { "one key written over the limit",       "{" + members (limit + 1, false) + "}", tooManyKeys },
        { "objects at the limit side by side",    objects (3, limit, false), "" },
        { "an inner object's keys apart",         "{\"inner\": " + object (limit) + ", " + members (limit - 1) + "}", "" },
        { "colons in strings",                    "{\"a:b\": \"" + std::string ((size_t) limit * 2, ':') + "\", \"c\": '" + std::string ((size_t) limit * 2, ':') + "'}", "" },
        { "many values in an array",              "{\"a\": [" + values (limit * 2) + "]}", "" },
        { "key names at the limit",               objects (names / 4, 4, true), "" },
        { "one key name more",                    objects (names / 4, 4, true) .insert (1, "{\"x\": 0}, "), tooManyNames },
        { "the same names in many objects",       objects (names * 2, 4, false), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::var document;
        const auto result = DrumMidi::ParseMappingJson (juce::String::fromUTF8 (c.json.data(), (int) c.json.size()), document);
        EXPECT_EQ (result.getErrorMessage().toStdString(), c.error);
    }
}

namespace
{
    /** Random documents around the key limits, for the check against JUCE's reader: key names
        hold what a scanner could take for structure (colons, both quotes, brackets, escapes),
        values are strings of the same, numbers or small objects and arrays, all spaced at
        random. Every name is spelt one way only, so the names in the text are those in the tree. */
    struct KeyedJsonMaker
    {
        // The seed alone decides the document, so a failure reported with its seed can be
        // repeated.
        explicit KeyedJsonMaker (int seed) : random (seed) {}

        std::string document()
        {
            nextName = 0;
            const auto keysLimit = DrumMidi::maxMappingJsonKeysPerObject;
            const auto namesLimit = DrumMidi::maxMappingJsonKeyNames;

            // Half of the documents test the keys of one object: limit - 3 plus 0 to 6 gives limit
            // - 3 to limit + 3, on both sides of the limit.
            if (random.nextBool())
                return "{" + space() + "\"a\"" + space() + ":" + space() + object (keysLimit - 3 + random.nextInt (7)) + space() + "}";

            // Names near their limit, spread over objects of fewer keys each.
            auto names = namesLimit - 3 + random.nextInt (7);
            std::string text ("[");

            while (names > 0)
            {
                // Taking no more than what is left makes the loop end at exactly 0, so the drawn
                // number of names is met. The name "n" from value() can add one more, which is why
                // the test counts the tree instead of trusting this number.
                const auto keys = juce::jmin (names, 1 + random.nextInt (200));
                text += (text.size() > 1 ? "," : "") + space() + object (keys);
                names -= keys;
            }

            return text + "]";
        }

    private:
        std::string space()
        {
            static const char* const spaces[] = { "", " ", "\n", "\t ", "\r\n  " };
            return spaces[random.nextInt (5)];
        }

        /** Text for inside a string in the given quotes. */
        std::string tricky (char quote = '"')
        {
            static const char* const parts[] = { ":", "\\\"", "\\'", "'", "\"", "{", "}", "[", "]", ",", "\\\\", "\\u003a", " ", "x" };
            std::string text;

            // Joins up to three parts. A bare quote of the enclosing kind is skipped because it
            // would end the string early; the other kind stays in as bait. Escapes are whole
            // parts, so joining never splits one.
            for (int i = random.nextInt (4); --i >= 0;)
                if (const std::string part = parts[random.nextInt (14)]; part != std::string (1, quote))
                    text += part;

            return text;
        }

        std::string value()
        {
            switch (random.nextInt (5))
            {
                case 0:  return "\"" + tricky() + "\"";
                case 1:  return "'" + tricky ('\'') + "'";
                case 2:  return std::to_string (random.nextInt (1000));
                case 3:  return "[" + space() + "\"" + tricky() + "\"," + space() + "{}" + "]";
                // The inner object's key is "n" every time, so however many of these there are,
                // they add a single name to the document.
                default: return "{\"n\"" + space() + ":" + space() + "'" + tricky ('\'') + "'}";
            }
        }

        /** An object of count keys, each a name not used before (the inner objects' "n" aside). */
        std::string object (int count)
        {
            std::string text ("{");

            for (int i = 0; i < count; ++i)
            {
                const auto n = nextName++;
                static const char* const spellings[] = { ":", "\\\"", "'", "{", "]", ",", "\\\\", "\\u003a", "}" };
                text += (i > 0 ? "," : "") + space() + "\"" + spellings[n % 9] + std::to_string (n) + "\"" + space() + ":" + space() + value();
            }

            return text + space() + "}";
        }

        juce::Random random;
        // Runs on across the objects of one document, so no two of them share a numbered name;
        // document() sets it back to 0.
        int nextName = 0;
    };

    /** The most keys of one object and the different names of all, in what JUCE's reader made. */
    void countKeys (const juce::var& v, int& mostKeys, std::set<juce::String>& names)
    {
        if (auto* object = v.getDynamicObject())
        {
            // Both results build up over the whole recursion, so the caller has to start with 0
            // and an empty set. The set keeps a name once, however many objects use it.
            mostKeys = std::max (mostKeys, object->getProperties().size());

            for (const auto& property : object->getProperties())
            {
                names.insert (property.name.toString());
                countKeys (property.value, mostKeys, names);
            }
        }
        else if (auto* array = v.getArray())
        {
            for (const auto& item : *array)
                countKeys (item, mostKeys, names);
        }
    }
}

// The key checks stand in front of JUCE's reader: over random documents on both sides of the
// limits they must refuse exactly those whose tree, as JUCE's reader makes it, is beyond them.
TEST (MappingFiles, KeyChecksAgreeWithWhatJucesReaderMakes)
{
    int read = 0, refused = 0;

    for (int seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const auto json = KeyedJsonMaker (seed).document();
        const auto text = juce::String::fromUTF8 (json.data(), (int) json.size());

        juce::var tree;
        const auto parsed = juce::JSON::parse (text, tree);
        // A text that JUCE itself cannot read would make ParseMappingJson fail for its syntax, and
        // that failure could pass for a refusal over keys.
        ASSERT_TRUE (parsed.wasOk()) << "not a document JUCE reads: " << parsed.getErrorMessage() << "\n" << json.substr (0, 300);
        int mostKeys = 0;
        std::set<juce::String> names;
        countKeys (tree, mostKeys, names);
        // Going beyond either limit is enough, and a count equal to the limit is still allowed, as
        // in the tables above.
        const auto beyond = mostKeys > DrumMidi::maxMappingJsonKeysPerObject || (int) names.size() > DrumMidi::maxMappingJsonKeyNames;

        juce::var document;
        const auto result = DrumMidi::ParseMappingJson (text, document);
        EXPECT_EQ (result.failed(), beyond) << mostKeys << " keys in one object, " << names.size() << " names: " << result.getErrorMessage();
        (result.failed() ? refused : read)++;
    }

    // Both sides of the limits, or the agreement proves little.
    EXPECT_GT (read, 60);
    EXPECT_GT (refused, 60);
}

// Regression: JUCE's reader sums a number's digits in 64 bits without a check, so a kick of
// 18446744073709551652 (2^64 + 36) was taken as note 36.
TEST (MappingFiles, NumbersBeyondWhatTheReaderCanAddUpAreRefused)
{
    const std::string tooLarge = "A number in the JSON is too large.";
    const std::string invalidKick = "Invalid MIDI note for kick";

    struct Case { const char* kick; std::string parseError; std::string mappingError; };
    // The border is 9223372036854775807 (2^63 - 1): it gets through the reader and fails only as a
    // note, while one more is refused at once. Exponents are held to a limit too: 1e999 passes the
    // reader, 1e99999999999 does not, and zeros in front do not hide a large one. Zeros in front
    // of a small number do no harm, so the long 036 is note 36. In quotes the digits are text, and
    // only ParseMapping objects.
    const Case cases[] = {
        { "18446744073709551652",        tooLarge, "" },
        { "9223372036854775808",         tooLarge, "" },
        { "-9223372036854775809",        tooLarge, "" },
        { "123456789012345678901234.0",  tooLarge, "" },
        { "1e99999999999",               tooLarge, "" },
        { "1.5E-00000000000000012345678901", tooLarge, "" },
        { "9223372036854775807",         "", invalidKick },
        { "-9223372036854775807",        "", invalidKick },
        { "1e999",                       "", invalidKick },
        { "000000000000000000000000036", "", "" },
        { "\"18446744073709551652\"",    "", invalidKick },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kick);
        const auto notes = std::string (R"("kick": )") + c.kick + R"(, "snare": 38, "closed_hi_hat": 42, "open_hi_hat": 46, "low_tom": 43, "mid_tom": 47, "high_tom": 50, "crash": 49, "ride": 51)";
        // The name carries the same 20 digits in every case, so a check that also looked at
        // numbers inside strings would refuse even the cases expected to pass.
        const auto json = preset (R"("id": "user.a", "name": "Kit 18446744073709551652", "revision": 1)", notes);

        juce::var document;
        const auto parsed = DrumMidi::ParseMappingJson (juce::String (json), document);
        EXPECT_EQ (parsed.getErrorMessage().toStdString(), c.parseError);

        // A text refused by ParseMappingJson leaves nothing to map, so mappingError is looked at
        // only in the rows whose parseError is empty.
        if (parsed.wasOk())
        {
            DrumMidi::Mapping m;
            EXPECT_EQ (DrumMidi::ParseMapping (document, m).getErrorMessage().toStdString(), c.mappingError);
        }
    }
}

TEST (MappingFiles, TextsBeyondTheBasicPlaneComeBackAsWritten)
{
    // U+1F941 (drum) and U+1D11E (G clef) need two UTF-16 units; the file holds them as escaped pairs.
    const std::string drum = "\xf0\x9f\xa5\x81", clef = "\xf0\x9d\x84\x9e";

    struct Case { const char* what; std::string name, description; };
    // Two such characters in a row give four escapes one after another, so the reader must pair
    // them correctly and not join the second half of one with the first half of the next.
    const Case cases[] = {
        { "in the name",        "Kit " + drum,         "" },
        { "in the description", "Kit",                 clef + " bow" },
        { "two in a row",       drum + clef + " Kit",  clef + clef },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto written = mapping ("user.a", c.name);
        written.description = c.description;

        juce::var document;
        // The text goes straight from the writer to the reader without a file, so a difference can
        // only come from escaping or parsing.
        ASSERT_TRUE (DrumMidi::ParseMappingJson (DrumMidi::MappingDocumentText (written), document).wasOk());
        DrumMidi::Mapping read;
        ASSERT_TRUE (DrumMidi::ParseMapping (document["preset"], read).wasOk());

        EXPECT_EQ (read.name, c.name);
        EXPECT_EQ (read.description, c.description);
    }
}
