/*
 * Holds the pitch state shared by the editor and the analysis: instrument presets, the note
 * clipboard, and results and spectrograms kept in a registry. Callers name a result with a text
 * key of track, bar and region, which SplitResultKey takes apart before the registry is asked.
 * Missing results are requested through the controller callbacks, which may be absent. The Notify
 * methods pass changes on to the listeners, and the registry methods here do not call them, so a
 * caller that changes the registry has to notify separately.
 */
#include "model/PitchModel.h"

#include "analysis/DrumClasses.h"
#include "analysis/ZanticDrumsDisplayGeometry.h"
#include "model/Identifiers.h"

namespace
{
// Compared without regard to case in IsDrumsAlgorithm, but stored in exactly this spelling.
const juce::String drumsName ("drums");
} // namespace

//==============================================================================
PitchModel::Thresholds PitchModel::getDefaultDrumThresholds() noexcept
{
    // The leading colons are needed: without them the name would find this method itself and
    // recurse without end.
    return ::getDefaultDrumThresholds();
}

// An empty decoder is replaced by the built-in one, so drumDecoder can be called without a test
// after construction.
PitchModel::PitchModel (juce::ValueTree stateTree, DrumNoteDecodeFunction decoder)
    : state (std::move (stateTree)),
      displayGeometry (std::make_shared<ZanticDrumsDisplayGeometry>()),
      drumDecoder (decoder ? std::move (decoder) : DrumNoteDecodeFunction (&PitchModel::decodeWithDrumDecoder))
{
    // The other presets start as copies of this one and override only the model and sensitivity.
    // It is also what GetInstrumentSettings falls back on, so it has to stay registered under this
    // name.
    InstrumentSettings general;
    instruments.Set ("general", general);

    auto piano = general;
    piano.model = "ac piano";
    piano.sensitivity = 0.65f;
    instruments.Set ("grand piano", piano);

    auto guitar = general;
    guitar.model = "guitar dist";
    guitar.sensitivity = 0.3f;
    instruments.Set ("guitar dist", guitar);

    SetAlgorithmName (drumsName.toStdString());
}

PitchModel::~PitchModel() = default;

//==============================================================================
const std::vector<NoteEvent>& PitchModel::GetClipboard() const
{
    return clipboard;
}

void PitchModel::ClearClipboard()
{
    clipboard.clear();
}

// Copies the notes by value, so later edits to them, or their deletion, leave the clipboard as it
// was. Null entries are skipped, and the pointers must stay valid during the call.
void PitchModel::SetClipboard (const std::vector<NoteEvent*>& notes)
{
    clipboard.clear();
    clipboard.reserve (notes.size());

    for (const auto* note : notes)
        if (note != nullptr)
            clipboard.push_back (*note);
}

//==============================================================================
void PitchModel::SetAlgorithmName (const std::string&)
{
    // The argument is ignored: whatever name is passed, the drums name is stored.
    algorithmName = drumsName.toStdString();
}

const InstrumentSettings* PitchModel::GetInstrumentSettings (const std::string& name) const
{
    if (const auto* settings = instruments.Find (name))
        return settings;

    return instruments.Find ("general");
}

//==============================================================================
void PitchModel::SetDocControllerCallbacks (PitchModelDocControllerCallbacks* callbacks)
{
    // Kept as a plain pointer, so the callbacks must outlive their use here or be reset with null.
    // Without them, region lists are empty and no analysis is requested.
    controller = callbacks;
}

std::vector<juce::String> PitchModel::GetRegionKeys (const juce::String& trackKey) const
{
    if (controller == nullptr)
        return {};

    return controller->getRegionKeys (trackKey);
}

void PitchModel::RequestMissingNotes (const juce::String& trackKey)
{
    if (trackKey.isEmpty() || controller == nullptr)
        return;

    // Loops over a list returned by value, so the controller may change its regions during the
    // requests.
    for (const auto& key : GetRegionKeys (trackKey))
    {
        const auto parts = SplitResultKey (key);

        // The controller is tested again for each key, so the loop makes no further requests once
        // an earlier one has led to it being reset. A key without a region part is skipped.
        if (GetResults (key) == nullptr && parts.size() >= 2 && controller != nullptr)
            controller->analyseRegionNotes (parts[0], parts[1]);
    }
}

void PitchModel::RequestMissingSpectrograms (const juce::String& trackKey)
{
    if (trackKey.isEmpty() || controller == nullptr)
        return;

    for (const auto& key : GetRegionKeys (trackKey))
    {
        const auto parts = SplitResultKey (key);

        // The part count is tested first here, because the lookup itself needs both the track and
        // the region.
        if (parts.size() >= 2 && GetSpectrogram (parts[0], parts[1]) == nullptr && controller != nullptr)
            controller->analyseRegionSpectrogram (parts[0], parts[1]);
    }
}

void PitchModel::InvalidateResults (const juce::String& trackKey)
{
    // Dropped before the request: in the other order, results stored during the call would be
    // thrown away again.
    registry.dropTrackResults (trackKey.toStdString());

    if (controller != nullptr)
        controller->analyseTrackNotes (trackKey);
}

