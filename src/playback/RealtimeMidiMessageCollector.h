#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>

/** Gathers live note messages (an on-screen keyboard and a MIDI input) for a synthesiser that
    runs as an audio source, and spreads them over the next block the way
    juce::MidiMessageCollector does, but without locks: every producer writes its own
    preallocated single-producer queue, and a full queue refuses the message and costs an
    all-notes-off at the next block instead of a wait. MIDI input is mirrored back into the
    keyboard state on the message thread so that a keyboard display shows what was played.

    Owned by its synthesiser; keyboard notes are collected only once setEnabled (true) was called.
*/
class alignas (64) RealtimeMidiMessageCollector  : public juce::MidiInputCallback,
                                                   public juce::MidiKeyboardState::Listener,
                                                   public juce::AsyncUpdater
{
public:
    /** A message stamped with the high-resolution clock, in seconds. */
    struct TimedMessage
    {
        double timeSeconds = 0.0;
        uint8_t bytes[3] {};
        uint8_t numBytes = 0;
    };

    /** One producer, one consumer, 511 messages at most; never allocates after construction. */
    class Queue
    {
    public:
        bool push (const TimedMessage&) noexcept;
        bool pop (TimedMessage&) noexcept;
        /** Consumer side. */
        void clear() noexcept;
        int size() const noexcept   { return fifo.getNumReady(); }

    private:
        static constexpr int numSlots = 512;
        juce::AbstractFifo fifo { numSlots };
        std::array<TimedMessage, numSlots> slots;
    };

    /** @param keyboardState  may be null; not owned, must outlive the collector */
    explicit RealtimeMidiMessageCollector (juce::MidiKeyboardState* keyboardState);
    ~RealtimeMidiMessageCollector() override;

    void setEnabled (bool shouldCollectKeyboard) noexcept   { enabled = shouldCollectKeyboard; }

    /** Before the first block, from the owner's prepare. */
    void reset (double sampleRate);

    /** Audio thread: fills the buffer with the messages that arrived since the previous block,
        at sample positions 0 .. numSamples - 1. The caller clears the buffer first. A block without
        samples takes nothing: the messages wait for the next block. */
    void collectBlock (juce::MidiBuffer& midi, int numSamples) noexcept;

    /** Audio thread: moves one queue's messages into the buffer. lastBlockSeconds is the clock
        time of the previous block, elapsedSamples the samples that have passed since then. Without
        samples the queue is left as it is. */
    void collect (Queue& queue, juce::MidiBuffer& midi, int numSamples,
                  double lastBlockSeconds, int elapsedSamples) noexcept;

    //==============================================================================
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
    void handleAsyncUpdate() override;

    Queue& getKeyboardQueue() noexcept   { return keyboardQueue; }
    Queue& getInputQueue() noexcept      { return inputQueue; }

    /** The high-resolution clock in milliseconds. */
    static double nowMilliseconds() noexcept;

private:
    juce::MidiKeyboardState* keyboardState;   // not owned
    Queue keyboardQueue, inputQueue, keyboardMirrorQueue, inputMirrorQueue;
    std::atomic<bool> renderOverflow { false }, mirrorOverflow { false };
    bool enabled = false;
    double sampleRate = 0.0;
    double lastCallbackMs = 0.0;
    bool updatingKeyboard = false;

    void pushNote (bool on, int midiChannel, int midiNoteNumber, float velocity);
    void applyMirror (Queue&);

    JUCE_DECLARE_NON_COPYABLE (RealtimeMidiMessageCollector)
};
