/*
 * Keeps one child tree per track under the model's state tree and is the place where tracks are
 * looked up, added, removed, renamed, restored and given new settings. Callers address a track by
 * index or by key, and FindGroup turns a key into the current index, which shifts when an earlier
 * group is removed. Settings live as tree properties, while colours and drum thresholds sit in
 * maps keyed by the exact group name, so a rename has to carry the thresholds over by hand.
 * Notifying setters store through the silent SetGroup... methods and then call the listeners. A
 * separate set remembers edited tracks that have no group, and both AddGroup and RestoreGroups
 * take their marks from it.
 */
#include "model/PitchModel.h"

#include "model/Identifiers.h"

namespace
{
const juce::Colour defaultTrackColour (0xFF99A3B6);
const juce::Colour noGroupColour (0xFFFF0000);
const juce::String drumsName ("drums");

// Kind 0 is the spectrogram, 1 the notes and 3 the onsets; 2 and every unlisted number fall
// through to the MIDI layer.
const juce::Identifier& layerProperty (int kind)
{
    switch (kind)
    {
        case 0:  return IDs::ShowSpectrogram;
        case 1:  return IDs::ShowNotes;
        case 3:  return IDs::ShowOnsets;
        default: return IDs::ShowMidi;
    }
}

// NaN is tested first because it fails both comparisons inside jlimit and would come out
// unchanged. A gain of 3.5 becomes 2, -1 becomes 0 and NaN becomes 0, which is silence.
float clampGain (float gain)   { return std::isnan (gain) ? 0.0f : juce::jlimit (0.0f, 2.0f, gain); }
// As with the gain, NaN gives the lower limit, here -1, and not the centre.
float clampPan (float pan)     { return std::isnan (pan) ? -1.0f : juce::jlimit (-1.0f, 1.0f, pan); }

// The fallback stands in only for a property that is absent; one that is present comes back as
// stored, even when it is empty or of another type.
juce::var storedOr (const juce::ValueTree& tree, const juce::Identifier& property, const juce::var& fallback)
{
    return tree.hasProperty (property) ? tree[property] : fallback;
}

// A damaged document must not reach the mix with a NaN or huge gain: the setters' limits hold.
juce::var storedGain (const juce::ValueTree& tree, const juce::Identifier& property)
{
    // A missing gain reads as 1, a stored 5 as 2 and a stored NaN as 0.
    return clampGain ((float) storedOr (tree, property, 1.0));
}

juce::var storedPan (const juce::ValueTree& tree, const juce::Identifier& property)
{
    // A missing pan reads as 0, the centre; a stored -3 reads as -1.
    return clampPan ((float) storedOr (tree, property, 0.0));
}

// A NaN sensitivity would lock the track's sensitivity (SetNoteStart refuses to replace a NaN)
// and decode every new result of the track to almost no notes.
juce::var storedSensitivity (const juce::ValueTree& tree)
{
    // Only a missing or NaN value is replaced by 0.5. The conversion to double serves the test
    // alone, and any other value is handed on exactly as stored.
    const auto stored = storedOr (tree, IDs::NoteStart, 0.5);
    return std::isnan ((double) stored) ? juce::var (0.5) : stored;
}
} // namespace

//==============================================================================
juce::ValueTree PitchModel::getGroup (int index) const
{
    // A ValueTree is a counted handle to shared data, so setting a property on the returned tree
    // changes the model's own group. Out of range gives an invalid tree, which callers must check
    // for or rule out first.
    return isValidIndex (index) ? state.getChild (index) : juce::ValueTree();
}

// Accepts a track key or a whole result key: "Kick|r1" is cut to "Kick" and finds a group named
// "kick". A key without a bar is compared whole, and the first match wins.
int PitchModel::FindGroup (const juce::String& key) const
{
    if (key.isEmpty())
        return -1;

    const auto track = key.upToFirstOccurrenceOf ("|", false, false);

    for (int i = 0; i < state.getNumChildren(); ++i)
        if (state.getChild (i)[IDs::GroupName].toString().equalsIgnoreCase (track))
            return i;

    return -1;
}

