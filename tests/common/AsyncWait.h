#pragma once

#include <functional>

namespace zantic::test
{
/** Waits for work that another thread or the kernel finishes (not for timers). True when
    the condition held before the deadline. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

/** As waitUntil, dispatching posted messages (callAsync, AsyncUpdater) meanwhile. Call on
    the message thread. */
bool dispatchMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);
} // namespace zantic::test
