/*
 * Turns the plug-in's notifications into lists that can be read back. The three content-change
 * callbacks share one helper, which asks the alive check about the host reference and then stores
 * kind, reference and flags; the time range is dropped. Analysis progress gets the same check but
 * a list of its own, so the order between the two lists is not kept.
 */
#include "support/ara/SimulatedModelUpdates.h"

namespace zantic::ara::testing
{
SimulatedModelUpdates::SimulatedModelUpdates (ContractBreaches& b, std::function<bool (const void*)> aliveCheck)
    : breaches (b), isAlive (std::move (aliveCheck))
{
}

void SimulatedModelUpdates::add (ObjectKind kind, const void* hostRef, ARA::ARAContentUpdateFlags flags)
{
    // A breach does not stop the recording: the update is stored either way. The reference is not
    // dereferenced here, only passed to the check and kept.
    if (! isAlive (hostRef))
        breaches.record (ContractBreaches::notificationAboutDestroyedObject, "a content-change notification about an object the host no longer has");

    updates.push_back ({ kind, hostRef, flags });
}

void SimulatedModelUpdates::notifyAudioSourceAnalysisProgress (ARA::ARAAudioSourceHostRef ref, ARA::ARAAnalysisProgressState state, float value) noexcept
{
    if (! isAlive (ref))
        breaches.record (ContractBreaches::notificationAboutDestroyedObject, "analysis progress of an audio source the host no longer has");

    progress.push_back ({ ref, state, value });
}

void SimulatedModelUpdates::notifyAudioSourceContentChanged (ARA::ARAAudioSourceHostRef ref, const ARA::ARAContentTimeRange*, ARA::ContentUpdateScopes flags) noexcept
{
    add (ObjectKind::audioSource, ref, flags);
}

void SimulatedModelUpdates::notifyAudioModificationContentChanged (ARA::ARAAudioModificationHostRef ref, const ARA::ARAContentTimeRange*, ARA::ContentUpdateScopes flags) noexcept
{
    add (ObjectKind::audioModification, ref, flags);
}

void SimulatedModelUpdates::notifyPlaybackRegionContentChanged (ARA::ARAPlaybackRegionHostRef ref, const ARA::ARAContentTimeRange*, ARA::ContentUpdateScopes flags) noexcept
{
    add (ObjectKind::playbackRegion, ref, flags);
}
} // namespace zantic::ara::testing
