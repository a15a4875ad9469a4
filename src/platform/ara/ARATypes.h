#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

/** The ARA value types, constants and content records this system uses, under the names and
    with the values the ARA 2 interface gives them. Our own declarations: no ARA SDK header is
    used. */
namespace zantic::ara
{
using ARAInt32 = int32_t;
using ARAInt64 = int64_t;
using ARASize = size_t;
using ARATimePosition = double;      // seconds
using ARATimeDuration = double;      // seconds
using ARAQuarterPosition = double;   // quarter notes
using ARASampleRate = double;
using ARASampleCount = int64_t;
using ARASamplePosition = int64_t;
using ARAChannelCount = int32_t;
using ARAUtf8String = const char*;   // null when absent
using ARAPersistentID = const char*;
using ARAPitchNumber = int32_t;
using ARACircleOfFifthsIndex = int32_t;   // 0 C, 1 G, -1 F
using ARAKeySignatureIntervalUsage = uint8_t;
using ARAContentGrade = int32_t;
using ARAContentUpdateFlags = int32_t;
using ARAPlaybackTransformationFlags = int32_t;

/** Opaque references the host hands out for its own objects. */
using ARAMusicalContextHostRef = const void*;
using ARARegionSequenceHostRef = const void*;
using ARAAudioSourceHostRef = const void*;
using ARAAudioModificationHostRef = const void*;
using ARAPlaybackRegionHostRef = const void*;
using ARAContentReaderHostRef = void*;
using ARAAudioReaderHostRef = void*;
using ARAArchiveReaderHostRef = const void*;
using ARAArchiveWriterHostRef = const void*;
using ARAByte = uint8_t;

/** A host colour; components 0 to 1. */
struct ARAColor
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

//==============================================================================
enum ARAContentType : ARAInt32
{
    kARAContentTypeNotes = 10,
    kARAContentTypeTempoEntries = 20,
    kARAContentTypeBarSignatures = 21,
    kARAContentTypeKeySignatures = 42
};

enum : ARAContentGrade
{
    kARAContentGradeInitial = 0,
    kARAContentGradeDetected = 1,
    kARAContentGradeAdjusted = 2,
    kARAContentGradeApproved = 3
};

/** A set bit says that this part of the content did NOT change; 0 means anything may have. */
enum : ARAContentUpdateFlags
{
    kARAContentUpdateEverythingChanged = 0,
    kARAContentUpdateSignalScopeRemainsUnchanged = 1,
    kARAContentUpdateNoteScopeRemainsUnchanged = 2,
    kARAContentUpdateTimingScopeRemainsUnchanged = 4,
    kARAContentUpdateTuningScopeRemainsUnchanged = 8,
    kARAContentUpdateHarmonicScopeRemainsUnchanged = 16
};

/** The roles a host may give a plug-in instance, in any combination. */
enum ARAPlugInInstanceRoleFlags : ARAInt32
{
    kARAPlaybackRendererRole = 1,
    kARAEditorRendererRole = 2,
    kARAEditorViewRole = 4,
    kARAAllInstanceRoles = 7
};

enum ARAAnalysisProgressState : ARAInt32
{
    kARAAnalysisProgressStarted = 0,
    kARAAnalysisProgressUpdated = 1,
    kARAAnalysisProgressCompleted = 2
};

constexpr ARAPitchNumber kARAInvalidPitchNumber = std::numeric_limits<ARAPitchNumber>::min();

//==============================================================================
/** Which parts of some content a change touches, over the flags above. */
class ARAContentUpdateScopes
{
public:
    constexpr explicit ARAContentUpdateScopes (ARAContentUpdateFlags f) noexcept  : flags (f) {}

