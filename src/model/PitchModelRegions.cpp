/*
 * Keeps the results and spectrogram layers of each region in step as regions are placed, moved,
 * recoloured, renamed, cloned or handed to another track. Both live in one registry and are
 * addressed by track and region. SetRegion updates, copies or requests results; SetResults stores
 * them, has them decoded again where the group's settings call for it, and applies the region's
 * window. Where later regions cover earlier ones, a change to one region can alter the visible
 * notes of its neighbours, so rewindowOtherRegions then goes over the rest of the track.
 */
#include "model/PitchModel.h"

#include "analysis/SpectrogramBase.h"
#include "model/Identifiers.h"
#include "model/RegionNoteFilter.h"

namespace
{
juce::String resultKeyOf (const juce::String& track, const juce::String& region)
{
    return track + "|" + region;
}
} // namespace

//==============================================================================
PitchModel::ResultsPtr PitchModel::GetResults (const juce::String& resultKey) const
{
    const auto parts = SplitResultKey (resultKey);

    if (parts.size() < 2)
        return nullptr;

    // The result key names the track first, the registry key the region: "Drums|r1" is looked up
    // as { "r1", "Drums", 1, 0 }.
    return registry.findResults ({ parts[1].toStdString(), parts[0].toStdString(), 1, 0 });
}

std::shared_ptr<AAudioToPitch::OutputResults> PitchModel::copyResults (const AAudioToPitch::OutputResults& source) const
{
    auto copy = std::make_shared<AAudioToPitch::OutputResults> (source);
    // The note lists are held by shared pointer, so copying the struct alone would leave both
    // results filtering and editing the same lists.
    copy->notes = CloneNoteList (source.notes);
    copy->hiddenNotes = CloneNoteList (source.hiddenNotes);
    return copy;
}

// Tells whether drum notes were decoded with the settings the group has now, so that SetResults
// can spare a decode. Results that are not drums never match, which sends them through the
// threshold filter in RedecodeDrums.
bool PitchModel::resultsMatchGroup (const AAudioToPitch::OutputResults& results, int index) const
{
    if (! results.isDrums || results.notes == nullptr || ! isValidIndex (index))
        return false;

    if (results.sensitivity != GetNoteStart (index))
        return false;

    // Results without thresholds of their own are taken as decoded with the defaults.
    const auto own = results.thresholdsSet ? results.thresholds : getDefaultDrumThresholds();
    return own == GetDrumThresholds (index);
}

void PitchModel::SetResults (const RegistryKey& key, ResultsPtr results, int origin)
{
    JUCE_ASSERT_MESSAGE_THREAD
    RegistryPutResults (key, results);

    const auto resultKey = resultKeyOf (juce::String (key.track), juce::String (key.region));
    const auto index = FindGroup (resultKey);

    // Restored results that have a note list keep it whatever the group's settings are. If the
    // notes were decoded at 0.5 and the group now stands at 0.6, restored ones stay, while fresh
    // ones go to RedecodeDrums.
    const auto keepsStoredNotes = origin == restoredResults && results != nullptr && results->notes != nullptr;

    if (! (results != nullptr && resultsMatchGroup (*results, index)) && ! keepsStoredNotes)
        RedecodeDrums (resultKey.toStdString());

    // Needed with or without a new decode: the stored notes must fit this region's window, and its
    // song range may now cover notes of other regions.
    RefreshRegionNotes (resultKey.toStdString());
    rewindowOtherRegions (juce::String (key.track), resultKey);

    const auto showMidi = GetShowMidi (index);
    const auto showNotes = GetShowNotes (index);

    // Fresh results replace the edits of this region only; while another region of the track
    // still holds results, its edits may still be there and the track stays marked as edited.
    if (origin == freshResults && ! registry.hasOtherRegionResults (key.track, key.region))
        SetNotesEdited (FindGroup (juce::String (key.track)), false);

    if (key.notify != 0)
        callListeners ([&] (Listener& l) { l.resultsChanged (resultKey, showMidi, showNotes); });
}

void PitchModel::SetSpectrogram (const RegistryKey& key, SpectrogramPtr layer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    registry.putSpectrogram (key, layer);

    const auto resultKey = resultKeyOf (juce::String (key.track), juce::String (key.region));
    const auto index = FindGroup (resultKey);

    // The layer is stored in any case; listeners hear of it only if the key asks for it, the group
    // shows spectrograms and there is a layer to show.
    if (key.notify != 0 && index >= 0 && GetShowSpectrogram (index) && layer != nullptr)
        callListeners ([&] (Listener& l) { l.spectrogramChanged (resultKey, layer, true); });
}

