/*
 * Logs model notifications for later inspection. The three content-change callbacks funnel into
 * one helper, while analysis progress goes to a separate list, so the order between the two kinds
 * is not kept. Both paths ask isAlive first, and a dead reference adds a breach but is still
 * logged.
 */
#include "platform/ara/testing/SimulatedModelUpdates.h"

namespace zantic::ara::testing
{
// The breach log is held by reference and must outlive this object; aliveCheck must hold a
// callable, since calling an empty std::function throws.
SimulatedModelUpdates::SimulatedModelUpdates (ContractBreaches& b, std::function<bool (const void*)> aliveCheck)
    : breaches (b), isAlive (std::move (aliveCheck))
{
}

void SimulatedModelUpdates::add (ObjectKind kind, const void* hostRef, ARAContentUpdateFlags flags)
{
    if (! isAlive (hostRef))
        breaches.record (ContractBreaches::notificationAboutDestroyedObject, "a content-change notification about an object the host no longer has");

    updates.push_back ({ kind, hostRef, flags });
}

void SimulatedModelUpdates::notifyAudioSourceAnalysisProgress (ARAAudioSourceHostRef ref, ARAAnalysisProgressState state, float value)
{
    if (! isAlive (ref))
        breaches.record (ContractBreaches::notificationAboutDestroyedObject, "analysis progress of an audio source the host no longer has");

    progress.push_back ({ ref, state, value });
}

void SimulatedModelUpdates::notifyAudioSourceContentChanged (ARAAudioSourceHostRef ref, const ARAContentTimeRange*, ARAContentUpdateFlags flags)
{
    // The time range is dropped, so changes to different ranges of one object compare equal.
    add (ObjectKind::audioSource, ref, flags);
}

void SimulatedModelUpdates::notifyAudioModificationContentChanged (ARAAudioModificationHostRef ref, const ARAContentTimeRange*, ARAContentUpdateFlags flags)
{
    add (ObjectKind::audioModification, ref, flags);
}

void SimulatedModelUpdates::notifyPlaybackRegionContentChanged (ARAPlaybackRegionHostRef ref, const ARAContentTimeRange*, ARAContentUpdateFlags flags)
{
    add (ObjectKind::playbackRegion, ref, flags);
}
} // namespace zantic::ara::testing
