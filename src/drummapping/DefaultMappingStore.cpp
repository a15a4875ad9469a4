/*
 * Ties one mapping store to the platform's drum-mapping folder and makes it reachable as a JUCE
 * singleton.
 */
#include "drummapping/DefaultMappingStore.h"

#include "platform/Platform.h"

namespace DrumMidi
{
juce::File DefaultMappingFolder()
{
    return zantic::platform::getDrumMappingsFolder();
}

DefaultMappingStore::DefaultMappingStore()
    : store (DefaultMappingFolder())
{
}

DefaultMappingStore::~DefaultMappingStore()
{
    // Without this the singleton pointer would still hold the address of the deleted object.
    clearSingletonInstance();
}

JUCE_IMPLEMENT_SINGLETON (DefaultMappingStore)
} // namespace DrumMidi
