/*
 * Builds a small ARA document in a simulated host and gives tests short ways to add tracks and
 * regions and to read their keys. The members are initialised in declaration order and the later
 * ones call into `host`, so it has to stay first. Regions reach the single audio source through
 * modifications, which are looked up by persistent ID and created when absent.
 */
#pragma once

#include "ara/AraTrackTable.h"
#include "ara/ZanticAraRegionSequence.h"
#include "ara/ZanticDocumentController.h"
#include "support/ara/SimulatedAraHost.h"

#include "ara/AraTestSupport.h"

namespace zantic::test
{
/** A simulated host holding the plug-in's document controller, with one musical context at
    120 beats per minute and one audio source of 10 s at 1 kHz (modifications made on demand). */
struct AraDocument
{
    ara::testing::SimulatedAraHost host { { true, true, true, true, createARAFactory() } };
    ZanticDocumentController& controller = *host.getSpecialisation<ZanticDocumentController>();
    juce::ARAMusicalContext* context = host.addMusicalContext ("song", { { 0.0, 0.0 }, { 2.0, 4.0 } });
    juce::ARAAudioSource* source = host.addAudioSource ("take", 1000.0, rampSamples (1, 10000));

    ZanticAraRegionSequence* addTrack (std::optional<std::string> name)
    {
        return static_cast<ZanticAraRegionSequence*> (host.addRegionSequence (std::move (name), context));
    }

    juce::ARAPlaybackRegion* addRegion (juce::ARARegionSequence* track, double start, const std::string& modificationId = "M",
                                       double duration = 1.0)
    {
        // Regions added with the same ID share one modification, so two calls with the default "M"
        // give two placements of one modification that differ in their start.
        auto* modification = findModification (modificationId);

        if (modification == nullptr)
            modification = host.addAudioModification (source, modificationId);

        return host.addPlaybackRegion (modification, track, { start, duration });
    }

    juce::ARAAudioModification* findModification (const std::string& id) const
    {
        for (auto* m : source->getAudioModifications())
            if (id == m->getPersistentID())
                return m;

        return nullptr;
    }

    std::string key (juce::ARARegionSequence* track)        { return getAraTrackLabel (track).toStdString(); }
    std::string identity (juce::ARAPlaybackRegion* region)  { return controller.getIdentityMap().identityOf (region); }
    std::string clipKey (juce::ARAPlaybackRegion* region)   { return controller.makeClipCacheKey (region).toStdString(); }
    // A null region reads as "none", so a lookup that found nothing can still be compared as text.
    std::string labelOf (const juce::ARAPlaybackRegion* region) const   { return region != nullptr ? host.labelOf (region->getHostRef()) : "none"; }
};
} // namespace zantic::test
