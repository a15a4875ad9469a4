#include "analysis/CaptureClipFile.h"

#include "platform/RegularFileInputStream.h"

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
};

/** The chunks JUCE's reader reads into; it skips others without looking inside. */
bool isReadByJuce (uint32_t id)
{
    for (const auto* name : { "fmt ", "ds64", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" })
        if (id == chunkId (name))
            return true;

    return false;
}

constexpr int64_t maxFileBytes = std::numeric_limits<int64_t>::max();

/** Walks the chunks as JUCE's reader does, checking what it would trust. */
juce::Result readWavLayout (juce::InputStream& in, WavLayout& layout)
{
    const auto fileBytes = (int64_t) in.getTotalLength();
    const auto first = (uint32_t) in.readInt();
    const auto riffBytes = (uint32_t) in.readInt();

    if ((first != chunkId ("RIFF") && first != chunkId ("RF64")) || (uint32_t) in.readInt() != chunkId ("WAVE"))
        return juce::Result::fail ("not a WAV file");

    int64_t rf64DataBytes = 0;
    auto walkEnd = first == chunkId ("RIFF") ? std::min ((int64_t) fileBytes, (int64_t) riffBytes + 8) : (int64_t) fileBytes;
    bool hasFormat = false, hasSizes = false;

    while (in.getPosition() + 8 <= walkEnd)
    {
        const auto id = (uint32_t) in.readInt();
        const auto length = (uint32_t) in.readInt();
        const auto start = in.getPosition();
        const auto end = start + (int64_t) length + (length & 1);

        if (id == chunkId ("data"))
        {
            if (layout.dataStart >= 0)
                return juce::Result::fail ("a second data chunk");

            layout.dataStart = start;
            layout.dataBytesClaimed = first == chunkId ("RF64") && rf64DataBytes > 0 ? rf64DataBytes : (int64_t) length;

            // JUCE's reader adds the claim to the data's position: it must fit in a file position.
            if (layout.dataBytesClaimed > maxFileBytes - start - 1)
                return juce::Result::fail ("its ds64 chunk claims " + juce::String (layout.dataBytesClaimed) + " data bytes, more than a file can hold");

            if (layout.dataBytesClaimed > fileBytes - start)
                break;   // a take cut short: read as far as the file goes

            in.setPosition (start + layout.dataBytesClaimed + (layout.dataBytesClaimed & 1));
            continue;
        }

        // JUCE's reader walks inside these chunks; one that ends past the file can make it loop.
        if (end > fileBytes && isReadByJuce (id))
            return juce::Result::fail ("a chunk runs past the end of the file");

        if (id == chunkId ("ds64") && length >= 28)
        {
            if (hasSizes)
                return juce::Result::fail ("a second ds64 chunk");

            hasSizes = true;
            const auto rf64RiffBytes = (int64_t) in.readInt64();
            rf64DataBytes = (int64_t) in.readInt64();

            // Stored unsigned: one past INT64_MAX reads negative.
            if (rf64RiffBytes < 0 || rf64RiffBytes > maxFileBytes - 8 || rf64DataBytes < 0)
                return juce::Result::fail ("its ds64 chunk claims more bytes than a file can hold (RIFF "
                                           + juce::String ((juce::uint64) rf64RiffBytes) + ", data "
                                           + juce::String ((juce::uint64) rf64DataBytes) + ")");

            walkEnd = std::min ((int64_t) fileBytes, rf64RiffBytes + 8);
        }
        else if (id == chunkId ("fmt "))
        {
            if (hasFormat)
                return juce::Result::fail ("a second format chunk");

            if (length < 16)
                return juce::Result::fail ("a format chunk too short");

            hasFormat = true;
            in.readShort();   // the format tag: JUCE refuses those it cannot read
            layout.numChannels = (uint16_t) in.readShort();
            layout.sampleRate = (double) (uint32_t) in.readInt();
            in.readInt();
            layout.blockAlign = (uint16_t) in.readShort();
            layout.bitsPerSample = (uint16_t) in.readShort();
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
    const auto refuse = [&file] (const juce::String& reason)
    {
        juce::Logger::writeToLog ("Captured clip '" + file.getFullPathName() + "' cannot be read: " + reason);
        return std::unique_ptr<juce::AudioFormatReader>();
    };

    // A FIFO or device where the file was would block the header check or flood the reader.
    auto stream = zantic::openRegularFileForReading (file);

    if (stream == nullptr)
        return refuse ("it does not open as a regular file");

    WavLayout layout;

    {
        juce::BufferedInputStream header (stream.get(), 4096, false);

        if (const auto checked = readWavLayout (header, layout); checked.failed())
            return refuse (checked.getErrorMessage());
    }

    if (! stream->setPosition (0))
        return refuse ("it does not rewind");

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        return refuse ("no reader takes it");

    if ((int) reader->numChannels != layout.numChannels || (int) reader->bitsPerSample != layout.bitsPerSample)
        return refuse ("its reader sees another layout");

    const auto framesInFile = (file.getSize() - layout.dataStart) / layout.blockAlign;

    // A data chunk claiming more than the file holds would have the reader invent silence for it.
    if (reader->lengthInSamples > framesInFile)
    {
        juce::Logger::writeToLog ("Captured clip '" + file.getFullPathName() + "' is cut short: its header claims "
                                  + juce::String (reader->lengthInSamples) + " frames, the file holds "
                                  + juce::String (framesInFile) + "; reading those");
        reader->lengthInSamples = framesInFile;
    }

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
