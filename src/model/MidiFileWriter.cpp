#include "model/MidiFileWriter.h"

#include <cmath>
#include <vector>

namespace
{
/** JUCE writes each event as the step from the one before and takes a step back as none, so one
    event before tick 0 would make every later event late by as much. Such events lie before the
    exported range: they are left out, and a note-on takes its note-off with it. */
juce::MidiMessageSequence withoutEventsBeforeTickZero (const juce::MidiMessageSequence& track)
{
    const auto count = track.getNumEvents();
    std::vector<bool> dropped ((size_t) count, false);

    for (int i = 0; i < count; ++i)
    {
        const auto& message = track.getEventPointer (i)->message;

        if (dropped[(size_t) i] || juce::roundToInt (message.getTimeStamp()) >= 0)
            continue;

        dropped[(size_t) i] = true;

        if (! message.isNoteOn())
            continue;

        for (int j = i + 1; j < count; ++j)
        {
            const auto& later = track.getEventPointer (j)->message;

            if (! dropped[(size_t) j] && later.isNoteOff() && later.getChannel() == message.getChannel()
                 && later.getNoteNumber() == message.getNoteNumber())
            {
                dropped[(size_t) j] = true;
                break;
            }
        }
    }

    juce::MidiMessageSequence kept;

    for (int i = 0; i < count; ++i)
        if (! dropped[(size_t) i])
            kept.addEvent (track.getEventPointer (i)->message);

    return kept;
}
} // namespace

juce::Result MidiFileWriter::write (const juce::File& target, const juce::MidiMessageSequence& metaTrack,
                                    const juce::MidiMessageSequence& noteTrack, int ticksPerQuarter)
{
    if (ticksPerQuarter < 1 || ticksPerQuarter > 0x7fff)
        return juce::Result::fail ("Invalid MIDI time division: " + juce::String (ticksPerQuarter));

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarter);
    midiFile.addTrack (withoutEventsBeforeTickZero (metaTrack));
    midiFile.addTrack (withoutEventsBeforeTickZero (noteTrack));

    juce::MemoryOutputStream bytes;

    if (! midiFile.writeTo (bytes, 1))
        return juce::Result::fail ("Could not build the MIDI file");

    // The temporary file lives in the target's folder so that the final move is a rename.
    juce::TemporaryFile temporary (target);
    const auto& temporaryFile = temporary.getFile();
    const auto failure = [&target] (const juce::String& why)
    {
        return juce::Result::fail ("Could not write " + target.getFullPathName() + ": " + why);
    };

    {
        juce::FileOutputStream out (temporaryFile, 16384);

        if (! out.openedOk())
            return failure (out.getStatus().getErrorMessage());

        const auto wrote = out.write (bytes.getData(), bytes.getDataSize());
        out.flush();

        if (! wrote || out.getStatus().failed())
            return failure (out.getStatus().failed() ? out.getStatus().getErrorMessage() : "write failed");
    }

    // A short write (a full disk) does not always set the stream's status.
    if (temporaryFile.getSize() != (juce::int64) bytes.getDataSize())
        return failure ("the disk may be full");

    if (! temporaryFile.replaceFileIn (target))
        return failure ("could not replace the file");

    return juce::Result::ok();
}

std::optional<juce::MidiMessage> MidiFileWriter::makeTempoEvent (double bpm, double tick)
{
    if (! std::isfinite (bpm) || bpm <= 0.0)
        return std::nullopt;

    const auto microseconds = std::clamp (std::round (60000000.0 / bpm), 1.0, (double) slowestTempoMicroseconds);
    auto event = juce::MidiMessage::tempoMetaEvent ((int) microseconds);
    event.setTimeStamp (tick);
    return event;
}

juce::MidiMessage MidiFileWriter::makeTimeSignatureEvent (int numerator, int denominator, double tick)
{
    auto event = juce::MidiMessage::timeSignatureMetaEvent (std::clamp (numerator, 1, 255), std::clamp (denominator, 1, 255));
    event.setTimeStamp (tick);
    return event;
}
