/*
 * Carries live notes from the keyboard listener and the MIDI input callback to the audio thread,
 * and shows input notes on the keyboard state. Producers stamp their messages and push them to a
 * queue; collectBlock pops both render queues and turns arrival times into sample positions. Input
 * notes also go to a mirror queue, which handleAsyncUpdate drains on the message thread. A refused
 * push raises a flag, and the draining side then empties its queues and releases the notes. reset
 * sets the sample rate and start time that collectBlock relies on.
 */
#include "playback/RealtimeMidiMessageCollector.h"

#include <algorithm>
#include <cmath>

//==============================================================================
bool RealtimeMidiMessageCollector::Queue::push (const TimedMessage& message) noexcept
{
    // The slot is published when scope is destroyed, after the copy below, so the consumer can't
    // see a half-written message.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;

    slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = message;
    return true;
}

bool RealtimeMidiMessageCollector::Queue::pop (TimedMessage& message) noexcept
{
    // The slot returns to the producer when scope ends, so the message is copied out before that.
    const auto scope = fifo.read (1);

    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;

    message = slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    return true;
}

void RealtimeMidiMessageCollector::Queue::clear() noexcept
{
    // Moves the read index, which belongs to the consumer, so a producer must not call this.
    fifo.finishedRead (fifo.getNumReady());
}

//==============================================================================
RealtimeMidiMessageCollector::RealtimeMidiMessageCollector (juce::MidiKeyboardState* state)
    : keyboardState (state)
{
    if (keyboardState != nullptr)
        keyboardState->addListener (this);
}

RealtimeMidiMessageCollector::~RealtimeMidiMessageCollector()
{
    if (keyboardState != nullptr)
        keyboardState->removeListener (this);

    // An update still pending on the message thread would otherwise call into a destroyed object.
    cancelPendingUpdate();
}

double RealtimeMidiMessageCollector::nowMilliseconds() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

void RealtimeMidiMessageCollector::reset (double newSampleRate)
{
    sampleRate = newSampleRate;
    // The first block measures its elapsed time from here.
    lastCallbackMs = nowMilliseconds();

    for (auto* q : { &keyboardQueue, &inputQueue, &keyboardMirrorQueue, &inputMirrorQueue })
        q->clear();

    renderOverflow = false;
    mirrorOverflow = false;
}

//==============================================================================
void RealtimeMidiMessageCollector::pushNote (bool on, int midiChannel, int midiNoteNumber, float velocity)
{
    // applyMirror changes the keyboard state, which calls this listener back at once; without the
    // flag, MIDI input would reach the render queues twice.
    if (! enabled || updatingKeyboard)
        return;

    TimedMessage m;
    m.timeSeconds = nowMilliseconds() * 0.001;
    // Channels 1 to 16 become the low four bits: a note-on for channel 3 gives 0x92.
    m.bytes[0] = (uint8_t) ((on ? 0x90 : 0x80) | juce::jlimit (0, 15, midiChannel - 1));
    m.bytes[1] = (uint8_t) (midiNoteNumber & 127);
    m.bytes[2] = (uint8_t) juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
    m.numBytes = 3;

    if (! keyboardQueue.push (m))
        renderOverflow = true;
}

void RealtimeMidiMessageCollector::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    pushNote (true, channel, note, velocity);
}

void RealtimeMidiMessageCollector::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    pushNote (false, channel, note, velocity);
}

void RealtimeMidiMessageCollector::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto size = message.getRawDataSize();

    // TimedMessage holds three bytes, so longer messages such as sysex are dropped.
    if (size < 1 || size > 3)
        return;

    TimedMessage m;
    m.timeSeconds = message.getTimeStamp() > 0.0 ? message.getTimeStamp() : nowMilliseconds() * 0.001;
    std::copy (message.getRawData(), message.getRawData() + size, m.bytes);
    m.numBytes = (uint8_t) size;

    if (! inputQueue.push (m))
        renderOverflow = true;

    // The keyboard state is changed on the message thread, so this callback just queues the note
    // and asks for an update.
    if (message.isNoteOnOrOff() || message.isAllNotesOff())
    {
        if (! inputMirrorQueue.push (m))
            mirrorOverflow = true;

        triggerAsyncUpdate();
    }
}