//==============================================================================
std::vector<juce::Range<double>> PitchModel::coveredSongRangesOf (const juce::String& resultKey) const
{
    std::vector<juce::Range<double>> covered;

    if (controller == nullptr || ! controller->laterRegionsCoverEarlier())
        return covered;

    const auto parts = SplitResultKey (resultKey);

    if (parts.size() < 2)
        return covered;

    const auto own = resultKeyOf (parts[0], parts[1]);
    // Only regions after this one in the order of GetRegionKeys cover it: with keys A, B and C, B
    // gets the range of C, and C gets none. The flag is raised after the test below, so a region
    // never covers itself.
    bool later = false;

    for (const auto& key : GetRegionKeys (parts[0]))
    {
        if (later)
            if (auto results = GetResults (key); results != nullptr && results->songEnd > results->songStart)
                covered.emplace_back (results->songStart, results->songEnd);

        later = later || key == own;
    }

    return covered;
}

void PitchModel::applyRegionWindow (const juce::String& resultKey, AAudioToPitch::OutputResults* results) const
{
    RegionNoteFilter::ApplyRegionWindow (results, coveredSongRangesOf (resultKey));
}

// Applies the window again to the track's regions other than the changed one, which its caller
// handles itself. Without covering there is nothing to do, as the regions then do not affect each
// other's notes.
void PitchModel::rewindowOtherRegions (const juce::String& track, const juce::String& changedResultKey)
{
    if (controller == nullptr || ! controller->laterRegionsCoverEarlier())
        return;

    const auto index = FindGroup (track);

    for (const auto& key : GetRegionKeys (track))
    {
        auto results = key != changedResultKey ? GetResults (key) : nullptr;

        if (results == nullptr || results->notes == nullptr)
            continue;

        // The lock is held just for the count and released before the filter runs.
        const auto countVisible = [&results]
        {
            const NoteEventList::ScopedLock lock (*results->notes);
            return results->notes->notes.size();
        };

        const auto before = countVisible();
        applyRegionWindow (key, results.get());

        // Listeners are told only about regions whose number of visible notes changed, say from 12
        // to 9, which spares the others a needless update.
        if (countVisible() != before)
        {
            const auto showMidi = GetShowMidi (index);
            const auto showNotes = GetShowNotes (index);
            callListeners ([&] (Listener& l) { l.resultsChanged (key, showMidi, showNotes); });
        }
    }
}

//==============================================================================
void PitchModel::SetRegion (const juce::String& track, const juce::String& region,
                            double songStart, double songEnd, double sourceStart, double sourceEnd)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto index = FindGroup (track);
    const auto resultKey = resultKeyOf (track, region);

    // Results are obtained in one of three ways: those already stored are updated in place, else
    // those found by FindSourceResults are copied, else the controller is asked to analyse the
    // region.
    if (auto existing = GetResults (resultKey))
    {
        const auto showMidi = GetShowMidi (index);
        const auto showNotes = GetShowNotes (index);

        existing->songStart = songStart;
        existing->songEnd = songEnd;
        existing->sourceStart = sourceStart;
        existing->sourceEnd = sourceEnd;
        applyRegionWindow (resultKey, existing.get());

        callListeners ([&] (Listener& l) { l.resultsChanged (resultKey, showMidi, showNotes); });
    }
    else if (auto source = FindSourceResults (resultKey))
    {
        // A copy is needed because the window filter changes the note lists in place, and the two
        // regions can have different ranges.
        auto placed = copyResults (*source);
        placed->songStart = songStart;
        placed->songEnd = songEnd;
        placed->sourceStart = sourceStart;
        placed->sourceEnd = sourceEnd;
        applyRegionWindow (resultKey, placed.get());

        // On an edited track the copy holds the user's notes, which only a confirmed change may
        // decode again, even when the track's settings have moved on since.
        const auto origin = GetNotesEdited (index) ? restoredResults : freshResults;
        SetResults ({ region.toStdString(), track.toStdString(), 1, 0 }, placed, origin);
    }
    else if (controller != nullptr)
    {
        controller->analyseRegionNotes (track, region);
    }

    // SetResults and the listener calls above may have changed the groups, so the index is looked
    // up again.
    const auto groupIndex = FindGroup (track);

    if (GetShowSpectrogram (groupIndex))
    {
        if (auto layer = GetSpectrogram (track, region))
        {
            layer->setSongRange (songStart, songEnd);
            callListeners ([&] (Listener& l) { l.spectrogramChanged (resultKey, layer, true); });
        }
        else if (controller != nullptr)
        {
            controller->analyseRegionSpectrogram (track, region);
        }
    }

    callListeners ([&] (Listener& l) { l.regionPlaced (track, region, songStart, songEnd); });
    // The copy branch has already done this within SetResults; for results updated in place this
    // is the one pass that lets the other regions react to the new range.
    rewindowOtherRegions (track, resultKey);
}

// Changes only the song times of the results and the layer. The previous start is not stored; it
// is handed on so that listeners can work out the shift, for instance 2 seconds for a move from
// 4.0 to 6.0. A region with neither results nor a layer causes no notification.
void PitchModel::SetRegionPlaybackRange (const juce::String& track, const juce::String& region,
                                         double previousSongStart, double newSongStart, double newSongEnd)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto results = GetResults (resultKeyOf (track, region));

    if (results != nullptr)
    {
        results->songStart = newSongStart;
        results->songEnd = newSongEnd;
    }

    auto layer = GetSpectrogram (track, region);

    if (layer != nullptr)
        layer->setSongRange (newSongStart, newSongEnd);

    if (results != nullptr || layer != nullptr)
        callListeners ([&] (Listener& l)
                       { l.regionPlaybackRangeChanged (track, region, previousSongStart, newSongStart, newSongEnd); });
}

