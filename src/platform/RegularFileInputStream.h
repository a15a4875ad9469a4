#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zantic
{
/** Opens a file for reading only when it is a regular file. A FIFO or a device put where a file
    was expected would block or flood the reader; this checks the opened descriptor, so a path
    swapped between check and open cannot slip through. Any thread. */
std::unique_ptr<juce::InputStream> openRegularFileForReading (const juce::File& file);
} // namespace zantic