void RealtimeMidiMessageCollector::applyMirror (Queue& queue)
{
    TimedMessage m;

    while (queue.pop (m))
    {
        const auto status = m.bytes[0];
        const auto channel = status >= 0xf0 ? 0 : (status & 0x0f) + 1;
        const auto type = status & 0xf0;
        const auto velocity = (float) m.bytes[2] * 0.007874016f;

        // A note-on with velocity 0 means note-off and falls through to the next branch.
        if (type == 0x90 && m.numBytes >= 3 && m.bytes[2] > 0)
            keyboardState->noteOn (channel, m.bytes[1], velocity);
        else if ((type == 0x80 || type == 0x90) && m.numBytes >= 2)
            keyboardState->noteOff (channel, m.bytes[1], velocity);
        else if (type == 0xb0 && m.numBytes >= 2 && m.bytes[1] == 123)
            keyboardState->allNotesOff (channel);
    }
}

void RealtimeMidiMessageCollector::handleAsyncUpdate()
{
    if (keyboardState == nullptr || ! enabled)
    {
        keyboardMirrorQueue.clear();
        inputMirrorQueue.clear();
        mirrorOverflow = false;
        return;
    }

    updatingKeyboard = true;

    // The refused message may have been a note-off, so the keys are released on every channel (0)
    // rather than left down.
    if (mirrorOverflow.exchange (false))
    {
        keyboardMirrorQueue.clear();
        inputMirrorQueue.clear();
        keyboardState->allNotesOff (0);
    }
    else
    {
        applyMirror (keyboardMirrorQueue);
        applyMirror (inputMirrorQueue);
    }

    updatingKeyboard = false;
}

//==============================================================================
void RealtimeMidiMessageCollector::collectBlock (juce::MidiBuffer& midi, int numSamples) noexcept
{
    // Dropping the messages here would lose note-offs; the clock stays on the block before, so the
    // next block still places them where they arrived.
    if (numSamples <= 0)
        return;

    const auto now = nowMilliseconds();
    // 10 ms at 48000 Hz gives 480 samples. At least 1 is kept for two calls within one clock tick.
    const auto elapsed = std::max (1, (int) std::lround ((now - lastCallbackMs) * 0.001 * sampleRate));
    const auto lastSeconds = lastCallbackMs * 0.001;
    lastCallbackMs = now;

    // A lost note-off would leave a note sounding, so what is queued gives way to controller 123
    // on each channel.
    if (renderOverflow.exchange (false))
    {
        keyboardQueue.clear();
        inputQueue.clear();

        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 123, 0), 0);

        return;
    }

    collect (keyboardQueue, midi, numSamples, lastSeconds, elapsed);
    collect (inputQueue, midi, numSamples, lastSeconds, elapsed);
}

void RealtimeMidiMessageCollector::collect (Queue& queue, juce::MidiBuffer& midi, int n,
                                            double lastSeconds, int elapsed) noexcept
{
    if (n <= 0)
        return;

    TimedMessage m;

    while (queue.pop (m))
    {
        auto p = (int64_t) std::llround ((m.timeSeconds - lastSeconds) * sampleRate);

        if (elapsed > n)
        {
            const auto start = (int64_t) std::max (0, elapsed - 32 * n);

            // Only a span of more than 32 blocks loses its oldest part. A message stamped before the
            // previous block reached the queue after that block was collected: it comes first.
            if (p < start && start > 0)
                continue;

            // Squeezes the longer span into n samples, with 10 fractional bits. With n = 480,
            // elapsed = 960 and p = 480 the factor is 512, and 512 * 480 >> 10 gives 240.
            p = (((int64_t) n * 1024 / std::min ((int64_t) 32 * n, (int64_t) elapsed)) * std::max ((int64_t) 0, p - start)) >> 10;
        }
        else
        {
            // Aligns the span's end with the block's end: n = 512, elapsed = 500 and p = 100 give
            // 112.
            p = p + n - elapsed;
        }

        // A message stamped after the block's time was taken would land past the end, so it is
        // held at the last sample.
        midi.addEvent (m.bytes, m.numBytes, (int) juce::jlimit ((int64_t) 0, (int64_t) n - 1, p));
    }
}
