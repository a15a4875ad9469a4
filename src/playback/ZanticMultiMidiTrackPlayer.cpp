/*
 * Mixes the notes of several tracks into one buffer at a shared song position counted in samples.
 * The map holds the tracks by key, while the active list says which of them sound; a block copies
 * that list under the lock, then renders from the copy without it. The host position is taken
 * first, then the rendering advances it to where the next block is expected. A removed track
 * leaves the active list before it waits in the retired list until no block refers to it.
 */
#include "playback/ZanticMultiMidiTrackPlayer.h"

#include "platform/HostCountIn.h"

#include <algorithm>
#include <cmath>
#include <thread>

ZanticMultiMidiTrackPlayer::ZanticMultiMidiTrackPlayer (SynthFactory* f)
    : factory (f)
{
    active.reserve (64);
}

ZanticMultiMidiTrackPlayer::~ZanticMultiMidiTrackPlayer()
{
    clear();
}

void ZanticMultiMidiTrackPlayer::lockSpinning() noexcept
{
    // Acquire pairs with the release store in unlock, so the holder's changes to the active list
    // are visible here.
    while (lock.exchange (1, std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

void ZanticMultiMidiTrackPlayer::prepareToPlay (int newBlockSize, double newSampleRate)
{
    blockSize = newBlockSize;
    sampleRate = newSampleRate;

    for (auto& [key, track] : tracks)
        track->prepare (blockSize, sampleRate);
}

void ZanticMultiMidiTrackPlayer::releaseResources()
{
    for (auto& [key, track] : tracks)
        if (auto* synth = track->getSynth())
            synth->releaseResources();
}

//==============================================================================
bool ZanticMultiMidiTrackPlayer::followHostPosition (double songSeconds) noexcept
{
    // A time that is not finite, or absurdly far, is no position: the tracks play on as they were.
    if (! zantic::platform::isUsableSongSeconds (songSeconds))
        return false;

    const auto host = (int64_t) std::llround (songSeconds * sampleRate);
    // At 48000 Hz a host time of 10 s is sample 480000: an expected position of 480015 passes as
    // rounding, 480021 is a jump.
    const auto jumped = std::abs (host - position.load()) > 20;

    position = host;

    // A jump left over from a busy lock is still carried out here, even when this block follows on
    // smoothly.
    if (! jumped && ! jumpPending.load())
        return false;

    if (lock.exchange (1, std::memory_order_acquire) != 0)
    {
        jumpPending = true;
        return jumped;
    }

    jumpPending = false;
    restartActiveTracksAt (host);
    unlock();
    return true;
}

void ZanticMultiMidiTrackPlayer::restartActiveTracksAt (int64_t songSample) noexcept
{
    for (auto& track : active)
    {
        // In JUCE channel 0 stands for all channels, and false cuts the voices without a release
        // tail.
        if (auto* synth = track->getSynth())
            for (int channel = 0; channel < 16; ++channel)
                synth->getSynthesiser().allNotesOff (channel, false);

        track->requestSeek (songSample);
    }
}

void ZanticMultiMidiTrackPlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Stays 0 when the lock is busy: nothing is rendered, but the position below still advances,
    // so the next host time is not taken for a jump.
    size_t count = 0;

    if (lock.exchange (1, std::memory_order_acquire) == 0)
    {
        // A jump that found the lock busy must not wait a block: the tracks would only be moved,
        // striking every note jumped over at once or leaving the old ones ringing.
        if (jumpPending.exchange (false))
            restartActiveTracksAt (position.load());

        count = std::min (active.size(), renderList.size());
        // The copied references keep the tracks alive after the unlock, even if the message thread
        // removes them during the block.
        std::copy (active.begin(), active.begin() + (std::ptrdiff_t) count, renderList.begin());
        unlock();
    }

    const auto blockStart = position.load();

    for (size_t i = 0; i < count; ++i)
    {
        // A track that missed blocks (busy lock) catches up here; the notes it skipped come out
        // at the start of this block rather than late for the rest of the song.
        if (renderList[i]->getPosition() != blockStart)
            renderList[i]->setPosition (blockStart);

        renderList[i]->render (info);
    }

    // Only references drop here: every track is also held by the active list or the retired list.
    for (size_t i = 0; i < count; ++i)
        renderList[i].reset();

    position += info.numSamples;
}

//==============================================================================
void ZanticMultiMidiTrackPlayer::retire (std::shared_ptr<MidiTrack> track)
{
    if (track != nullptr)
        retired.push_back (std::move (track));
}

void ZanticMultiMidiTrackPlayer::freeRetired()
{
    // A count of 1 is our own: the track left the active list under the lock, so no block can
    // take it up again.
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [] (const std::shared_ptr<MidiTrack>& t) { return t.use_count() == 1; }),
                   retired.end());
}