// Drops the results as InvalidateResults does, but asks for no new analysis.
void PitchModel::ForgetResults (const juce::String& trackKey)
{
    registry.dropTrackResults (trackKey.toStdString());
}

//==============================================================================
void PitchModel::RegistryPutResults (const RegistryKey& key, ResultsPtr results)
{
    registry.putResults (key, std::move (results));
}

PitchModel::ResultsPtr PitchModel::FindSourceResults (const juce::String& resultKey) const
{
    const auto parts = SplitResultKey (resultKey);

    if (parts.size() < 2)
        return nullptr;

    // The registry key takes the region before the track, the reverse of the text key.
    // "Kit|r1:midi" is looked up with "r1" first and "Kit" second; the kind after the colon plays
    // no part.
    return registry.findSourceResults ({ parts[1].toStdString(), parts[0].toStdString(), 1, 0 });
}

PitchModel::SpectrogramPtr PitchModel::GetSpectrogram (const juce::String& trackKey, const juce::String& regionKey) const
{
    return registry.findSpectrogram ({ regionKey.toStdString(), trackKey.toStdString(), 1, 1 });
}

void PitchModel::SetSpectrogramForKey (const juce::String& resultKey, SpectrogramPtr layer)
{
    const auto parts = SplitResultKey (resultKey);

    // A key without a bar names no region, so the layer is let go without being stored.
    if (parts.size() >= 2)
        SetSpectrogram ({ parts[1].toStdString(), parts[0].toStdString(), 1, 1 }, std::move (layer));
}

void PitchModel::RegistryRenameTrack (const std::string& oldTrack, const std::string& newTrack)
{
    registry.renameTrack (oldTrack, newTrack);
}

bool PitchModel::RegistryRename (const std::string& track, const std::string& oldRegion, const std::string& newRegion)
{
    // Equal names leave the registry untouched. True means only that the names differed, not that
    // the registry held the old region.
    if (oldRegion == newRegion)
        return false;

    registry.renameRegion (track, oldRegion, newRegion);
    return true;
}

std::shared_ptr<NoteEventList> PitchModel::CloneNoteList (const std::shared_ptr<NoteEventList>& list)
{
    if (list == nullptr)
        return nullptr;

    // The copies are collected in a local vector so that the source's lock is held only while its
    // notes are read.
    std::vector<std::unique_ptr<NoteEvent>> copies;
    {
        const NoteEventList::ScopedLock lock (*list);
        copies.reserve (list->notes.size());

        for (const auto& note : list->notes)
            if (note != nullptr)
                copies.push_back (std::make_unique<NoteEvent> (*note));
    }

    // Inserted after the source's lock is gone: a list's lock is always held alone.
    auto clone = std::make_shared<NoteEventList>();

    // Insert sorts each copy into both orders and raises longestLength, so the clone needs no
    // Sort. Notes equal in start, note number and end may change places, as their order depends on
    // the address.
    for (auto& copy : copies)
        clone->Insert (std::move (copy));

    return clone;
}

void PitchModel::ResetProgress (const juce::String& resultKey)
{
    // Uses find rather than the index operator, so resetting an unknown key does not create an
    // entry for it.
    const auto it = progress.find (resultKey);

    if (it != progress.end())
        it->second = Progress {};
}

//==============================================================================
juce::StringArray PitchModel::SplitResultKey (const juce::String& key)
{
    // Gives one part without a bar, two for track and region, and three when a known kind follows.
    // "Kit|Take:1:midi" becomes "Kit", "Take:1" and "midi", while "Kit|Take:1" becomes "Kit" and
    // "Take:1". Callers have to check the size before they use the region.
    juce::StringArray parts;
    const auto bar = key.indexOfChar ('|');

    if (bar < 0)
    {
        parts.add (key);
        return parts;
    }

    parts.add (key.substring (0, bar));
    const auto rest = key.substring (bar + 1);
    // The last colon is taken because a region name may contain colons itself.
    const auto colon = rest.lastIndexOfChar (':');

    if (colon >= 0)
    {
        const auto kind = rest.substring (colon + 1);

        // Only these exact lower-case words count as a kind; any other ending stays part of the
        // region name.
        if (kind == "spec" || kind == "pitch" || kind == "midi" || kind == "onset")
        {
            parts.add (rest.substring (0, colon));
            parts.add (kind);
            return parts;
        }
    }

    parts.add (rest);
    return parts;
}

bool IsDrumsAlgorithm (const juce::String& name)
{
    return name.equalsIgnoreCase (drumsName);
}

bool IsDrumsAlgorithm (const std::string& name)
{
    return IsDrumsAlgorithm (juce::String (name));
}

float GetDefaultSensitivity (const juce::String& algorithm)
{
    if (IsDrumsAlgorithm (algorithm))
        return 0.5f;

    // The constructor sets the same 0.3 for its "guitar dist" preset separately, so a change here
    // does not reach that preset.
    if (algorithm.equalsIgnoreCase ("guitar dist"))
        return 0.3f;

    return 0.6f;
}

