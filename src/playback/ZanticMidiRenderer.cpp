/*
 * Keeps a player's MIDI tracks in line with the pitch model and mixes the audio that belongs to
 * them. Model callbacks add, reload or remove one track per region under the key "track|region",
 * and drumKinds remembers for which kind of synthesiser each was set up. Play switches, volume and
 * balance are stored by the callbacks and read again in each block by applyRegionAudioMix and
 * renderNotes.
 */
#include "playback/ZanticMidiRenderer.h"

#include "model/Identifiers.h"

ZanticMidiRenderer::ZanticMidiRenderer (PitchModel* m, SynthFactory* factory, TrackFilter trackFilter)
    : model (m), filter (std::move (trackFilter)),
      player (std::make_unique<ZanticMultiMidiTrackPlayer> (factory))
{
    jassert (filter != nullptr);

    if (model != nullptr)
        model->addListener (this);
}

ZanticMidiRenderer::~ZanticMidiRenderer()
{
    // Stop listening first, so that no model callback reaches the player while it is being
    // emptied.
    if (model != nullptr)
        model->removeListener (this);

    player->clear();
    player.reset();
}

//==============================================================================
bool ZanticMidiRenderer::syncTrackSettings (const juce::String& trackKey)
{
    // Copies the stored settings of a track into the renderer; an unknown track changes nothing
    // and returns false.
    const auto group = model->FindGroup (trackKey);

    if (group < 0)
        return false;

    playAudio = model->GetGroupBool (group, IDs::PlayAudio);
    audioVolume = model->GetGroupFloat (group, IDs::AudioPlayVol);
    balance.setBalance (model->GetGroupFloat (group, IDs::AudioPlayPan));
    playMidi = model->GetGroupBool (group, IDs::PlayMidi);
    // MIDI volume and pan go through the change callbacks, which check the filter and set them on
    // the tracks the player holds at this moment.
    midiVolChanged (trackPart (trackKey), model->GetGroupFloat (group, IDs::MidiVol));
    midiPanChanged (trackPart (trackKey), model->GetGroupFloat (group, IDs::MidiPan));
    return true;
}

void ZanticMidiRenderer::installSynth (const juce::String& resultKey, MidiTrack& track, bool drums)
{
    if (auto* factory = player->getFactory())
    {
        track.setSynth (factory->createSynth (drums ? "drums" : "piano"));

        // The factory gives null without a format manager, and the track then stays without a
        // synthesiser.
        if (auto* synth = track.getSynth())
            synth->prepareToPlay (track.getBlockSize(), track.getSynthSampleRate());
    }

    // Recorded even if no synthesiser was made, because reloadRegionTrack compares against it.
    drumKinds[resultKey] = drums;
}

void ZanticMidiRenderer::addRegionTrack (const juce::String& resultKey)
{
    // A second placement of the same region keeps the existing track.
    if (player->getTrack (resultKey) != nullptr)
        return;

    auto track = std::make_shared<MidiTrack>();
    const auto results = model->GetResults (resultKey);

    // The offset moves source times to song times: songStart 10 and sourceStart 2 give 8.
    if (results != nullptr)
        track->playNotesFrom (results->notes, results->songStart - results->sourceStart, track->getPositionSeconds());

    const auto drums = results != nullptr ? results->isDrums : model->IsDrumsGroup (model->FindGroup (resultKey));

    installSynth (resultKey, *track, drums);
    // The track must be in the player before syncTrackSettings runs, since volume and pan reach
    // only tracks found there.
    player->addTrack (resultKey, track);
    player->setTrackActive (resultKey, true);
    syncTrackSettings (trackPart (resultKey));
}

void ZanticMidiRenderer::removeRegionTrack (const juce::String& resultKey)
{
    player->removeTrack (resultKey);
    drumKinds.erase (resultKey);
}

// Swaps only the notes while the kind of instrument is unchanged. When a region turns from piano
// to drums or back, the track is rebuilt with the other sample set. Missing tracks or results are
// ignored.
void ZanticMidiRenderer::reloadRegionTrack (const juce::String& resultKey)
{
    auto track = player->getTrack (resultKey);
    const auto results = model->GetResults (resultKey);

    if (track == nullptr || results == nullptr)
        return;

    const auto offset = results->songStart - results->sourceStart;
    const auto kind = drumKinds.find (resultKey);

    if (kind != drumKinds.end() && kind->second == results->isDrums)
    {
        track->playNotesFrom (results->notes, offset, track->getPositionSeconds());
        return;
    }

    // What the listener would notice is saved before removal: active state, volume, pan and
    // position. The new track gets its settings, synthesiser and notes before the player sees it
    // under the same key.
    const auto wasActive = player->isTrackActive (resultKey);
    const auto volume = track->volume.load();
    const auto pan = track->getPan();
    const auto seconds = track->getPositionSeconds();
    player->removeTrack (resultKey);

    auto rebuilt = std::make_shared<MidiTrack>();
    rebuilt->volume = volume;
    rebuilt->setPan (pan);
    installSynth (resultKey, *rebuilt, results->isDrums);
    rebuilt->playNotesFrom (results->notes, offset, seconds);
    player->addTrack (resultKey, rebuilt);

    if (wasActive)
        player->setTrackActive (resultKey, true);
}

