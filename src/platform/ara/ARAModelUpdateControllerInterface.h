#pragma once

#include "platform/ara/ARATypes.h"

namespace zantic::ara
{
/** The host's side of the plug-in's content-change and analysis-progress notifications.

    The plug-in collects them and delivers them only while the host polls for model updates
    (DocumentController::notifyModelUpdates), never about an object the host has destroyed.
    Message thread.
*/
class ARAModelUpdateControllerInterface
{
public:
    virtual ~ARAModelUpdateControllerInterface() = default;

    virtual void notifyAudioSourceAnalysisProgress (ARAAudioSourceHostRef, ARAAnalysisProgressState, float value) = 0;
    /** range is null for the whole object. */
    virtual void notifyAudioSourceContentChanged (ARAAudioSourceHostRef, const ARAContentTimeRange* range, ARAContentUpdateFlags) = 0;
    virtual void notifyAudioModificationContentChanged (ARAAudioModificationHostRef, const ARAContentTimeRange* range, ARAContentUpdateFlags) = 0;
    virtual void notifyPlaybackRegionContentChanged (ARAPlaybackRegionHostRef, const ARAContentTimeRange* range, ARAContentUpdateFlags) = 0;
};
} // namespace zantic::ara