bool PitchModel::GetGroupBool (int index, const juce::Identifier& property) const
{
    const auto group = getGroup (index);
    // A property the group lacks is a void var, which converts to false.
    return group.isValid() && static_cast<bool> (group[property]);
}

juce::String PitchModel::GetGroupString (int index, const juce::Identifier& property) const
{
    const auto group = getGroup (index);
    return group.isValid() ? group[property].toString() : juce::String();
}

float PitchModel::GetGroupFloat (int index, const juce::Identifier& property) const
{
    const auto group = getGroup (index);
    // The var holds a double. A float widened to double and narrowed again is unchanged, so
    // storeClamped can compare with == against what SetGroupFloat stored.
    return group.isValid() ? static_cast<float> (static_cast<double> (group[property])) : 0.0f;
}

juce::String PitchModel::GetGroupName (int index) const    { return GetGroupString (index, IDs::GroupName); }
bool PitchModel::GetShowSpectrogram (int index) const       { return GetGroupBool (index, IDs::ShowSpectrogram); }
bool PitchModel::GetShowNotes (int index) const             { return GetGroupBool (index, IDs::ShowNotes); }
bool PitchModel::GetShowMidi (int index) const              { return GetGroupBool (index, IDs::ShowMidi); }
bool PitchModel::GetShowPitchbends (int index) const        { return GetGroupBool (index, IDs::ShowPitchbends); }
float PitchModel::GetNoteStart (int index) const            { return GetGroupFloat (index, IDs::NoteStart); }
// The mark may be stored as a bool or as 1.0 or 0.0; both convert to the same answer.
bool PitchModel::GetNotesEdited (int index) const           { return GetGroupBool (index, IDs::NotesEdited); }
bool PitchModel::GetMidiEditMode() const                    { return static_cast<bool> (state[IDs::MidiEditMode]); }

bool PitchModel::IsDrumsGroup (int index) const
{
    return isValidIndex (index) && IsDrumsAlgorithm (GetGroupString (index, IDs::PitchAlgoName));
}

juce::Colour PitchModel::GetGroupColour (int index) const
{
    if (index < 0)
        return noGroupColour;

    // The map is searched by the exact spelling of the name, unlike FindGroup, so the key has to
    // be the group's own name.
    const auto it = groupColours.find (GetGroupName (index));
    return it != groupColours.end() ? it->second : defaultTrackColour;
}

void PitchModel::SetGroupColour (const juce::String& trackKey, juce::Colour colour)
{
    const auto it = groupColours.find (trackKey);

    // An equal colour returns early, so listeners hear of real changes only.
    if (it == groupColours.end() || it->second == colour)
        return;

    it->second = colour;
    NotifyGroupColourChanged();
}

PitchModel::Thresholds PitchModel::GetDrumThresholds (int index) const
{
    if (isValidIndex (index))
    {
        const auto it = drumThresholds.find (GetGroupName (index));

        if (it != drumThresholds.end())
            return it->second;
    }

    return getDefaultDrumThresholds();
}

