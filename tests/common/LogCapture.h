/*
 * Makes itself JUCE's current logger while it lives and puts the previous one back at the end,
 * keeping messages under a lock.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace zantic::test
{
/** Collects every line written to juce::Logger while it exists. */
class ScopedLogCapture  : public juce::Logger
{
public:
    ScopedLogCapture() : previous (juce::Logger::getCurrentLogger())   { juce::Logger::setCurrentLogger (this); }
    // Nested captures must end in reverse order: a later one would otherwise put back a logger
    // already destroyed.
    ~ScopedLogCapture() override                                       { juce::Logger::setCurrentLogger (previous); }

    juce::StringArray getLines() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

    bool contains (const juce::String& line) const   { return getLines().contains (line); }

private:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray lines;
};
} // namespace zantic::test
