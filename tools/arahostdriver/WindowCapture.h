#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace zantic::arahostdriver
{
/** Finds a viewable top-level window of another process by its exact title and copies what the
    X server shows of it, children included. Waits up to timeoutMs for the window to appear. */
std::optional<juce::Image> captureWindowByTitle (const juce::String& title, int timeoutMs);

/** How many distinct colours an image holds, counting no further than limit. */
int countColours (const juce::Image&, int limit);
} // namespace zantic::arahostdriver
