#pragma once

#include "platform/ReaperHostApplication.h"

#include <mutex>
#include <optional>

/** Asks a REAPER host where its transport is, for a display time that follows the host even
    when the plug-in gets no audio callbacks (an editor-only instance, a stopped transport).

    Without the host extension, or without its three functions, every query answers nothing.
    Message thread: attach (from setIHostApplication), tryToFindProject (prepareToPlay),
    getDisplaySeconds, reset. Owned by the processor.
*/
class HostTransportProbe
{
public:
    HostTransportProbe() = default;
    ~HostTransportProbe();

    /** Forgets any previous host, then looks for the extension on this one (may be null). The
        extension stays held only while the project is still unknown. */
    void attach (Steinberg::FUnknown* hostContext);

    /** Asks a held extension for the project again; releases it once the project is known. */
    void tryToFindProject();

    /** The play position while the host plays or is paused, else the edit cursor, in seconds;
        nothing without a project or for a value that is not finite. */
    std::optional<double> getDisplaySeconds();

    /** Releases the extension and forgets project and functions. */
    void reset();

    bool hasProject();
    bool holdsExtension();

private:
    std::mutex lock;
    zantic::platform::ReaperHostApplication* extension = nullptr;   // one reference held while set
    void* project = nullptr;
    zantic::platform::ReaperHostApplication::GetPlayPositionEx getPlayPosition = nullptr;
    zantic::platform::ReaperHostApplication::GetCursorPositionEx getCursorPosition = nullptr;
    zantic::platform::ReaperHostApplication::GetPlayStateEx getPlayState = nullptr;

    void releaseExtensionLocked();
    void forgetHostLocked();
    void findProjectLocked();

    HostTransportProbe (const HostTransportProbe&) = delete;
    HostTransportProbe& operator= (const HostTransportProbe&) = delete;
};
