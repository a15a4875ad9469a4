/*
 * Frees peak memory by asking listed sources to give up theirs. setCandidate stamps each source
 * from a rising counter, and makeRoom works upwards from the lowest stamp; one lock guards both
 * the map and the counter.
 */
#include "analysis/EvictionRegistry.h"

#include "analysis/MemoryBudget.h"
#include "analysis/WaveformSource.h"

namespace zantic::waveform
{
EvictionRegistry& EvictionRegistry::getInstance()
{
    static EvictionRegistry registry;
    return registry;
}

void EvictionRegistry::setCandidate (Source* source, bool isCandidate)
{
    const juce::ScopedLock sl (lock);

    // Listing a source again renews its stamp and moves it to the back of the queue.
    if (isCandidate)
        stamps[source] = ++counter;
    else
        stamps.erase (source);
}

bool EvictionRegistry::isCandidate (const Source* source) const
{
    const juce::ScopedLock sl (lock);
    return stamps.count (const_cast<Source*> (source)) != 0;
}

void EvictionRegistry::makeRoom (juce::int64 bytes, const Source* requester)
{
    const juce::ScopedLock sl (lock);
    auto& budget = GetPeakMemoryBudget();

    while (bytes + budget.getUsed() > budget.getLimit())
    {
        auto oldest = stamps.end();

        for (auto it = stamps.begin(); it != stamps.end(); ++it)
            if (it->first != requester && (oldest == stamps.end() || it->second < oldest->second))
                oldest = it;

        // Returns with the budget still short, so the caller's own reservation can still be
        // refused.
        if (oldest == stamps.end())
            return;

        auto* source = oldest->first;
        // Removed before it is asked, so a source that declines is not picked again on the next
        // pass.
        stamps.erase (oldest);

        // Still under our lock: a source leaves the registry before it is destroyed, so it
        // stays alive for the message.
        if (source->evictIfIdle())
            source->sendChangeMessage();
    }
}
} // namespace zantic::waveform
