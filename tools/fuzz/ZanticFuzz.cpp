// zantic_fuzz: feeds inputs to one of the plug-in's readers.
//   zantic_fuzz <format> <file>             one input; prints whether it was read whole
//   zantic_fuzz <format> --pipe             one '+' on stdout once the reader is made, then inputs
//                                           from stdin, each a little-endian uint32 length and its
//                                           bytes; one '.' on stdout after each is done
//   zantic_fuzz --write-samples <folder>    a valid sample of every format, made by our writers
//   zantic_fuzz --check-samples <folder>    every sample there must be read whole
//   zantic_fuzz --list                      the format names
// A crash or a sanitizer report ends the process; scripts/fuzz sees which input it was.
// Output goes through C stdio: the plug-in takes std::cout over into its log while it runs.
#include "FuzzFormats.h"
#include "platform/MessageLoopStep.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
/** What the readers posted (saves, notifications) runs before the next input, as it would in a host. */
void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i) {}
}

const FuzzFormat* findFormat (const std::vector<FuzzFormat>& formats, const juce::String& name)
{
    for (const auto& f : formats)
        if (name == f.name)
            return &f;

    return nullptr;
}

bool readExactly (void* dest, size_t bytes)
{
    return bytes == 0 || std::fread (dest, 1, bytes, stdin) == bytes;
}

int runPipe (const FuzzFormat& format)
{
    // Under the sanitizers the start-up can take longer than an input may: scripts/fuzz times
    // the inputs only from here.
    if (format.prepare)
        format.prepare();

    dispatchPendingMessages();
    std::fputc ('+', stdout);
    std::fflush (stdout);

    for (;;)
    {
        uint8_t header[4];

        if (! readExactly (header, 4))
            return 0;

        const auto size = (size_t) header[0] | ((size_t) header[1] << 8) | ((size_t) header[2] << 16) | ((size_t) header[3] << 24);
        juce::MemoryBlock input (size);

        if (! readExactly (input.getData(), size))
            return 0;

        format.read (input);
        dispatchPendingMessages();
        std::fputc ('.', stdout);
        std::fflush (stdout);
    }
}

int writeSamples (const std::vector<FuzzFormat>& formats, const juce::File& folder)
{
    folder.createDirectory();

    for (const auto& f : formats)
    {
        const auto sample = f.makeSample();
        dispatchPendingMessages();

        if (! folder.getChildFile (f.sampleFileName).replaceWithData (sample.getData(), sample.getSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", f.sampleFileName);
            return 1;
        }

        std::printf ("%s: %d bytes\n", f.name, (int) sample.getSize());
    }

    return 0;
}

int checkSamples (const std::vector<FuzzFormat>& formats, const juce::File& folder)
{
    int failures = 0;

    for (const auto& f : formats)
    {
        juce::MemoryBlock sample;
        const auto loaded = folder.getChildFile (f.sampleFileName).loadFileAsData (sample) && sample.getSize() > 0;
        const auto whole = loaded && f.read (sample);
        dispatchPendingMessages();
        std::printf ("%s: %s\n", f.name, ! loaded ? "missing" : whole ? "read whole" : "NOT read whole");
        failures += whole ? 0 : 1;
    }

    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::TemporaryFile work;
    work.getFile().createDirectory();
    const auto formats = makeFuzzFormats (work.getFile());

    const juce::String first = argc > 1 ? argv[1] : "";
    const juce::String second = argc > 2 ? argv[2] : "";
    int result = 2;

    if (first == "--list")
    {
        for (const auto& f : formats)
            std::printf ("%s %s\n", f.name, f.sampleFileName);
        result = 0;
    }
    else if (first == "--write-samples" && second.isNotEmpty())
    {
        result = writeSamples (formats, juce::File::getCurrentWorkingDirectory().getChildFile (second));
    }
    else if (first == "--check-samples" && second.isNotEmpty())
    {
        result = checkSamples (formats, juce::File::getCurrentWorkingDirectory().getChildFile (second));
    }
    else if (const auto* format = findFormat (formats, first); format != nullptr && second == "--pipe")
    {
        result = runPipe (*format);
    }
    else if (format != nullptr && second.isNotEmpty())
    {
        juce::MemoryBlock input;
        juce::File::getCurrentWorkingDirectory().getChildFile (second).loadFileAsData (input);
        const auto whole = format->read (input);
        dispatchPendingMessages();
        std::printf ("%s\n", whole ? "read whole" : "refused");
        result = 0;
    }
    else
    {
        std::fprintf (stderr, "usage: zantic_fuzz <format> <file> | <format> --pipe | --write-samples <folder> | --check-samples <folder> | --list\n");
    }

    work.getFile().deleteRecursively();
    return result;
}
