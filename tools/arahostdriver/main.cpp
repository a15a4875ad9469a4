// Drives JUCE's AudioPluginHost as an ARA host from outside: writes the filter graph that makes
// it load a bundle through ARA with a document of one audio file, and captures the plug-in's
// editor window from the X server once the host shows it.
//
//   zantic_ara_host_driver graph <bundle.vst3> <audio.wav> <out.filtergraph>
//   zantic_ara_host_driver capture <window title> <out.png> [--wait-ms N] [--settle-ms N]

#include "GraphWriter.h"
#include "WindowCapture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <thread>

namespace
{
int usage()
{
    std::cerr << "usage: zantic_ara_host_driver graph <bundle.vst3> <audio.wav> <out.filtergraph>\n"
                 "       zantic_ara_host_driver capture <window title> <out.png> [--wait-ms N] [--settle-ms N]\n";
    return 2;
}

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

int capture (const juce::StringArray& args)
{
    int waitMs = 60000, settleMs = 20000;

    for (int i = 3; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "--wait-ms")
            waitMs = args[i + 1].getIntValue();
        else if (args[i] == "--settle-ms")
            settleMs = args[i + 1].getIntValue();
        else
            return usage();
    }

    // Once the window shows, the plug-in still has to analyse the audio and draw the notes.
    if (! zantic::arahostdriver::captureWindowByTitle (args[1], waitMs).has_value())
    {
        std::cerr << "FAIL: no window titled \"" << args[1] << "\" appeared\n";
        return 1;
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));
    const auto image = zantic::arahostdriver::captureWindowByTitle (args[1], 1000);

    if (! image.has_value())
    {
        std::cerr << "FAIL: the window titled \"" << args[1] << "\" went away\n";
        return 1;
    }

    const auto out = fileArgument (args[2]);
    out.getParentDirectory().createDirectory();
    out.deleteFile();
    juce::FileOutputStream stream (out);

    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (*image, stream))
    {
        std::cerr << "FAIL: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }

    // An editor that never drew shows one flat colour.
    const auto colours = zantic::arahostdriver::countColours (*image, 64);
    std::cout << "captured " << image->getWidth() << "x" << image->getHeight() << " with " << colours << "+ colours to "
              << out.getFullPathName() << "\n";
    return colours >= 16 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    if (args.size() == 4 && args[0] == "graph")
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto result = zantic::arahostdriver::writeAraGraph (fileArgument (args[1]), fileArgument (args[2]), fileArgument (args[3]));

        if (result.failed())
            std::cerr << "FAIL: " << result.getErrorMessage() << "\n";

        return result.wasOk() ? 0 : 1;
    }

    if (args.size() >= 3 && args[0] == "capture")
        return capture (args);

    return usage();
}
