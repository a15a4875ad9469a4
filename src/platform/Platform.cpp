/*
 * Answers questions about the surroundings: where this module and the user's folders lie, and
 * which process, processor and system it runs on. Many functions just pass on a JUCE or C library
 * call; finding the module's folder, reading the processor's names and advising huge pages do work
 * of their own. They share no state and need no order of calls.
 */
#include "platform/Platform.h"

#include <cpuid.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace zantic::platform
{
namespace
{
    // Its address lies inside the binary this code is linked into, so a look-up by it finds the
    // plug-in's library rather than the host's program.
    void moduleAnchor() {}

    /** The file mapped at this address, as the kernel names it: always absolute. */
    juce::File mappedFileHolding (const void* address)
    {
        std::ifstream maps ("/proc/self/maps");
        const auto target = (unsigned long long) (juce::pointer_sized_uint) address;

        for (std::string line; std::getline (maps, line);)
        {
            unsigned long long start = 0, end = 0;
            int pathStart = 0;

            // A line reads start-end, permissions, offset, device, inode, path. The four skipped
            // fields and %n do not count, hence the 2; %n notes where the path begins. The end
            // address is exclusive, and the slash rejects unnamed mappings and names like [heap].
            if (std::sscanf (line.c_str(), "%llx-%llx %*s %*s %*s %*s %n", &start, &end, &pathStart) >= 2
                && pathStart > 0 && start <= target && target < end && line[(size_t) pathStart] == '/')
                return juce::File (juce::CharPointer_UTF8 (line.c_str() + pathStart));
        }

        return {};
    }
}

juce::File getModuleFolder()
{
    Dl_info info {};

    if (dladdr (reinterpret_cast<void*> (&moduleAnchor), &info) != 0 && info.dli_fname != nullptr)
    {
        const juce::String path (juce::CharPointer_UTF8 (info.dli_fname));

        if (juce::File::isAbsolutePath (path))
            return juce::File (path).getParentDirectory();

        // A relative name is argv[0] for the main program (just the name when run through PATH,
        // and anything the caller chose) or the path a library was opened with, relative to a
        // folder we may since have left. Read against the current folder, it would load
        // whatever library lies there.
        const auto mapped = mappedFileHolding (reinterpret_cast<void*> (&moduleAnchor));

        if (mapped != juce::File())
            return mapped.getParentDirectory();
    }

    return juce::File::getCurrentWorkingDirectory();
}

juce::File getUserApplicationDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

// These only build the path; nothing is created on disk.
juce::File getZanticDataFolder()   { return getUserApplicationDataFolder().getChildFile ("Harlune").getChildFile ("ZanticDrums"); }
juce::File getDrumMappingsFolder() { return getUserApplicationDataFolder().getChildFile ("Harlune").getChildFile ("DrumMidiMappings"); }
juce::File getUserMusicFolder()     { return juce::File::getSpecialLocation (juce::File::userMusicDirectory); }
juce::File getUserDocumentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
juce::File getTempFolder()          { return juce::File::getSpecialLocation (juce::File::tempDirectory); }

int getProcessId() { return (int) ::getpid(); }

juce::String getExecutableName()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
}

juce::String getEnvironmentVariable (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String (juce::CharPointer_UTF8 (value)) : juce::String();
}

juce::String getCpuVendor()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;

    if (__get_cpuid (0, &eax, &ebx, &ecx, &edx) == 0)
        return juce::SystemStats::getCpuVendor();

    char vendor[13] {};
    // CPUID leaf 0 spreads the twelve letters over ebx, edx and ecx, in that order; the thirteenth
    // byte stays zero and ends the string.
    std::memcpy (vendor, &ebx, 4);
    std::memcpy (vendor + 4, &edx, 4);
    std::memcpy (vendor + 8, &ecx, 4);
    return juce::String (vendor).trim();
}

juce::String getCpuBrand()
{
    unsigned int regs[12] {};

    if (__get_cpuid_max (0x80000000, nullptr) < 0x80000004)
        return juce::SystemStats::getCpuModel();

    // Three leaves give 16 bytes each, 48 in all: the last, with i = 2, fills regs[8] to regs[11].
    for (unsigned int i = 0; i < 3; ++i)
        __get_cpuid (0x80000002 + i, &regs[i * 4], &regs[i * 4 + 1], &regs[i * 4 + 2], &regs[i * 4 + 3]);

    char brand[49] {};
    std::memcpy (brand, regs, 48);
    return juce::String (brand).trim();
}

int getTotalMemoryMegabytes()          { return juce::SystemStats::getMemorySizeInMegabytes(); }
juce::String getOperatingSystemName()  { return juce::SystemStats::getOperatingSystemName(); }
double getHighResolutionSeconds()      { return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks()); }
juce::uint32 getMillisecondCounter()   { return juce::Time::getMillisecondCounter(); }

juce::String fileNamePart (const juce::String& path)
{
    // Both separators count, whatever the platform: in kits\rock/snare.wav the later one is at 9,
    // giving snare.wav. Without a separator the cut is -1 and the whole path returns.
    const auto cut = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (cut + 1);
}

void adviseHugePages (void* start, size_t bytes) noexcept
{
    // Only whole huge pages inside the range can be advised.
    constexpr uintptr_t hugePage = 2u << 20;
    // The start is rounded up and the end down: 6 MiB from address 3 MiB ends at 9 MiB, so 4 to 8
    // MiB is advised. A range holding no whole huge page leaves end at or below first, and nothing
    // happens.
    const auto first = ((uintptr_t) start + hugePage - 1) & ~(hugePage - 1);
    const auto end = ((uintptr_t) start + bytes) & ~(hugePage - 1);

    if (start != nullptr && end > first)
        madvise ((void*) first, end - first, MADV_HUGEPAGE);
}
} // namespace zantic::platform
