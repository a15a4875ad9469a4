#pragma once

#include "platform/ara/ARATypes.h"

namespace zantic::ara
{
class ARAMusicalContext;
class ARARegionSequence;

/** The property records a host passes when it creates or updates a model object, in the ARA
    layout. structSize says how much of the record the host filled in: members added by later
    ARA versions (a region's name and colour) are present only when the host's record reaches
    them. Pointers and strings are valid only during the call that passes them.
*/
struct ARADocumentProperties
{
    ARASize structSize = sizeof (ARADocumentProperties);
    ARAUtf8String name = nullptr;
};

struct ARAMusicalContextProperties
{
    ARASize structSize = sizeof (ARAMusicalContextProperties);
    ARAUtf8String name = nullptr;
    ARAInt32 orderIndex = 0;
    const ARAColor* color = nullptr;
};

struct ARARegionSequenceProperties
{
    ARASize structSize = sizeof (ARARegionSequenceProperties);
    ARAUtf8String name = nullptr;
    ARAInt32 orderIndex = 0;
    ARAMusicalContext* musicalContextRef = nullptr;
    const ARAColor* color = nullptr;
};

struct ARAAudioSourceProperties
{
    ARASize structSize = sizeof (ARAAudioSourceProperties);
    ARAUtf8String name = nullptr;
    ARAPersistentID persistentID = nullptr;
    ARASampleCount sampleCount = 0;
    ARASampleRate sampleRate = 0.0;
    ARAChannelCount channelCount = 0;
    bool merits64BitSamples = false;
};

struct ARAAudioModificationProperties
{
    ARASize structSize = sizeof (ARAAudioModificationProperties);
    ARAUtf8String name = nullptr;
    ARAPersistentID persistentID = nullptr;
};

struct ARAPlaybackRegionProperties
{
    ARASize structSize = sizeof (ARAPlaybackRegionProperties);
    ARAPlaybackTransformationFlags transformationFlags = 0;
    ARATimePosition startInModificationTime = 0.0;
    ARATimeDuration durationInModificationTime = 0.0;
    ARATimePosition startInPlaybackTime = 0.0;
    ARATimeDuration durationInPlaybackTime = 0.0;
    ARAMusicalContext* musicalContextRef = nullptr;
    ARARegionSequence* regionSequenceRef = nullptr;
    ARAUtf8String name = nullptr;
    const ARAColor* color = nullptr;
};

/** structSize of a record filled in up to and including the member. */
template <typename Record, typename Member>
ARASize implementedSizeUpTo (Member Record::* member) noexcept
{
    static const Record probe {};
    const auto offset = (ARASize) (reinterpret_cast<const char*> (&(probe.*member)) - reinterpret_cast<const char*> (&probe));
    return offset + sizeof (Member);
}

/** A pointer to the host's record for one call, which can tell whether the host filled in a
    member. Never outlives the call. */
template <typename Record>
class PropertiesPtr
{
public:
    explicit PropertiesPtr (const Record* r) noexcept  : record (r) {}

    const Record* operator->() const noexcept   { return record; }
    const Record& operator*() const noexcept    { return *record; }
    const Record* get() const noexcept          { return record; }
    explicit operator bool() const noexcept     { return record != nullptr; }

    /** True when the record reaches the whole member; a shorter record predates it. */
    template <typename Member>
    bool implements (Member Record::* member) const noexcept
    {
        return record != nullptr && record->structSize >= implementedSizeUpTo (member);
    }

private:
    const Record* record;
};
} // namespace zantic::ara
