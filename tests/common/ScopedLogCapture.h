#pragma once

#include "core/LogRouter.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <shared_mutex>

namespace zantic::test
{
/** Collects what is logged while it exists. It joins the process's log router as the newest
    log, as a document's log does; JUCE's current logger is never swapped, since other threads
    read it while they log. */
struct ScopedLogCapture  : juce::Logger
{
    ScopedLogCapture()            { LogRouter::getInstance().add (forwarder); }
    ~ScopedLogCapture() override  { LogRouter::getInstance().remove (forwarder.get()); forwarder->detach(); }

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

    /** What the router holds: a thread still writing through it when the capture goes finishes
        its line first, and later lines go nowhere. */
    struct Forwarder  : juce::Logger
    {
        explicit Forwarder (ScopedLogCapture& c) : capture (&c) {}

        void logMessage (const juce::String& message) override
        {
            const std::shared_lock<std::shared_mutex> sl (detaching);

            if (capture != nullptr)
                capture->logMessage (message);
        }

        void detach()
        {
            const std::unique_lock<std::shared_mutex> sl (detaching);
            capture = nullptr;
        }

        std::shared_mutex detaching;
        ScopedLogCapture* capture;
    };

    juce::CriticalSection lock;
    juce::StringArray lines;
    std::shared_ptr<Forwarder> forwarder = std::make_shared<Forwarder> (*this);
};
} // namespace zantic::test
