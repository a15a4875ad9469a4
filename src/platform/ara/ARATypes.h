#pragma once

#include <cstdint>

/** The ARA value types, content types and content records this system uses, under the names
    the ARA interface gives them. Our own declarations: no ARA SDK header is used. */
namespace zantic::ara
{
using ARAInt32 = int32_t;
using ARATimePosition = double;      // seconds
using ARATimeDuration = double;      // seconds
using ARAQuarterPosition = double;   // quarter notes

/** Opaque references the host hands out for its own objects. */
using ARAMusicalContextHostRef = const void*;
using ARAContentReaderHostRef = void*;

enum ARAContentType : ARAInt32
{
    kARAContentTypeNotes,
    kARAContentTypeTempoEntries,
    kARAContentTypeBarSignatures,
    kARAContentTypeKeySignatures
};

/** One point of the host's tempo map: song time and quarter position that belong together.
    Tempo between two entries is constant. */
struct ARAContentTempoEntry
{
    ARATimePosition timePosition = 0.0;
    ARAQuarterPosition quarterPosition = 0.0;
};

/** A bar signature taking effect at a quarter position. */
struct ARAContentBarSignature
{
    ARAInt32 numerator = 4;
    ARAInt32 denominator = 4;
    ARAQuarterPosition position = 0.0;
};

/** The record type a content reader of each type yields. */
template <ARAContentType type>
struct ContentTypeTraits;

template <>
struct ContentTypeTraits<kARAContentTypeTempoEntries>    { using DataType = ARAContentTempoEntry; };

template <>
struct ContentTypeTraits<kARAContentTypeBarSignatures>   { using DataType = ARAContentBarSignature; };
} // namespace zantic::ara
