#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>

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
