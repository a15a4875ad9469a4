#pragma once

#include "model/MusicalContextInterface.h"
#include "model/SongDataModel.h"

/** A hand-made host musical context: each reader answers what the test put in, or nothing
    when the test switched that content off. */
struct FakeMusicalContext  : MusicalContextInterface
{
    std::optional<std::vector<TempoEntry>> tempoEntries { std::vector<TempoEntry>() };
    std::optional<std::vector<BarSignature>> barSignatures { std::vector<BarSignature>() };
    std::optional<std::vector<KeySignature>> keySignatures;

    std::optional<std::vector<TempoEntry>> readTempoEntries() const override       { return tempoEntries; }
    std::optional<std::vector<BarSignature>> readBarSignatures() const override    { return barSignatures; }
    std::optional<std::vector<KeySignature>> readKeySignatures() const override    { return keySignatures; }

    /** Tempo entries for a constant tempo from 0 s over the given length. */
    static std::vector<TempoEntry> constantTempo (double bpm, double seconds = 600.0)
    {
        return { { 0.0, 0.0 }, { seconds, seconds * bpm / 60.0 } };
    }

    static KeySignature key (int root, const std::vector<int>& semitones, double quarter)
    {
        KeySignature k;
        k.root = root;
        k.position = quarter;

        for (auto s : semitones)
            k.intervals[(size_t) s] = true;

        return k;
    }

    static std::vector<int> major()          { return { 0, 2, 4, 5, 7, 9, 11 }; }
    static std::vector<int> naturalMinor()   { return { 0, 2, 3, 5, 7, 8, 10 }; }
};

/** Counts the song model's notifications. */
struct SongListenerCounter  : SongDataModel::Listener
{
    int songChanges = 0, snapChanges = 0, barMapChanges = 0;
    void songChanged() override            { ++songChanges; }
    void snapSettingsChanged() override    { ++snapChanges; }
    void barMapChanged() override          { ++barMapChanges; }
};
