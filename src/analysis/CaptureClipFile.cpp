#include "analysis/CaptureClipFile.h"

#include "platform/RegularFileInputStream.h"

#include <cstring>
#include <limits>

namespace
{
constexpr uint32_t chunkId (const char* name)
{
    return (uint32_t) (uint8_t) name[0] | ((uint32_t) (uint8_t) name[1] << 8)
         | ((uint32_t) (uint8_t) name[2] << 16) | ((uint32_t) (uint8_t) name[3] << 24);
}

struct WavLayout
{
    int numChannels = 0, bitsPerSample = 0, blockAlign = 0;
    double sampleRate = 0.0;
    int64_t dataStart = -1, dataBytesClaimed = 0;

    /** The format chunk's first bytes, as many as JUCE's reader reads of it. */
    juce::MemoryBlock formatChunk;
};

/** The chunks JUCE's reader knows; it stops at an empty chunk of any other kind. */
bool isKnownToJuce (uint32_t id)
{
    for (const auto* name : { "fmt ", "data", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" })
        if (id == chunkId (name))
            return true;

    return false;
}

constexpr int64_t maxFileBytes = std::numeric_limits<int64_t>::max();

/** JUCE's reader reads this much of a format chunk: an extensible one ends with its sub-format. */
constexpr uint32_t formatBytesRead = 40;

/** Walks the top-level chunks as JUCE's reader does, checking what it would trust. A list is
    stepped over whole, whatever it holds. */
juce::Result readWavLayout (juce::InputStream& in, WavLayout& layout)
{
    const auto fileBytes = (int64_t) in.getTotalLength();
    const auto first = (uint32_t) in.readInt();
    const auto riffBytes = (uint32_t) in.readInt();
    const auto isRf64 = first == chunkId ("RF64");

    if ((first != chunkId ("RIFF") && ! isRf64) || (uint32_t) in.readInt() != chunkId ("WAVE"))
        return juce::Result::fail ("not a WAV file");

    int64_t rf64DataBytes = 0;
    auto walkEnd = (int64_t) riffBytes + 8;

    // JUCE's reader takes an RF64 file's sizes only from a ds64 chunk that comes first.
    if (isRf64)
    {
        const auto id = (uint32_t) in.readInt();
        const auto length = (uint32_t) in.readInt();

        if (id != chunkId ("ds64") || length < 28)
            return juce::Result::fail ("an RF64 file without a ds64 chunk first");

        const auto end = in.getPosition() + (int64_t) length + (length & 1);
        const auto rf64RiffBytes = (int64_t) in.readInt64();
        rf64DataBytes = (int64_t) in.readInt64();

        // Stored unsigned: one past INT64_MAX reads negative.
        if (rf64RiffBytes < 0 || rf64RiffBytes > maxFileBytes - 8 || rf64DataBytes < 0)
            return juce::Result::fail ("its ds64 chunk claims more bytes than a file can hold (RIFF "
                                       + juce::String ((juce::uint64) rf64RiffBytes) + ", data "
                                       + juce::String ((juce::uint64) rf64DataBytes) + ")");

        walkEnd = rf64RiffBytes + 8;
        in.setPosition (end);
    }

    bool hasFormat = false;

    while (in.getPosition() < walkEnd && in.getPosition() < fileBytes)
    {
        // One read per header: a file can be little else. Cut off by the file's end, its fields
        // read as zeros, as in JUCE's reader.
        uint8_t header[8];
        const auto got = in.read (header, 8);
        const auto id = got >= 4 ? juce::ByteOrder::littleEndianInt (header) : 0u;
        const auto length = got == 8 ? juce::ByteOrder::littleEndianInt (header + 4) : 0u;
        const auto start = in.getPosition();
        const auto end = start + (int64_t) length + (length & 1);

        if (id == chunkId ("data"))
        {
            if (layout.dataStart >= 0)
                return juce::Result::fail ("a second data chunk");

            // JUCE's reader counts the frames where it meets the data: none before the format.
            if (! hasFormat)
                return juce::Result::fail ("its data comes before its format");

            // In RF64 the ds64 chunk's size counts, 0 included; JUCE's reader steps over a data
            // chunk of size 0 there by the chunk's own size.
            const auto skipped = isRf64 && rf64DataBytes > 0 ? rf64DataBytes : (int64_t) length;
            layout.dataStart = start;
            layout.dataBytesClaimed = isRf64 ? rf64DataBytes : (int64_t) length;

            if (skipped > maxFileBytes - start - 1)
                return juce::Result::fail ("its ds64 chunk claims " + juce::String (skipped) + " data bytes, more than a file can hold");

            if (skipped > fileBytes - start)
                break;   // a take cut short: read as far as the file goes

            in.setPosition (start + skipped + (skipped & 1));
            continue;
        }

        if (id == chunkId ("ds64") && isRf64)
            return juce::Result::fail ("a second ds64 chunk");

        // So does JUCE's reader: what follows is never read.
        if (length == 0 && ! isKnownToJuce (id))
            break;

        if (id == chunkId ("fmt "))
        {
            if (hasFormat)
                return juce::Result::fail ("a second format chunk");

            if (length < 16 || end > fileBytes)
                return juce::Result::fail ("a format chunk too short, or running past the end of the file");

            hasFormat = true;
            in.readIntoMemoryBlock (layout.formatChunk, (ssize_t) std::min (length, formatBytesRead));
            juce::MemoryInputStream format (layout.formatChunk, false);
            const auto tag = (uint16_t) format.readShort();
            layout.numChannels = (uint16_t) format.readShort();
            layout.sampleRate = (double) (uint32_t) format.readInt();
            format.readInt();
            layout.blockAlign = (uint16_t) format.readShort();
            layout.bitsPerSample = (uint16_t) format.readShort();

            // Integer, float or extensible: JUCE's WAV reader refuses others or hands them to another format's reader.
            if (tag != 1 && tag != 3 && tag != 0xfffe)
                return juce::Result::fail ("a format tag of " + juce::String (tag));
        }

        in.setPosition (end);
    }

    if (! hasFormat || layout.dataStart < 0)
        return juce::Result::fail ("no format or no data chunk");

    if (layout.numChannels < 1 || layout.numChannels > CaptureClipFile::maxChannels)
        return juce::Result::fail (juce::String (layout.numChannels) + " channels");

    const auto bits = layout.bitsPerSample;

    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || layout.blockAlign != layout.numChannels * bits / 8)
        return juce::Result::fail ("channels, block size and bit depth disagree (" + juce::String (layout.numChannels) + ", "
                                   + juce::String (layout.blockAlign) + ", " + juce::String (bits) + ")");

    if (layout.sampleRate < CaptureClipFile::minSampleRate || layout.sampleRate > CaptureClipFile::maxSampleRate)
        return juce::Result::fail ("a sample rate of " + juce::String (layout.sampleRate) + " Hz");

    return juce::Result::ok();
}

/** The file as JUCE's reader is shown it: a header of our making with the file's format chunk
    and no other, then the file's data bytes, as many as the data chunk claims and the file holds.
    JUCE's reader never meets the file's metadata (XML, lists, cue points), which it would parse
    into values the plug-in never asks for. Reads go to the file's stream as they come. */
class AudioOnlyWavStream  : public juce::InputStream
{
public:
    AudioOnlyWavStream (std::unique_ptr<juce::InputStream> fileStream, const WavLayout& layout, int64_t dataBytes)
        : file (std::move (fileStream)), dataStart (layout.dataStart), dataBytesShown (dataBytes)
    {
        const auto formatBytes = (int) layout.formatChunk.getSize();
        const auto headerBytes = 12 + 36 + 8 + formatBytes + (formatBytes & 1) + 8;
        juce::MemoryOutputStream out (header, false);

        // RF64 holds any size a file can have in one form.
        out.write ("RF64\xff\xff\xff\xffWAVEds64", 16);
        out.writeInt (28);
        out.writeInt64 (headerBytes - 8 + dataBytes);
        out.writeInt64 (dataBytes);
        out.writeInt64 (dataBytes / layout.blockAlign);
        out.writeInt (0);
        out.write ("fmt ", 4);
        out.writeInt (formatBytes);
        out << layout.formatChunk;

        if ((formatBytes & 1) != 0)
            out.writeByte (0);

        out.write ("data\xff\xff\xff\xff", 8);
    }

    juce::int64 getTotalLength() override     { return (juce::int64) header.getSize() + dataBytesShown; }
    bool isExhausted() override                { return position >= getTotalLength(); }
    juce::int64 getPosition() override         { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        auto* dest = static_cast<char*> (destBuffer);
        const auto headerBytes = (juce::int64) header.getSize();
        int done = 0;

        if (position < headerBytes && maxBytesToRead > 0)
        {
            done = (int) std::min ((juce::int64) maxBytesToRead, headerBytes - position);
            std::memcpy (dest, header.begin() + position, (size_t) done);
            position += done;
        }

        const auto wanted = std::min ((juce::int64) (maxBytesToRead - done), getTotalLength() - position);

        if (wanted > 0 && file->setPosition (dataStart + position - headerBytes))
        {
            const auto got = juce::jmax (0, file->read (dest + done, (int) wanted));
            position += got;
            done += got;
        }

        return done;
    }

private:
    std::unique_ptr<juce::InputStream> file;
    juce::MemoryBlock header;
    const juce::int64 dataStart, dataBytesShown;
    juce::int64 position = 0;
};
} // namespace

juce::String CaptureClipFile::fileNamePart (const juce::String& clipName)
{
    const auto cut = juce::jmax (clipName.lastIndexOfChar ('/'), clipName.lastIndexOfChar ('\\'));
    auto name = clipName.substring (cut + 1);

    if (name == "." || name == ".." || name.containsChar (0))
        return {};

    return name;
}

bool CaptureClipFile::isPlainFileName (const juce::String& clipName)
{
    return clipName.isNotEmpty() && fileNamePart (clipName) == clipName;
}

juce::File CaptureClipFile::resolve (const juce::File& captureFolder, const juce::String& clipName)
{
    const auto name = fileNamePart (clipName);

    if (name.isEmpty() || captureFolder == juce::File())
        return {};

    // Not getChildFile: it takes a name starting with "~" for a path from a home folder.
    return juce::File (juce::File::addTrailingSeparator (captureFolder.getFullPathName()) + name);
}

std::unique_ptr<juce::AudioFormatReader> CaptureClipFile::openReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto name = "Captured clip '" + file.getFullPathName() + "'";