//==============================================================================
void PitchModel::AddGroup (const juce::String& trackKey, const juce::String& displayName, juce::Colour colour)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (trackKey.containsChar ('|'))
        juce::Logger::writeToLog ("Invalid track key in PitchModel::AddGroup: track='" + trackKey
                                  + "', display='" + displayName + "'");

    // Adding an existing track again changes nothing, not even its display name or colour.
    if (FindGroup (trackKey) >= 0)
        return;

    const juce::String algorithm (algorithmName);
    // The drum algorithm takes the "general" profile; any other algorithm name doubles as its own
    // profile name.
    const auto profile = IsDrumsAlgorithm (algorithm) ? juce::String ("general") : algorithm;
    const auto* settings = GetInstrumentSettings (profile.toStdString());

    // A track removed while its edited notes stayed in the registry comes back edited.
    const auto editedKey = trackKey.toLowerCase();
    // The set holds lower-cased keys, so "Kick" finds the mark left by "kick". The mark is erased
    // once read, because from here on the group's own property carries it.
    const auto wasEdited = editedTracksWithoutGroup.count (editedKey) > 0;
    editedTracksWithoutGroup.erase (editedKey);

    juce::ValueTree group (IDs::PitchGroup);
    group.setProperty (IDs::GroupName, trackKey, nullptr);
    group.setProperty (IDs::StemDisplayName, displayName, nullptr);
    group.setProperty (IDs::ShowSpectrogram, false, nullptr);
    group.setProperty (IDs::ShowNotes, false, nullptr);
    group.setProperty (IDs::ShowMidi, true, nullptr);
    group.setProperty (IDs::PitchAlgoName, algorithm, nullptr);
    group.setProperty (IDs::Profile, profile, nullptr);
    group.setProperty (IDs::NoteStart, (double) GetDefaultSensitivity (algorithm), nullptr);
    group.setProperty (IDs::ShowPitchbends, settings != nullptr && settings->pitchBends, nullptr);
    group.setProperty (IDs::PlayAudio, true, nullptr);
    group.setProperty (IDs::AudioPlayVol, 1.0, nullptr);
    group.setProperty (IDs::AudioPlayPan, 0.0, nullptr);
    group.setProperty (IDs::PlayMidi, false, nullptr);
    group.setProperty (IDs::MidiVol, 1.0, nullptr);
    group.setProperty (IDs::MidiPan, 0.0, nullptr);

    if (wasEdited)
        group.setProperty (IDs::NotesEdited, 1.0, nullptr);
    else
        group.setProperty (IDs::NotesEdited, false, nullptr);

    state.appendChild (group, nullptr);
    // Overwrites a colour left by a removed track of the same key, and does so before the
    // notification so that listeners can already read the new one.
    groupColours[trackKey] = colour;

    NotifyGroupAdded (state.getNumChildren() - 1);
}

void PitchModel::RemoveGroup (const juce::String& key)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto index = FindGroup (key);

    if (index < 0)
        return;

    // The name is copied while the group still exists; the threshold entry and the notification
    // below need it after the child is gone.
    const auto name = GetGroupName (index);

    // The track's results are not touched here, so the mark must outlive the group; otherwise a
    // track added again would count as unedited and its edited notes could be decoded over.
    if (GetNotesEdited (index))
        editedTracksWithoutGroup.insert (name.toLowerCase());

    state.removeChild (index, nullptr);
    drumThresholds.erase (name);

    callListeners ([&] (Listener& l) { l.groupRemoved (name); });
}

void PitchModel::RenameGroup (int index, const std::string& requestedName, const juce::String& previousKey)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isValidIndex (index))
        return;

    // Bars go first so that the clash test sees the name that will really be stored: "A|B" is
    // checked as "AB".
    const juce::String newName (RemoveBarsFromName (requestedName));
    const auto existing = FindGroup (newName);

    // Finding the group itself is allowed, which lets a rename change only the case, such as
    // "kick" to "Kick".
    if (existing >= 0 && existing != index)
        return;

    const auto oldName = GetGroupName (index);
    const auto registryName = previousKey.isNotEmpty() ? previousKey : oldName;
    // Runs before the equal-name return: a group may already have the new name while its registry
    // entries still sit under previousKey.
    RegistryRenameTrack (registryName.toStdString(), newName.toStdString());

    if (newName == oldName)
        return;

    // Read before the erase and before the name property changes, since the lookup goes by the
    // current name. A track that was on the defaults gets an entry of its own holding those
    // values.
    const auto thresholds = GetDrumThresholds (index);
    drumThresholds.erase (oldName);
    drumThresholds[newName] = thresholds;
    getGroup (index).setProperty (IDs::GroupName, newName, nullptr);

    callListeners ([&] (Listener& l) { l.groupRenamed (oldName, newName); });
}

