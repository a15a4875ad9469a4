#pragma once

#include "ArdourWindow.h"

#include <chrono>
#include <optional>
#include <thread>

/** The plug-in's control folder (the test build's ZANTIC_TEST_CONTROL) and the session
    script's answer, both as files that appear whole. */
struct ControlFolder
{
    juce::File folder;

    void ask (const juce::String& name, const juce::String& text) const
    {
        folder.getChildFile (name).replaceWithText (text, false, false, "\n");
    }

    std::optional<juce::String> await (const juce::String& name, double seconds, ArdourWindow& ardour) const
    {
        for (double waited = 0.0; waited < seconds && ardour.isRunning(); waited += 0.05)
        {
            if (const auto file = folder.getChildFile (name); file.existsAsFile())
                return file.loadFileAsString();

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        return std::nullopt;
    }

    /** Asks again what was asked before: the earlier answer goes first. */
    std::optional<juce::String> askAndAwait (const juce::String& name, const juce::String& text, const juce::String& answer,
                                             double seconds, ArdourWindow& ardour) const
    {
        folder.getChildFile (answer).deleteFile();
        ask (name, text);
        return await (answer, seconds, ardour);
    }
};
