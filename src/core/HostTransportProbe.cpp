/*
 * Follows a REAPER host's transport through three functions and a project pointer taken from its
 * host extension. attach fetches both; if the project is not known yet, the extension is kept and
 * each later query tries again. Once the project is found, the extension is released and only the
 * plain pointers remain. Public methods take the mutex, and the helpers ending in Locked expect it
 * to be held.
 */
#include "core/HostTransportProbe.h"

#include <cmath>

using zantic::platform::ReaperHostApplication;

HostTransportProbe::~HostTransportProbe()
{
    reset();
}

void HostTransportProbe::attach (Steinberg::FUnknown* hostContext)
{
    const std::lock_guard<std::mutex> guard (lock);
    forgetHostLocked();

    if (hostContext == nullptr)
        return;

    void* found = nullptr;

    if (hostContext->queryInterface (ReaperHostApplication::interfaceId(), &found) != Steinberg::kResultOk || found == nullptr)
        return;

    // A successful queryInterface hands over a counted reference, which this member now owns;
    // releaseExtensionLocked gives it back.
    extension = static_cast<ReaperHostApplication*> (found);
    getPlayPosition = reinterpret_cast<ReaperHostApplication::GetPlayPositionEx> (extension->getReaperApi ("GetPlayPositionEx"));
    getCursorPosition = reinterpret_cast<ReaperHostApplication::GetCursorPositionEx> (extension->getReaperApi ("GetCursorPositionEx"));
    getPlayState = reinterpret_cast<ReaperHostApplication::GetPlayStateEx> (extension->getReaperApi ("GetPlayStateEx"));

    // All three or nothing: getDisplaySeconds checks only getPlayState and relies on the other two
    // being set with it.
    if (getPlayPosition == nullptr || getCursorPosition == nullptr || getPlayState == nullptr)
    {
        releaseExtensionLocked();
        return;
    }

    findProjectLocked();
}

void HostTransportProbe::tryToFindProject()
{
    const std::lock_guard<std::mutex> guard (lock);
    findProjectLocked();
}

std::optional<double> HostTransportProbe::getDisplaySeconds()
{
    const std::lock_guard<std::mutex> guard (lock);
    findProjectLocked();

    if (project == nullptr || getPlayState == nullptr)
        return std::nullopt;

    // Bit 0 playing, bit 1 paused: both show where playback stands, not the edit cursor.
    const auto seconds = (getPlayState (project) & 3) != 0 ? getPlayPosition (project) : getCursorPosition (project);

    if (! std::isfinite (seconds))
        return std::nullopt;

    return seconds;
}

void HostTransportProbe::reset()
{
    const std::lock_guard<std::mutex> guard (lock);
    forgetHostLocked();
}

// The caller holds the mutex, which is not recursive, so locking here again would deadlock.
void HostTransportProbe::forgetHostLocked()
{
    releaseExtensionLocked();
    project = nullptr;
    getPlayPosition = nullptr;
    getCursorPosition = nullptr;
    getPlayState = nullptr;
}

bool HostTransportProbe::hasProject()
{
    const std::lock_guard<std::mutex> guard (lock);
    return project != nullptr;
}

bool HostTransportProbe::holdsExtension()
{
    const std::lock_guard<std::mutex> guard (lock);
    return extension != nullptr;
}

void HostTransportProbe::releaseExtensionLocked()
{
    if (extension != nullptr)
        extension->release();

    extension = nullptr;
}

void HostTransportProbe::findProjectLocked()
{
    // A project once found is kept until attach or reset forgets it, so repeated queries cost only
    // this test.
    if (project != nullptr || extension == nullptr)
        return;

    project = extension->getReaperParent (ReaperHostApplication::projectParent);

    // The project pointer is all we need; the extension is not kept once it was found.
    if (project != nullptr)
        releaseExtensionLocked();
}