// The stored tree must not be the model's own state tree, because it is read again after the state
// has been emptied. The thresholds to keep and the edited marks are collected before that point,
// as both depend on the current groups.
void PitchModel::RestoreGroups (const juce::ValueTree& stored, const void*, const juce::StringArray* tracksToReset)
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::map<juce::String, Thresholds> keptThresholds;

    if (tracksToReset != nullptr)
    {
        for (const auto& child : stored)
        {
            const auto name = child[IDs::GroupName].toString();

            if (tracksToReset->contains (name, true))
                continue;

            const auto current = FindGroup (name);

            if (current < 0)
                continue;

            // The lookup uses the current group's spelling, but the kept entry uses the stored
            // one, since that will be the new group's name. A track without its own entry is not
            // copied and stays on the defaults.
            const auto it = drumThresholds.find (GetGroupName (current));

            if (it != drumThresholds.end())
                keptThresholds[name] = it->second;
        }
    }

    drumThresholds = std::move (keptThresholds);

    if (tracksToReset != nullptr)
    {
        for (const auto& name : *tracksToReset)
            callListeners ([&] (Listener& l) { l.drumThresholdsCleared (name); });
    }
    else
    {
        // Without a list no thresholds were kept, and a single call with an empty name reports
        // that.
        callListeners ([] (Listener& l) { l.drumThresholdsCleared (juce::String()); });
    }

    progress.clear();

    // Edited tracks that the stored state drops keep their mark for when they come back.
    for (int i = 0; i < state.getNumChildren(); ++i)
        if (GetNotesEdited (i))
            editedTracksWithoutGroup.insert (GetGroupName (i).toLowerCase());

    // The tree is emptied in place and not replaced, because its creator holds a handle to the
    // same data.
    state.removeAllProperties (nullptr);
    state.removeAllChildren (nullptr);

    const auto midiEditMode = static_cast<bool> (stored[IDs::MidiEditMode]);
    state.setProperty (IDs::MidiEditMode, midiEditMode, nullptr);
    NotifyModelParameter (midiEditMode ? 1.0f : 0.0f, {});

    int index = 0;

    for (const auto& child : stored)
    {
        auto profile = storedOr (child, IDs::Profile, "other").toString();

        // The profile name "all" in stored state is read as "other", the same name a missing
        // profile gets.
        if (profile.equalsIgnoreCase ("all"))
            profile = "other";

        juce::ValueTree group (IDs::PitchGroup);
        group.setProperty (IDs::GroupName, child[IDs::GroupName], nullptr);
        group.setProperty (IDs::StemDisplayName, child[IDs::StemDisplayName], nullptr);
        group.setProperty (IDs::ShowSpectrogram, child[IDs::ShowSpectrogram], nullptr);
        // The stored flag is ignored: every restored group is a drums group, and SetShowLayer
        // refuses to show the notes layer on those.
        group.setProperty (IDs::ShowNotes, false, nullptr);
        group.setProperty (IDs::ShowMidi, child[IDs::ShowMidi], nullptr);
        group.setProperty (IDs::PitchAlgoName, juce::String ("drums"), nullptr);
        group.setProperty (IDs::Profile, profile, nullptr);
        group.setProperty (IDs::NoteStart, storedSensitivity (child), nullptr);
        group.setProperty (IDs::ShowPitchbends, child[IDs::ShowPitchbends], nullptr);
        group.setProperty (IDs::PlayAudio, storedOr (child, IDs::PlayAudio, true), nullptr);
        group.setProperty (IDs::AudioPlayVol, storedGain (child, IDs::AudioPlayVol), nullptr);
        group.setProperty (IDs::AudioPlayPan, storedPan (child, IDs::AudioPlayPan), nullptr);
        group.setProperty (IDs::PlayMidi, storedOr (child, IDs::PlayMidi, false), nullptr);
        group.setProperty (IDs::MidiVol, storedGain (child, IDs::MidiVol), nullptr);
        group.setProperty (IDs::MidiPan, storedPan (child, IDs::MidiPan), nullptr);
        group.setProperty (IDs::NotesEdited, storedOr (child, IDs::NotesEdited, false), nullptr);

        // A track that was edited just before the restore stays edited even if the stored state
        // says otherwise. Marks of tracks that are not in the stored tree remain in the set for
        // AddGroup or a later restore.
        if (editedTracksWithoutGroup.erase (child[IDs::GroupName].toString().toLowerCase()) > 0)
            group.setProperty (IDs::NotesEdited, 1.0, nullptr);

        state.addChild (group, index, nullptr);

        if (group[IDs::StemDisplayName].toString().isEmpty())
            group.setProperty (IDs::StemDisplayName, group[IDs::GroupName], nullptr);

        // Sent while the loop is still running, so a listener sees the groups up to this index but
        // none of the later ones.
        NotifyGroupAdded (index);
        ++index;
    }
}