    // A FIFO or device where the file was would block the header check or flood the reader.
    auto stream = zantic::openRegularFileForReading (file);

    if (stream == nullptr)
    {
        juce::Logger::writeToLog (name + " cannot be read: it does not open as a regular file");
        return {};
    }

    return openReader (formats, std::move (stream), name);
}

std::unique_ptr<juce::AudioFormatReader> CaptureClipFile::openReader (juce::AudioFormatManager& formats, std::unique_ptr<juce::InputStream> stream,
                                                                      const juce::String& name)
{
    const auto refuse = [&name] (const juce::String& reason)
    {
        juce::Logger::writeToLog (name + " cannot be read: " + reason);
        return std::unique_ptr<juce::AudioFormatReader>();
    };

    if (! stream->setPosition (0))
        return refuse ("it does not rewind");

    const auto fileBytes = (int64_t) stream->getTotalLength();
    WavLayout layout;

    {
        juce::BufferedInputStream header (stream.get(), 65536, false);

        if (const auto checked = readWavLayout (header, layout); checked.failed())
            return refuse (checked.getErrorMessage());
    }

    const auto bytesInFile = fileBytes - layout.dataStart;
    const auto framesClaimed = layout.dataBytesClaimed / layout.blockAlign, framesInFile = bytesInFile / layout.blockAlign;
    const auto dataBytes = std::min (layout.dataBytesClaimed, bytesInFile);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<AudioOnlyWavStream> (std::move (stream), layout, dataBytes)));

    if (reader == nullptr)
        return refuse ("no reader takes it");

    if ((int) reader->numChannels != layout.numChannels || (int) reader->bitsPerSample != layout.bitsPerSample)
        return refuse ("its reader sees another layout");

    // Past the file's end the reader would invent silence.
    if (framesClaimed > framesInFile)
        juce::Logger::writeToLog (name + " is cut short: its header claims " + juce::String (framesClaimed)
                                  + " frames, the file holds " + juce::String (framesInFile) + "; reading those");

    return reader;
}

bool CaptureClipFile::readSamples (juce::AudioFormatReader& reader, int64_t start, int64_t count, float* const* channelBuffers)
{
    if (count < 0 || count > std::numeric_limits<int>::max())
        return false;

    const auto numChannels = (int) reader.numChannels;
    const auto numSamples = (int) count;

    // The reader fills ints or floats into the same memory; fixed point is turned to float here.
    const bool ok = reader.read (reinterpret_cast<int* const*> (channelBuffers), numChannels, start, numSamples, false);

    if (! reader.usesFloatingPointData)
        for (int c = 0; c < numChannels; ++c)
            if (channelBuffers[c] != nullptr)
                juce::FloatVectorOperations::convertFixedToFloat (channelBuffers[c], reinterpret_cast<const int*> (channelBuffers[c]),
                                                                  1.0f / (float) 0x7fffffff, numSamples);

    return ok;
}
