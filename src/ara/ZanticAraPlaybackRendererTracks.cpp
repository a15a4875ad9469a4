// The renderer's note playback kept in step with the host's tracks and the note model.

#include "ara/ZanticAraPlaybackRenderer.h"

#include "ara/AraTrackTable.h"
#include "ara/ZanticDocumentController.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <set>


// Gives the identity half of a region's key, without the track label. The MIDI renderers know a
// region as "label|identity", so relabelRegionSequence can swap the label and join it to this part
// again.
juce::String ZanticAraPlaybackRenderer::regionKeyOf (const juce::ARAPlaybackRegion* region) const
{
    return juce::String (documentController->getIdentityMap().identityOf (region));
}

// Gives the whole key in one string, taken from the controller. playsRegionKey compares it with a
// track and a region joined by "|", so both sides must keep that form.
juce::String ZanticAraPlaybackRenderer::resultKeyOf (const juce::ARAPlaybackRegion* region) const
{
    return juce::String (documentController->resultKeyForRegion (region));
}

void ZanticAraPlaybackRenderer::listenTo (juce::ARARegionSequence* sequence)
{
    // An entry that exists is left alone by emplace, so a sequence gets this listener once however
    // often it is passed in. The stored label also stays the first one seen, and
    // relabelRegionSequence needs that old label to find the keys to rename.
    if (listenedSequences.emplace (sequence, getAraTrackLabel (sequence)).second)
        sequence->addListener (this);
}

void ZanticAraPlaybackRenderer::stopListeningTo (juce::ARARegionSequence* sequence)
{
    // A sequence that was not listened to erases nothing and skips removeListener, but its MIDI
    // renderer is still dropped below.
    if (listenedSequences.erase (sequence) > 0)
        sequence->removeListener (this);

    // Schedule entries borrow the renderer that is destroyed below. Their pointers are cleared
    // first, or they would dangle until the next rebuild; the entries themselves stay.
    for (auto& entry : schedule)
        if (entry.regionSequence == sequence)
            entry.midiRenderer = nullptr;

    midiRenderers.erase (sequence);
}

//==============================================================================
ZanticMidiRenderer& ZanticAraPlaybackRenderer::ensureMidiRenderer (juce::ARARegionSequence* sequence)
{
    // Indexing the map adds a null entry for a new sequence, which is filled just below. Later
    // calls find the same renderer, so callers can ask for it before each use.
    auto& renderer = midiRenderers[sequence];

    if (renderer == nullptr)
    {
        // The sequence's label changes with its host name: the filter asks for it each time.
        renderer = std::make_unique<ZanticMidiRenderer> (pitchModel, synthFactory,
                                                         [sequence] (const juce::String& track) { return getAraTrackLabel (sequence) == track; });

        // A renderer made after playback was prepared has missed that call and is prepared here.
        // Without a sample rate its player is left unprepared for now.
        if (sampleRate > 0.0)
            renderer->getPlayer().prepareToPlay (maximumSamplesPerBlock, sampleRate);
    }

    return *renderer;
}

ZanticMidiRenderer* ZanticAraPlaybackRenderer::findMidiRendererForTrack (const juce::String& trackKey)
{
    // The map is keyed by sequence, not by name, so the labels are computed afresh and compared in
    // turn. A renamed track is therefore found under its new label at once; the comparison is
    // exact, and no match gives null.
    for (auto& [sequence, renderer] : midiRenderers)
        if (getAraTrackLabel (sequence) == trackKey)
            return renderer.get();

    return nullptr;
}

bool ZanticAraPlaybackRenderer::playsRegionKey (const juce::String& trackKey, const juce::String& regionKey)
{
    const auto key = trackKey + "|" + regionKey;

    // A region without a sequence does not count even when its key matches, because MIDI renderers
    // are kept by sequence.
    for (auto* region : getPlaybackRegions())
        if (resultKeyOf (region) == key && region->getRegionSequence() != nullptr)
            return true;

    return false;
}

void ZanticAraPlaybackRenderer::syncMidiRenderers()
{
    // Collects the sequences that this renderer's regions use now. What is listened to but not in
    // this set has lost its last region here and is let go at the end.
    std::set<juce::ARARegionSequence*> present;

    for (auto* region : getPlaybackRegions())
    {
        auto* sequence = region->getRegionSequence();

        if (sequence == nullptr)
            continue;

        present.insert (sequence);
        listenTo (sequence);
        ensureMidiRenderer (sequence).addRegionTrack (resultKeyOf (region));
    }

    // stopListeningTo erases from listenedSequences, which would invalidate the iterator of a loop
    // over that map. The names to drop are gathered first and handled in a second loop.
    std::vector<juce::ARARegionSequence*> gone;

    for (auto& [sequence, label] : listenedSequences)
        if (present.count (sequence) == 0)
            gone.push_back (sequence);

    for (auto* sequence : gone)
        stopListeningTo (sequence);
}

