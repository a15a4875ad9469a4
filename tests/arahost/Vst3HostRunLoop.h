#pragma once

#include "arahost/Vst3Interfaces.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace zantic::arahost
{
/** The run loop a Linux VST3 host offers its plug-ins: they register timers and file descriptors,
    and the host calls them back on its own thread, the one that makes every other call into them.
    Offered none, JUCE runs a plug-in's message thread, and with it its timers, on a thread of
    its own, racing the host's calls.

    Any thread may register and unregister; pump() calls the handlers on the thread that calls
    it. The owner keeps it alive while plug-ins may use it: their references do not.
*/
class Vst3HostRunLoop final : public Steinberg::Linux::IRunLoop
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /** The clock decides when timers fall due. */
    explicit Vst3HostRunLoop (Clock clock = [] { return std::chrono::steady_clock::now(); });
    ~Vst3HostRunLoop();

    //==============================================================================
    /** Waits up to `limit` until a descriptor is readable or a timer due, serving nothing.
        Returns whether one is. */
    bool waitForWork (std::chrono::milliseconds limit = {}) const;

    /** Waits as waitForWork() does, then calls the handlers of the readable descriptors and of
        the due timers, each timer once however late. Returns how many calls it made. */
    int pump (std::chrono::milliseconds wait = {});

    size_t getNumEventHandlers() const;
    size_t getNumTimers() const;

    //==============================================================================
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler*) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler*, Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler*) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override   { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override  { return --refCount; }

private:
    struct EventRegistration
    {
        Steinberg::Linux::IEventHandler* handler;   // not owned
        Steinberg::Linux::FileDescriptor fd;
    };

    struct TimerRegistration
    {
        Steinberg::Linux::ITimerHandler* handler;   // not owned
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };

    Clock clock;
    // Held while handlers run, so a handler may unregister itself and no other thread can
    // unregister one that is running.
    mutable std::recursive_mutex lock;
    std::vector<EventRegistration> events;
    std::vector<TimerRegistration> timers;
    std::atomic<Steinberg::uint32> refCount { 1 };

    std::vector<Steinberg::Linux::FileDescriptor> readableDescriptors (std::chrono::milliseconds limit) const;

    Vst3HostRunLoop (const Vst3HostRunLoop&) = delete;
    Vst3HostRunLoop& operator= (const Vst3HostRunLoop&) = delete;
};
} // namespace zantic::arahost