void PitchModel::ClearDrumThresholds (const juce::String& trackKey)
{
    JUCE_ASSERT_MESSAGE_THREAD
    drumThresholds.erase (trackKey);
    callListeners ([&] (Listener& l) { l.drumThresholdsCleared (trackKey); });
}

//==============================================================================
void PitchModel::SetShowLayer (int index, int kind, bool shown)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isValidIndex (index) || (shown && kind == 1 && IsDrumsGroup (index)))
        return;

    const auto name = GetGroupName (index);

    // Kind 0 needs spectrograms, and every other kind is served by the note analysis. There is no
    // early return for a layer that is already shown, so showing it again repeats the request and
    // the notification.
    if (shown)
    {
        if (kind == 0)
            RequestMissingSpectrograms (name);
        else
            RequestMissingNotes (name);
    }

    SetGroupBool (index, layerProperty (kind), shown);
    callListeners ([&] (Listener& l) { l.showLayerChanged (name, kind, shown); });
}

void PitchModel::SetPlayAudio (int index, bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isValidIndex (index) || GetGroupBool (index, IDs::PlayAudio) == on)
        return;

    SetGroupBool (index, IDs::PlayAudio, on);
    const auto name = GetGroupName (index);
    callListeners ([&] (Listener& l) { l.playAudioChanged (name, on); });
}

void PitchModel::SetPlayMidi (int index, bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isValidIndex (index) || GetGroupBool (index, IDs::PlayMidi) == on)
        return;

    SetGroupBool (index, IDs::PlayMidi, on);
    const auto name = GetGroupName (index);

    // Playing MIDI also shows the MIDI layer, which requests notes for regions that have none.
    // Switching it off leaves the layer visible. Listeners get showLayerChanged before
    // playMidiChanged.
    if (on)
        SetShowLayer (index, 2, true);

    callListeners ([&] (Listener& l) { l.playMidiChanged (name, on); });
}

void PitchModel::SetShowPitchbends (int index, bool shown)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isValidIndex (index) || GetGroupBool (index, IDs::ShowPitchbends) == shown)
        return;

    SetGroupBool (index, IDs::ShowPitchbends, shown);
    NotifyGroupParameter (GetGroupName (index), 7, shown ? 1.0f : 0.0f, {});
}

namespace
{
template <typename Notify>
bool storeClamped (PitchModel& model, int index, const juce::Identifier& property, float value, Notify&& notify)
{
    // Compares the clamped value: with 2 stored, a request for 3 is clamped to 2 and sends
    // nothing. The value must not be NaN, which equals nothing and would notify on every call; the
    // clamp functions ensure that.
    if (index < 0 || index >= model.GetNumGroups() || model.GetGroupFloat (index, property) == value)
        return false;

    model.SetGroupFloat (index, property, value);
    notify (model.GetGroupName (index), value);
    return true;
}
} // namespace

void PitchModel::SetAudioPlayVol (int index, float gain)
{
    JUCE_ASSERT_MESSAGE_THREAD
    storeClamped (*this, index, IDs::AudioPlayVol, clampGain (gain), [this] (const juce::String& name, float v)
                  { callListeners ([&] (Listener& l) { l.audioPlayVolChanged (name, v); }); });
}

