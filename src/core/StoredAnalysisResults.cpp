#include "core/StoredAnalysisResults.h"

#include "model/StoredText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
const char* const dataError = "ERROR Reading ARA saved data!";
const char* const pitchDataError = "ERROR Reading ARA saved pitch data!";

constexpr int storedNoteBytes = 17;
constexpr int maxStoredRows = 1000;
constexpr float byteToValue = 1.0f / 255.0f;   // the float nearest to 1/255

// Beyond any take (115 days), and small enough that every time is a sample position at any rate:
// playback turns note times into 64-bit sample counts.
constexpr double maxStoredSeconds = 1.0e7;

bool isUsableTime (double seconds)
{
    return std::isfinite (seconds) && std::abs (seconds) <= maxStoredSeconds;
}

/** A note that playback and the editor can take: finite times in order, a MIDI note, finite values. */
bool isUsableNote (const NoteEvent& n)
{
    return isUsableTime (n.startTime) && isUsableTime (n.endTime) && n.endTime >= n.startTime
        && n.note >= 0 && n.note <= 127 && std::isfinite (n.velocity) && std::isfinite (n.onsetProbability);
}

// Bounds how much a read may allocate ahead of the bytes that actually arrive, for streams that
// can't tell how much they hold.
constexpr size_t readChunkBytes = 1 << 20;

bool isFloatBlock (const std::string& name)
{
    return name == "onset" || name == "velocity";
}

bool valuesAreFloats (int32_t version, const std::string& name)
{
    if (version <= 4)
        return true;

    if (version <= 6)
        return false;

    return isFloatBlock (name);
}

uint8_t valueToByte (float v)
{
    const auto clamped = std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v);
    return (uint8_t) juce::jlimit (0, 255, juce::roundToInt (clamped * 255.0f));
}

