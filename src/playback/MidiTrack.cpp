#include "playback/MidiTrack.h"

#include "platform/HostCountIn.h"

#include <algorithm>
#include <cmath>

namespace
{
// Far beyond any song, yet far enough inside int64's range that a block added to a position, or
// the difference of two, never overflows.
constexpr double sampleLimit = 4.0e18;

/** Samples that damaged note times or offsets (non-finite, huge) cannot push out of range; NaN
    goes to the far end, where nothing plays. */
int64_t boundedSample (double samples) noexcept
{
    if (std::isnan (samples))
        return (int64_t) sampleLimit;

    return (int64_t) std::llround (std::clamp (samples, -sampleLimit, sampleLimit));
}

int64_t boundedSample (int64_t samples) noexcept
{
    return std::clamp (samples, (int64_t) -sampleLimit, (int64_t) sampleLimit);
}

/** A note-on of velocity 0 is a note-off to the synthesiser: a quiet note that the editor
    draws must still sound, so 1 is the lowest a note-on gets. */
uint8_t midiVelocity (float velocity) noexcept
{
    return (uint8_t) juce::jlimit (1, 127, (int) std::lround (velocity * 127.0f));
}
} // namespace

MidiTrack::MidiTrack() = default;
MidiTrack::~MidiTrack() = default;

void MidiTrack::prepare (int newBlockSize, double newSampleRate)
{
    blockSize = std::max (1, newBlockSize);
    sampleRate = newSampleRate;
    synthSampleRate = newSampleRate;

    if (synth != nullptr)
        synth->prepareToPlay (blockSize, newSampleRate);

    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != blockSize)
        scratch.setSize (2, blockSize);

    // Room for a dense block of events, so that adding them never allocates.
    midiBuffer.ensureSize (16384);
    chunkMidi.ensureSize (16384);
}

void MidiTrack::allNotesOff() noexcept
{
    if (synth != nullptr)
        for (int channel = 0; channel < 16; ++channel)
            synth->getSynthesiser().allNotesOff (channel, false);
}

void MidiTrack::setPlayState (int state)
{
    if (state == stateStopped)
        allNotesOff();

    playState = state;
}

void MidiTrack::setNotes (std::shared_ptr<NoteEventList> newNotes, double timeOffsetSeconds)
{
    while (! tryLock())
        std::this_thread::yield();

    timeOffset = timeOffsetSeconds;
    seekPending = true;
    nextNoteOn = 0;
    nextNoteOff = 0;
    notes = std::move (newNotes);
    lastChangeStamp = 0;
    unlock();
}

double MidiTrack::getPositionSeconds() const noexcept
{
    return sampleRate > 0.0 ? (double) position.load() / sampleRate : 0.0;
}

void MidiTrack::requestSeek (int64_t songSample) noexcept
{
    position = boundedSample (songSample);
    seekPending = true;
}

void MidiTrack::setPosition (int64_t songSample) noexcept
{
    position = boundedSample (songSample);
}

void MidiTrack::seek (double songSeconds)
{
    if (notes == nullptr || ! zantic::platform::isUsableSongSeconds (songSeconds))
        return;

    const auto target = sampleRate > 0.0 ? boundedSample (songSeconds * sampleRate) : 0;

    if (! notes->tryLock())
    {
        requestSeek (target);
        return;
    }

    const auto indices = findPlayPositions (target);

    while (! tryLock())
        std::this_thread::yield();

    position = target;
    nextNoteOn = indices.first;
    nextNoteOff = indices.second;
    seekPending = false;
    lastChangeStamp = notes->changeStamp.load();
    unlock();
    notes->unlock();
}

void MidiTrack::playNotesFrom (std::shared_ptr<NoteEventList> newNotes, double timeOffsetSeconds, double songSeconds)
{
    allNotesOff();
    setNotes (std::move (newNotes), timeOffsetSeconds);
    seek (songSeconds);
}

