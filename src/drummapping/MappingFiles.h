#pragma once

#include "drummapping/MappingStore.h"

/** The JSON forms of mappings and the small file operations the store's reader and writer share.
    Any thread; the store calls them with its folder lock held.
*/
namespace DrumMidi
{
/** Files larger than this are never read: a mapping is a few hundred bytes, and reading an
    arbitrary file whole could exhaust memory. */
constexpr juce::int64 maxMappingFileBytes = 1 << 20;

//==============================================================================
/** Fills a record from a preset object; the first failure gives the message and the record is
    then partly filled. */
juce::Result ParseMapping (const juce::var& preset, Mapping& mapping);

/** The preset object of a record (builtIn is never part of it). */
juce::var MappingToVar (const Mapping&);

/** {"schemaVersion": 1, "userPresets": [...]}, the form used to notice changes of the list. */
juce::var UserPresetsToVar (const MappingStore::State&);

/** The preset object on one line: two records with the same text have the same content. */
juce::String MappingContentText (const Mapping&);

/** The full text of a mapping file, {"schemaVersion": 1, "preset": {...}}, in JSON's multi-line
    form with CR LF line ends. */
juce::String MappingDocumentText (const Mapping&);

/** Deepest nesting of arrays and objects a mapping or import document may have; a mapping
    needs three levels and an import list four. */
constexpr int maxMappingJsonDepth = 32;

/** Most keys one object of a mapping or import document may have; a preset has six at most, its
    notes nine. JUCE's reader looks each key up among those of its object before it, so the
    time for one object grows with the square of its keys. */
constexpr int maxMappingJsonKeysPerObject = 256;

/** Most different key names a mapping or import document may have; ours use twenty at most.
    JUCE adds every new name to one sorted pool for the process, which costs many times what
    reading a name it holds already does. */
constexpr int maxMappingJsonKeyNames = 1024;

/** juce::JSON::parse, but text nested deeper than maxMappingJsonDepth is refused unparsed: the
    parser recurses once per level, so a file of brackets would overflow the stack. So is a
    number whose whole part exceeds a 64-bit integer: the parser's sum of its digits wraps, and
    a note of 18446744073709551652 would read as 36. So is an object of more keys than
    maxMappingJsonKeysPerObject, or text of more key names than maxMappingJsonKeyNames: the time
    it takes stays proportional to its length. */
juce::Result ParseMappingJson (const juce::String& text, juce::var& document);

/** True when the value is a JSON integer (32 or 64 bit) equal to 1. */
bool IsSchemaVersionOne (const juce::var& document);

/** ReadMappingFile's reason when the file cannot be opened or read at all. */
constexpr const char* cannotReadMappingFile = "Cannot read the file.";

//==============================================================================
/** Reads a mapping file without trusting it: only a regular file of at most
    maxMappingFileBytes is read, and opening never blocks (a FIFO is refused, not waited on).
    On failure the message is the reason alone, for an "Ignored <file>: <reason>" line. */
juce::Result ReadMappingFile (const juce::File&, juce::MemoryBlock& content);

/** ReadMappingFile decoded as text (UTF-8 unless a byte-order mark says otherwise). */
juce::Result ReadMappingFileText (const juce::File&, juce::String& text);

/** Writes text as a mapping file: UTF-8 without byte-order mark, CR LF line ends. */
bool WriteMappingFileText (const juce::File&, const juce::String& text);

/** ".drum-midi-<32 hex digits>.tmp" beside the file. */
juce::File TemporarySiblingFile (const juce::File&);

/** Puts earlier content back over a file through a temporary sibling. Byte for byte, so that a
    rolled-back folder holds exactly what it held. Failure is only logged. */
void RestoreFileContent (const juce::File&, const juce::MemoryBlock& content);

/** A rename that never replaces: it fails when the destination exists. */
bool RenameFile (const juce::File& source, const juce::File& destination);
} // namespace DrumMidi