void PitchModel::SetRegionSourceRange (const juce::String& track, const juce::String& region,
                                       double previousSourceStart, double newSourceStart, double newSourceEnd)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto results = GetResults (resultKeyOf (track, region)))
    {
        results->sourceStart = newSourceStart;
        results->sourceEnd = newSourceEnd;
        // The window depends on the source range, so it is applied again before listeners look at
        // the notes. Unlike a change of playback range, this one is announced even if the region
        // holds nothing yet.
        applyRegionWindow (resultKeyOf (track, region), results.get());
    }

    if (auto layer = GetSpectrogram (track, region))
        layer->setSourceRange (newSourceStart, newSourceEnd);

    callListeners ([&] (Listener& l)
                   { l.regionSourceRangeChanged (track, region, previousSourceStart, newSourceStart, newSourceEnd); });
}

void PitchModel::SetRegionColour (const juce::String& track, const juce::String& region, int argb)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto results = GetResults (resultKeyOf (track, region));

    // The colour is kept in the results, so a region without any has nowhere to store it and
    // listeners are not told.
    if (results == nullptr || results->noteColour == argb)
        return;

    results->noteColour = argb;

    if (GetSpectrogram (track, region) != nullptr && controller != nullptr)
    {
        // A visible layer is requested anew, after the new colour has been stored; a hidden one is
        // dropped instead of being analysed for nobody to see.
        const auto index = FindGroup (track);

        if (index >= 0 && GetShowSpectrogram (index))
            controller->analyseRegionSpectrogram (track, region);
        else
            SetSpectrogramForKey (resultKeyOf (track, region), nullptr);
    }

    callListeners ([&] (Listener& l) { l.regionColourChanged (track, region, argb); });
}

// Listeners are told of the new key only if the registry did rename an entry.
void PitchModel::RenameRegionKey (const std::string& track, const std::string& oldRegion, const std::string& newRegion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (RegistryRename (track, oldRegion, newRegion))
        NotifyRegionKeyRenamed (track, oldRegion, newRegion);
}

void PitchModel::CloneRegion (const juce::String& track, const juce::String& oldRegion, const juce::String& newRegion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (oldRegion == newRegion)
        return;

    // False asks for copies, so the old region keeps its own results and layer. The notification
    // below is sent even if there was nothing to copy.
    MoveRegionResults (track, track, oldRegion, false, newRegion);

    const auto t = track.toStdString(), o = oldRegion.toStdString(), n = newRegion.toStdString();
    callListeners ([&] (Listener& l) { l.regionCloned (t, o, n); });
}

// Moves or copies a region's results and layer to another track, another region key or both. An
// empty dstRegion keeps the region key: moving r1 from track A to track B stores it as "B|r1". If
// source and destination are the same it returns at once; otherwise a move would end by erasing
// the very entry it had just stored.
void PitchModel::MoveRegionResults (const juce::String& srcTrack, const juce::String& dstTrack,
                                    const juce::String& srcRegion, bool move, const juce::String& dstRegion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (srcTrack == dstTrack && (dstRegion.isEmpty() || dstRegion == srcRegion))
        return;

    const auto srcIndex = FindGroup (srcTrack);
    const auto dstIndex = FindGroup (dstTrack);

    if (srcIndex < 0 || dstIndex < 0)
        return;

    const auto newRegion = dstRegion.isNotEmpty() ? dstRegion : srcRegion;

    if (auto results = GetResults (resultKeyOf (srcTrack, srcRegion)))
    {
        auto target = move ? results : copyResults (*results);
        // Goes straight to the registry and not through SetResults, so the notes are not decoded
        // again with the destination track's settings.
        RegistryPutResults ({ newRegion.toStdString(), dstTrack.toStdString(), 1, 0 }, target);

        // The mark travels with the notes, so that edits keep their protection on the new track.
        // It is only ever set here, never cleared.
        if (GetNotesEdited (srcIndex) && ! GetNotesEdited (dstIndex))
            SetGroupFloat (dstIndex, IDs::NotesEdited, 1.0f);
    }

    if (auto layer = GetSpectrogram (srcTrack, srcRegion))
    {
        auto target = move ? layer : layer->copyLayer();

        if (target != nullptr)
        {
            target->setName (dstTrack + "|" + newRegion + ":spec");
            SetSpectrogram ({ newRegion.toStdString(), dstTrack.toStdString(), 1, 1 }, target);
        }
    }

    // Comes last, when both entries are stored under the new key. Results and layer have separate
    // registry keys, differing in the last field, so each is erased on its own.
    if (move)
    {
        registry.erase ({ srcRegion.toStdString(), srcTrack.toStdString(), 1, 0 });
        registry.erase ({ srcRegion.toStdString(), srcTrack.toStdString(), 1, 1 });
    }
}