void MidiTrack::setPan (float newPan)
{
    pan = newPan;
    const auto angle = (newPan + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
    const auto l = std::cos (angle);
    const auto r = std::sin (angle);
    leftGain = l < 0.0001f ? 0.0f : l;
    rightGain = r < 0.0001f ? 0.0f : r;
}

void MidiTrack::setSynth (std::unique_ptr<CtSynth> newSynth)
{
    synth = std::move (newSynth);
}

int64_t MidiTrack::toSample (float noteSeconds) const noexcept
{
    return boundedSample (((double) noteSeconds + timeOffset) * sampleRate);
}

std::pair<int, int> MidiTrack::findPlayPositions (int64_t songSample) const noexcept
{
    // Half a sample early, so that a note rounding onto the sample is found too.
    const auto lookup = sampleRate > 0.0 ? ((double) songSample - 0.5) / sampleRate - timeOffset : -timeOffset;
    auto [on, off] = notes->FindPlayPositions ((float) lookup);

    // The lookup is in float seconds: with a large offset it can land well before the sample,
    // and notes that far back would all come out at once.
    while ((size_t) on < notes->notes.size() && toSample (notes->notes[(size_t) on]->startTime) < songSample)
        ++on;

    while ((size_t) off < notes->byEnd.size() && toSample (notes->byEnd[(size_t) off]->endTime) < songSample)
        ++off;

    return { on, off };
}

//==============================================================================
void MidiTrack::renderMidi (juce::MidiBuffer& midi, int n) noexcept
{
    if (playState.load() != statePlaying || n <= 0)
        return;

    const auto pos = position.load();
    const auto end = pos + n;   // events in [pos, end) belong to this block

    // The track's lock first: setNotes swaps the list, and frees the old one, under it.
    if (tryLock())
    {
        if (notes == nullptr)
        {
            unlock();
            return;
        }

        if (notes->tryLock())
        {
            if (! notes->notes.empty() && sampleRate > 0.0)
            {
                const auto stamp = notes->changeStamp.load();

                // Any other stamp is a change: the millisecond counter behind it wraps.
                if (stamp != lastChangeStamp || seekPending.load())
                {
                    seekPending = false;
                    lastChangeStamp = stamp;
                    const auto indices = findPlayPositions (pos);
                    nextNoteOn = indices.first;
                    nextNoteOff = indices.second;
                }

                // Offs first, so that a note ending where the next one on its pitch starts is
                // released before it is struck again.
                auto off = (size_t) nextNoteOff.load();

                for (; off < notes->byEnd.size(); ++off)
                {
                    const auto* note = notes->byEnd[off];
                    const auto e = toSample (note->endTime);

                    if (e >= end)
                        break;

                    const uint8_t bytes[] = { 0x80, (uint8_t) (note->note & 127), midiVelocity (note->velocity) };
                    midi.addEvent (bytes, 3, (int) juce::jlimit ((int64_t) 0, (int64_t) n - 1, e - pos));
                }

                nextNoteOff = (int32_t) off;

                auto on = (size_t) nextNoteOn.load();

                for (; on < notes->notes.size(); ++on)
                {
                    const auto& note = *notes->notes[on];
                    const auto s = toSample (note.startTime);

                    if (s >= end)
                        break;

                    const uint8_t bytes[] = { 0x90, (uint8_t) (note.note & 127), midiVelocity (note.velocity) };
                    midi.addEvent (bytes, 3, (int) juce::jlimit ((int64_t) 0, (int64_t) n - 1, s - pos));
                }

                nextNoteOn = (int32_t) on;
            }

            notes->unlock();
        }

        unlock();
    }

    position = end;
}

void MidiTrack::render (const juce::AudioSourceChannelInfo& info) noexcept
{
    auto& output = *info.buffer;
    midiBuffer.clear();
    renderMidi (midiBuffer, output.getNumSamples());

    const auto vol = volume.load();
    const auto gainL = output.getNumChannels() == 1 ? vol : vol * leftGain.load();
    const auto gainR = vol * rightGain.load();

    if (synth == nullptr || info.numSamples <= 0)
        return;

    auto& synthesiser = synth->getSynthesiser();
    const auto channels = std::min (output.getNumChannels(), 2);
    const auto chunkSize = scratch.getNumSamples();

    // Unprepared there is no scratch to render into: a host calling in that order gets silence, not a hang.
    if (chunkSize <= 0)
        return;

    // The scratch holds one prepared block; larger blocks are rendered in pieces.
    for (int done = 0; done < info.numSamples;)
    {
        const auto start = info.startSample + done;
        const auto count = std::min (chunkSize, info.numSamples - done);

        scratch.clear();

        if (start == 0 && count == output.getNumSamples())
        {
            synthesiser.renderNextBlock (scratch, midiBuffer, 0, count);
        }
        else
        {
            chunkMidi.clear();
            chunkMidi.addEvents (midiBuffer, start, count, -start);
            synthesiser.renderNextBlock (scratch, chunkMidi, 0, count);
        }

        if (! scratch.hasBeenCleared())
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto gain = ch == 0 ? gainL : gainR;
                output.addFrom (ch, start, scratch, ch, 0, count, gain);
            }
        }

        done += count;
    }
}
