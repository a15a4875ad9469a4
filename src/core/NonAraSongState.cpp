/*
 * Stores the song model, the current track and the further tracks in a stream, and reads them back
 * into the document. Writer and readers go through the parts in the same order; the stream holds
 * no part lengths at this level, so a part must be read before the next can be reached. Clips and
 * settings are gathered in plain structs and applied only after they are read, while tracks
 * applied earlier stay when a later one fails. readStoredTracks walks the same layout without
 * applying anything, so a change of layout concerns the writer and both readers.
 */
#include "core/NonAraSongState.h"
#include "core/NonAraGlobalState.h"
#include "core/StoredAnalysisResults.h"
#include "analysis/CaptureClipFile.h"
#include "model/Identifiers.h"
#include "model/SongModelNonAra.h"
#include "model/StoredText.h"
#include "playback/ZanticNonAraPlaybackRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace NonAraSongState
{
namespace
{
const char* const songModelBlockName = "SongModel";

// Reads that tell a value cut off by the end of the stream from a value that is really there,
// so that a truncated state is never applied as zeros and empty names. Text that is not UTF-8
// fails like a cut-off one.
bool readWholeString (juce::InputStream& in, juce::String& result)
{
    return StoredText::read (in, result);
}

bool readWholeInt (juce::InputStream& in, int32_t& result)
{
    // juce::InputStream::readInt gives 0 at the end of the stream, which would pass for a stored
    // 0, so the bytes are read and counted here. They are little-endian, as OutputStream::writeInt
    // writes them: 08 00 00 00 is 8.
    char bytes[4] {};

    if (in.read (bytes, 4) != 4)
        return false;

    result = (int32_t) juce::ByteOrder::littleEndianInt (bytes);
    return true;
}

bool readWholeBool (juce::InputStream& in, bool& result)
{
    char c = 0;

    if (in.read (&c, 1) != 1)
        return false;

    result = c != 0;
    return true;
}

bool readWholeFloat (juce::InputStream& in, float& result)
{
    int32_t bits = 0;

    if (! readWholeInt (in, bits))
        return false;

    // writeFloat stores the bits of the float as an int, so they are copied and not converted:
    // 0x3f800000 becomes 1.0f. NaN and infinity fail like a cut-off value, so the settings applied
    // later are finite.
    std::memcpy (&result, &bits, sizeof (result));
    return std::isfinite (result);
}

// Null when the state holds no song model or one of another type. The callers then use a temporary
// SongModelNonAra, so that the block is still written, or read past.
SongModelNonAra* songModelOf (NonAraGlobalState& state)
{
    return dynamic_cast<SongModelNonAra*> (state.songModel.get());
}

// Tells results worth applying from the placeholder that writeClips stores for a clip without any.
// One non-null activation is enough; otherwise the notes or the hidden notes must hold at least
// one entry, so two empty lists count as no data.
bool hasData (const AAudioToPitch::OutputResults& results)
{
    const auto holdsNotes = [] (const std::shared_ptr<NoteEventList>& list) { return list != nullptr && ! list->notes.empty(); };

    for (const auto& entry : results.activations)
        if (entry.second != nullptr)
            return true;

    return holdsNotes (results.notes) || holdsNotes (results.hiddenNotes);
}

// A clip that is read but not yet applied. Only readUnnamedCurrentTrack looks at the track member;
// elsewhere the key of the track being read decides where the clip goes.
struct RestoredClip
{
    juce::String track;   // the key's first part
    juce::String file;
    std::shared_ptr<AAudioToPitch::OutputResults> results;
    bool hasData = false;
};

/** The 13 settings of a track, read whole before any is applied. */
struct GroupSettings
{
    bool showSpectrogram = false, showNotes = false, showMidi = false, showPitchbends = false, playAudio = false, playMidi = false;
    juce::String profile, algorithm;
    float noteStart = 0.0f, midiVol = 0.0f, midiPan = 0.0f, audioVol = 0.0f, audioPan = 0.0f;
};

// The order of the reads is the stream's, not that of the struct's members, and must match
// writePitchGroupSettings value for value. The chain stops at the first value that fails and
// leaves s partly filled, so s may be applied only after true.
bool readGroupSettings (juce::InputStream& in, GroupSettings& s)
{
    return readWholeBool (in, s.showSpectrogram) && readWholeBool (in, s.showNotes) && readWholeBool (in, s.showMidi)
        && readWholeString (in, s.profile) && readWholeString (in, s.algorithm) && readWholeFloat (in, s.noteStart)
        && readWholeBool (in, s.showPitchbends) && readWholeBool (in, s.playAudio) && readWholeBool (in, s.playMidi)
        && readWholeFloat (in, s.midiVol) && readWholeFloat (in, s.midiPan) && readWholeFloat (in, s.audioVol)
        && readWholeFloat (in, s.audioPan);
}

// The index is not checked here: callers pass the group of a track they have just ensured, or one
// they have tested for being negative.
void applyGroupSettings (PitchModel& model, int index, const GroupSettings& s)
{
    // Playing MIDI first: turning it on shows the MIDI layer, which the stored switch may hide.
    model.SetPlayMidi (index, s.playMidi);
    model.SetShowLayer (index, 0, s.showSpectrogram);
    model.SetShowLayer (index, 1, s.showNotes);
    model.SetShowLayer (index, 2, s.showMidi);
    model.SetProfile (index, s.profile.toStdString());
    model.SetPitchAlgoName (index, s.algorithm.toStdString(), false);
    // The only number limited here: a stored 1.4 becomes 1.0 and -0.2 becomes 0. The volumes and
    // pans go to the model as they were read.
    model.SetNoteStart (index, juce::jlimit (0.0f, 1.0f, s.noteStart), true);
    model.SetShowPitchbends (index, s.showPitchbends);
    model.SetPlayAudio (index, s.playAudio);
    model.SetMidiVol (index, s.midiVol);
    model.SetMidiPan (index, s.midiPan);
    model.SetAudioPlayVol (index, s.audioVol);
    model.SetAudioPlayPan (index, s.audioPan);
}

/** Clip count, then each clip's key and results; false when the stream ends inside them. */
bool writeClips (NonAraGlobalState& state, juce::OutputStream& out, const juce::String& trackKey)
{
    // The count and the clips after it come from this one list, so the reader finds as many clips
    // as it is told to expect.
    const auto keys = state.getClipKeys (trackKey);

    if (! out.writeInt ((int) keys.size()))
        return false;

    for (const auto& key : keys)
    {
        if (! out.writeString (key))
            return false;

        std::shared_ptr<const AAudioToPitch::OutputResults> results = state.pitchModel.GetResults (key);

        if (results == nullptr)
        {
            // A clip still waiting for its analysis keeps its place on the song.
            auto empty = std::make_shared<AAudioToPitch::OutputResults>();
            // With no activations and two empty note lists hasData is false when the state is read
            // back, so the clip gets its place on the song but no results are applied to it.
            empty->notes = std::make_shared<NoteEventList>();
            empty->hiddenNotes = std::make_shared<NoteEventList>();
            const auto parts = PitchModel::SplitResultKey (key);

            if (parts.size() >= 2)
            {
                // The captured clip supplies the song times that applyClips later uses for the
                // position and length. When it is not found, the times keep their defaults.
                if (const auto clip = state.findCapturedClip (trackKey, parts[1]))
                {
                    empty->songStart = clip->start;
                    empty->songEnd = clip->end;
                }
            }

            results = empty;
        }

        if (! writeNoteResults (out, results))
        {
            juce::Logger::writeToLog ("ERROR Writing ARA to persist data!");
            return false;
        }
    }

    return true;
}

// Appends the clips to the vector without touching the document. After a failure the vector may
// hold the clips read so far; the callers then drop it, so a track's clips are restored only when
// its whole clip list could be read.
bool readClips (juce::InputStream& in, int32_t version, const juce::String& trackKey, std::vector<RestoredClip>& clips)
{
    int32_t count = 0;

    if (! readWholeInt (in, count) || count < 0)
    {
        juce::Logger::writeToLog ("Plug-in state: the clip count of track " + trackKey + " cannot be read");
        return false;
    }

    // Nothing is reserved from the count, which comes from the stream. A count larger than the
    // stream can serve ends at a key or results block that does not read.
    for (int32_t i = 0; i < count; ++i)
    {
        juce::String key;

        if (! readWholeString (in, key))
        {
            juce::Logger::writeToLog ("Plug-in state: the state ends inside the clips of track " + trackKey);
            return false;
        }

        const auto parts = PitchModel::SplitResultKey (key);
        // The results are read before the clip's name is checked, so that a refused clip is still
        // consumed and the next key is read from the right position.
        auto results = readNoteResults (in, version);

        if (results == nullptr)
        {
            juce::Logger::writeToLog ("Plug-in state: the results of clip " + key + " cannot be read; no clip is restored");
            return false;
        }

        // The second part of the key is the file: "Drums|take1" gives "take1". A key without a
        // second part gives an empty name, which goes through the same check.
        const auto file = parts.size() >= 2 ? parts[1] : juce::String();

        // A name with a folder in it would lead the clip's analysis out of the capture folder.
        if (! CaptureClipFile::isPlainFileName (file))
        {
            juce::Logger::writeToLog ("Plug-in state: clip " + key.quoted() + " is not a plain file name; it is not restored");
            continue;
        }

        clips.push_back ({ parts.size() >= 1 ? parts[0] : juce::String(), file, results, hasData (*results) });
    }

    return true;
}

// Puts the clips on trackKey, whatever track their own keys name. Results come first, for clips
// that have data; then every clip is added as a captured clip, including one still without an
// analysis.
void applyClips (NonAraGlobalState& state, const juce::String& trackKey, const std::vector<RestoredClip>& clips)
{
    for (const auto& clip : clips)
        if (clip.hasData)
            state.applyRestoredResults (clip.file, trackKey, clip.results, 1);

    for (const auto& clip : clips)
    {
        // The source range holds the captured length itself; the difference of the song times
        // can miss it by a rounding step, and the region would then be saved changed.
        const auto& r = *clip.results;
        // A source range of 0 to 2.5 gives 2.5. A placeholder only had its song times set, so when
        // its source range is empty, song times of 10 and 12.5 give the same 2.5.
        const auto length = r.sourceEnd > r.sourceStart ? r.sourceEnd - r.sourceStart : r.songEnd - r.songStart;
        state.addCapturedClip (trackKey, clip.file, r.songStart, length);
    }
}

/** A track key as the note model takes it: not empty and without the "|" of a result key. */
bool isTrackKey (const juce::String& key)
{
    return key.isNotEmpty() && ! key.containsChar ('|');
}

/** The current track's part when its name is not UTF-8: the track is restored under the name its
    clips' keys carry, with its settings, when they all carry one; no track is chosen. False when
    the part is not whole. */
bool readUnnamedCurrentTrack (NonAraGlobalState& state, juce::InputStream& in, int32_t version)
{
    std::vector<RestoredClip> clips;
    GroupSettings settings;

    if (! readClips (in, version, "(name not UTF-8)", clips))
        return false;

    // Before version 3 there are no settings to read, which counts as whole. They are read before
    // the name is decided, because the further tracks start after them even when this track is not
    // restored.
    const auto settingsWhole = version < 3 || readGroupSettings (in, settings);
    // The test for an empty list comes first because front() needs an element. Clips that
    // readClips refused are not in the list and have no say in the name.
    const auto named = ! clips.empty()
                    && std::all_of (clips.begin(), clips.end(), [&] (const RestoredClip& c) { return c.track == clips.front().track; })
                    && isTrackKey (clips.front().track);

    if (! named)
    {
        juce::Logger::writeToLog ("Plug-in state: the current track's name is not UTF-8 text and its clips name no track;"
                                  " its " + juce::String ((int) clips.size()) + " clip(s) are not restored and no track is chosen");
    }
    else
    {
        const auto track = clips.front().track;
        juce::Logger::writeToLog ("Plug-in state: the current track's name is not UTF-8 text; its clips are restored on track "
                                  + track.quoted() + ", the track their keys name, and no track is chosen");
        auto& model = state.pitchModel;
        state.ensureTrack (track);
        model.ClearDrumThresholds (track);

        // Without whole settings the clips are still restored, on the settings the model gives the
        // track.
        if (version >= 3 && settingsWhole)
            applyGroupSettings (model, model.FindGroup (track), settings);

        applyClips (state, track, clips);
    }

    // Up to version 7 the settings end the stream, so a cut there costs nothing more. From version
    // 8 on the further tracks follow, and their start is unknown after settings that broke off.
    return settingsWhole || version < tracksVersion;
}

/** Every track but the current one: key, clips, then whether it has a group and, if so, its
    settings and whether its notes were edited. */
bool writeFurtherTracks (NonAraGlobalState& state, juce::OutputStream& out, const juce::String& current)
{
    juce::StringArray keys;

    // The keys are collected first because their count goes ahead of the tracks. When the current
    // track was written as empty for want of a group, it is still among these if the state lists
    // it, and is stored with "has a group" false.
    for (const auto& entry : state.getTracks())
        if (entry.first != current && isTrackKey (entry.first))
            keys.add (entry.first);

    if (! out.writeInt (keys.size()))
        return false;

    auto& model = state.pitchModel;

    for (const auto& key : keys)
    {
        const auto group = model.FindGroup (key);

        if (! out.writeString (key) || ! writeClips (state, out, key) || ! out.writeBool (group >= 0))
            return false;

        if (group >= 0 && ! (writePitchGroupSettings (model, out, key) && out.writeBool (model.GetNotesEdited (group))))
            return false;
    }

    return true;
}

/** One of the tracks after the current one, read whole before anything of it is applied. */
struct FurtherTrack
{
    juce::String key;
    std::vector<RestoredClip> clips;
    bool hasGroup = false;
    GroupSettings settings;
    bool notesEdited = false;
};

// The settings and the edited flag are in the stream only when hasGroup is true; reading them
// regardless would consume the start of the next track.
bool readFurtherTrack (juce::InputStream& in, int32_t version, FurtherTrack& t)
{
    return readWholeString (in, t.key) && readClips (in, version, t.key, t.clips) && readWholeBool (in, t.hasGroup)
        && (! t.hasGroup || (readGroupSettings (in, t.settings) && readWholeBool (in, t.notesEdited)));
}

bool readFurtherTrackCount (juce::InputStream& in, int32_t& count)
{
    return readWholeInt (in, count) && count >= 0;
}

// Applies one track at a time. When the third of five is cut off, the first two stay restored and
// the result is false.
bool readFurtherTracks (NonAraGlobalState& state, juce::InputStream& in, int32_t version)
{
    int32_t count = 0;

    if (! readFurtherTrackCount (in, count))
    {
        juce::Logger::writeToLog ("Plug-in state: the count of further tracks cannot be read");
        return false;
    }

    auto& model = state.pitchModel;

    for (int32_t i = 0; i < count; ++i)
    {
        FurtherTrack t;

        if (! readFurtherTrack (in, version, t))
        {
            juce::Logger::writeToLog ("Plug-in state: track " + t.key.quoted() + " is not whole; it and the tracks after it are not restored");
            return false;
        }

        // Checked only after the whole track has been read, so that skipping it leaves the stream
        // at the next track.
        if (! isTrackKey (t.key))
        {
            juce::Logger::writeToLog ("Plug-in state: a track key " + t.key.quoted() + " that no track can have; the track is not restored");
            continue;
        }

        // The group must exist before FindGroup can give the index for the settings. A track
        // stored without one is not ensured here; only its clips are applied.
        if (t.hasGroup)
        {
            state.ensureTrack (t.key);
            model.ClearDrumThresholds (t.key);
            applyGroupSettings (model, model.FindGroup (t.key), t.settings);
        }

        applyClips (state, t.key, t.clips);

        // Set after the clips are applied, so that the stored flag is the last value given. The
        // group is looked up again instead of keeping an index across those calls.
        if (t.hasGroup)
            model.SetNotesEdited (model.FindGroup (t.key), t.notesEdited);
    }

    return true;
}

// Builds each clip key from the track's key and the file, not from the stored clip key: "A|take1"
// found under track "B" is listed as "B|take1", the track on which applyClips would put it.
StoredTrack toStoredTrack (const juce::String& key, const std::vector<RestoredClip>& clips)
{
    StoredTrack track { key, {} };

    for (const auto& clip : clips)
        track.clips.emplace_back (key + "|" + clip.file, clip.results);

    return track;
}
} // namespace

//==============================================================================
bool writeNonAraSongState (NonAraGlobalState& state, juce::OutputStream& out, const juce::String& currentTrack)
{
    if (! out.writeInt (currentVersion) || ! out.writeString (songModelBlockName))
        return false;

    // A default song model is written when the state has none, since the readers expect a block
    // here in any case.
    if (auto* song = songModelOf (state))
        song->WriteToStream (out);
    else
        SongModelNonAra().WriteToStream (out);

    // The current track's part keeps the earlier layout, so that an older reader still finds it;
    // one without a group (removed by the user) is no current track to restore.
    const auto current = state.pitchModel.FindGroup (currentTrack) >= 0 ? currentTrack : juce::String();

    // An empty key tells the readers that no clips or settings follow and that the further tracks
    // come next.
    if (! out.writeString (current))
        return false;

    if (current.isNotEmpty())
    {
        if (! writeClips (state, out, current))
            return false;

        writePitchGroupSettings (state.pitchModel, out, current);
    }

    return writeFurtherTracks (state, out, current);
}

bool replacesDocument (juce::InputStream& in)
{
    // The stream must be able to go back to this position, because the check reads past the whole
    // song model block.
    const auto start = in.getPosition();
    int32_t version = 0;
    juce::String name;
    SongModelNonAra discarded;

    // Has to accept the same streams as the checks in readNonAraSongState up to clearDocument; a
    // condition changed in one place belongs in the other too. The song model is read into a
    // temporary, so the document is not touched.
    const auto replaces = readWholeInt (in, version) && version > 0 && readWholeString (in, name) && name == songModelBlockName
                          && discarded.ReadFromStream (in);
    in.setPosition (start);
    return replaces;
}

bool readNonAraSongState (NonAraGlobalState& state, juce::InputStream& in, ZanticNonAraPlaybackRenderer* renderer)
{
    int32_t version = 0;
    juce::String name;

    if (! readWholeInt (in, version) || version <= 0)
    {
        juce::Logger::writeToLog ("Plug-in state: no song state (version " + juce::String (version) + ")");
        return false;
    }

    if (! readWholeString (in, name) || name != songModelBlockName)
    {
        juce::Logger::writeToLog ("Plug-in state: the song state has no song model block");
        return false;
    }

    auto* song = songModelOf (state);
    // Takes the block when the state has no song model of this type, so that the stream still
    // moves on to the current track.
    SongModelNonAra discarded;

    // Past a song model block that does not read, nothing after it lines up.
    if (! (song != nullptr ? *song : discarded).ReadFromStream (in))
    {
        juce::Logger::writeToLog ("Plug-in state: the song model block cannot be read; nothing after it is restored");
        return false;
    }

    // A state whose song model reads replaces the document: what the instance held before goes.
    state.clearDocument();

    juce::String current;

    if (! readWholeString (in, current))
    {
        // The key fails to read either at the end of the stream or on text that is not UTF-8. At
        // the end there is no track to restore and the song model alone counts as a restored
        // state; otherwise the clips still follow and are worth reading.
        if (in.isExhausted())
            return true;

        if (renderer != nullptr)
            renderer->setCurrentTrack ({});

        if (! readUnnamedCurrentTrack (state, in, version))
            return false;
    }
    else if (current.isNotEmpty())
    {
        auto& model = state.pitchModel;

        if (renderer != nullptr)
            renderer->setCurrentTrack (current);

        state.ensureTrack (current);
        // Drum thresholds are not among the 13 stored settings, so they are cleared instead of
        // being carried over under the same key.
        model.ClearDrumThresholds (current);

        std::vector<RestoredClip> clips;

        if (! readClips (in, version, current, clips))
            return false;

        // The settings follow the clips in the stream but are applied before them. If they are not
        // whole, the clips are applied all the same, and only then is it decided whether reading
        // can go on.
        const auto settingsWhole = version < 3 || readPitchGroupSettings (model, in, current);
        applyClips (state, current, clips);

        // Before the further tracks the settings are no longer the stream's last part.
        if (! settingsWhole && version >= tracksVersion)
            return false;
    }

    return version < tracksVersion || readFurtherTracks (state, in, version);
}

bool readStoredTracks (juce::InputStream& in, juce::String& currentTrack, std::vector<StoredTrack>& tracks)
{
    int32_t version = 0;
    juce::String name;

    // The temporary song model serves to move the stream past its block. A current track name that
    // is not UTF-8 ends the reading here, without the fallback to the clips' keys that
    // readNonAraSongState has.
    if (! readWholeInt (in, version) || version <= 0 || ! readWholeString (in, name) || name != songModelBlockName
        || ! SongModelNonAra().ReadFromStream (in) || ! readWholeString (in, currentTrack))
        return false;

    if (currentTrack.isNotEmpty())
    {
        std::vector<RestoredClip> clips;
        GroupSettings settings;

        if (! readClips (in, version, currentTrack, clips))
            return false;

        // Added before the settings are read, so that the track's clips are kept even when its
        // settings are cut off.
        tracks.push_back (toStoredTrack (currentTrack, clips));

        if (version >= 3 && ! readGroupSettings (in, settings))
            return false;
    }

    int32_t count = 0;

    if (version < tracksVersion)
        return true;

    if (! readFurtherTrackCount (in, count))
        return false;

    for (int32_t i = 0; i < count; ++i)
    {
        FurtherTrack t;

        if (! readFurtherTrack (in, version, t))
            return false;

        // Keys are passed on as stored, including one that readFurtherTracks would skip.
        tracks.push_back (toStoredTrack (t.key, t.clips));
    }

    return true;
}

//==============================================================================
bool writePitchGroupSettings (PitchModel& model, juce::OutputStream& out, const juce::String& trackKey)
{
    const auto index = model.FindGroup (trackKey);

    if (index < 0)
        return false;

    // The order and type of these 13 writes are the file format. readGroupSettings reads them by
    // position, so a new or moved value needs a new version and a reader that tells the layouts
    // apart.
    out.writeBool (model.GetGroupBool (index, IDs::ShowSpectrogram));
    out.writeBool (model.GetGroupBool (index, IDs::ShowNotes));
    out.writeBool (model.GetGroupBool (index, IDs::ShowMidi));
    out.writeString (model.GetGroupString (index, IDs::Profile));
    out.writeString (model.GetGroupString (index, IDs::PitchAlgoName));
    out.writeFloat (model.GetGroupFloat (index, IDs::NoteStart));
    out.writeBool (model.GetGroupBool (index, IDs::ShowPitchbends));
    out.writeBool (model.GetGroupBool (index, IDs::PlayAudio));
    out.writeBool (model.GetGroupBool (index, IDs::PlayMidi));
    out.writeFloat (model.GetGroupFloat (index, IDs::MidiVol));
    out.writeFloat (model.GetGroupFloat (index, IDs::MidiPan));
    out.writeFloat (model.GetGroupFloat (index, IDs::AudioPlayVol));
    return out.writeFloat (model.GetGroupFloat (index, IDs::AudioPlayPan));
}

bool readPitchGroupSettings (PitchModel& model, juce::InputStream& in, const juce::String& trackKey)
{
    const auto index = model.FindGroup (trackKey);

    // Returns before anything is read, which leaves the stream at the start of the settings. A
    // caller that wants to read on must make sure of the group first, as readNonAraSongState does
    // with ensureTrack.
    if (index < 0)
        return false;

    GroupSettings settings;

    if (! readGroupSettings (in, settings))
    {
        juce::Logger::writeToLog ("Plug-in state: the settings of track " + trackKey + " are not whole; they keep their values");
        return false;
    }

    applyGroupSettings (model, index, settings);
    return true;
}
} // namespace NonAraSongState
