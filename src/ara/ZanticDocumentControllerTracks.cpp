/*
 * Links ARA playback regions and region sequences to the text keys that stand for clips and
 * tracks, in both directions. regionsWithBase puts the clips sharing one base identity in a fixed
 * order; makeClipCacheKey writes a clip's place in that order into its key and
 * findPlaybackRegionForClipKey reads it back, so both depend on the same sorting. Restored results
 * and trees are only parked in pending members, while other results go straight to the pitch
 * model. makeTrackMetadataTree writes tracks, clip keys and references to cached results into a
 * copy of the model's state.
 */
#include "ara/ZanticDocumentController.h"

#include "ara/AraTrackTable.h"
#include "ara/AraTrackTree.h"
#include "ara/ZanticAraRegionSequence.h"

#include <algorithm>
#include <tuple>


namespace
{
namespace TrackTree = AraTrackTree;

// Gives list.size() when the object isn't in the list, so a missing object ranks after the present
// ones.
template <typename Object>
size_t indexIn (const std::vector<Object*>& list, const Object* object)
{
    return (size_t) std::distance (list.begin(), std::find (list.begin(), list.end(), object));
}

juce::String withoutBars (const std::string& name)
{
    return RemoveBarsFromKey (juce::String::fromUTF8 (name.c_str()));
}
} // namespace

//==============================================================================
std::vector<juce::ARARegionSequence*> ZanticDocumentController::findRegionSequencesForTrack (const juce::String& trackKey)
{
    std::vector<juce::ARARegionSequence*> found;

    for (auto* sequence : getAraDocument()->getRegionSequences())
        if (getAraTrackLabel (sequence) == trackKey)
            found.push_back (sequence);

    return found;
}

juce::ARARegionSequence* ZanticDocumentController::findRegionSequenceForTrack (const juce::String& trackKey)
{
    for (auto* sequence : getAraDocument()->getRegionSequences())
        if (getAraTrackLabel (sequence) == trackKey)
            return sequence;

    return nullptr;
}

juce::ARARegionSequence* ZanticDocumentController::findRegionSequenceByTrackId (const juce::String& trackIdentity) const
{
    // An empty identity would otherwise match a sequence whose own identity is empty.
    if (trackIdentity.isEmpty())
        return nullptr;

    for (auto* sequence : getAraDocument()->getRegionSequences())
        if (auto* own = dynamic_cast<ZanticAraRegionSequence*> (sequence); own != nullptr && own->trackIdentity == trackIdentity)
            return sequence;

    const auto restored = restoredTrackIdentities.find (trackIdentity);
    return restored != restoredTrackIdentities.end() ? restored->second : nullptr;
}

std::vector<juce::ARAPlaybackRegion*> ZanticDocumentController::regionsOfSequenceInSource (const juce::ARARegionSequence* sequence,
                                                                                     const juce::ARAAudioSource* source) const
{
    std::vector<juce::ARAPlaybackRegion*> found;

    for (auto* modification : source->getAudioModifications())
        for (auto* region : modification->getPlaybackRegions())
            if (region->getRegionSequence() == sequence)
                found.push_back (region);

    return found;
}

//==============================================================================
std::vector<juce::ARAPlaybackRegion*> ZanticDocumentController::regionsWithBase (const std::string& text) const
{
    auto regions = identityMap.objectsWithBase (text);
    const auto& sequences = getAraDocument()->getRegionSequences();

    // Ranks by the sequence's order index, then its place in the document, then the region's place
    // in the sequence. A region without a sequence starts with 1 and so comes last: (0, 2, 2, 5)
    // sorts before (1, 0, 0, 0).
    const auto rank = [&sequences] (const juce::ARAPlaybackRegion* r)
    {
        const auto* s = r->getRegionSequence();

        if (s == nullptr)
            return std::make_tuple (1, 0, (size_t) 0, (size_t) 0);

        return std::make_tuple (0, (int) s->getOrderIndex(), indexIn (sequences, s), indexIn (s->getPlaybackRegions(), r));
    };

    std::stable_sort (regions.begin(), regions.end(), [&rank] (const juce::ARAPlaybackRegion* a, const juce::ARAPlaybackRegion* b)
    {
        return rank (a) < rank (b);
    });

    return regions;
}