float floatFromLittleEndian (const char* bytes)
{
    const auto bits = juce::ByteOrder::littleEndianInt (bytes);
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

//==============================================================================
/** Reads that either deliver every byte asked for or report failure, and a measure of what the
    stream still holds so that counts can be checked before anything is allocated for them. */
class BlockReader
{
public:
    explicit BlockReader (juce::InputStream& s) : in (s) {}

    bool read (void* dest, size_t numBytes)
    {
        auto* d = static_cast<char*> (dest);

        while (numBytes > 0)
        {
            const auto chunk = (int) std::min (numBytes, readChunkBytes);

            if (in.read (d, chunk) != chunk)
                return false;

            d += chunk;
            numBytes -= (size_t) chunk;
        }

        return true;
    }

    bool readInt32 (int32_t& v)
    {
        char b[4];
        if (! read (b, 4)) return false;
        v = (int32_t) juce::ByteOrder::littleEndianInt (b);
        return true;
    }

    bool readInt64 (int64_t& v)
    {
        char b[8];
        if (! read (b, 8)) return false;
        v = (int64_t) juce::ByteOrder::littleEndianInt64 (b);
        return true;
    }

    bool readFloat (float& v)
    {
        char b[4];
        if (! read (b, 4)) return false;
        v = floatFromLittleEndian (b);
        return true;
    }

    bool readDouble (double& v)
    {
        char b[8];
        if (! read (b, 8)) return false;
        const auto bits = juce::ByteOrder::littleEndianInt64 (b);
        std::memcpy (&v, &bits, sizeof (v));
        return true;
    }

    bool readBool (bool& v)
    {
        char b;
        if (! read (&b, 1)) return false;
        v = b != 0;
        return true;
    }

    /** UTF-8 up to a zero byte; false when the stream ends before one or the text is not UTF-8. */
    bool readString (std::string& s)
    {
        juce::String text;
        const auto whole = StoredText::read (in, text);
        s = whole ? text.toStdString() : std::string();
        return whole;
    }

    /** False only when the stream knows its length and has fewer bytes left. */
    bool mayHold (int64_t numBytes) const
    {
        const auto left = in.getNumBytesRemaining();
        return left < 0 || numBytes <= left;
    }

    bool knowsLength() const   { return in.getTotalLength() >= 0; }

    juce::InputStream& in;
};

/** Reads `count` values of T as raw bytes into `dest`. Without a known stream length the vector
    grows only as the bytes arrive, so a count that the stream can't back costs no more memory
    or time than the stream itself. */
template <typename T>
bool readArray (BlockReader& reader, size_t count, std::vector<T>& dest)
{
    dest.clear();

    if (reader.knowsLength())
        dest.reserve (count);   // already checked against what is left

    const auto perChunk = std::max ((size_t) 1, readChunkBytes / sizeof (T));

    while (dest.size() < count)
    {
        const auto done = dest.size();
        const auto n = std::min (count - done, perChunk);
        dest.resize (done + n);

        if (! reader.read (dest.data() + done, n * sizeof (T)))
            return false;
    }

    return true;
}

struct ReadFailure
{
    const char* message;
};

std::shared_ptr<Block2d> readBlockValues (BlockReader& reader, const std::string& name, int rows, int cols, int32_t version)
{
    const auto count = (int64_t) rows * (int64_t) cols;

    if (count > std::numeric_limits<int32_t>::max())
        throw ReadFailure { dataError };

    std::vector<float> values;

    if (valuesAreFloats (version, name))
    {
        if (! reader.mayHold (count * 4) || ! readArray (reader, (size_t) count, values))
            throw ReadFailure { dataError };

        for (auto& v : values)
        {
            v = floatFromLittleEndian (reinterpret_cast<const char*> (&v));

            // Re-decoding compares activations with thresholds: a value that is no number is damage.
            if (! std::isfinite (v))
                throw ReadFailure { dataError };
        }
    }
    else
    {
        std::vector<uint8_t> stored;

        if (! reader.mayHold (count) || ! readArray (reader, (size_t) count, stored))
            throw ReadFailure { pitchDataError };

        values.reserve (stored.size());

        for (auto b : stored)
            values.push_back ((float) b * byteToValue);
    }

    auto block = std::make_shared<Block2d>();
    block->rows = rows;
    block->cols = cols;
    block->data = std::move (values);
    return block;
}

bool readNoteList (BlockReader& reader, NoteEventList& list)
{
    int64_t storedCount = 0;

    if (! reader.readInt64 (storedCount))
        return false;

    // The count is stored as 64 bits but has always been read as 32.
    const auto count = (int32_t) (uint32_t) (uint64_t) storedCount;

    if (count < 0 || ! reader.mayHold ((int64_t) count * storedNoteBytes))
        return false;

    std::vector<char> stored;

    if (! readArray (reader, (size_t) count * storedNoteBytes, stored))
        return false;

    // Built only once every byte has arrived, and appended only once every note is built.
    std::vector<std::unique_ptr<NoteEvent>> read;
    read.reserve ((size_t) count);

    int dropped = 0, limited = 0;

    for (size_t i = 0; i < (size_t) count; ++i)
    {
        const auto* b = stored.data() + i * storedNoteBytes;
        auto n = std::make_unique<NoteEvent>();
        n->startTime = floatFromLittleEndian (b);
        n->endTime = floatFromLittleEndian (b + 4);
        n->note = (int8_t) b[8];
        n->velocity = floatFromLittleEndian (b + 9);
        n->onsetProbability = floatFromLittleEndian (b + 13);

        // A damaged note is left out rather than the clip: the others are still the user's work.
        if (! isUsableNote (*n))
        {
            ++dropped;
            continue;
        }

        // Players and editors take velocity as 0..1; a stored one beyond that is held to it.
        if (n->velocity < 0.0f || n->velocity > 1.0f)
        {
            n->velocity = juce::jlimit (0.0f, 1.0f, n->velocity);
            ++limited;
        }

        read.push_back (std::move (n));
    }

    if (dropped > 0)
        juce::Logger::writeToLog ("Stored results: " + juce::String (dropped) + " damaged note(s) left out");

    if (limited > 0)
        juce::Logger::writeToLog ("Stored results: " + juce::String (limited) + " note velocity(ies) outside 0 to 1 held to that range");

    list.notes.reserve (list.notes.size() + read.size());

    for (auto& n : read)
        list.notes.push_back (std::move (n));

    return true;
}

std::shared_ptr<AAudioToPitch::OutputResults> readBlock (juce::InputStream& in, int32_t version)
{
    BlockReader reader (in);
    int32_t numBlocks = 0;

    if (! reader.readInt32 (numBlocks))
        throw ReadFailure { dataError };

    // A block takes at least a name's zero byte and two counts.
    if (numBlocks > 0 && ! reader.mayHold ((int64_t) numBlocks * 9))
        throw ReadFailure { dataError };

    std::map<std::string, std::shared_ptr<Block2d>> activations;

    for (int32_t i = 0; i < numBlocks; ++i)
    {
        std::string name;
        if (! reader.readString (name) || in.isExhausted())
            throw ReadFailure { dataError };

        int32_t rows = 0, cols = 0;
        if (! reader.readInt32 (rows) || ! reader.readInt32 (cols)
            || rows > maxStoredRows || rows < 0 || cols < 0 || in.isExhausted())
            throw ReadFailure { dataError };

        auto block = readBlockValues (reader, name, rows, cols, version);

        if (in.isExhausted())
            throw ReadFailure { dataError };

        activations[name] = std::move (block);
    }

    auto notes = std::make_shared<NoteEventList>();
    auto hiddenNotes = std::make_shared<NoteEventList>();

    if (! readNoteList (reader, *notes) || ! readNoteList (reader, *hiddenNotes))
        throw ReadFailure { dataError };

    notes->RebuildEndIndex();
    hiddenNotes->RebuildEndIndex();

    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->activations = std::move (activations);
    results->notes = std::move (notes);
    results->hiddenNotes = std::move (hiddenNotes);

    bool ok = reader.readFloat (results->sensitivity)
           && reader.readDouble (results->songStart)
           && reader.readDouble (results->songEnd)
           && reader.readDouble (results->sourceStart)
           && reader.readDouble (results->sourceEnd)
           && reader.readFloat (results->reservedValueA)
           && reader.readInt32 (results->reservedValueB)
           && reader.readInt32 (results->noteColour);

    if (ok && version >= 6)
        ok = reader.readBool (results->isDrums) && reader.readDouble (results->duration);

    // These place the notes on the song: playback offsets every note time by them.
    if (! ok || ! std::isfinite (results->sensitivity)
        || ! isUsableTime (results->songStart) || ! isUsableTime (results->songEnd)
        || ! isUsableTime (results->sourceStart) || ! isUsableTime (results->sourceEnd)
        || ! isUsableTime (results->duration))
        throw ReadFailure { dataError };

    return results;
}

//==============================================================================
bool writeBlockValues (juce::OutputStream& out, const std::string& name, const Block2d& block)
{
    if (isFloatBlock (name))
    {
        for (auto v : block.data)
            if (! out.writeFloat (v))
                return false;

        return true;
    }

    std::vector<uint8_t> row ((size_t) block.cols);

    for (int r = 0; r < block.rows; ++r)
    {
        const auto* values = block.getRow (r);

        for (int c = 0; c < block.cols; ++c)
            row[(size_t) c] = valueToByte (values[c]);

        if (! row.empty() && ! out.write (row.data(), row.size()))
            return false;
    }

    return true;
}
} // namespace

