#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace zantic::test
{
/** Where a chunk id first occurs in a WAV file's bytes (its size when absent). */
inline size_t chunkAt (const juce::MemoryBlock& bytes, const char* id)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    return (size_t) (std::search (data, data + bytes.getSize(), id, id + 4) - data);
}

/** Little-endian header edits. */
inline void put16 (juce::MemoryBlock& b, size_t at, int v)     { b[at] = (char) (v & 0xff); b[at + 1] = (char) ((v >> 8) & 0xff); }
inline void put32 (juce::MemoryBlock& b, size_t at, int64_t v) { put16 (b, at, (int) (v & 0xffff)); put16 (b, at + 2, (int) ((v >> 16) & 0xffff)); }

inline void put64 (juce::MemoryBlock& b, size_t at, uint64_t v) { put32 (b, at, (int64_t) (v & 0xffffffffu)); put32 (b, at + 4, (int64_t) (v >> 32)); }

/** A RIFF WAV file's chunks as an RF64 file holds them, as a writer of files past 4 GiB lays them
    out: a ds64 chunk first with the RIFF size, the data size and the frame count, and 32-bit
    sizes of ~0 in the RF64 and data headers. A JUNK chunk kept for that ds64 goes. */
inline juce::MemoryBlock asRf64 (const juce::MemoryBlock& riff, int blockAlign)
{
    juce::MemoryBlock chunks;
    const auto* data = static_cast<const char*> (riff.getData());

    for (size_t at = 12; at + 8 <= riff.getSize();)
    {
        const auto length = (size_t) (uint8_t) data[at + 4] | ((size_t) (uint8_t) data[at + 5] << 8)
                          | ((size_t) (uint8_t) data[at + 6] << 16) | ((size_t) (uint8_t) data[at + 7] << 24);
        const auto whole = std::min (8 + length + (length & 1), riff.getSize() - at);

        if (std::string (data + at, 4) != "JUNK")
            chunks.append (data + at, whole);

        at += whole;
    }

    const auto dataBytes = (uint64_t) (riff.getSize() - chunkAt (riff, "data") - 8);
    juce::MemoryBlock rf64 (12 + 36, true);
    rf64.copyFrom ("RF64\xff\xff\xff\xffWAVEds64", 0, 16);
    put32 (rf64, 16, 28);
    rf64.append (chunks.getData(), chunks.getSize());
    put64 (rf64, 20, (uint64_t) rf64.getSize() - 8);
    put64 (rf64, 28, dataBytes);
    put64 (rf64, 36, dataBytes / (uint64_t) blockAlign);
    put32 (rf64, chunkAt (rf64, "data") + 4, 0xffffffff);
    return rf64;
}

/** One RIFF chunk: its id, its length and its body, padded to an even length. */
inline juce::MemoryBlock riffChunk (const char* id, const juce::MemoryBlock& body)
{
    juce::MemoryBlock chunk (id, 4);
    chunk.append ("\0\0\0\0", 4);
    put32 (chunk, 4, (int64_t) body.getSize());
    chunk.append (body.getData(), body.getSize());

    if (body.getSize() % 2 != 0)
        chunk.append ("", 1);

    return chunk;
}

/** A RIFF WAV file with a chunk put before its data chunk, or after its last; the RIFF size follows. */
inline juce::MemoryBlock withChunk (juce::MemoryBlock bytes, const juce::MemoryBlock& chunk, bool beforeData)
{
    if (beforeData)
        bytes.insert (chunk.getData(), chunk.getSize(), chunkAt (bytes, "data"));
    else
        bytes.append (chunk.getData(), chunk.getSize());

    put32 (bytes, 4, (int64_t) bytes.getSize() - 8);
    return bytes;
}

/** Text as XML metadata holds it: an element opened n times, each inside the last. */
inline juce::MemoryBlock nestedElements (int n, const char* element = "<a>")
{
    const auto text = juce::String::repeatedString (element, n);
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** The channel count, and the block size, in a WAV file's format chunk. */
inline void setWavChannels (juce::MemoryBlock& b, int channels, int blockAlign)
{
    const auto format = chunkAt (b, "fmt ") + 8;
    put16 (b, format + 2, channels);
    put16 (b, format + 12, blockAlign);
}

/** The byte count a WAV file's data chunk claims. */
inline void setWavDataBytes (juce::MemoryBlock& b, int64_t bytes)
{
    put32 (b, chunkAt (b, "data") + 4, bytes);
}
} // namespace zantic::test