void ZanticMultiMidiTrackPlayer::addTrack (const juce::String& key, std::shared_ptr<MidiTrack> track)
{
    if (track == nullptr)
        return;

    removeTrack (key);

    // Before the first prepareToPlay the rate is 0; that call then prepares the tracks already in
    // the map.
    if (sampleRate > 0.0)
        track->prepare (blockSize, sampleRate);

    tracks[key] = std::move (track);
    setTrackActive (key, false);
}

void ZanticMultiMidiTrackPlayer::removeTrack (const juce::String& key)
{
    const auto found = tracks.find (key);

    if (found == tracks.end())
        return;

    // Must come first: it finds the track through its map entry, and freeRetired relies on retired
    // tracks having left the active list.
    setTrackActive (key, false);
    retire (std::move (found->second));
    tracks.erase (found);
    freeRetired();
}

void ZanticMultiMidiTrackPlayer::setTrackActive (const juce::String& key, bool shouldBeActive)
{
    const auto found = tracks.find (key);

    if (found == tracks.end())
        return;

    auto track = found->second;

    if (isTrackActive (key) == shouldBeActive)
        return;

    if (shouldBeActive)
    {
        // Placed before it joins the active list, so no block renders it from an old place:
        // position 96000 at 48000 Hz seeks to 2.0 s.
        track->seek (sampleRate > 0.0 ? (double) position.load() / sampleRate : 0.0);
        track->setPlayState (MidiTrack::statePlaying);

        lockSpinning();
        active.push_back (track);
        unlock();
    }
    else
    {
        track->setPlayState (MidiTrack::stateStopped);

        lockSpinning();
        // The find cannot miss, as isTrackActive has just found the track and only the message
        // thread changes this list.
        active.erase (std::find (active.begin(), active.end(), track));
        unlock();
    }

    freeRetired();
}

bool ZanticMultiMidiTrackPlayer::isTrackActive (const juce::String& key) const
{
    const auto found = tracks.find (key);
    // Read without the lock, which is sound on the message thread only: the audio thread never
    // adds or removes entries.
    return found != tracks.end() && std::find (active.begin(), active.end(), found->second) != active.end();
}

void ZanticMultiMidiTrackPlayer::removeTracksWithPrefix (const juce::String& trackKey)
{
    // The separator keeps "T1" from also matching the keys of "T10".
    const auto prefix = trackKey + "|";
    // Keys are gathered first because removeTrack erases from the map, which would invalidate the
    // loop's iterator.
    juce::StringArray keys;

    for (const auto& [key, track] : tracks)
        if (key.startsWith (prefix))
            keys.add (key);

    for (const auto& key : keys)
        removeTrack (key);
}

void ZanticMultiMidiTrackPlayer::clear()
{
    lockSpinning();
    auto old = std::move (active);
    active.clear();
    unlock();

    for (auto& t : old)
        retire (std::move (t));

    for (auto& [key, track] : tracks)
        retire (std::move (track));

    tracks.clear();
    freeRetired();
}

std::shared_ptr<MidiTrack> ZanticMultiMidiTrackPlayer::getTrack (const juce::String& key) const
{
    const auto found = tracks.find (key);
    return found != tracks.end() ? found->second : nullptr;
}

void ZanticMultiMidiTrackPlayer::renameTrack (const juce::String& oldKey, const juce::String& newKey)
{
    if (oldKey == newKey)
        return;

    const auto found = tracks.find (oldKey);

    if (found == tracks.end())
        return;

    auto track = std::move (found->second);
    tracks.erase (found);

    if (const auto existing = tracks.find (newKey); existing != tracks.end())
    {
        if (existing->second != track)
            removeTrack (newKey);
    }

    // The active list holds tracks, not keys, so a sounding track plays on through the rename.
    tracks[newKey] = std::move (track);
}
