#pragma once

#include <juce_core/juce_core.h>

namespace zantic::test
{
/** Collects what is logged while it exists, then puts the previous logger back. */
struct ScopedLogCapture  : juce::Logger
{
    ScopedLogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~ScopedLogCapture() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

    juce::StringArray getLines() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

    void clear()
    {
        const juce::ScopedLock sl (lock);
        lines.clear();
    }

    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray lines;
};
} // namespace zantic::test
