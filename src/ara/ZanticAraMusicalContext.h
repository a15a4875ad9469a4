#pragma once

#include "model/MusicalContextInterface.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plug-in's musical context: one host context whose tempo, bars and keys the song model
    reads through asInterface().

    Each read makes a host content reader for that one call. The host's content updates and the
    context's end reach the interface's listeners after the controller has heard them. Made by the
    document controller, owned by the document; message thread.
*/
class ZanticAraMusicalContext  : public juce::ARAMusicalContext
{
public:
    ZanticAraMusicalContext (juce::ARADocument* document, ARA::ARAMusicalContextHostRef hostRef);
    ~ZanticAraMusicalContext() override;

    MusicalContextInterface& asInterface() noexcept;

private:
    class HostContext;
    std::unique_ptr<HostContext> hostContext;

    JUCE_DECLARE_NON_COPYABLE (ZanticAraMusicalContext)
};