//==============================================================================
bool writeNoteResults (juce::OutputStream& out, std::shared_ptr<const AAudioToPitch::OutputResults> results)
{
    if (results == nullptr)
        return false;

    const std::vector<std::string> wanted = results->isDrums ? std::vector<std::string> { "onset", "velocity" }
                                                             : std::vector<std::string> { "note" };
    std::vector<std::pair<std::string, const Block2d*>> stored;

    for (const auto& name : wanted)
    {
        const auto found = results->activations.find (name);

        if (found == results->activations.end() || found->second == nullptr)
            continue;

        const auto& block = *found->second;

        // A block whose shape disagrees with its data would be written from outside its data.
        if (block.rows < 0 || block.cols < 0 || block.data.size() != (size_t) block.rows * (size_t) block.cols)
            return false;

        stored.emplace_back (name, &block);
    }

    if (! out.writeInt ((int) stored.size()))
        return false;

    for (const auto& [name, block] : stored)
        if (! out.writeString (juce::String::fromUTF8 (name.c_str()))
            || ! out.writeInt (block->rows)
            || ! out.writeInt (block->cols)
            || ! writeBlockValues (out, name, *block))
            return false;

    return writeNoteEventList (results->notes, out)
        && writeNoteEventList (results->hiddenNotes, out)
        && out.writeFloat (results->sensitivity)
        && out.writeDouble (results->songStart)
        && out.writeDouble (results->songEnd)
        && out.writeDouble (results->sourceStart)
        && out.writeDouble (results->sourceEnd)
        && out.writeFloat (results->reservedValueA)
        && out.writeInt (results->reservedValueB)
        && out.writeInt (results->noteColour)
        && out.writeBool (results->isDrums)
        && out.writeDouble (results->duration);
}

std::shared_ptr<AAudioToPitch::OutputResults> readNoteResults (juce::InputStream& in, int32_t version)
{
    // Nothing may escape into the host: every failure, allocation included, ends in an empty result.
    try
    {
        return readBlock (in, version);
    }
    catch (const ReadFailure& failure)
    {
        juce::Logger::writeToLog (failure.message);
    }
    catch (...)
    {
        juce::Logger::writeToLog (dataError);
    }

    return {};
}

bool writeNoteEventList (std::shared_ptr<const NoteEventList> list, juce::OutputStream& out)
{
    if (! out.writeInt64 (list == nullptr ? 0 : (juce::int64) list->notes.size()))
        return false;

    if (list == nullptr)
        return true;

    for (const auto& n : list->notes)
        if (! out.writeFloat (n->startTime)
            || ! out.writeFloat (n->endTime)
            || ! out.writeByte ((char) (uint8_t) n->note)
            || ! out.writeFloat (n->velocity)
            || ! out.writeFloat (n->onsetProbability))
            return false;

    return true;
}

bool readNoteEventList (juce::InputStream& in, NoteEventList& list)
{
    try
    {
        BlockReader reader (in);
        return readNoteList (reader, list);
    }
    catch (...)
    {
        return false;
    }
}
