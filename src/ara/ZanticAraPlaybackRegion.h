#pragma once

#include "model/PlaybackRegionInterface.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plug-in's playback region: the ARA region, shown to the views through asInterface().
    Made by the document controller, owned by its audio modification; message thread. */
class ZanticAraPlaybackRegion  : public juce::ARAPlaybackRegion
{
public:
    ZanticAraPlaybackRegion (juce::ARAAudioModification* modification, ARA::ARAPlaybackRegionHostRef hostRef);
    ~ZanticAraPlaybackRegion() override;

    PlaybackRegionInterface& asInterface() noexcept;
    /** The region behind an interface this class made; null for any other. */
    static ZanticAraPlaybackRegion* fromInterface (PlaybackRegionInterface*) noexcept;

private:
    class HostRegion;
    std::unique_ptr<HostRegion> hostRegion;

    JUCE_DECLARE_NON_COPYABLE (ZanticAraPlaybackRegion)
};