void PitchModel::SetMidiVol (int index, float gain)
{
    JUCE_ASSERT_MESSAGE_THREAD
    storeClamped (*this, index, IDs::MidiVol, clampGain (gain), [this] (const juce::String& name, float v)
                  { callListeners ([&] (Listener& l) { l.midiVolChanged (name, v); }); });
}

void PitchModel::SetAudioPlayPan (int index, float pan)
{
    JUCE_ASSERT_MESSAGE_THREAD
    storeClamped (*this, index, IDs::AudioPlayPan, clampPan (pan), [this] (const juce::String& name, float v)
                  { callListeners ([&] (Listener& l) { l.audioPlayPanChanged (name, v); }); });
}

void PitchModel::SetMidiPan (int index, float pan)
{
    JUCE_ASSERT_MESSAGE_THREAD
    storeClamped (*this, index, IDs::MidiPan, clampPan (pan), [this] (const juce::String& name, float v)
                  { callListeners ([&] (Listener& l) { l.midiPanChanged (name, v); }); });
}

void PitchModel::SetProfile (int index, const std::string& profile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isValidIndex (index) || GetGroupString (index, IDs::Profile).equalsIgnoreCase (juce::String (profile)))
        return;

    const auto name = GetGroupName (index);
    const auto* found = GetInstrumentSettings (profile);
    // Copied, so the settings no longer depend on the instrument map while listeners run. If even
    // the fallback profile is absent, default settings are used.
    const auto settings = found != nullptr ? *found : InstrumentSettings {};

    callListeners ([&] (Listener& l) { l.profileChanged (name, settings); });
    // With redecode false the sensitivity is only stored; the notes that exist now stay as they
    // are.
    SetNoteStart (index, settings.sensitivity, false);
    SetShowPitchbends (index, settings.pitchBends);
    SetGroupString (index, IDs::Profile, juce::String (profile));
    NotifyGroupParameter (name, 6, 0.0f, juce::String (profile));
}

void PitchModel::SetPitchAlgoName (int index, const std::string&, bool invalidate)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isValidIndex (index) || IsDrumsAlgorithm (GetGroupString (index, IDs::PitchAlgoName)))
        return;

    // The algorithm is stored first, so everything called below already sees a drums group. The
    // sensitivity then goes to the drum default of 0.5.
    SetGroupString (index, IDs::PitchAlgoName, drumsName);
    SetNoteStart (index, GetDefaultSensitivity (drumsName), false);

    // Hiding is still possible on a drums group, because SetShowLayer refuses kind 1 only when it
    // is to be shown.
    if (GetShowNotes (index))
        SetShowLayer (index, 1, false);

    const auto name = GetGroupName (index);
    callListeners ([&] (Listener& l) { l.algoNameChanged (name, drumsName); });

    if (invalidate)
    {
        InvalidateResults (name);
        // The index is looked up afresh because InvalidateResults calls out to the document state,
        // which may call back into the model and shift the groups. If the track is gone, the index
        // is -1 and the call does nothing.
        SetShowLayer (FindGroup (name), 2, true);
    }
}

//==============================================================================
void PitchModel::SetGroupBool (int index, const juce::Identifier& property, bool value)
{
    if (isValidIndex (index))
        getGroup (index).setProperty (property, value, nullptr);
}

void PitchModel::SetGroupFloat (int index, const juce::Identifier& property, float value)
{
    // Widened to double because a var has no float type of its own.
    if (isValidIndex (index))
        getGroup (index).setProperty (property, (double) value, nullptr);
}

void PitchModel::SetGroupString (int index, const juce::Identifier& property, const juce::String& value)
{
    if (isValidIndex (index))
        getGroup (index).setProperty (property, value, nullptr);
}

void PitchModel::SetNotesEdited (int index, bool edited)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isValidIndex (index) || GetNotesEdited (index) == edited)
        return;

    // Written as 1.0 or 0.0, which GetNotesEdited reads back as a bool.
    SetGroupFloat (index, IDs::NotesEdited, edited ? 1.0f : 0.0f);
    const auto name = GetGroupName (index);
    callListeners ([&] (Listener& l) { l.notesEditedChanged (name, edited); });
}
