#pragma once

#include "platform/ara/ARAModelUpdateControllerInterface.h"
#include "platform/ara/testing/ContractBreaches.h"

#include <functional>
#include <vector>

namespace zantic::ara::testing
{
/** A host's model-update controller: records every content-change and analysis-progress
    notification the plug-in delivers, in order, and counts those about objects the host has
    destroyed (or never made) as breaches. Message thread.
*/
class SimulatedModelUpdates  : public ARAModelUpdateControllerInterface
{
public:
    enum class ObjectKind { audioSource, audioModification, playbackRegion };

    struct Update
    {
        ObjectKind kind;
        const void* hostRef;
        ARAContentUpdateFlags flags;

        bool operator== (const Update& other) const noexcept
        {
            return kind == other.kind && hostRef == other.hostRef && flags == other.flags;
        }
    };

    struct Progress
    {
        ARAAudioSourceHostRef hostRef;
        ARAAnalysisProgressState state;
        float value;
    };

    /** isAlive tells whether the host still has the object of a host reference. */
    SimulatedModelUpdates (ContractBreaches& breaches, std::function<bool (const void*)> isAlive);

    const std::vector<Update>& getUpdates() const noexcept        { return updates; }
    const std::vector<Progress>& getProgress() const noexcept     { return progress; }
    void clear()                                                  { updates.clear(); progress.clear(); }

    void notifyAudioSourceAnalysisProgress (ARAAudioSourceHostRef, ARAAnalysisProgressState, float value) override;
    void notifyAudioSourceContentChanged (ARAAudioSourceHostRef, const ARAContentTimeRange*, ARAContentUpdateFlags) override;
    void notifyAudioModificationContentChanged (ARAAudioModificationHostRef, const ARAContentTimeRange*, ARAContentUpdateFlags) override;
    void notifyPlaybackRegionContentChanged (ARAPlaybackRegionHostRef, const ARAContentTimeRange*, ARAContentUpdateFlags) override;

private:
    ContractBreaches& breaches;
    std::function<bool (const void*)> isAlive;
    std::vector<Update> updates;
    std::vector<Progress> progress;

    void add (ObjectKind, const void* hostRef, ARAContentUpdateFlags);
};
} // namespace zantic::ara::testing
