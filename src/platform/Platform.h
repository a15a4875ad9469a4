#pragma once

#include <juce_core/juce_core.h>

/** Linux counterparts of the operating-system calls the plug-in makes: its own module folder,
    the per-user folders, process facts and the machine facts written into the log header.
    Any thread.
*/
namespace zantic::platform
{
/** Folder of the binary that holds this code (the plug-in's .so inside the bundle, or the test
    executable). Falls back to "." when it can't be found. */
juce::File getModuleFolder();

/** Per-user application-data folder (~/.config here). */
juce::File getUserApplicationDataFolder();
/** "<app data>/Harlune/ZanticDrums": settings, logs and diagnostics. */
juce::File getZanticDataFolder();
/** "<app data>/Harlune/DrumMidiMappings". */
juce::File getDrumMappingsFolder();

juce::File getUserMusicFolder();
juce::File getUserDocumentsFolder();
juce::File getTempFolder();

int getProcessId();
juce::String getExecutableName();

/** The variable's value, or an empty string when it is not set. */
juce::String getEnvironmentVariable (const char* name);

juce::String getCpuVendor();
juce::String getCpuBrand();
int getTotalMemoryMegabytes();
juce::String getOperatingSystemName();

/** High-resolution counter in seconds (monotonic) and a millisecond counter. */
double getHighResolutionSeconds();
juce::uint32 getMillisecondCounter();

/** Both separators count, since stored names may come from Windows. */
juce::String fileNamePart (const juce::String& path);

/** Asks for huge pages behind a large allocation that nothing has touched yet: its first
    writes then take a few hundred page faults instead of tens of thousands, which on a
    virtual machine can cost more than the work that fills it. Only a hint; harmless on
    memory already in use. */
void adviseHugePages (void* start, size_t bytes) noexcept;
} // namespace zantic::platform