    static constexpr ARAContentUpdateScopes everythingIsUnchanged() noexcept   { return ARAContentUpdateScopes (allUnchanged); }
    static constexpr ARAContentUpdateScopes everythingChanged() noexcept       { return ARAContentUpdateScopes (kARAContentUpdateEverythingChanged); }
    static constexpr ARAContentUpdateScopes samplesAreAffected() noexcept      { return ARAContentUpdateScopes (allUnchanged & ~kARAContentUpdateSignalScopeRemainsUnchanged); }
    static constexpr ARAContentUpdateScopes notesAreAffected() noexcept        { return ARAContentUpdateScopes (allUnchanged & ~kARAContentUpdateNoteScopeRemainsUnchanged); }
    static constexpr ARAContentUpdateScopes timingIsAffected() noexcept        { return ARAContentUpdateScopes (allUnchanged & ~kARAContentUpdateTimingScopeRemainsUnchanged); }
    static constexpr ARAContentUpdateScopes tuningIsAffected() noexcept        { return ARAContentUpdateScopes (allUnchanged & ~kARAContentUpdateTuningScopeRemainsUnchanged); }
    static constexpr ARAContentUpdateScopes harmoniesAreAffected() noexcept    { return ARAContentUpdateScopes (allUnchanged & ~kARAContentUpdateHarmonicScopeRemainsUnchanged); }

    constexpr bool affectSamples() const noexcept     { return (flags & kARAContentUpdateSignalScopeRemainsUnchanged) == 0; }
    constexpr bool affectNotes() const noexcept       { return (flags & kARAContentUpdateNoteScopeRemainsUnchanged) == 0; }
    constexpr bool affectTiming() const noexcept      { return (flags & kARAContentUpdateTimingScopeRemainsUnchanged) == 0; }
    constexpr bool affectTuning() const noexcept      { return (flags & kARAContentUpdateTuningScopeRemainsUnchanged) == 0; }
    constexpr bool affectHarmonies() const noexcept   { return (flags & kARAContentUpdateHarmonicScopeRemainsUnchanged) == 0; }

    /** Both changes together: what either affects is affected. */
    constexpr ARAContentUpdateScopes operator+ (ARAContentUpdateScopes other) const noexcept   { return ARAContentUpdateScopes (flags & other.flags); }
    constexpr bool operator== (ARAContentUpdateScopes other) const noexcept   { return flags == other.flags; }
    constexpr bool operator!= (ARAContentUpdateScopes other) const noexcept   { return flags != other.flags; }

    constexpr ARAContentUpdateFlags getFlags() const noexcept   { return flags; }

    static constexpr ARAContentUpdateFlags allUnchanged = 31;

private:
    ARAContentUpdateFlags flags;
};

//==============================================================================
/** A time range of content; seconds. */
struct ARAContentTimeRange
{
    ARATimePosition start = 0.0;
    ARATimeDuration duration = 0.0;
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

constexpr ARAKeySignatureIntervalUsage kARAKeySignatureIntervalUnused = 0x00;
constexpr ARAKeySignatureIntervalUsage kARAKeySignatureIntervalUsed = 0xFF;

/** A key taking effect at a quarter position: its root and which of the twelve semitones above
    the root it uses. */
struct ARAContentKeySignature
{
    ARACircleOfFifthsIndex root = 0;
    ARAKeySignatureIntervalUsage intervals[12] {};
    ARAUtf8String name = nullptr;
    ARAQuarterPosition position = 0.0;
};

#pragma pack(push, 1)
/** One note as a plug-in hands it to the host: 44 bytes, packed. */
struct ARAContentNote
{
    float frequency = 0.0f;   // Hz
    ARAPitchNumber pitchNumber = kARAInvalidPitchNumber;
    float volume = 0.0f;      // 0 to 1
    ARATimePosition startPosition = 0.0;
    ARATimeDuration attackDuration = 0.0;
    ARATimeDuration noteDuration = 0.0;
    ARATimeDuration signalDuration = 0.0;
};
#pragma pack(pop)

static_assert (sizeof (ARAContentNote) == 44, "the host reads notes in the packed ARA layout");

/** The record type a content reader of each type yields. */
template <ARAContentType type>
struct ContentTypeTraits;

template <>
struct ContentTypeTraits<kARAContentTypeNotes>           { using DataType = ARAContentNote; };

template <>
struct ContentTypeTraits<kARAContentTypeTempoEntries>    { using DataType = ARAContentTempoEntry; };

template <>
struct ContentTypeTraits<kARAContentTypeBarSignatures>   { using DataType = ARAContentBarSignature; };

template <>
struct ContentTypeTraits<kARAContentTypeKeySignatures>   { using DataType = ARAContentKeySignature; };
} // namespace zantic::ara