void ZanticAraPlaybackRenderer::relabelRegionSequence (juce::ARARegionSequence* sequence)
{
    // Moves the sequence's regions from the stored label to the present one. A sequence that was
    // never listened to has no old label to move from and is left alone.
    const auto listened = listenedSequences.find (sequence);

    if (listened == listenedSequences.end())
        return;

    const auto label = getAraTrackLabel (sequence);
    // Copied, since the map's entry is overwritten at the end while the old label is needed for
    // each region before that.
    const auto storedLabel = listened->second;

    if (label == storedLabel)
        return;

    for (auto* region : getPlaybackRegions())
    {
        if (region->getRegionSequence() != sequence)
            continue;

        const auto identity = regionKeyOf (region);
        // The identity may have changed together with the name, so the old key needs the identity
        // noted by willUpdateRegionSequenceProperties. Without a note the present one serves for
        // both keys. Each note is used once.
        auto oldIdentity = identity;

        if (const auto pending = pendingRegionIdentities.find (region); pending != pendingRegionIdentities.end())
        {
            oldIdentity = pending->second;
            pendingRegionIdentities.erase (pending);
        }

        auto& renderer = ensureMidiRenderer (sequence);
        // With the label going from "Drums" to "Kit" and a noted identity "a" that is now "b", the
        // track "Drums|a" becomes "Kit|b". The reload comes after the rename because it asks for
        // the new names.
        const auto newKey = label + "|" + identity;
        renderer.renameRegionTrack (storedLabel + "|" + oldIdentity, newKey);
        renderer.reloadRegionIfAccepted (label, identity);
    }

    // Stored after the loop, so that the next call compares with this label and returns early if
    // nothing changed.
    listened->second = label;

    if (auto* renderer = findMidiRendererForTrack (label))
        renderer->syncTrackSettings (label);
}

//==============================================================================
void ZanticAraPlaybackRenderer::willAddPlaybackRegion (ARA::PlugIn::PlaybackRegion* hostRegion) noexcept
{
    // The region is not yet in this renderer's list, so its key is handed over directly. Listening
    // and track settings follow in didAddPlaybackRegion.
    auto* region = static_cast<juce::ARAPlaybackRegion*> (hostRegion);
    if (auto* sequence = region->getRegionSequence())
        ensureMidiRenderer (sequence).addRegionTrack (resultKeyOf (region));
}

void ZanticAraPlaybackRenderer::didAddPlaybackRegion (ARA::PlugIn::PlaybackRegion* hostRegion) noexcept
{
    auto* region = static_cast<juce::ARAPlaybackRegion*> (hostRegion);
    if (auto* sequence = region->getRegionSequence())
    {
        listenTo (sequence);
        const auto label = getAraTrackLabel (sequence);

        if (auto* renderer = findMidiRendererForTrack (label))
            renderer->syncTrackSettings (label);
    }

    if (sampleRate > 0.0)
    {
        // A region that already has a resident player keeps it. Before a sample rate is known
        // nothing is created here.
        if (getResidentPlayer (region) == nullptr)
            createResidentSource (region);

        rebuildResidentPlayback (true);
    }
}

void ZanticAraPlaybackRenderer::willRemovePlaybackRegion (ARA::PlugIn::PlaybackRegion* hostRegion) noexcept
{
    auto* region = static_cast<juce::ARAPlaybackRegion*> (hostRegion);
    // The region still has its sequence and identity at this point, so its key can still be formed
    // to take it out of the MIDI renderer.
    if (auto* sequence = region->getRegionSequence())
    {
        const auto label = getAraTrackLabel (sequence);

        if (auto* renderer = findMidiRendererForTrack (label))
            renderer->removeRegionTrack (resultKeyOf (region));

        pendingRegionIdentities.erase (region);

        const auto& regions = getPlaybackRegions();
        // The region being removed is still in the list and must be left out of the search, or its
        // sequence would never look empty.
        const auto othersOnSequence = std::any_of (regions.begin(), regions.end(), [region, sequence] (const juce::ARAPlaybackRegion* other)
        {
            return other != region && other->getRegionSequence() == sequence;
        });

        if (! othersOnSequence)
            stopListeningTo (sequence);
    }
    else
    {
        pendingRegionIdentities.erase (region);
    }

    // The player goes before the rebuild, so that the rebuild does not find it under this region.
    residentPlayers.erase (region);
    rebuildResidentPlayback (true);
}

