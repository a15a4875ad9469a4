#pragma once

#include "platform/ara/ARATypes.h"

namespace zantic::ara
{
/** The host's playback controller: requests a plug-in may make of the host's transport.

    The host implements it and may ignore any request; nothing is answered. Message thread.
*/
class ARAPlaybackControllerInterface
{
public:
    virtual ~ARAPlaybackControllerInterface() = default;

    virtual void requestStartPlayback() = 0;
    virtual void requestStopPlayback() = 0;
    virtual void requestSetPlaybackPosition (ARATimePosition timePosition) = 0;
    virtual void requestSetCycleRange (ARATimePosition startTime, ARATimeDuration duration) = 0;
    virtual void requestEnableCycle (bool enable) = 0;
};
} // namespace zantic::ara
