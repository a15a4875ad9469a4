#pragma once

#include "drummapping/MappingStore.h"

namespace DrumMidi
{
/** "Harlune/DrumMidiMappings" in the user's application-data folder. */
juce::File DefaultMappingFolder();

/** Holds the one mapping store of the process, created on first use and deleted with JUCE's
    other DeletedAtShutdown objects. Message thread only, like the store itself.
*/
class DefaultMappingStore  : private juce::DeletedAtShutdown
{
public:
    DefaultMappingStore();
    ~DefaultMappingStore() override;

    MappingStore store;

    JUCE_DECLARE_SINGLETON (DefaultMappingStore, false)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultMappingStore)
};
} // namespace DrumMidi
