#pragma once

#include "model/RegionSequenceInterface.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plug-in's region sequence: one host track, with the names the track table gives it.

    Its four strings belong to the track table (AraTrackTable.h): the fallback name (given on
    first need, then kept), the track key last computed and the display name it came from, and
    the track identity (32 lower-case hexadecimal digits of a random UUID; the reconciliation
    after an archive restore may adopt an archived one). asInterface() shows the track to the
    views. Made by the document controller, owned by the document; message thread.
*/
class ZanticAraRegionSequence  : public juce::ARARegionSequence
{
public:
    ZanticAraRegionSequence (juce::ARADocument* document, ARA::ARARegionSequenceHostRef hostRef);
    ~ZanticAraRegionSequence() override;

    juce::String fallbackName;
    juce::String trackLabel;
    juce::String trackLabelBase;
    juce::String trackIdentity;

    RegionSequenceInterface& asInterface() noexcept;
    /** The sequence behind an interface this class made; null for any other. */
    static ZanticAraRegionSequence* fromInterface (RegionSequenceInterface*) noexcept;

private:
    class HostTrack;
    std::unique_ptr<HostTrack> hostTrack;

    JUCE_DECLARE_NON_COPYABLE (ZanticAraRegionSequence)
};
