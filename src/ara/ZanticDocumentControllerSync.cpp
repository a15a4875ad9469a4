/*
 * Puts saved notes and track groups back onto the regions and region sequences the host has now.
 * syncTracksFromAra takes the pending clips, id map and tree, translates old ids, and claims a
 * sequence for each group it can place. It then matches clips to regions, from recorded references
 * down to names, positions and what is left over. A region or sequence that is claimed stays
 * claimed, so the order of the steps decides the outcome. Groups go into the model before the
 * results, and region keys are made unique before either is written.
 */
#include "ara/ZanticDocumentController.h"

#include "ara/AraTrackTable.h"
#include "ara/AraTrackTree.h"
#include "ara/ZanticAraRegionSequence.h"
#include "model/Identifiers.h"

#include <algorithm>
#include <set>


namespace
{
using Region = juce::ARAPlaybackRegion*;
using Sequence = juce::ARARegionSequence*;
using CachedKey = std::pair<std::string, juce::String>;   // clip key, track reference

// The returned trees are handles that share their data with the group, so setting a property on
// one changes the restored tree itself. The renaming in step 3 relies on this.
std::vector<juce::ValueTree> regionChildrenOf (const juce::ValueTree& group)
{
    std::vector<juce::ValueTree> regions;

    for (auto child : group.getChildWithName (AraTrackTree::araTrackRegions))
        if (child.hasType (AraTrackTree::region))
            regions.push_back (child);

    return regions;
}

// Sequences of another class, and null, give an empty identity.
juce::String identityOfSequence (Sequence sequence)
{
    auto* own = dynamic_cast<ZanticAraRegionSequence*> (sequence);
    return own != nullptr ? own->trackIdentity : juce::String();
}

bool contains (const std::vector<Region>& list, Region region)
{
    return std::find (list.begin(), list.end(), region) != list.end();
}

/** {clip key, track reference} -> region; a key two regions claim leads to none. */
void claim (std::map<CachedKey, Region>& refs, const CachedKey& key, Region region)
{
    // The same region may claim a key twice. If A and then B claim it the entry becomes null, and
    // it stays null when A or C claims it later, so an unclear reference never picks a region.
    const auto [it, inserted] = refs.emplace (key, region);

    if (! inserted && it->second != region)
        it->second = nullptr;
}

// One restored clip with the evidence used to place it.
struct Entry
{
    std::string clipKey;
    juce::String trackName;
    PitchModel::ResultsPtr results;
    juce::String trackReference;
    // Filled from the clip key's suffix; they are used as a position only where positional is
    // true.
    int64_t index = 0, count = 0;
    // Entries with isU set are left out of the matching by name and among namesakes, but can still
    // be placed by a reference, by position alone or as the last one left.
    bool isU = false, positional = false;
};

// The clips that share a base key and the regions they compete for. The entries are indices, which
// stay valid when the vector they point into grows.
struct BaseGroup
{
    std::vector<size_t> entries;
    std::vector<Region> candidates;
};
} // namespace

//==============================================================================
ZanticDocumentController::GroupsByKey ZanticDocumentController::groupsByKey (const juce::ValueTree& tree)
{
    GroupsByKey groups;

    for (auto child : tree)
    {
        // A bar separates track and region in result keys, so group names are compared without
        // bars.
        auto key = RemoveBarsFromKey (child[IDs::GroupName].toString());
        // The first group keeps a key that two groups share. An empty name is filed as "no name",
        // the text that step 7 looks for.
        groups.emplace (key.isEmpty() ? juce::String ("no name") : key, child);
    }

    return groups;
}

