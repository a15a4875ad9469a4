/*
 * Polls a condition until it holds or a deadline passes, with or without running JUCE messages
 * between checks. Both public functions share one loop.
 */
#include "common/AsyncWait.h"
#include "platform/MessageLoopStep.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace zantic::test
{
namespace
{
    bool loopUntil (const std::function<bool()>& condition, int timeoutMilliseconds, bool dispatch)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

        for (;;)
        {
            // Checked before the deadline, so even a timeout of 0 tests the condition once.
            if (condition())
                return true;

            if (std::chrono::steady_clock::now() > deadline)
                return false;

            // True means return at once when no message is pending; otherwise an empty queue could
            // block past the deadline.
            if (dispatch)
                juce::detail::dispatchNextMessageOnSystemQueue (true);

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    return loopUntil (condition, timeoutMilliseconds, false);
}

bool dispatchMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    return loopUntil (condition, timeoutMilliseconds, true);
}
} // namespace zantic::test