juce::String ZanticDocumentController::makeClipCacheKey (juce::ARAPlaybackRegion* region)
{
    const auto identity = identityMap.identityOf (region);
    const auto base = AraClipSuffix::stripClipSuffix (identity);
    const auto unnamed = araRegionSequenceIsUnnamed (region->getRegionSequence());
    const auto list = regionsWithBase (base);

    // The plain identity will do only while it is unambiguous: no suffix of its own, a named track
    // and no other region with this base.
    if (identity == base && ! unnamed && list.size() == 1)
        return juce::String (identity);

    const auto position = std::find (list.begin(), list.end(), region);

    if (position == list.end())
        return juce::String (identity);

    // The suffix holds the zero-based position and the number of regions sharing the base: the
    // second of three gets 1:3 after the marker, or u:1:3 on an unnamed track.
    return juce::String (base) + AraClipSuffix::marker + (unnamed ? "u:" : "")
         + juce::String ((juce::int64) std::distance (list.begin(), position)) + ":" + juce::String ((juce::int64) list.size());
}

juce::ARAPlaybackRegion* ZanticDocumentController::findPlaybackRegionForClipKey (const std::string& clipKey, const juce::String& trackName,
                                                                          bool positionalOnly)
{
    int64_t index = 0, count = 0;
    bool isU = false;

    if (! AraClipSuffix::parseClipSuffix (clipKey, index, count, isU))
        return identityMap.resolveRegion (clipKey, trackName, true);

    const auto list = regionsWithBase (clipKey);
    // Adding or removing a clip shifts positions, so the stored index counts only while the number
    // of regions equals the stored count: 1:3 means list[1] of three, but nothing certain among
    // four.
    const auto complete = (int64_t) list.size() == count;

    if (isU || positionalOnly)
    {
        if (complete)
            return list[(size_t) index];

        // The position no longer holds and the caller wants no match by name. A key marked as
        // unnamed goes on to look for a sole unnamed candidate.
        if (positionalOnly && ! isU)
            return nullptr;

        juce::ARAPlaybackRegion* unnamed = nullptr;

        for (auto* region : list)
        {
            if (! araRegionSequenceIsUnnamed (region->getRegionSequence()))
                continue;

            if (unnamed != nullptr)
                return nullptr;   // more than one: none is the one

            unnamed = region;
        }

        return unnamed;
    }

    // The track name narrows the candidates. An exact match beats one differing only in case, so
    // if Drums and drums both hold a candidate, a key for drums stays off Drums.
    std::vector<juce::ARAPlaybackRegion*> exact, loose;

    for (auto* region : list)
    {
        const auto name = araRegionSequenceName (region->getRegionSequence());

        if (name == trackName)
            exact.push_back (region);
        else if (name.equalsIgnoreCase (trackName))
            loose.push_back (region);
    }

    const auto& chosen = ! exact.empty() ? exact : loose;

    if (chosen.size() == 1)
        return chosen.front();

    // With several clips on the matching track the position decides, but only if it points at one
    // of them: 1:3 picks list[1] when list[0] and list[1] match, and nothing when list[0] and
    // list[2] do.
    if (chosen.size() > 1 && complete && std::find (chosen.begin(), chosen.end(), list[(size_t) index]) != chosen.end())
        return list[(size_t) index];

    // A lone candidate is accepted whatever its track is called, so a key survives a renamed
    // track.
    return list.size() == 1 ? list.front() : nullptr;
}

