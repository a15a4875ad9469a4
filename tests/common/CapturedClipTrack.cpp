/*
 * Models a host track and its regions over captured clips, sending listeners the notices a host
 * would send. Changes are announced before and after the fields are set, and additions once the
 * region is in the list. Removal is announced while the region still exists. The track owns its
 * regions, and each region owns its audio source and refers back to the track.
 */
#include "common/CapturedClipTrack.h"

#include "core/NonAraGlobalState.h"

#include <algorithm>

namespace zantic::test
{
CapturedClipRegion::CapturedClipRegion (NonAraGlobalState& state, CapturedClipTrack& owner, const juce::String& clipName,
                                        std::optional<juce::Colour> regionColour)
    : track (owner),
      name (clipName),
      colour (regionColour),
      audioSource (std::make_unique<CapturedClipAudioSource> (state, owner.getTrackLabel(), clipName))
{
    const auto clip = state.findCapturedClip (owner.getTrackLabel(), clipName);
    jassert (clip != nullptr);
    start = clip->start;
    end = clip->end;
}

std::optional<juce::Colour> CapturedClipRegion::getColour() const
{
    return colour ? colour : track.getColour();
}

RegionSequenceInterface* CapturedClipRegion::getRegionSequence() const
{
    return &track;
}

void CapturedClipRegion::update (const Properties& newProperties)
{
    // Listeners hear of the new values while the region still holds the old ones, so they can
    // compare the two.
    callListeners ([&] (Listener& l) { l.willUpdatePlaybackRegionProperties (this, newProperties); });
    start = newProperties.playbackRange.getStart();
    end = newProperties.playbackRange.getEnd();
    // A missing name keeps the current one, whereas a missing colour clears it and getColour()
    // falls back to the track's.
    name = newProperties.name.value_or (name);
    colour = newProperties.colour;
    callListeners ([&] (Listener& l) { l.didUpdatePlaybackRegionProperties (this); });
}

void CapturedClipRegion::notifyWillDestroy()
{
    callListeners ([&] (Listener& l) { l.willDestroyPlaybackRegion (this); });
}

//==============================================================================
CapturedClipTrack::CapturedClipTrack (NonAraGlobalState& stateToUse, const juce::String& key, std::optional<juce::String> name,
                                      std::optional<juce::Colour> trackColour, int order)
    : state (stateToUse), trackKey (key), hostName (std::move (name)), colour (trackColour), orderIndex (order)
{
}

CapturedClipTrack::~CapturedClipTrack() = default;

juce::String CapturedClipTrack::getDisplayName() const
{
    // A host name of "A|B" is shown as "AB"; one that is missing, empty or made only of bars
    // becomes "no name".
    const auto shown = hostName.value_or (juce::String()).removeCharacters ("|");
    return shown.isNotEmpty() ? shown : juce::String ("no name");
}

std::vector<PlaybackRegionInterface*> CapturedClipTrack::getPlaybackRegions() const
{
    std::vector<PlaybackRegionInterface*> result;

    for (auto& r : regions)
        result.push_back (r.get());

    return result;
}

CapturedClipRegion& CapturedClipTrack::addRegion (const juce::String& clipName, std::optional<juce::Colour> regionColour)
{
    // Stored before the notice, so listeners asking for the regions find the new one. Each is
    // allocated separately, so the returned reference survives growth of the list and ends with
    // removeRegion().
    regions.push_back (std::make_unique<CapturedClipRegion> (state, *this, clipName, regionColour));
    auto* region = regions.back().get();
    callListeners ([&] (Listener& l) { l.didAddPlaybackRegionToRegionSequence (this, region); });
    return *region;
}

void CapturedClipTrack::removeRegion (CapturedClipRegion& region)
{
    // The region must belong to this track. It leaves the sequence first, then announces its own
    // end, and only then is deleted.
    callListeners ([&] (Listener& l) { l.willRemovePlaybackRegionFromRegionSequence (this, &region); });
    region.notifyWillDestroy();
    regions.erase (std::find_if (regions.begin(), regions.end(), [&] (const auto& r) { return r.get() == &region; }));
}

void CapturedClipTrack::update (const Properties& newProperties)
{
    callListeners ([&] (Listener& l) { l.willUpdateRegionSequenceProperties (this, newProperties); });
    hostName = newProperties.name;
    colour = newProperties.colour;
    orderIndex = newProperties.orderIndex;
    callListeners ([&] (Listener& l) { l.didUpdateRegionSequenceProperties (this); });
}

void CapturedClipTrack::destroy()
{
    // Regions go before the track's own notice, last added first. The destructor sends no notices,
    // so call this before deleting a track that has listeners.
    while (! regions.empty())
        removeRegion (*regions.back());

    callListeners ([&] (Listener& l) { l.willDestroyRegionSequence (this); });
}
} // namespace zantic::test
