#include "core/LogRouter.h"

#if defined (__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
#endif

namespace zantic
{
namespace
{
    thread_local bool writingLine = false;

    /** juce::Logger::logMessage is protected; a derived class may still name it. */
    struct LoggerAccess  : juce::Logger
    {
        static void write (juce::Logger& log, const juce::String& message)   { (log.*(&LoggerAccess::logMessage)) (message); }
    };
}

LogRouter& LogRouter::getInstance()
{
    // Never destroyed: a thread may still log while the process exits.
    static LogRouter* const router = []
    {
        auto* r = new LogRouter();
        juce::Logger::setCurrentLogger (r);
       #if defined (__SANITIZE_ADDRESS__)
        // Kept on purpose; a host that unloads the plug-in drops the only pointer to it with the
        // library, which the leak checker would otherwise report at exit.
        __lsan_ignore_object (r);
       #endif
        return r;
    }();

    return *router;
}

namespace
{
    // JUCE's current logger is a plain pointer read by every thread that logs: it is set here,
    // while the library loads and before any thread of ours runs, and never swapped.
    [[maybe_unused]] const auto& processLogger = LogRouter::getInstance();
}

LogRouter::~LogRouter() = default;

void LogRouter::add (std::shared_ptr<juce::Logger> log)
{
    if (log == nullptr)
        return;

    const std::lock_guard<std::mutex> sl (lock);
    logs.push_back (std::move (log));
}

void LogRouter::remove (const juce::Logger* log)
{
    std::shared_ptr<juce::Logger> removed;   // released after the lock: its destructor may log

    {
        const std::lock_guard<std::mutex> sl (lock);

        for (auto it = logs.begin(); it != logs.end(); ++it)
        {
            if (it->get() == log)
            {
                removed = std::move (*it);
                logs.erase (it);
                break;
            }
        }
    }
}

std::shared_ptr<juce::Logger> LogRouter::getDestination() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return logs.empty() ? nullptr : logs.back();
}

bool LogRouter::isWritingOnThisThread() noexcept   { return writingLine; }

void LogRouter::logMessage (const juce::String& message)
{
    const juce::ScopedValueSetter<bool> writing (writingLine, true);

    // Written outside the lock, so a slow disk holds up nobody's add or remove.
    if (auto destination = getDestination())
        LoggerAccess::write (*destination, message);
    else
        juce::Logger::outputDebugString (message);
}
} // namespace zantic