void ZanticDocumentController::syncTracksFromAra()
{
    // Step 1: everything pending is taken, whatever follows.
    auto clips = std::exchange (pendingRestoredClips, {});
    auto ids = std::exchange (restoredModificationIds, {});
    // Each exchange leaves the member empty, so a second call without new data returns at the test
    // below instead of restoring twice.
    auto tree = std::exchange (pendingRestoredTree, juce::ValueTree());

    if (clips.empty() && ! tree.isValid())
        return;

    const auto sequences = getAraDocument()->getRegionSequences();
    std::map<juce::String, Sequence> trackRefs;
    std::map<CachedKey, Region> cachedRefs;
    // Records which group each sequence received, and keeps a second group from taking the same
    // sequence.
    std::map<Sequence, juce::ValueTree> claimedSequences;

    const auto sequenceOf = [] (Region r) -> Sequence { return r != nullptr ? r->getRegionSequence() : nullptr; };

    if (! tree.isValid())
    {
        // Step 2: only the current identities and the references of earlier stores.
        for (auto* s : sequences)
            trackRefs.emplace (trackReferencePrefix + identityOfSequence (s), s);

        // The stored key and track reference lead back to the region even if its track has since
        // been renamed.
        for (const auto& [region, ref] : cachedClipRefs)
            claim (cachedRefs, { ref.first.toStdString(), ref.second }, const_cast<Region> (region));
    }
    else
    {
        // Step 3
        restoredTrackIdentities.clear();

        // This pass has to be complete before any matching, because the matching below looks
        // regions up by their id.
        for (auto group : tree)
        {
            for (auto region : regionChildrenOf (group))
            {
                const auto idText = region[AraTrackTree::id].toString();
                const juce::String base (AraClipSuffix::stripClipSuffix (idText.toStdString()));
                const auto tilde = base.lastIndexOfChar ('~');
                // Used for regions saved without a modification property: the id without its clip
                // suffix, cut at the last tilde. A base of "mod7~2" gives "mod7"; a base without a
                // tilde is taken whole.
                const auto fallback = tilde < 0 ? base : base.substring (0, tilde);
                const auto archived = region.hasProperty (AraTrackTree::modification) ? region[AraTrackTree::modification].toString() : fallback;
                const auto current = ids.find (archived);

                // The tilde belongs to the test: without it "mod1" would also be found at the
                // start of "mod12~3".
                if (current == ids.end() || ! idText.startsWith (archived + "~"))
                    continue;

                // Swaps the front part and keeps the rest. With "mod7" now called "mod9", the id
                // "mod7~2" becomes "mod9~2".
                region.setProperty (AraTrackTree::id, current->second + idText.substring (archived.length()), nullptr);

                const auto cachedId = region[AraTrackTree::cachedId].toString();

                // The cached id may come from another modification, in which case it stays as it
                // was.
                if (cachedId.startsWith (archived + "~"))
                    region.setProperty (AraTrackTree::cachedId, current->second + cachedId.substring (archived.length()), nullptr);

                region.setProperty (AraTrackTree::modification, current->second, nullptr);
            }
        }

        for (auto group : tree)
        {
            // Groups without this property claim no sequence here; step 10 can still find them by
            // name.
            if (! group.hasProperty (AraTrackTree::araTrackName))
                continue;

            const auto name = group[AraTrackTree::araTrackName].toString();
            int looseCount = 0, exactCount = 0;

            // The group counts itself, so a count of 2 means there is another of that name. "Lead"
            // beside "lead" gives a loose count of 2 and an exact count of 1.
            for (auto other : tree)
            {
                if (! other.hasProperty (AraTrackTree::araTrackName))
                    continue;

                const auto otherName = other[AraTrackTree::araTrackName].toString();
                looseCount += otherName.equalsIgnoreCase (name) ? 1 : 0;
                exactCount += otherName == name ? 1 : 0;
            }

            const auto sameNameLoose = looseCount >= 2, sameNameExact = exactCount >= 2;

            const auto match = [&] (const juce::ValueTree& child) -> Region
            {
                const auto id = child[AraTrackTree::id].toString().toStdString();

                // A name that is unique, or that is repeated letter for letter, needs one search,
                // with the flag telling the two apart. Names that differ in case alone go on to
                // the search below, where the first hit must also have the exact track name.
                if (! sameNameLoose || sameNameExact)
                    return findPlaybackRegionForClipKey (id, name, sameNameLoose);

                auto* byName = findPlaybackRegionForClipKey (id, name, false);

                if (byName != nullptr && araRegionSequenceName (sequenceOf (byName)) == name)
                    return byName;

                return findPlaybackRegionForClipKey (id, name, true);
            };

            const auto regions = regionChildrenOf (group);
            // Counts children of any type, so it can be larger than the list of regions.
            const auto numRegionChildren = group.getChildWithName (AraTrackTree::araTrackRegions).getNumChildren();
            const auto identity = group[AraTrackTree::araTrackIdentity].toString();
            auto* s = findRegionSequenceByTrackId (identity);

            // A saved identity is believed if at least one saved region has a counterpart on that
            // sequence. A group that lists no regions cannot be tested this way and keeps the
            // sequence found by identity.
            if (s != nullptr && numRegionChildren > 0)
            {
                const auto holdsOne = std::any_of (regions.begin(), regions.end(), [&] (const juce::ValueTree& child)
                {
                    const auto withBase = identityMap.objectsWithBase (child[AraTrackTree::id].toString().toStdString());
                    return std::any_of (withBase.begin(), withBase.end(), [&] (Region r) { return sequenceOf (r) == s; });
                });

                if (! holdsOne)
                    s = nullptr;
            }

            bool ambiguous = false;

            // Without a usable identity the regions decide, and they have to agree. If one leads
            // to track 1 and another to track 2, the group is ambiguous and claims neither.
            if (s == nullptr)
            {
                for (const auto& child : regions)
                {
                    if (auto* r = match (child); r != nullptr)
                    {
                        if (s != nullptr && s != sequenceOf (r))
                            ambiguous = true;

                        s = sequenceOf (r);
                    }
                }

                // An empty track has no regions to go by, so its order index is compared instead;
                // two sequences that fit make the group ambiguous.
                if (numRegionChildren == 0)
                {
                    const auto order = (int) group[AraTrackTree::araTrackOrder];

                    for (auto* q : sequences)
                    {
                        if ((int) q->getOrderIndex() != order
                            || ! (sameNameLoose || araRegionSequenceName (q).equalsIgnoreCase (name)))
                            continue;

                        if (s != nullptr)
                            ambiguous = true;

                        s = q;
                    }
                }
            }

            // An ambiguous group is skipped rather than guessed, and a sequence stays with the
            // first group that claimed it.
            if (ambiguous || s == nullptr || claimedSequences.count (s) > 0)
                continue;

            claimedSequences[s] = group;
            // Saved clips may refer to their track by group name or by identity, so both forms are
            // entered, here and below.
            trackRefs.emplace (group[IDs::GroupName].toString(), s);

            if (identity.isNotEmpty())
            {
                // No two sequences may carry the same identity. If another one already has it,
                // this sequence keeps its own, while the saved reference still leads here.
                const auto takenElsewhere = std::any_of (sequences.begin(), sequences.end(), [&] (Sequence q)
                {
                    return q != s && identityOfSequence (q) == identity;
                });

                if (! takenElsewhere)
                    if (auto* own = dynamic_cast<ZanticAraRegionSequence*> (s))
                        own->trackIdentity = identity;

                trackRefs.emplace (trackReferencePrefix + identity, s);
                restoredTrackIdentities.emplace (identity, s);
            }

            for (const auto& child : regions)
            {
                const auto cachedId = child[AraTrackTree::cachedId].toString();
                const auto cachedTrack = child[AraTrackTree::cachedTrack].toString();

                if (cachedId.isEmpty() || cachedTrack.isEmpty())
                    continue;

                // The reference is taken over only if the region lies on the claimed sequence; a
                // match on another track would tie the key to the wrong region.
                if (auto* r = match (child); r != nullptr && sequenceOf (r) == s)
                {
                    claim (cachedRefs, { cachedId.toStdString(), cachedTrack }, r);
                    setCachedClipRef (r, cachedId, cachedTrack);
                }
            }
        }
    }

    // Step 4: one entry per {clip key, track reference}; the later results win.
    std::vector<Entry> entries;
    {
        std::map<CachedKey, size_t> entryOf;

        for (auto& clip : clips)
        {
            const CachedKey key { clip.clipKey, clip.trackReference };

            if (const auto found = entryOf.find (key); found != entryOf.end())
            {
                // Replaces just the results; the name and suffix data of the first clip are the
                // same key's and remain.
                entries[found->second].results = std::move (clip.results);
                continue;
            }

            Entry entry;
            entry.clipKey = clip.clipKey;
            entry.trackName = clip.trackName;
            entry.results = std::move (clip.results);
            entry.trackReference = clip.trackReference;
            // Also fills index, count and isU; the return value says whether the suffix gave a
            // position.
            entry.positional = AraClipSuffix::parseClipSuffix (entry.clipKey, entry.index, entry.count, entry.isU);
            entryOf.emplace (key, entries.size());
            entries.push_back (std::move (entry));
        }
    }

    // Step 5
    std::map<std::string, BaseGroup> groupsByBase;

    for (size_t e = 0; e < entries.size(); ++e)
    {
        const auto base = AraClipSuffix::stripClipSuffix (entries[e].clipKey);
        // The candidates are fetched once for each base, when its first entry turns up.
        auto [it, inserted] = groupsByBase.try_emplace (base);

        if (inserted)
            it->second.candidates = regionsWithBase (base);

        it->second.entries.push_back (e);
    }

    // Runs parallel to entries: assignment[e] is the region of entries[e], or null as long as none
    // is found.
    std::vector<Region> assignment (entries.size(), nullptr);
    std::set<Region> claimedRegions;
    // Further regions that take the same notes wait here until step 8, so that the entries do not
    // grow while the steps below index them.
    std::vector<std::pair<size_t, Region>> extraPairs;

    const auto isClaimed = [&claimedRegions] (Region r) { return claimedRegions.count (r) > 0; };

    // Refuses null, which an ambiguous reference yields, and regions already taken. It does not
    // test whether the entry has a region already, so callers must do that first.
    const auto assign = [&] (Region r, size_t e)
    {
        if (r == nullptr || isClaimed (r))
            return false;

        claimedRegions.insert (r);
        assignment[e] = r;
        return true;
    };

    // Gives one entry to several regions. With A, B and C in the list and B taken, A becomes the
    // assignment and C an extra pair.
    const auto spread = [&] (const std::vector<Region>& list, size_t e)
    {
        for (auto* r : list)
        {
            if (assignment[e] == nullptr)
                assign (r, e);
            else if (! isClaimed (r))
            {
                claimedRegions.insert (r);
                extraPairs.emplace_back (e, r);
            }
        }
    };

    // Step 6
    for (size_t e = 0; e < entries.size(); ++e)
    {
        const auto& entry = entries[e];

        // The recorded reference for exactly this clip and track is the strongest evidence, so it
        // goes before the track reference below.
        if (const auto cached = cachedRefs.find ({ entry.clipKey, entry.trackReference }); cached != cachedRefs.end())
            assign (cached->second, e);

        if (assignment[e] != nullptr)
            continue;

        if (const auto ref = trackRefs.find (entry.trackReference); ref != trackRefs.end())
        {
            std::vector<Region> inTrack;

            for (auto* r : identityMap.objectsWithBase (entry.clipKey))
                if (sequenceOf (r) == ref->second)
                    inTrack.push_back (r);

            // Two regions with this base on the same track cannot be told apart by the track, so
            // they are left to step 7.
            if (inTrack.size() == 1)
                assign (inTrack.front(), e);
        }
    }

    // Step 7
    for (auto& [base, group] : groupsByBase)
    {
        const auto& candidates = group.candidates;
        const auto numCandidates = (int64_t) candidates.size();

        // Offers just the regions still free, so the list gets shorter as others are assigned.
        // Unnamed tracks are left out because their names prove nothing.
        const auto namedLike = [&] (const Entry& entry, bool exact)
        {
            std::vector<Region> list;

            for (auto* r : candidates)
            {
                auto* s = sequenceOf (r);

                if (isClaimed (r) || araRegionSequenceIsUnnamed (s))
                    continue;

                const auto name = araRegionSequenceName (s);

                if (exact ? name == entry.trackName : name.equalsIgnoreCase (entry.trackName))
                    list.push_back (r);
            }

            return list;
        };

        // A position counts only while the number of regions is unchanged. Index 1 of 3 means
        // candidates[1] if there are 3 now; with 4 the places may have shifted. The lookups by
        // index rely on the index being below the count.
        const auto completePosition = [&] (const Entry& entry) { return entry.positional && entry.count == numCandidates; };

        const auto matchNames = [&]
        {
            // Exact names are exhausted before names that differ in case get a turn.
            for (const auto exact : { true, false })
            {
                bool assignedAny = true;

                // Repeats while anything was assigned, since each assignment can settle another
                // entry. Take two "Lead" entries and free regions A and B: the one without a
                // position sees two and waits, the one at 0 of 2 takes A, and in the next round
                // only B is left for the first.
                while (assignedAny)
                {
                    assignedAny = false;

                    for (const auto wantPositional : { false, true })
                    {
                        for (auto e : group.entries)
                        {
                            const auto& entry = entries[e];

                            if (assignment[e] != nullptr || entry.positional != wantPositional || entry.isU)
                                continue;

                            const auto list = namedLike (entry, exact);

                            // A single region of that name needs no further proof. With several,
                            // the position decides, provided the region there is one of them.
                            if (list.size() == 1)
                                assignedAny |= assign (list.front(), e);
                            else if (completePosition (entry) && contains (list, candidates[(size_t) entry.index]))
                                assignedAny |= assign (candidates[(size_t) entry.index], e);
                        }
                    }
                }
            }
        };

        // 1. Unnamed tracks
        const auto anyPositional = std::any_of (group.entries.begin(), group.entries.end(), [&] (size_t e) { return entries[e].positional; });

        // Runs only if no entry of this base has a position. Here one entry may fill several
        // regions, which would take places away from entries that name theirs.
        if (! anyPositional)
        {
            for (auto e : group.entries)
            {
                if (entries[e].trackName != "no name")
                    continue;

                std::vector<Region> unnamed;

                for (auto* r : candidates)
                    if (araRegionSequenceIsUnnamed (sequenceOf (r)) || getAraTrackLabel (sequenceOf (r)) == "no name")
                        unnamed.push_back (r);

                spread (unnamed, e);
            }
        }

        // 2. Position among namesakes
        for (auto e : group.entries)
        {
            const auto& entry = entries[e];

            if (assignment[e] != nullptr || entry.isU || ! completePosition (entry))
                continue;

            // When another entry has the same track name, the name alone cannot separate them, so
            // the position is used before the name passes. The region found there must still be on
            // a track of that name.
            const auto hasNamesake = std::any_of (group.entries.begin(), group.entries.end(), [&] (size_t other)
            {
                return other != e && entries[other].trackName == entry.trackName;
            });

            auto* atPosition = candidates[(size_t) entry.index];

            if (hasNamesake && araRegionSequenceName (sequenceOf (atPosition)).equalsIgnoreCase (entry.trackName))
                assign (atPosition, e);
        }

        // 3. to 5.
        matchNames();

        // The name no longer has to agree here, which covers renamed tracks. It comes after the
        // name passes so that a position cannot take a region which a name would have settled.
        for (auto e : group.entries)
            if (assignment[e] == nullptr && completePosition (entries[e]))
                assign (candidates[(size_t) entries[e].index], e);

        // Regions taken by position may have left a single namesake for an entry that saw several
        // before.
        matchNames();

        // 6. Last entry
        std::vector<size_t> unassigned;

        for (auto e : group.entries)
            if (assignment[e] == nullptr)
                unassigned.push_back (e);

        // With two entries open, a leftover region could belong to either, so this is done for
        // exactly one.
        if (unassigned.size() == 1)
        {
            const auto e = unassigned.front();

            // An entry without a position may stand for several regions, so it goes to each free
            // region whose track has exactly its name.
            if (! entries[e].positional)
                spread (namedLike (entries[e], true), e);

            if (assignment[e] == nullptr)
            {
                std::vector<Region> free;

                for (auto* r : candidates)
                    if (! isClaimed (r))
                        free.push_back (r);

                // The last resort, without name or position: one entry and one free region are
                // paired, but two free regions leave the entry unplaced.
                if (free.size() == 1)
                    assign (free.front(), e);
            }
        }
    }

    // Step 8
    for (const auto& [e, r] : extraPairs)
    {
        // The copy shares its results pointer with the original entry, which step 12 has to
        // notice. Both vectors grow together to keep the indices matched.
        entries.push_back (entries[e]);
        assignment.push_back (r);
    }

    // Step 9: two regions of one track never share a result key.
    {
        std::map<juce::String, Region> produced;

        for (auto* r : assignment)
        {
            auto* s = sequenceOf (r);

            if (s == nullptr)
                continue;

            const auto label = getAraTrackLabel (s);
            auto key = label + "|" + juce::String (identityMap.identityOf (r));

            // The first region keeps the key, and the later one gets a new identity. Anything the
            // model holds under the old identity is cloned to the new one, so neither region loses
            // notes.
            if (const auto earlier = produced.find (key); earlier != produced.end() && earlier->second != r)
            {
                const juce::String oldIdentity (identityMap.identityOf (r));
                const juce::String newIdentity (identityMap.makeUniqueIdentity (r));
                pitchModel.CloneRegion (label, oldIdentity, newIdentity);
                key = label + "|" + newIdentity;
            }

            produced.emplace (key, r);
        }
    }

    // Step 10
    if (tree.isValid())
    {
        auto newTree = tree.createCopy();
        // Keeps the root and its properties and drops the groups, which are added again below
        // under the current labels.
        newTree.removeAllChildren (nullptr);

        const auto byName = groupsByKey (tree);
        auto byReference = byName;

        for (auto group : tree)
        {
            const auto identity = group[AraTrackTree::araTrackIdentity].toString();

            if (identity.isNotEmpty())
                byReference.emplace (trackReferencePrefix + identity, group);
        }

        const auto byCurrentKey = groupsByKey (pitchModel.GetState());
        auto sequenceGroups = claimedSequences;

        // Adds sequences that no group claimed but that received a clip. As emplace does not
        // overwrite, the claims from step 3 stay in force.
        for (size_t e = 0; e < entries.size(); ++e)
            if (auto* s = sequenceOf (assignment[e]))
                if (const auto found = byReference.find (entries[e].trackReference); found != byReference.end())
                    sequenceGroups.emplace (s, found->second);

        juce::StringArray restoredKeys;
        // Labels that differ in case alone count as one track, so the second sequence adds no
        // group.
        std::set<juce::String, LessIgnoringCase> seen;

        for (auto* s : sequences)
        {
            const auto label = getAraTrackLabel (s);

            if (seen.count (label) > 0)
                continue;

            juce::ValueTree group;

            // The claimed group comes first, then a group of the same name that carries no ARA
            // track name. One that has such a name was already judged in step 3 and must not slip
            // in by name.
            if (const auto claimed = sequenceGroups.find (s); claimed != sequenceGroups.end())
                group = claimed->second;
            else if (const auto named = byName.find (araRegionSequenceName (s)); named != byName.end() && ! named->second.hasProperty (AraTrackTree::araTrackName))
                group = named->second;

            // Groups from the saved tree are reported as restored. One taken over from the current
            // model keeps its track in the new tree but is not on that list.
            if (group.isValid())
                restoredKeys.add (label);
            else if (const auto current = byCurrentKey.find (label); current != byCurrentKey.end())
                group = current->second;

            if (! group.isValid())
                continue;

            auto copy = group.createCopy();
            copy.setProperty (IDs::GroupName, label, nullptr);
            copy.setProperty (IDs::StemDisplayName, araRegionSequenceName (s), nullptr);

            // The saved region list has served for the matching above and is not passed on to the
            // model.
            if (auto regions = copy.getChildWithName (AraTrackTree::araTrackRegions); regions.isValid())
                copy.removeChild (regions, nullptr);

            newTree.appendChild (copy, nullptr);
            seen.insert (label);
        }

        pitchModel.RestoreGroups (newTree, nullptr, &restoredKeys);
    }

    // Step 11
    for (auto* s : sequences)
        didAddRegionSequenceToDocument (getAraDocument(), s);

    // Step 12
    {
        // Remembers which region received a results object first. The copies from step 8 share
        // that object, and writing a second region's times into it would overwrite those of the
        // first.
        std::map<const AAudioToPitch::OutputResults*, std::pair<juce::String, juce::String>> placed;   // -> track, region key

        for (size_t e = 0; e < entries.size(); ++e)
        {
            auto* r = assignment[e];
            auto* s = sequenceOf (r);

            if (s == nullptr)
                continue;

            const auto track = getAraTrackLabel (s);
            const juce::String regionKey (identityMap.identityOf (r));
            auto results = entries[e].results;

            if (results == nullptr)
                continue;

            if (const auto earlier = placed.find (results.get()); earlier != placed.end())
            {
                // The model passes the earlier region's notes on under the new key, and they are
                // fetched again from there; if none arrive, the region is skipped.
                pitchModel.MoveRegionResults (earlier->second.first, track, earlier->second.second, false, regionKey);
                results = pitchModel.GetResults (track + "|" + regionKey);

                if (results == nullptr)
                    continue;
            }
            else
            {
                placed.emplace (results.get(), std::make_pair (track, regionKey));
            }

            // The times come from the region as it is now, not as it was saved. A region at 12 s
            // lasting 4 s gives 12 to 16, whatever the old song said; the source range is set the
            // same way.
            results->songStart = r->getStartInPlaybackTime();
            results->songEnd = results->songStart + r->getDurationInPlaybackTime();
            results->sourceStart = r->getStartInAudioModificationTime();
            results->sourceEnd = results->sourceStart + r->getDurationInAudioModificationTime();

            pitchModel.SetResults ({ regionKey.toStdString(), track.toStdString(), 1, 0 }, results, PitchModel::restoredResults);
            // Remembers the key and track reference the notes were saved under, so that a later
            // restore with the same pair finds this region at once in step 6.
            setCachedClipRef (r, juce::String (entries[e].clipKey), entries[e].trackReference);
        }
    }

    // Step 13
    pitchModel.NotifyTrackListChanged();
}
