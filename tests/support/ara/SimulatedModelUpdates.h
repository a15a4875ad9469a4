#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <ARA_Library/Dispatch/ARAHostDispatch.h>

#include "support/ara/ContractBreaches.h"

#include <functional>
#include <vector>

namespace zantic::ara::testing
{
/** A host's model-update controller: records every content-change and analysis-progress
    notification the plug-in delivers, in order, and counts those about objects the host has
    destroyed (or never made) as breaches. Message thread.
*/
class SimulatedModelUpdates  : public ARA::Host::ModelUpdateControllerInterface
{
public:
    enum class ObjectKind { audioSource, audioModification, playbackRegion };

    struct Update
    {
        ObjectKind kind;
        const void* hostRef;
        ARA::ARAContentUpdateFlags flags;

        bool operator== (const Update& other) const noexcept
        {
            return kind == other.kind && hostRef == other.hostRef && flags == other.flags;
        }
    };

    struct Progress
    {
        ARA::ARAAudioSourceHostRef hostRef;
        ARA::ARAAnalysisProgressState state;
        float value;
    };

    /** isAlive tells whether the host still has the object of a host reference. */
    SimulatedModelUpdates (ContractBreaches& breaches, std::function<bool (const void*)> isAlive);

    const std::vector<Update>& getUpdates() const noexcept        { return updates; }
    const std::vector<Progress>& getProgress() const noexcept     { return progress; }
    void clear()                                                  { updates.clear(); progress.clear(); }

    void notifyAudioSourceAnalysisProgress (ARA::ARAAudioSourceHostRef, ARA::ARAAnalysisProgressState, float value) noexcept override;
    void notifyAudioSourceContentChanged (ARA::ARAAudioSourceHostRef, const ARA::ARAContentTimeRange*, ARA::ContentUpdateScopes) noexcept override;
    void notifyAudioModificationContentChanged (ARA::ARAAudioModificationHostRef, const ARA::ARAContentTimeRange*, ARA::ContentUpdateScopes) noexcept override;
    void notifyPlaybackRegionContentChanged (ARA::ARAPlaybackRegionHostRef, const ARA::ARAContentTimeRange*, ARA::ContentUpdateScopes) noexcept override;

private:
    ContractBreaches& breaches;
    std::function<bool (const void*)> isAlive;
    std::vector<Update> updates;
    std::vector<Progress> progress;

    void add (ObjectKind, const void* hostRef, ARA::ARAContentUpdateFlags);
};
} // namespace zantic::ara::testing
