#pragma once

#include "ArdourWindow.h"

#include <juce_graphics/juce_graphics.h>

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

    /** The screen pixel of a part of the plug-in's windows, as the test build's "locate" names
        it, asked again until it shows or the seconds ran out (0: asks once). */
    std::optional<juce::Point<int>> locate (const juce::String& part, double seconds, ArdourWindow& ardour) const
    {
        for (double waited = 0.0; waited <= seconds && ardour.isRunning(); waited += 0.25)
        {
            const auto answer = askAndAwait ("locate", part, "located", 10.0, ardour).value_or ("0");

            if (answer.startsWith ("1"))
            {
                const auto xy = juce::StringArray::fromTokens (answer.fromFirstOccurrenceOf ("\n", false, false).trim(), " ", "");
                return juce::Point<int> (xy[0].getIntValue(), xy[1].getIntValue());
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (250));
        }

        return std::nullopt;
    }
};
