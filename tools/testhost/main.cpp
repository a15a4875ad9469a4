// A console VST3 host that treats a built bundle as a DAW does: scan, instantiate, prepare,
// process audio, round-trip the state into a fresh instance, open the editor and save a
// screenshot of it. One PASS/FAIL line per step; the exit code is non-zero on any failure.

#include "HostSession.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <iostream>

namespace
{
int logXError (Display*, XErrorEvent* event)
{
    // A hosted editor lives in a foreign window; a stray error must not end the host.
    std::cerr << "X error " << (int) event->error_code << " (request " << (int) event->request_code << ")\n";
    return 0;
}

void printUsage()
{
    std::cerr << "usage: zantic_testhost <bundle.vst3> [--screenshot file.png] [--session script]\n";
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    if (args.isEmpty())
    {
        printUsage();
        return 2;
    }

    zantic::testhost::HostOptions options;
    options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

    for (int i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--screenshot" && i + 1 < args.size())
            options.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (args[i] == "--session" && i + 1 < args.size())
            options.session = args[++i];
        else
        {
            printUsage();
            return 2;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::Desktop::getInstance().getDisplays();   // opens the X display before our handler goes in
    XSetErrorHandler (logXError);

    zantic::testhost::HostSession session (options);
    int exitCode = 1;

    juce::Timer::callAfterDelay (0, [&]
    {
        session.run ([&] (bool allPassed)
        {
            exitCode = allPassed ? 0 : 1;
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    return exitCode;
}
