#pragma once

#include "common/CapturedClipAudioSource.h"
#include "model/PlaybackRegionInterface.h"
#include "model/RegionSequenceInterface.h"

#include <memory>
#include <vector>

class NonAraGlobalState;

namespace zantic::test
{
class CapturedClipTrack;

/** A captured clip of a real non-ARA document served as a host playback region: it plays its
    whole file from the clip's start, so song and file times run together (the modification
    range is 0 .. the clip's length). The document must outlive it. */
class CapturedClipRegion  : public PlaybackRegionInterface
{
public:
    CapturedClipRegion (NonAraGlobalState&, CapturedClipTrack&, const juce::String& clipName, std::optional<juce::Colour>);

    juce::Range<double> getPlaybackRange() const override            { return { start, end }; }
    juce::Range<double> getModificationRange() const override        { return { 0.0, end - start }; }
    juce::String getName() const override                            { return name; }
    std::optional<juce::Colour> getColour() const override;
    AudioSourceInterface* getAudioSource() const override            { return audioSource.get(); }
    RegionSequenceInterface* getRegionSequence() const override;
    juce::String getRegionKey() const override                       { return name; }
    const void* getHostObjectKey() const override                    { return this; }

    /** What the host does: will, change, did. */
    void update (const Properties& newProperties);
    void notifyWillDestroy();

    CapturedClipAudioSource& getCapturedAudio() noexcept             { return *audioSource; }

private:
    CapturedClipTrack& track;
    juce::String name;
    double start = 0.0, end = 0.0;
    std::optional<juce::Colour> colour;
    std::unique_ptr<CapturedClipAudioSource> audioSource;
};

/** A track of a real non-ARA document served as a host region sequence, with its clips as
    regions. Removals come in the host's order: will-remove, then will-destroy of the region;
    destroy() announces the sequence's own end before the test deletes it. */
class CapturedClipTrack  : public RegionSequenceInterface
{
public:
    CapturedClipTrack (NonAraGlobalState&, const juce::String& trackKey, std::optional<juce::String> hostName = {},
                       std::optional<juce::Colour> colour = {}, int orderIndex = 0);
    ~CapturedClipTrack() override;

    std::optional<juce::String> getHostName() const override   { return hostName; }
    juce::String getDisplayName() const override;
    juce::String getTrackLabel() override                       { return trackKey; }
    std::optional<juce::Colour> getColour() const override      { return colour; }
    int getOrderIndex() const override                          { return orderIndex; }
    MusicalContextInterface* getMusicalContext() const override { return nullptr; }
    std::vector<PlaybackRegionInterface*> getPlaybackRegions() const override;
    const void* getHostObjectKey() const override               { return this; }

    //==============================================================================
    // What the host does.
    /** The clip must be on the track with a readable file. */
    CapturedClipRegion& addRegion (const juce::String& clipName, std::optional<juce::Colour> regionColour = {});
    void removeRegion (CapturedClipRegion&);
    void update (const Properties& newProperties);
    /** Sends willDestroy; the object stays until the test deletes it. */
    void destroy();

    CapturedClipRegion& getRegion (int index) const   { return *regions[(size_t) index]; }

private:
    NonAraGlobalState& state;
    juce::String trackKey;
    std::optional<juce::String> hostName;
    std::optional<juce::Colour> colour;
    int orderIndex = 0;
    std::vector<std::unique_ptr<CapturedClipRegion>> regions;
};
} // namespace zantic::test
