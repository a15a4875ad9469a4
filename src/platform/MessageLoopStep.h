#pragma once

namespace juce::detail
{
/** JUCE's Linux message loop step, not in its public headers: runs the next posted message (or
    waits for one unless returnIfNoPendingMessages); false when there was none. Tests, tools and
    benchmarks drive the message loop with it where no application runs it. */
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail
