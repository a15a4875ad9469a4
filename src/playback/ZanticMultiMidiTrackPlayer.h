#pragma once

#include "playback/MidiTrack.h"
#include "playback/SynthFactory.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

/** The note tracks of one song track, one MidiTrack per region (or captured clip) keyed by
    its result key, rendered in time with the host.

    Message thread: adding, removing, activating tracks, prepareToPlay. Audio thread:
    getNextAudioBlock and followHostPosition. The active list is guarded by a spin lock that the
    audio thread tries once per block (a miss renders no tracks for that block) and the message
    thread spins on. Tracks the audio thread may still hold are freed on the message thread.
*/
class ZanticMultiMidiTrackPlayer  : public juce::AudioSource
{
public:
    /** How many tracks can sound at once. */
    static constexpr size_t maxActiveTracks = 1024;

    /** @param factory  not owned; may be null */
    explicit ZanticMultiMidiTrackPlayer (SynthFactory* factory);
    ~ZanticMultiMidiTrackPlayer() override;

    void prepareToPlay (int blockSize, double sampleRate) override;
    void releaseResources() override;
    /** Adds the active tracks' notes onto what the buffer holds, then advances the position. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

    /** Audio thread, before getNextAudioBlock: takes the host's song time as the position of
        the coming block. A move of more than 20 samples from where the player expected to be is
        a jump (a loop, a locate, playback resumed elsewhere): every active track is silenced at
        once and finds its place in the notes again, so nothing hangs and nothing is struck
        twice. A jump that meets a busy lock is handled by the first getNextAudioBlock that takes
        the lock, before any track plays on. A time that is not finite or beyond
        zantic::platform::maxHostSongSeconds is ignored. Returns true for a jump. */
    bool followHostPosition (double songSeconds) noexcept;

    //==============================================================================
    /** Replaces any track under the key; the new track is prepared and left inactive. */
    void addTrack (const juce::String& key, std::shared_ptr<MidiTrack> track);
    void removeTrack (const juce::String& key);
    void setTrackActive (const juce::String& key, bool shouldBeActive);
    bool isTrackActive (const juce::String& key) const;
    /** Removes every track whose key begins with the track key and "|". */
    void removeTracksWithPrefix (const juce::String& trackKey);
    /** Empties the active list and the map. */
    void clear();

    std::shared_ptr<MidiTrack> getTrack (const juce::String& key) const;
    const std::map<juce::String, std::shared_ptr<MidiTrack>>& getTracks() const noexcept   { return tracks; }
    /** Moves a track to another key, replacing any track there. */
    void renameTrack (const juce::String& oldKey, const juce::String& newKey);

    /** Message thread: holds the active list, so that no block renders any track meanwhile. */
    class ScopedActiveListLock
    {
    public:
        explicit ScopedActiveListLock (ZanticMultiMidiTrackPlayer& p) noexcept   : player (p)   { player.lockSpinning(); }
        ~ScopedActiveListLock() noexcept   { player.unlock(); }

    private:
        ZanticMultiMidiTrackPlayer& player;
        JUCE_DECLARE_NON_COPYABLE (ScopedActiveListLock)
    };

    SynthFactory* getFactory() const noexcept   { return factory; }
    double getSampleRate() const noexcept       { return sampleRate; }
    int getBlockSize() const noexcept           { return blockSize; }
    int64_t getPosition() const noexcept        { return position.load(); }
    void setPosition (int64_t songSample) noexcept   { position = songSample; }

private:
    SynthFactory* factory;   // not owned
    double sampleRate = 0.0;
    int blockSize = 512;
    std::atomic<int64_t> position { 0 };
    std::atomic<int32_t> lock { 0 };
    std::map<juce::String, std::shared_ptr<MidiTrack>> tracks;
    std::vector<std::shared_ptr<MidiTrack>> active;

    // Audio thread only: the tracks of the current block, copied under the lock.
    std::array<std::shared_ptr<MidiTrack>, maxActiveTracks> renderList;
    std::atomic<bool> jumpPending { false };

    // Deactivated tracks wait here until no block holds them, so the audio thread never frees one.
    std::vector<std::shared_ptr<MidiTrack>> retired;

    void lockSpinning() noexcept;
    void unlock() noexcept   { lock.store (0, std::memory_order_release); }
    /** Under the lock: silences every active track and has it find its place at the song sample. */
    void restartActiveTracksAt (int64_t songSample) noexcept;
    void retire (std::shared_ptr<MidiTrack> track);
    void freeRetired();

    JUCE_DECLARE_NON_COPYABLE (ZanticMultiMidiTrackPlayer)
};
