#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

/** A written MIDI file as juce::MidiFile reads it back, with its meta events as hex text. */
struct MidiReadBack
{
    bool readOk = false;
    int fileType = -1;
    juce::MidiFile midi;

    explicit MidiReadBack (const juce::File& file)
    {
        juce::FileInputStream in (file);
        readOk = in.openedOk() && midi.readFrom (in, true, &fileType);
    }

    /** "tick: FF 51 03 07 A1 20" for every meta event of a track except the end of track. */
    std::vector<std::string> metaEvents (int track = 0) const
    {
        std::vector<std::string> events;

        if (auto* sequence = midi.getTrack (track))
            for (auto* holder : *sequence)
                if (holder->message.isMetaEvent() && ! holder->message.isEndOfTrackMetaEvent())
                    events.push_back (describe (holder->message));

        return events;
    }

    std::vector<double> noteOnTicks (int track = 1) const
    {
        std::vector<double> ticks;

        if (auto* sequence = midi.getTrack (track))
            for (auto* holder : *sequence)
                if (holder->message.isNoteOn())
                    ticks.push_back (holder->message.getTimeStamp());

        return ticks;
    }

    static std::string describe (const juce::MidiMessage& m)
    {
        return std::to_string ((long long) m.getTimeStamp()) + ": "
               + juce::String::toHexString (m.getRawData(), m.getRawDataSize()).toUpperCase().toStdString();
    }
};
