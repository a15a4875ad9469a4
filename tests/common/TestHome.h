#pragma once

#include <juce_core/juce_core.h>

namespace zantic::test
{
/** Points HOME (and so ~/.config) at a fresh temporary folder for the whole test process. */
struct TestHome
{
    static void install();
    static void remove();
    static juce::File get();
};

/** A temporary folder deleted with its contents when the object goes. */
struct ScopedTempFolder
{
    ScopedTempFolder();
    ~ScopedTempFolder();
    juce::File folder;
};
} // namespace zantic::test