//==============================================================================
void ZanticAraPlaybackRenderer::groupAdded (juce::String trackKey, const juce::String&, juce::Colour, bool, bool, bool,
                                            juce::String, juce::String, bool, bool, float, float, float, float)
{
    // One region on the track is enough: the settings belong to the track, so the search ends at
    // the first match.
    for (auto* region : getPlaybackRegions())
    {
        auto* sequence = region->getRegionSequence();

        if (sequence != nullptr && getAraTrackLabel (sequence).equalsIgnoreCase (trackKey))
        {
            if (auto* renderer = findMidiRendererForTrack (trackKey))
                renderer->syncTrackSettings (trackKey);

            return;
        }
    }
}

void ZanticAraPlaybackRenderer::trackListChanged()
{
    // Brings the set of listened sequences up to date before the relabelling below walks it.
    syncMidiRenderers();

    std::vector<juce::ARARegionSequence*> sequences;

    for (auto& [sequence, label] : listenedSequences)
        sequences.push_back (sequence);

    for (auto* sequence : sequences)
        relabelRegionSequence (sequence);

    for (auto* region : getPlaybackRegions())
        if (auto* sequence = region->getRegionSequence())
            ensureMidiRenderer (sequence).addRegionTrack (getAraTrackLabel (sequence) + "|" + regionKeyOf (region));
}

void ZanticAraPlaybackRenderer::renameOrAddRegionTrack (const juce::String& track, const juce::String& oldRegion,
                                                        const juce::String& newRegion, bool addWhenOldIsKept)
{
    // Model messages reach this renderer for tracks it does not play; those are dropped here. The
    // new key is tested because the region already carries it when it is played here.
    if (! playsRegionKey (track, newRegion))
        return;

    auto* renderer = findMidiRendererForTrack (track);

    if (renderer == nullptr)
        return;

    // When a region "a" is cut and "b" is the new part, "a" may still be played here: then "b" is
    // added beside it. If "a" is gone, its track is renamed to "b" instead.
    if (addWhenOldIsKept && playsRegionKey (track, oldRegion))
        renderer->addRegionTrack (track + "|" + newRegion);
    else
        renderer->renameRegionTrack (track + "|" + oldRegion, track + "|" + newRegion);

    renderer->reloadRegionIfAccepted (track, newRegion);
}

void ZanticAraPlaybackRenderer::regionCloned (const std::string& track, const std::string& oldRegion, const std::string& newRegion)
{
    renameOrAddRegionTrack (juce::String (track), juce::String (oldRegion), juce::String (newRegion), true);
}

void ZanticAraPlaybackRenderer::regionKeyRenamed (const std::string& track, const std::string& oldRegion, const std::string& newRegion)
{
    renameOrAddRegionTrack (juce::String (track), juce::String (oldRegion), juce::String (newRegion), false);
}

void ZanticAraPlaybackRenderer::regionPlaybackRangeChanged (const juce::String& track, const juce::String& region, double, double, double)
{
    if (auto* renderer = findMidiRendererForTrack (track))
        renderer->reloadRegionIfAccepted (track, region);
}

//==============================================================================
void ZanticAraPlaybackRenderer::willUpdateRegionSequenceProperties (juce::ARARegionSequence* sequence,
                                                                   ARA::PlugIn::PropertiesPtr<ARA::ARARegionSequenceProperties> next)
{
    if (! next || ! next.implements<&ARA::ARARegionSequenceProperties::name>())
        return;

    // Compares the label the new name would give with the present one, so a change of colour or
    // order notes nothing.
    if (makeAraTrackLabel (sequence, next->name) == getAraTrackLabel (sequence))
        return;

    // The old identities must be read now, before the host's new name takes effect.
    // relabelRegionSequence uses them up.
    for (auto* region : getPlaybackRegions())
        if (region->getRegionSequence() == sequence)
            pendingRegionIdentities[region] = regionKeyOf (region);
}

void ZanticAraPlaybackRenderer::willDestroyRegionSequence (juce::ARARegionSequence* sequence)
{
    // The schedule's entries point at the sequence's MIDI renderer; the next rebuild refills it.
    schedule.clear();
    // The renderer's filter holds the raw sequence pointer, so it must not outlive the sequence.
    midiRenderers.erase (sequence);
    listenedSequences.erase (sequence);
}
