#pragma once

#include "model/NoteEventList.h"
#include "playback/CtSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

/** The notes of one region or captured clip, turned into MIDI at the right sample offsets and
    played through the track's own sampler, with volume and pan.

    Note times are seconds of the region's source; the time offset moves them onto the song's
    time line, counted in samples at the track's sample rate. A note at song time t sounds from
    sample round (t * rate).

    Message thread: setNotes, seek, playNotesFrom, setPlayState, setPan, volume, setSynth (only
    before the track joins a player). Audio thread: renderMidi, render, requestSeek. Nothing here
    waits on the audio thread: each lock is tried once and a miss skips the block's events.
*/
class MidiTrack
{
public:
    enum PlayState { stateNew = 0, statePlaying = 1, stateStopped = 2 };

    MidiTrack();
    ~MidiTrack();

    /** Sizes the scratch buffer and prepares the synthesiser. Not on the audio thread. */
    void prepare (int blockSize, double sampleRate);

    /** Stopping sends all-notes-off without tail-off first. */
    void setPlayState (int state);
    int getPlayState() const noexcept   { return playState.load(); }

    /** Installs a note list (may be null); the next render finds its place again. */
    void setNotes (std::shared_ptr<NoteEventList> notes, double timeOffsetSeconds);
    /** Moves to a song time; when the note list is busy the next render finds the place. */
    void seek (double songSeconds);
    /** Silences the synthesiser, then setNotes and seek. */
    void playNotesFrom (std::shared_ptr<NoteEventList> notes, double timeOffsetSeconds, double songSeconds);
    /** Audio thread: moves to a song position; the next render finds the place in the notes. */
    void requestSeek (int64_t songSample) noexcept;
    /** Audio thread: moves the position without looking the notes up again, so the events
        between the old and the new position come out at once (forward) or not again (back). */
    void setPosition (int64_t songSample) noexcept;

    /** -1 (left) .. 1 (right), equal-power. */
    void setPan (float pan);
    float getPan() const noexcept         { return pan; }
    std::atomic<float> volume { 1.0f };
    float getLeftGain() const noexcept    { return leftGain.load(); }
    float getRightGain() const noexcept   { return rightGain.load(); }

    void setSynth (std::unique_ptr<CtSynth> newSynth);
    CtSynth* getSynth() const noexcept    { return synth.get(); }

    int64_t getPosition() const noexcept  { return position.load(); }
    double getSampleRate() const noexcept { return sampleRate; }
    /** Song seconds of the next block; 0 before prepare. */
    double getPositionSeconds() const noexcept;
    int getBlockSize() const noexcept     { return blockSize; }
    double getSynthSampleRate() const noexcept   { return synthSampleRate; }

    //==============================================================================
    /** Audio thread: adds the events of the next numSamples to the buffer (offsets 0 .. n - 1)
        and advances the position, whether or not the notes could be read. */
    void renderMidi (juce::MidiBuffer& midi, int numSamples) noexcept;

    /** Audio thread: renders the next block of notes and adds it to the buffer's region. */
    void render (const juce::AudioSourceChannelInfo& info) noexcept;

private:
    std::atomic<int32_t> lock { 0 };
    std::shared_ptr<NoteEventList> notes;
    std::atomic<int> playState { stateNew };
    double sampleRate = 0.0;
    double timeOffset = 0.0;
    std::atomic<bool> seekPending { true };
    std::atomic<int32_t> nextNoteOn { 0 }, nextNoteOff { 0 };
    std::atomic<int64_t> position { 0 };
    uint32_t lastChangeStamp = 0;
    std::unique_ptr<CtSynth> synth;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midiBuffer, chunkMidi;
    std::atomic<float> leftGain { 0.70710678f }, rightGain { 0.70710678f };
    float pan = 0.0f;
    int blockSize = 512;
    double synthSampleRate = 44100.0;

    bool tryLock() noexcept   { return lock.exchange (1, std::memory_order_acquire) == 0; }
    void unlock() noexcept    { lock.store (0, std::memory_order_release); }
    void allNotesOff() noexcept;
    /** Song sample of a note time, rounded to the nearest sample. */
    int64_t toSample (float noteSeconds) const noexcept;
    /** The first note-on and note-off at or after the song sample; notes must be locked. */
    std::pair<int, int> findPlayPositions (int64_t songSample) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (MidiTrack)
};