float GetDefaultSensitivity (const std::string& algorithm)
{
    return GetDefaultSensitivity (juce::String (algorithm));
}

juce::String RemoveBarsFromKey (const juce::String& name)
{
    // Keys are split at their first bar, so a bar inside a track name would move the split: "A|B"
    // joined with region "r1" would read as track "A" and region "B|r1".
    return name.removeCharacters ("|");
}

std::string RemoveBarsFromName (const std::string& name)
{
    std::string result;
    result.reserve (name.size());

    // Working byte by byte is fine for UTF-8, where the bar's value never occurs inside a longer
    // character.
    for (const auto c : name)
        if (c != '|')
            result.push_back (c);

    return result;
}

void SplitTrackKey (const juce::String& key, juce::String& track, juce::String& region)
{
    // Cleared first, so both are empty when the key is rejected. The key must not be the same
    // object as either output, or it would be emptied before it is read.
    track.clear();
    region.clear();

    const auto bar = key.indexOfChar ('|');

    // Rejects a missing bar, an empty track and an empty region. Unlike SplitResultKey, a kind
    // suffix stays in the region: "Kit|r1:midi" gives "Kit" and "r1:midi".
    if (bar <= 0 || bar == key.length() - 1)
        return;

    track = key.substring (0, bar);
    region = key.substring (bar + 1);
}

//==============================================================================
void PitchModel::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.add (listener);
}

void PitchModel::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void PitchModel::NotifyGroupAdded (int index)
{
    if (! isValidIndex (index))
        return;

    // The values are read once before the first listener is called, so each listener gets the same
    // ones even if another edits the group meanwhile. The lambda captures these locals by
    // reference and must not be kept beyond this call.
    const auto name = GetGroupName (index);
    const auto display = GetGroupString (index, IDs::StemDisplayName);
    const auto colour = GetGroupColour (index);
    const auto showSpectrogram = GetGroupBool (index, IDs::ShowSpectrogram);
    const auto showNotes = GetGroupBool (index, IDs::ShowNotes);
    const auto showMidi = GetGroupBool (index, IDs::ShowMidi);
    const auto algorithm = GetGroupString (index, IDs::PitchAlgoName);
    const auto profile = GetGroupString (index, IDs::Profile);
    const auto playAudio = GetGroupBool (index, IDs::PlayAudio);
    const auto playMidi = GetGroupBool (index, IDs::PlayMidi);
    const auto midiVol = GetGroupFloat (index, IDs::MidiVol);
    const auto midiPan = GetGroupFloat (index, IDs::MidiPan);
    const auto audioVol = GetGroupFloat (index, IDs::AudioPlayVol);
    const auto audioPan = GetGroupFloat (index, IDs::AudioPlayPan);

    callListeners ([&] (Listener& l)
    {
        l.groupAdded (name, display, colour, showSpectrogram, showNotes, showMidi, algorithm, profile,
                      playAudio, playMidi, midiVol, midiPan, audioVol, audioPan);
    });
}

void PitchModel::NotifyGroupParameter (const juce::String& trackKey, int parameterId, float value, const juce::String& text)
{
    callListeners ([&] (Listener& l) { l.groupParameterChanged (trackKey, 2, parameterId, value, text); });
}

void PitchModel::NotifyModelParameter (float value, const juce::String& text)
{
    callListeners ([&] (Listener& l) { l.midiEditModeChanged (7, value, text); });
}

// Call this after the region has left the document, since the remaining regions of the track are
// worked out anew once the listeners have been told.
void PitchModel::NotifyRegionRemoved (const juce::String& track, const juce::String& region)
{
    callListeners ([&] (Listener& l) { l.regionRemoved (track, region); });

    // The document has forgotten the region by now: what it covered shows again.
    rewindowOtherRegions (track, {});
}

void PitchModel::NotifyRegionResultsStored (const juce::String& resultKey)
{
    callListeners ([&] (Listener& l) { l.regionResultsStored (resultKey); });
}

void PitchModel::NotifyAnalysisJobStarted (const juce::String& jobName, const juce::String& trackKey)
{
    callListeners ([&] (Listener& l) { l.analysisJobStarted (jobName, trackKey); });
}

void PitchModel::NotifyAnalysisJobFinished (const juce::String& jobName, const juce::String& trackKey)
{
    callListeners ([&] (Listener& l) { l.analysisJobFinished (jobName, trackKey); });
}

void PitchModel::NotifyGroupColourChanged()
{
    callListeners ([] (Listener& l) { l.groupColourChanged(); });
}

void PitchModel::NotifyTrackListChanged()
{
    callListeners ([] (Listener& l) { l.trackListChanged(); });
}

// RegistryRename does not call this itself; its return value tells the caller whether the name
// changed at all.
void PitchModel::NotifyRegionKeyRenamed (const std::string& track, const std::string& oldRegion, const std::string& newRegion)
{
    callListeners ([&] (Listener& l) { l.regionKeyRenamed (track, oldRegion, newRegion); });
}