void ZanticMidiRenderer::renameRegionTrack (const juce::String& oldKey, const juce::String& newKey)
{
    if (oldKey == newKey)
        return;

    player->renameTrack (oldKey, newKey);

    if (const auto kind = drumKinds.find (oldKey); kind != drumKinds.end())
    {
        // Copied first, because erasing the entry invalidates the iterator.
        const auto drums = kind->second;
        drumKinds.erase (kind);
        drumKinds[newKey] = drums;
    }
}

void ZanticMidiRenderer::reloadRegionIfAccepted (const juce::String& trackKey, const juce::String& regionKey)
{
    if (accepts (trackKey))
        reloadRegionTrack (trackKey + "|" + regionKey);
}

bool ZanticMidiRenderer::isDrumTrack (const juce::String& resultKey) const
{
    // A key that was never installed counts as not drums.
    const auto kind = drumKinds.find (resultKey);
    return kind != drumKinds.end() && kind->second;
}

//==============================================================================
void ZanticMidiRenderer::applyRegionAudioMix (const juce::AudioSourceChannelInfo& info, bool hostPlaying) noexcept
{
    // Read once, so that the silence test and the gain use the same value even if the volume
    // changes meanwhile.
    const auto volume = audioVolume.load();

    if (! hostPlaying || ! playAudio.load() || volume == 0.0f)
    {
        info.clearActiveBufferRegion();
        return;
    }

    auto& buffer = *info.buffer;
    const auto channels = buffer.getNumChannels();

    // Gain is applied to the first two channels at most; a volume of exactly 1 needs no pass over
    // the samples.
    if (volume != 1.0f)
        for (int ch = 0; ch < std::min (channels, 2); ++ch)
            buffer.applyGain (ch, info.startSample, info.numSamples, volume);

    // Balance needs a stereo pair, so mono is left alone, and the centre position is skipped as it
    // changes nothing.
    if (channels >= 2 && balance.getBalance() != 0.0f)
        balance.process (buffer.getWritePointer (0, info.startSample), buffer.getWritePointer (1, info.startSample),
                         info.numSamples);
}

void ZanticMidiRenderer::renderNotes (juce::AudioBuffer<float>& buffer, double blockStartSeconds) noexcept
{
    // With MIDI off the buffer keeps its content and the player is not moved. Once it is on again,
    // the next block passes the host position anew.
    if (! playMidi.load())
        return;

    // The position is set before rendering, so the block's notes are taken from where the host is.
    player->followHostPosition (blockStartSeconds);
    player->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
}

//==============================================================================
void ZanticMidiRenderer::groupRemoved (juce::String group)
{
    if (! accepts (group))
        return;

    // The separator keeps similar names apart: removing "Vox" must not drop the kinds of "Vox2|a".
    const auto prefix = group + "|";

    // erase returns the following entry, so the loop advances itself in both cases.
    for (auto it = drumKinds.begin(); it != drumKinds.end();)
        it = it->first.startsWith (prefix) ? drumKinds.erase (it) : std::next (it);

    player->removeTracksWithPrefix (group);
}

void ZanticMidiRenderer::regionPlaced (const juce::String& track, const juce::String& region, double, double)
{
    if (accepts (track))
        addRegionTrack (track + "|" + region);
}

void ZanticMidiRenderer::regionRemoved (const juce::String& track, const juce::String& region)
{
    if (accepts (track))
        removeRegionTrack (track + "|" + region);
}

void ZanticMidiRenderer::resultsChanged (juce::String resultKey, bool, bool)
{
    // No filter check is needed: reloadRegionTrack returns when the player has no track under this
    // key.
    reloadRegionTrack (resultKey);
}

void ZanticMidiRenderer::regionNotesChanged (const juce::String& track, juce::String resultKey)
{
    if (accepts (track))
        reloadRegionTrack (resultKey);
}

void ZanticMidiRenderer::playAudioChanged (juce::String group, bool on)
{
    if (accepts (group))
        playAudio = on;
}

void ZanticMidiRenderer::playMidiChanged (juce::String group, bool on)
{
    if (accepts (group))
        playMidi = on;
}

void ZanticMidiRenderer::midiVolChanged (juce::String group, float value)
{
    if (! accepts (group))
        return;

    // Set on each track in the player, whichever region it plays. The value is not stored here; a
    // track added later gets it from the model through syncTrackSettings.
    for (auto& [key, track] : player->getTracks())
        track->volume = value;
}

void ZanticMidiRenderer::midiPanChanged (juce::String group, float value)
{
    if (! accepts (group))
        return;

    for (auto& [key, track] : player->getTracks())
        track->setPan (value);
}

void ZanticMidiRenderer::audioPlayVolChanged (juce::String group, float value)
{
    // Only stored; the next call of applyRegionAudioMix picks it up.
    if (accepts (group))
        audioVolume = value;
}

void ZanticMidiRenderer::audioPlayPanChanged (juce::String group, float value)
{
    if (accepts (group))
        balance.setBalance (value);
}
