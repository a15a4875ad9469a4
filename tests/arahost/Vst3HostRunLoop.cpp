/*
 * Polls registered descriptors and checks registered timers, calling their handlers on whichever
 * thread calls pump(). Registration edits two lists under one recursive lock; waitForWork() reads
 * them to decide how long to sleep, and pump() holds the lock for its whole round of calls. The
 * sleep itself is done without the lock, so other threads can register meanwhile. Handlers are
 * plain pointers, so each must stay alive while it is registered and the loop is pumped.
 */
#include "arahost/Vst3HostRunLoop.h"

#include <algorithm>
#include <cstring>
#include <poll.h>

namespace zantic::arahost
{
using namespace Steinberg;

Vst3HostRunLoop::Vst3HostRunLoop (Clock clockToUse)
    : clock (std::move (clockToUse))
{
}

Vst3HostRunLoop::~Vst3HostRunLoop() = default;

//==============================================================================
std::vector<Linux::FileDescriptor> Vst3HostRunLoop::readableDescriptors (std::chrono::milliseconds limit) const
{
    std::vector<pollfd> polled;

    {
        const std::lock_guard<std::recursive_mutex> hold (lock);

        for (const auto& event : events)
            polled.push_back ({ event.fd, POLLIN, 0 });
    }

    std::vector<Linux::FileDescriptor> readable;

    // With nothing registered, poll() just sleeps for the limit. A timeout or an error, such as an
    // interrupting signal, counts as nothing readable. A negative limit becomes 0, since poll()
    // would take it as waiting for ever.
    if (::poll (polled.data(), (nfds_t) polled.size(), (int) std::max<std::chrono::milliseconds::rep> (0, limit.count())) <= 0)
        return readable;

    // Two handlers on one descriptor give two poll entries. pump() looks handlers up by
    // descriptor, so a repeat here would call both of them twice.
    for (const auto& p : polled)
        if ((p.revents & POLLIN) != 0 && std::find (readable.begin(), readable.end(), p.fd) == readable.end())
            readable.push_back (p.fd);

    return readable;
}

bool Vst3HostRunLoop::waitForWork (std::chrono::milliseconds limit) const
{
    auto wait = limit;

    {
        const std::lock_guard<std::recursive_mutex> hold (lock);
        const auto now = clock();

        for (const auto& timer : timers)
        {
            if (timer.due <= now)
                return true;

            // Rounded up because poll() takes whole milliseconds: a timer due in 1.2 ms gives a 2
            // ms wait, where 1 ms would wake too early and report no work.
            wait = std::min (wait, std::chrono::ceil<std::chrono::milliseconds> (timer.due - now));
        }
    }

    if (! readableDescriptors (wait).empty())
        return true;

    // Timers may have fallen due or changed during the wait, so clock and list are read afresh.
    const std::lock_guard<std::recursive_mutex> hold (lock);
    const auto now = clock();
    return std::any_of (timers.begin(), timers.end(), [now] (const auto& timer) { return timer.due <= now; });
}

int Vst3HostRunLoop::pump (std::chrono::milliseconds wait)
{
    if (wait.count() > 0)
        waitForWork (wait);

    const std::lock_guard<std::recursive_mutex> hold (lock);
    int calls = 0;

    // Each call may register or unregister handlers, so every one is looked up again first.
    for (const auto fd : readableDescriptors ({}))
    {
        // Copied, since a call may change events and invalidate iterators into it.
        std::vector<Linux::IEventHandler*> handlers;

        for (const auto& event : events)
            if (event.fd == fd)
                handlers.push_back (event.handler);

        for (auto* handler : handlers)
        {
            const auto stillThere = std::any_of (events.begin(), events.end(),
                                                 [&] (const auto& e) { return e.handler == handler && e.fd == fd; });

            if (stillThere)
            {
                handler->onFDIsSet (fd);
                ++calls;
            }
        }
    }

    // Judged by one reading of the clock, so a slow handler makes no further timer due within this
    // round.
    std::vector<Linux::ITimerHandler*> due;
    const auto now = clock();

    for (const auto& timer : timers)
        if (timer.due <= now)
            due.push_back (timer.handler);

    for (auto* handler : due)
    {
        const auto timer = std::find_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; });

        // An earlier handler may have removed this timer, or registered it anew with a later due
        // time.
        if (timer == timers.end() || timer->due > now)
            continue;

        // A late timer fires once and then keeps its interval from now, as a host's does.
        timer->due = now + timer->interval;
        // Called after the due time is set, because the handler may unregister itself or add
        // timers, which leaves the iterator invalid.
        handler->onTimer();
        ++calls;
    }

    return calls;
}

size_t Vst3HostRunLoop::getNumEventHandlers() const
{
    const std::lock_guard<std::recursive_mutex> hold (lock);
    return events.size();
}

size_t Vst3HostRunLoop::getNumTimers() const
{
    const std::lock_guard<std::recursive_mutex> hold (lock);
    return timers.size();
}

//==============================================================================
tresult PLUGIN_API Vst3HostRunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;

    const std::lock_guard<std::recursive_mutex> hold (lock);

    // One handler may watch several descriptors, but each pair is held once.
    if (std::any_of (events.begin(), events.end(), [&] (const auto& e) { return e.handler == handler && e.fd == fd; }))
        return kInvalidArgument;

    events.push_back ({ handler, fd });
    return kResultOk;
}

tresult PLUGIN_API Vst3HostRunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const std::lock_guard<std::recursive_mutex> hold (lock);
    const auto before = events.size();
    events.erase (std::remove_if (events.begin(), events.end(), [handler] (const auto& e) { return e.handler == handler; }), events.end());
    return events.size() < before ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Vst3HostRunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;

    const std::lock_guard<std::recursive_mutex> hold (lock);

    // One timer per handler, because unregisterTimer() and pump() find it by its handler alone.
    if (std::any_of (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }))
        return kInvalidArgument;

    const std::chrono::milliseconds interval { (std::chrono::milliseconds::rep) milliseconds };
    timers.push_back ({ handler, interval, clock() + interval });
    return kResultOk;
}

tresult PLUGIN_API Vst3HostRunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    const std::lock_guard<std::recursive_mutex> hold (lock);
    const auto before = timers.size();
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }), timers.end());
    return timers.size() < before ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Vst3HostRunLoop::queryInterface (const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, INLINE_UID_OF (FUnknown)) || FUnknownPrivate::iidEqual (iid, INLINE_UID_OF (Linux::IRunLoop)))
    {
        // The caller gets a reference as COM rules ask, though release() deletes nothing when the
        // count reaches zero.
        addRef();
        *object = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}
} // namespace zantic::arahost
