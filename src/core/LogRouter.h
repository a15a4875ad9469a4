#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

namespace zantic
{
/** JUCE's current logger for the whole process.

    Each line goes to the log of the most recently added global state still open; when that
    one closes, the one added before it takes over again. A writer on any thread holds the
    log while it writes, so a closing document never frees a logger that a preparation worker
    or an analysis task is writing to: the last holder frees it. With no log left, lines go to
    the debugger output.

    The instance is installed as JUCE's current logger once, while the library loads, and is
    never replaced or destroyed: JUCE reads that pointer unguarded from every thread. Any
    thread.
*/
class LogRouter  : public juce::Logger
{
public:
    static LogRouter& getInstance();

    LogRouter() = default;
    ~LogRouter() override;

    /** Makes the log the destination of every line. */
    void add (std::shared_ptr<juce::Logger> log);

    /** Drops the log; the one added before it (if any) becomes the destination again. */
    void remove (const juce::Logger* log);

    /** The log lines go to now, or null. */
    std::shared_ptr<juce::Logger> getDestination() const;

    void logMessage (const juce::String& message) override;

    /** True while this thread writes a line through a router: a log that echoes the line to
        std::cerr flushes std::cout, and that flush is no line of its own. */
    static bool isWritingOnThisThread() noexcept;

private:
    mutable std::mutex lock;
    std::vector<std::shared_ptr<juce::Logger>> logs;   // oldest first

    JUCE_DECLARE_NON_COPYABLE (LogRouter)
};
} // namespace zantic
