/*
 * Decodes a track's stored results again when its note sensitivity or drum thresholds change,
 * without running the analysis anew. The setters first store the new value on the group, then pass
 * region keys to RedecodeDrums, which reads the settings back from the group and puts new notes
 * into the results. RefreshRegionNotes has to follow a successful decode, as it applies the
 * region's window to the new notes; listeners are told after that. Edited notes stay as they are
 * unless the caller agrees to replace them.
 */
#include "model/PitchModel.h"

#include "analysis/DrumClasses.h"
#include "analysis/DrumDecoder.h"
#include "model/Identifiers.h"
#include "model/RegionNoteFilter.h"

#include <cmath>

//==============================================================================
std::shared_ptr<NoteEventList> PitchModel::decodeWithDrumDecoder (const AAudioToPitch::OutputResults& results,
                                                                  const DrumDecodeSettings& settings)
{
    const auto block = [&results] (const char* name) -> std::shared_ptr<Block2d>
    {
        const auto it = results.activations.find (name);
        return it != results.activations.end() ? it->second : nullptr;
    };

    // The very parameter block the analysis decodes with, so both give the same notes.
    DrumDecoder decoder (DrumDecoderParams::forTrack (settings.sensitivity, settings.thresholds, settings.timeLimitSeconds));
    decoder.setActivations (block ("onset"), block ("velocity"));
    return decoder.decode();
}

//==============================================================================
bool PitchModel::SetDrumThresholds (const juce::String& key, const Thresholds& thresholds, bool replaceEditedNotes)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto index = FindGroup (key);

    if (! IsDrumsGroup (index) || ! AreDrumThresholdsValid (thresholds))
        return false;

    if (GetDrumThresholds (index) == thresholds)
        return false;

    const auto track = GetGroupName (index);
    drumThresholds[track] = thresholds;
    callListeners ([&] (Listener& l) { l.drumThresholdsChanged (track); });

    // The thresholds are already stored and announced here, so false does not mean that nothing
    // changed, only that the notes were left alone.
    if (GetNotesEdited (index) && ! replaceEditedNotes)
        return false;

    for (const auto& resultKey : GetRegionKeys (track))
    {
        if (! RedecodeDrums (resultKey.toStdString()))
            continue;

        RefreshRegionNotes (resultKey.toStdString());
        callListeners ([&] (Listener& l) { l.regionNotesChanged (track, resultKey); });
        callListeners ([&] (Listener& l) { l.regionNotesReplaced (track, resultKey); });
    }

    return true;
}

void PitchModel::SetNoteStart (int index, float sensitivity, bool redecode, bool replaceEditedNotes)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isValidIndex (index))
        return;

    const auto stored = GetNoteStart (index);

    // NaN compares unequal to everything, itself included, so the equality test alone would let it
    // through to the group.
    if (std::isnan (sensitivity) || std::isnan (stored) || sensitivity == stored)
        return;

    // Has to come before the loop, because RedecodeDrums takes the sensitivity from GetNoteStart.
    SetGroupFloat (index, IDs::NoteStart, sensitivity);
    const auto track = GetGroupName (index);

    if (redecode && (replaceEditedNotes || ! GetNotesEdited (index)))
    {
        const auto regionKeys = GetRegionKeys (track);
        // If two regions decode and a third fails, this ends up false and the track stays marked
        // as edited, since the third still holds its old notes. A track without regions starts at
        // false for the same result.
        auto allRegionsDecoded = ! regionKeys.empty();

        for (const auto& resultKey : regionKeys)
        {
            if (RedecodeDrums (resultKey.toStdString()))
            {
                RefreshRegionNotes (resultKey.toStdString());
                callListeners ([&] (Listener& l) { l.regionNotesChanged (track, resultKey); });
            }
            else
            {
                allRegionsDecoded = false;
            }
        }

        // Listeners have run since the index was passed in and may have changed the groups, so it
        // is looked up again by name.
        const auto current = FindGroup (track);

        if (IsDrumsGroup (current) && allRegionsDecoded)
            SetNotesEdited (current, false);
    }

    NotifyGroupParameter (track, 1, sensitivity, {});
}

//==============================================================================
bool PitchModel::RedecodeDrums (const std::string& resultKey)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::String key (resultKey);
    auto results = GetResults (key);
    const auto index = FindGroup (key);

    if (results == nullptr || index < 0)
        return false;

    const auto sensitivity = GetNoteStart (index);

    // Results that are not drums are not decoded; the threshold filter works on the notes they
    // already hold.
    if (! results->isDrums)
        return results->notes != nullptr && RegionNoteFilter::ApplyOnsetThreshold (results.get(), sensitivity);

    const auto hasBlock = [&results] (const char* name)
    {
        const auto it = results->activations.find (name);
        return it != results->activations.end() && it->second != nullptr;
    };

    if (! hasBlock ("onset") || ! hasBlock ("velocity") || ! drumDecoder)
        return false;

    DrumDecodeSettings settings;
    settings.sensitivity = sensitivity;
    settings.thresholds = GetDrumThresholds (index);
    settings.timeLimitSeconds = results->duration;

    auto decoded = drumDecoder (*results, settings);

    // A null list counts as a decode that found nothing, so notes is never null after success.
    if (decoded == nullptr)
        decoded = std::make_shared<NoteEventList>();

    // New list objects: whoever still holds the old ones keeps them unchanged.
    results->notes = std::move (decoded);
    results->hiddenNotes = std::make_shared<NoteEventList>();
    // Records what the notes were decoded with; resultsMatchGroup compares these values with the
    // group's to tell whether another decode is needed.
    results->sensitivity = sensitivity;
    results->thresholds = settings.thresholds;
    results->thresholdsSet = true;
    results->flagA = false;

    ResetProgress (key);
    return true;
}

void PitchModel::RefreshRegionNotes (const std::string& resultKey)
{
    const juce::String key (resultKey);
    auto results = GetResults (key);

    if (results != nullptr && FindGroup (key) >= 0 && results->notes != nullptr)
        applyRegionWindow (key, results.get());
}
