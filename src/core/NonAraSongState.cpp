#include "core/NonAraSongState.h"
#include "core/NonAraGlobalState.h"
#include "core/StoredAnalysisResults.h"
#include "model/Identifiers.h"
#include "model/SongModelNonAra.h"
#include "playback/ZanticNonAraPlaybackRenderer.h"

#include <cmath>
#include <cstring>

namespace NonAraSongState
{
namespace
{
const char* const songModelBlockName = "SongModel";

// Reads that tell a value cut off by the end of the stream from a value that is really there,
// so that a truncated state is never applied as zeros and empty names.
bool readWholeString (juce::InputStream& in, juce::String& result)
{
    juce::MemoryOutputStream bytes;

    for (;;)
    {
        char c = 0;

        if (in.read (&c, 1) != 1)
            return false;

        if (c == 0)
            break;

        bytes.writeByte (c);
    }

    result = bytes.toUTF8();
    return true;
}

bool readWholeInt (juce::InputStream& in, int32_t& result)
{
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

    std::memcpy (&result, &bits, sizeof (result));
    return std::isfinite (result);
}

SongModelNonAra* songModelOf (NonAraGlobalState& state)
{
    return dynamic_cast<SongModelNonAra*> (state.songModel.get());
}

bool hasData (const AAudioToPitch::OutputResults& results)
{
    const auto holdsNotes = [] (const std::shared_ptr<NoteEventList>& list) { return list != nullptr && ! list->notes.empty(); };

    for (const auto& entry : results.activations)
        if (entry.second != nullptr)
            return true;

    return holdsNotes (results.notes) || holdsNotes (results.hiddenNotes);
}

struct RestoredClip
{
    juce::String file;
    std::shared_ptr<AAudioToPitch::OutputResults> results;
    bool hasData = false;
};
} // namespace

//==============================================================================
bool writeNonAraSongState (NonAraGlobalState& state, juce::OutputStream& out, const juce::String& currentTrack)
{
    if (! out.writeInt (currentVersion) || ! out.writeString (songModelBlockName))
        return false;

    if (auto* song = songModelOf (state))
        song->WriteToStream (out);
    else
        SongModelNonAra().WriteToStream (out);

    if (! out.writeString (currentTrack))
        return false;

    if (currentTrack.isEmpty())
        return true;

    auto& model = state.pitchModel;
    const auto keys = state.getClipKeys (currentTrack);

    if (! out.writeInt ((int) keys.size()))
        return false;

    for (const auto& key : keys)
    {
        if (! out.writeString (key))
            return false;

        std::shared_ptr<const AAudioToPitch::OutputResults> results = model.GetResults (key);

        if (results == nullptr)
        {
            // A clip still waiting for its analysis keeps its place on the song.
            auto empty = std::make_shared<AAudioToPitch::OutputResults>();
            empty->notes = std::make_shared<NoteEventList>();
            empty->hiddenNotes = std::make_shared<NoteEventList>();
            const auto parts = PitchModel::SplitResultKey (key);

            if (parts.size() >= 2)
            {
                if (const auto clip = state.findCapturedClip (currentTrack, parts[1]))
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

    writePitchGroupSettings (model, out, currentTrack);
    return true;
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
    SongModelNonAra discarded;

    // Past a song model block that does not read, nothing after it lines up.
    if (! (song != nullptr ? *song : discarded).ReadFromStream (in))
    {
        juce::Logger::writeToLog ("Plug-in state: the song model block cannot be read; nothing after it is restored");
        return false;
    }

    juce::String current;

    if (! readWholeString (in, current) || current.isEmpty())
        return true;

    auto& model = state.pitchModel;

    if (renderer != nullptr)
        renderer->setCurrentTrack (current);

    state.ensureTrack (current);
    model.ClearDrumThresholds (current);

    int32_t count = 0;

    if (! readWholeInt (in, count) || count < 0)
    {
        juce::Logger::writeToLog ("Plug-in state: the clip count of track " + current + " cannot be read");
        return false;
    }

    std::vector<RestoredClip> clips;

    for (int32_t i = 0; i < count; ++i)
    {
        juce::String key;

        if (! readWholeString (in, key))
        {
            juce::Logger::writeToLog ("Plug-in state: the state ends inside the clips of track " + current);
            return false;
        }

        const auto parts = PitchModel::SplitResultKey (key);
        auto results = readNoteResults (in, version);

        if (results == nullptr)
        {
            juce::Logger::writeToLog ("Plug-in state: the results of clip " + key + " cannot be read; no clip is restored");
            return false;
        }

        clips.push_back ({ parts.size() >= 2 ? parts[1] : juce::String(), results, hasData (*results) });
    }

    if (version >= 3)
        readPitchGroupSettings (model, in, current);

    for (const auto& clip : clips)
        if (clip.hasData)
            state.applyRestoredResults (clip.file, current, clip.results, 1);

    for (const auto& clip : clips)
    {
        // The source range holds the captured length itself; the difference of the song times
        // can miss it by a rounding step, and the region would then be saved changed.
        const auto& r = *clip.results;
        const auto length = r.sourceEnd > r.sourceStart ? r.sourceEnd - r.sourceStart : r.songEnd - r.songStart;
        state.addCapturedClip (current, clip.file, r.songStart, length);
    }

    return true;
}

//==============================================================================
bool writePitchGroupSettings (PitchModel& model, juce::OutputStream& out, const juce::String& trackKey)
{
    const auto index = model.FindGroup (trackKey);

    if (index < 0)
        return false;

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

    if (index < 0)
        return false;

    bool showSpectrogram = false, showNotes = false, showMidi = false, showPitchbends = false, playAudio = false, playMidi = false;
    juce::String profile, algorithm;
    float noteStart = 0.0f, midiVol = 0.0f, midiPan = 0.0f, audioVol = 0.0f, audioPan = 0.0f;

    const auto whole = readWholeBool (in, showSpectrogram) && readWholeBool (in, showNotes) && readWholeBool (in, showMidi)
                    && readWholeString (in, profile) && readWholeString (in, algorithm) && readWholeFloat (in, noteStart)
                    && readWholeBool (in, showPitchbends) && readWholeBool (in, playAudio) && readWholeBool (in, playMidi)
                    && readWholeFloat (in, midiVol) && readWholeFloat (in, midiPan) && readWholeFloat (in, audioVol)
                    && readWholeFloat (in, audioPan);

    if (! whole)
    {
        juce::Logger::writeToLog ("Plug-in state: the settings of track " + trackKey + " are not whole; they keep their values");
        return false;
    }

    // Playing MIDI first: turning it on shows the MIDI layer, which the stored switch may hide.
    model.SetPlayMidi (index, playMidi);
    model.SetShowLayer (index, 0, showSpectrogram);
    model.SetShowLayer (index, 1, showNotes);
    model.SetShowLayer (index, 2, showMidi);
    model.SetProfile (index, profile.toStdString());
    model.SetPitchAlgoName (index, algorithm.toStdString(), false);
    model.SetNoteStart (index, juce::jlimit (0.0f, 1.0f, noteStart), true);
    model.SetShowPitchbends (index, showPitchbends);
    model.SetPlayAudio (index, playAudio);
    model.SetMidiVol (index, midiVol);
    model.SetMidiPan (index, midiPan);
    model.SetAudioPlayVol (index, audioVol);
    model.SetAudioPlayPan (index, audioPan);
    return true;
}
} // namespace NonAraSongState
