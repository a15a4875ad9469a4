#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace zantic::waveform
{
class Source;

/** The process-wide list of sources that could give up their peaks: active, evictable and
    without viewers. When a source needs peak memory that the budget lacks, the least recently
    listed candidates are made inactive first.

    Any thread. Lock order: the registry's lock, then a source's lock.
*/
class EvictionRegistry
{
public:
    static EvictionRegistry& getInstance();

    /** Lists the source (as the most recent candidate) or takes it off the list. */
    void setCandidate (Source* source, bool isCandidate);

    /** Evicts candidates, oldest first and never the requester, until the peak budget has
        room for bytes more or no candidate is left. */
    void makeRoom (juce::int64 bytes, const Source* requester);

    bool isCandidate (const Source* source) const;

private:
    EvictionRegistry() = default;

    juce::CriticalSection lock;
    std::map<Source*, juce::uint64> stamps;
    juce::uint64 counter = 0;

    JUCE_DECLARE_NON_COPYABLE (EvictionRegistry)
};
} // namespace zantic::waveform
