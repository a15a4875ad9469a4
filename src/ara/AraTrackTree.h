#pragma once

#include <juce_core/juce_core.h>

/** The names of the track description the note model's tree carries in the host's project.
    Stored in archives: never rename them. */
namespace AraTrackTree
{
inline const juce::Identifier araTrackName { "araTrackName" };
inline const juce::Identifier araTrackIdentity { "araTrackIdentity" };
inline const juce::Identifier araTrackOrder { "araTrackOrder" };
inline const juce::Identifier araTrackRegions { "araTrackRegions" };
inline const juce::Identifier region { "region" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier modification { "modification" };
inline const juce::Identifier cachedId { "cachedId" };
inline const juce::Identifier cachedTrack { "cachedTrack" };
} // namespace AraTrackTree
