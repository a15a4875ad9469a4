#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** Writes Standard MIDI Files of type 1 (a meta track and a note track) the way the song
    models export them, and builds their meta events. Any thread; no shared state.
*/
struct MidiFileWriter
{
    /** Writes the file next to the target under a temporary name and moves it over the target
        only once every byte is on disk, so a failed write leaves an earlier file intact.
        Timestamps are ticks; ticksPerQuarter must lie in 1 to 32767. Events before tick 0 are
        left out, each note-on with its note-off.
    */
    static juce::Result write (const juce::File& target, const juce::MidiMessageSequence& metaTrack,
                               const juce::MidiMessageSequence& noteTrack, int ticksPerQuarter);

    /** FF 51 03 tt tt tt at the tick; nothing for a tempo that is not a finite number above 0.
        Microseconds per quarter are clamped to the 24-bit field (1 to 16777215), so tempos below
        about 3.58 beats per minute are written as the slowest one the field holds.
    */
    static std::optional<juce::MidiMessage> makeTempoEvent (double bpm, double tick);

    /** FF 58 04 nn dd 01 60 at the tick; dd is the smallest k with 2^k >= denominator.
        Numerator and denominator are clamped to 1 to 255. */
    static juce::MidiMessage makeTimeSignatureEvent (int numerator, int denominator, double tick);

    static constexpr int slowestTempoMicroseconds = 0xffffff;
};
