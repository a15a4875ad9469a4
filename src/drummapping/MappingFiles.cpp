/*
 * Turns mapping records into JSON and back, and reads, replaces and renames the files that hold
 * them. Reading is layered: ReadMappingFile bounds the bytes, ParseMappingJson scans the text
 * before JUCE parses it, and ParseMapping checks each field before it goes into a record. Writing
 * builds a var tree, formats it as ASCII JSON and puts the bytes in place through a temporary
 * sibling, so a failed write leaves the old file as it was. The functions share no state beyond
 * their arguments.
 */
#include "drummapping/MappingFiles.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <unordered_set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DrumMidi
{
namespace
{
    // Doubles and booleans do not pass, so a note written as 36.0 is refused rather than rounded.
    bool isJsonInteger (const juce::var& v)
    {
        return v.isInt() || v.isInt64();
    }

    /** Counts the digits from p on, leading zeros left out; p ends after them. */
    int countSignificantDigits (juce::String::CharPointerType& p, juce::String& digits)
    {
        // For 00042 the result is 2 and digits holds 42. Digits after the twentieth are counted
        // but not stored, which keeps the string short for a very long number.
        digits.clear();

        while (*p == '0')
            ++p;

        int count = 0;

        for (; juce::CharacterFunctions::isDigit (*p); ++p, ++count)
            if (count < 20)
                digits += *p;

        return count;
    }

    /** Whether the number starting at p is beyond what JUCE's reader adds up without overflow:
        it sums the whole part in a 64-bit integer and the exponent in an int, unchecked. */
    bool numberIsTooLarge (juce::String::CharPointerType p)
    {
        if (*p == '-')
            ++p;

        juce::String digits;
        const auto whole = countSignificantDigits (p, digits);

        // Both texts have 19 digits and no leading zeros here, so comparing them as text orders
        // them as numbers: 9223372036854775808 is refused, and so is its negative, as the sign was
        // skipped.
        if (whole > 19 || (whole == 19 && digits.compare ("9223372036854775807") > 0))
            return true;

        if (*p == '.')
            for (++p; juce::CharacterFunctions::isDigit (*p);)
                ++p;

        if (*p != 'e' && *p != 'E')
            return false;

        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        // Nine digits give at most 999999999, which fits an int. Leading zeros do not count, so
        // 1e0000000005 passes.
        return countSignificantDigits (p, digits) > 9;
    }

    // Tells the scan that a digit or minus sign belongs to a number already checked, like the 5 in
    // 1e5. Without it every digit of a long number would start another check of the rest, and the
    // time would grow with the square of its length.
    bool continuesANumber (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isDigit (c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    }

    /** What JUCE's reader cannot take safely or in time proportional to the text, found in one
        pass over it: nesting, numbers beyond its sums, objects of many keys, many key names. */
    juce::Result checkBeforeParsing (const juce::String& text)
    {
        juce::juce_wchar quote = 0;   // the parser's string rules: either quote, a backslash escapes one character
        juce::juce_wchar previous = 0;
        int depth = 0;
        // One slot more than the limit, so that depths 1 to 32 index it directly. A parent's count
        // survives while its children are scanned, and a new object at the same depth starts again
        // from 0.
        std::array<int, maxMappingJsonDepth + 1> keysAtDepth {};   // -1 in an array
        std::unordered_set<std::string_view> keyNames;             // as written: escapes left as they are
        const char* stringStart = nullptr;
        // The views here and in keyNames point into the text's own storage, so they hold only
        // while text is unchanged.
        std::string_view lastString;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto start = p;
            const auto c = p.getAndAdvance();

            if (quote != 0)
            {
                if (c == '\\' && ! p.isEmpty())
                {
                    // Steps over the escaped character, so that an escaped quote does not end the
                    // string.
                    ++p;
                }
                else if (c == quote)
                {
                    quote = 0;
                    lastString = { stringStart, (size_t) (start.getAddress() - stringStart) };
                }
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
                stringStart = p.getAddress();
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > maxMappingJsonDepth)
                    return juce::Result::fail ("JSON is nested too deeply.");

                if (depth > 0)
                    keysAtDepth[(size_t) depth] = c == '{' ? 0 : -1;
            }
            else if (c == ']' || c == '}')
            {
                // Stray closing brackets can take the depth below zero, which is why the array is
                // used only at depths above zero.
                --depth;
            }
            else if (c == ':' && depth > 0 && keysAtDepth[(size_t) depth] >= 0)
            {
                // Each colon outside a string stands for one key of the innermost object, and the
                // string that ended last is its name: {"a":1,"b":2} counts 2. Colons inside
                // strings never get here.
                if (++keysAtDepth[(size_t) depth] > maxMappingJsonKeysPerObject)
                    return juce::Result::fail ("A JSON object has more than " + juce::String (maxMappingJsonKeysPerObject) + " keys.");

                if (keyNames.insert (lastString).second && (int) keyNames.size() > maxMappingJsonKeyNames)
                    return juce::Result::fail ("JSON has more than " + juce::String (maxMappingJsonKeyNames) + " different keys.");
            }
            else if ((juce::CharacterFunctions::isDigit (c) || c == '-') && ! continuesANumber (previous)
                     && numberIsTooLarge (start))
            {
                return juce::Result::fail ("A number in the JSON is too large.");
            }

            previous = c;
        }

        return juce::Result::ok();
    }

    /** Non-ASCII characters escaped, as every mapping file was written so far. */
    juce::String fileTextOf (const juce::var& document, bool singleLine)
    {
        return juce::JSON::toString (document, juce::JSON::FormatOptions()
                                                   .withSpacing (singleLine ? juce::JSON::Spacing::singleLine : juce::JSON::Spacing::multiLine)
                                                   .withEncoding (juce::JSON::Encoding::ascii)
                                                   .withMaxDecimalPlaces (15));
    }

    // Closes the descriptor on every way out of the reading function; a negative one, from a
    // failed open, is left alone.
    struct ScopedFd
    {
        explicit ScopedFd (int f) : fd (f) {}
        ~ScopedFd() { if (fd >= 0) ::close (fd); }
        int fd;
    };

    juce::File temporarySiblingOf (const juce::File& file)
    {
        // In the same folder, so that the final rename stays within one file system; the random
        // part keeps two writers from sharing a name.
        return file.getSiblingFile (".drum-midi-" + juce::Uuid().toString() + ".tmp");
    }

    /** Replaces the file only once every byte reached the disk. Not File::replaceWithText or
        replaceWithData: they ignore a failed write, and on a full disk put a cut-off file in place. */
    bool replaceWithBytes (const juce::File& file, const void* data, size_t size)
    {
        juce::TemporaryFile temporary (file, temporarySiblingOf (file));

        {
            // The inner block closes the stream before the size is checked and the file renamed.
            // On an early return the TemporaryFile destructor removes the partial file.
            juce::FileOutputStream out (temporary.getFile());

            if (out.failedToOpen() || (size > 0 && ! out.write (data, size)))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        // A short write sets no error status; the size shows it.
        return temporary.getFile().getSize() == (juce::int64) size && temporary.overwriteTargetFileWithTemporary();
    }
} // namespace

//==============================================================================
juce::Result ParseMapping (const juce::var& preset, Mapping& mapping)
{
    auto* object = preset.getDynamicObject();

    if (object == nullptr || ! preset["id"].isString() || ! preset["name"].isString())
        return juce::Result::fail ("Invalid mapping identity.");

    // Ids stay as read: selections already stored hold them that way.
    mapping.id = toStdString (preset["id"].toString());
    mapping.name = toStdString (preset["name"].toString().trim());

    const auto revision = preset["revision"];

    // Compared in 64 bits before narrowing, since a value cut to 32 bits first could land back in
    // range.
    if (! isJsonInteger (revision) || (juce::int64) revision < 1 || (juce::int64) revision > maxMappingRevision)
        return juce::Result::fail ("Invalid mapping revision.");

    mapping.revision = (int32_t) (juce::int64) revision;

    // Both keys may be absent and then read as empty text, which matches MappingToVar leaving
    // empty ones out.
    for (auto* key : { "sourcePresetId", "description" })
        if (object->hasProperty (key) && ! object->getProperty (key).isString())
            return juce::Result::fail ("Invalid mapping metadata.");

    mapping.sourcePresetId = toStdString (preset["sourcePresetId"].toString());
    mapping.description = toStdString (preset["description"].toString());

    auto* notes = preset["notes"].getDynamicObject();

    // With the count exact and every known key required below, an unknown key cannot slip in.
    if (notes == nullptr || notes->getProperties().size() != numDrumClasses)
        return juce::Result::fail ("A mapping must contain exactly nine drum classes.");

    for (int i = 0; i < numDrumClasses; ++i)
    {
        const auto* key = DrumClassKeys()[(size_t) i];
        const auto note = notes->getProperty (key);

        // The range check is on the 64-bit value: 4294967332 cut to 32 bits would pass as note 36.
        if (! notes->hasProperty (key) || ! isJsonInteger (note) || (juce::int64) note < 0 || (juce::int64) note > 127)
            return juce::Result::fail (juce::String ("Invalid MIDI note for ") + key);

        mapping.notes[(size_t) i] = (int32_t) (juce::int64) note;
    }

    return ValidateMapping (mapping);
}

juce::var MappingToVar (const Mapping& mapping)
{
    // The object keeps its keys in the order they are set here, so equal records give equal text,
    // which MappingContentText relies on. The released pointer is then owned by the var's
    // reference count.
    auto preset = std::make_unique<juce::DynamicObject>();
    preset->setProperty ("id", toJuceString (mapping.id));
    preset->setProperty ("name", toJuceString (mapping.name));
    preset->setProperty ("revision", (int) mapping.revision);

    if (! mapping.sourcePresetId.empty())
        preset->setProperty ("sourcePresetId", toJuceString (mapping.sourcePresetId));

    if (! mapping.description.empty())
        preset->setProperty ("description", toJuceString (mapping.description));

    auto notes = std::make_unique<juce::DynamicObject>();

    for (int i = 0; i < numDrumClasses; ++i)
        notes->setProperty (DrumClassKeys()[(size_t) i], (int) mapping.notes[(size_t) i]);

    preset->setProperty ("notes", juce::var (notes.release()));
    return juce::var (preset.release());
}

juce::var UserPresetsToVar (const MappingStore::State& state)
{
    juce::Array<juce::var> presets;

    for (const auto& m : state.presets)
        presets.add (MappingToVar (m));

    auto list = std::make_unique<juce::DynamicObject>();
    list->setProperty ("schemaVersion", 1);
    list->setProperty ("userPresets", presets);
    return juce::var (list.release());
}

juce::String MappingContentText (const Mapping& mapping)
{
    return fileTextOf (MappingToVar (mapping), true);
}

juce::String MappingDocumentText (const Mapping& mapping)
{
    auto document = std::make_unique<juce::DynamicObject>();
    document->setProperty ("schemaVersion", 1);
    document->setProperty ("preset", MappingToVar (mapping));
    return fileTextOf (juce::var (document.release()), false);
}

juce::Result ParseMappingJson (const juce::String& text, juce::var& document)
{
    // Emptied first, so that a refused text does not leave the caller with an earlier document.
    document = juce::var();

    if (const auto checked = checkBeforeParsing (text); checked.failed())
        return checked;

    return juce::JSON::parse (text, document);
}

bool IsSchemaVersionOne (const juce::var& document)
{
    // A document that is not an object, or lacks the key, gives a void value here and so false.
    const auto version = document["schemaVersion"];
    return isJsonInteger (version) && (juce::int64) version == 1;
}

//==============================================================================
juce::Result ReadMappingFile (const juce::File& file, juce::MemoryBlock& content)
{
    content.reset();

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    ScopedFd in (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

    if (in.fd < 0)
        return juce::Result::fail (cannotReadMappingFile);

    struct stat info {};

    // Asks the open descriptor, not the path, so the file checked is the one read even if the path
    // is replaced meanwhile.
    if (::fstat (in.fd, &info) != 0)
        return juce::Result::fail (cannotReadMappingFile);

    if (! S_ISREG (info.st_mode))
        return juce::Result::fail ("Not a regular file.");

    const auto tooLarge = juce::Result::fail ("File is larger than 1 MiB.");

    if (info.st_size > maxMappingFileBytes)
        return tooLarge;

    // The size may change while we read; never hold more than the limit plus one byte.
    const auto limit = (size_t) maxMappingFileBytes + 1;
    // The spare byte lets the end of file show without growing the buffer: a 300-byte file gets
    // 301 bytes, one read fills 300 and the next returns 0.
    content.setSize (juce::jmin ((size_t) info.st_size + 1, limit));
    size_t total = 0;

    for (;;)
    {
        // A full buffer means the file grew after fstat. It is enlarged once, to the limit, and
        // filling that as well proves the file too large.
        if (total == content.getSize())
        {
            if (total == limit)
                break;

            content.setSize (limit);
        }

        const auto n = ::read (in.fd, static_cast<char*> (content.getData()) + total, content.getSize() - total);

        if (n == 0)
            break;

        if (n < 0)
        {
            // A signal interrupted the read before any data came; nothing is lost by trying again.
            if (errno == EINTR)
                continue;

            content.reset();
            return juce::Result::fail (cannotReadMappingFile);
        }

        total += (size_t) n;
    }

    if (total > (size_t) maxMappingFileBytes)
    {
        content.reset();
        return tooLarge;
    }

    content.setSize (total);
    return juce::Result::ok();
}

juce::Result ReadMappingFileText (const juce::File& file, juce::String& text)
{
    juce::MemoryBlock content;
    auto result = ReadMappingFile (file, content);
    // The cast to int cannot overflow, as the content is at most 1 MiB.
    text = result.wasOk() ? juce::String::createStringFromData (content.getData(), (int) content.getSize())
                          : juce::String();
    return result;
}

bool WriteMappingFileText (const juce::File& file, const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    // Converted in memory first, so that the byte count after line-end conversion is known for the
    // size check in replaceWithBytes.
    bytes.writeText (text, false, false, "\r\n");
    return replaceWithBytes (file, bytes.getData(), bytes.getDataSize());
}

juce::File TemporarySiblingFile (const juce::File& file)
{
    return temporarySiblingOf (file);
}

void RestoreFileContent (const juce::File& file, const juce::MemoryBlock& content)
{
    if (replaceWithBytes (file, content.getData(), content.getSize()))
        return;

    juce::Logger::writeToLog ("Could not restore mapping file: " + file.getFullPathName());
}

bool RenameFile (const juce::File& source, const juce::File& destination)
{
    const auto* from = source.getFullPathName().toRawUTF8();
    const auto* to = destination.getFullPathName().toRawUTF8();

    // The kernel checks and renames in one step, so a destination created at the last moment is
    // not overwritten, as could happen with a separate exists test.
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;

    // Only these two errors mean that the flag or the call is unsupported. Others, such as EEXIST
    // for a taken name, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // A file system without no-replace renames: link then unlink never replaces either.
    if (::link (from, to) != 0)
        return false;

    return ::unlink (from) == 0;
}
} // namespace DrumMidi
