#include "core/LogRouter.h"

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
    static LogRouter router;
    return router;
}

LogRouter::~LogRouter()
{
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (nullptr);
}

void LogRouter::add (std::shared_ptr<juce::Logger> log)
{
    if (log == nullptr)
        return;

    const std::lock_guard<std::mutex> sl (lock);
    logs.push_back (std::move (log));
    juce::Logger::setCurrentLogger (this);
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

        if (logs.empty() && juce::Logger::getCurrentLogger() == this)
            juce::Logger::setCurrentLogger (nullptr);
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