//==============================================================================
void ZanticDocumentController::applyRegionResults (const std::string& clipKey, const std::string& trackName, PitchModel::ResultsPtr results,
                                                   int mode, const juce::String& trackReference)
{
    auto track = withoutBars (trackName);

    if (track.isEmpty())
        track = "no name";

    if (mode == PitchModel::restoredResults)
    {
        // Restored results are queued instead of entering the model here; the track name stands in
        // when no track reference was given.
        pendingRestoredClips.push_back ({ clipKey, track, std::move (results), trackReference.isNotEmpty() ? trackReference : track });
        return;
    }

    pitchModel.SetResults ({ clipKey, track.toStdString(), 1, 0 }, std::move (results), mode);
}

void ZanticDocumentController::setCachedClipRef (const juce::ARAPlaybackRegion* region, const juce::String& clipKey, const juce::String& trackReference)
{
    if (clipKey.isEmpty())
        cachedClipRefs.erase (region);
    else
        cachedClipRefs[region] = { clipKey, trackReference };
}

void ZanticDocumentController::setPendingRestoredTree (const juce::ValueTree& tree)
{
    // An invalid tree leaves an earlier pending one in place. The deep copy keeps later edits to
    // the caller's tree out.
    if (tree.isValid())
        pendingRestoredTree = tree.createCopy();
}

//==============================================================================
juce::ValueTree ZanticDocumentController::makeTrackMetadataTree (const std::function<bool (const juce::ARAAudioModification*)>& isStoredInArchive)
{
    // ValueTree handles share their data, so without a deep copy the properties set below would
    // land in the model's live state.
    auto tree = pitchModel.GetState().createCopy();

    for (auto* sequence : getAraDocument()->getRegionSequences())
    {
        const auto label = getAraTrackLabel (sequence);
        const auto index = pitchModel.FindGroup (label);

        if (index < 0)
            continue;

        // The group's index doubles as a child index, so the state's children must stand in the
        // same order as the groups.
        auto group = tree.getChild (index);

        if (! group.isValid())
            continue;

        auto* own = dynamic_cast<ZanticAraRegionSequence*> (sequence);
        group.setProperty (TrackTree::araTrackName, araRegionSequenceName (sequence), nullptr);
        group.setProperty (TrackTree::araTrackIdentity, own != nullptr ? own->trackIdentity : juce::String(), nullptr);
        group.setProperty (TrackTree::araTrackOrder, (int) sequence->getOrderIndex(), nullptr);

        juce::ValueTree regions (TrackTree::araTrackRegions);

        for (auto* region : sequence->getPlaybackRegions())
        {
            juce::ValueTree entry (TrackTree::region);
            const auto clipKey = makeClipCacheKey (region);
            entry.setProperty (TrackTree::id, clipKey, nullptr);
            entry.setProperty (TrackTree::modification, juce::String::fromUTF8 (region->getAudioModification()->getPersistentID().c_str()), nullptr);

            const auto hasResults = getResultsForRegion (region) != nullptr;

            // A clip whose modification is in this archive refers to its current key, and only if
            // it has results. Any other clip keeps the reference last recorded by
            // setCachedClipRef, if there is one.
            if (isStoredInArchive (region->getAudioModification()))
            {
                if (hasResults)
                {
                    entry.setProperty (TrackTree::cachedId, clipKey, nullptr);
                    entry.setProperty (TrackTree::cachedTrack, trackReferencePrefix + (own != nullptr ? own->trackIdentity : juce::String()), nullptr);
                }
            }
            else if (const auto cached = cachedClipRefs.find (region); cached != cachedClipRefs.end())
            {
                entry.setProperty (TrackTree::cachedId, cached->second.first, nullptr);
                entry.setProperty (TrackTree::cachedTrack, cached->second.second, nullptr);
            }

            regions.appendChild (entry, nullptr);
        }

        group.appendChild (regions, nullptr);
    }

    return tree;
}
