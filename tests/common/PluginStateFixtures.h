/*
 * Fills a document with known content without running an analysis. populate uses the two builders
 * above it to give the state a track, clips, drum results, changed settings and a play-head log.
 * The values come from simple formulas and a seed, so equal arguments give equal content.
 */
#pragma once

#include "core/NonAraGlobalState.h"
#include "model/AAudioToPitch.h"
#include "model/Block2d.h"
#include "model/NoteEventList.h"
#include "model/SongModelNonAra.h"

#include <memory>

namespace zantic::test
{
/** Keeps a document from analysing or warning: tests file results themselves. */
inline void silenceAnalysis (NonAraGlobalState& state)
{
    state.setWarningSink ([] (const juce::String&, const juce::String&) {});
    state.setAudioToMidiTaskFactory ([] (const NonAraGlobalState::AudioToMidiRequest&) { return std::unique_ptr<AudioToMidiTask_NonAra>(); });
    state.setSpectrogramTaskFactory ([] (const NonAraSpectrogramTask::Settings&) { return std::unique_ptr<NonAraSpectrogramTask>(); });
}

/** Drum results with activations, visible and hidden notes, placed at [start, start + length). */
inline std::shared_ptr<AAudioToPitch::OutputResults> makeDrumResults (double start, double length, int seed)
{
    auto r = std::make_shared<AAudioToPitch::OutputResults>();
    const auto columns = 24;

    for (const char* name : { "onset", "velocity" })
    {
        auto block = std::make_shared<Block2d> (9, columns);
        // Values lie between 0 and 0.99 and shift with the seed: for seed 3 the first three are
        // 0.03, 0.1 and 0.17.
        for (size_t i = 0; i < block->data.size(); ++i)
            block->data[i] = (float) ((i * 7 + (size_t) seed) % 100) / 100.0f;
        r->activations[name] = block;
    }

    r->notes = std::make_shared<NoteEventList>();
    r->hiddenNotes = std::make_shared<NoteEventList>();

    for (int i = 0; i < 4; ++i)
    {
        auto n = std::make_unique<NoteEvent>();
        // Seed 3 gives starts of 0.03, 0.28, 0.53 and 0.78 seconds; at 0.1 seconds each, the notes
        // do not overlap.
        n->startTime = (float) (0.25 * i + 0.01 * seed);
        n->endTime = n->startTime + 0.1f;
        n->startFrame = i * 5;
        n->endFrame = i * 5 + 2;
        // Stays within 36..44 for a seed that is not negative; seed 3 gives 39, 40, 41 and 42.
        n->note = 36 + (i + seed) % 9;
        n->velocity = 0.2f + 0.1f * (float) i;
        n->onsetProbability = 0.5f + 0.05f * (float) i;
        r->notes->Insert (std::move (n));
    }

    auto hidden = std::make_unique<NoteEvent>();
    hidden->startTime = 0.6f;
    hidden->endTime = 0.7f;
    hidden->note = 42;
    hidden->velocity = 0.1f;
    hidden->onsetProbability = 0.05f;
    r->hiddenNotes->Insert (std::move (hidden));

    r->isDrums = true;
    r->sensitivity = 0.5f;
    r->duration = length;
    r->songStart = start;
    r->songEnd = start + length;
    // The source range counts from zero, unlike the song range: start 1.0 and length 2.0 give 1..3
    // in the song and 0..2 in the source.
    r->sourceStart = 0.0;
    r->sourceEnd = length;
    return r;
}

/** Host positions of two bars at 100 beats per minute in 3/4. */
inline std::vector<PlayHeadSnapshot> makeSnapshots()
{
    std::vector<PlayHeadSnapshot> log;

    for (int i = 0; i < 8; ++i)
    {
        PlayHeadSnapshot s;
        // At 100 beats per minute a quarter note lasts 0.6 seconds, so entry i sits on quarter i.
        s.timeSeconds = 0.6 * i;
        s.timeInSamples = (int64_t) (s.timeSeconds * 44100.0);
        s.ppqPosition = (double) i;
        // Integer division finds the bar: entry 4 gives 4 / 3 = 1, so its bar starts at quarter 3
        // and is number 2.
        s.ppqOfLastBarStart = 3.0 * (i / 3);
        s.bpm = 100.0;
        s.timeSigNumerator = 3;
        s.timeSigDenominator = 4;
        s.barNumber = i / 3 + 1;
        s.validFlags = s.hostFlags = 0x7f;
        log.push_back (s);
    }

    return log;
}

/** One track with two clips, results for the first only, changed settings and a song log. */
inline void populate (NonAraGlobalState& state, const juce::String& track)
{
    // The track comes first, since the clips, the results and the group lookup below refer to it
    // by this key.
    state.ensureTrack (track);
    state.addCapturedClip (track, "Zantic_1.wav", 1.0, 2.0);
    state.addCapturedClip (track, "Zantic_2.wav", 4.0, 1.5);
    // The start and length repeat those of the first clip, so that the results cover it exactly.
    state.applyRestoredResults ("Zantic_1.wav", track, makeDrumResults (1.0, 2.0, 3), 1);

    auto& model = state.pitchModel;
    const auto group = model.FindGroup (track);
    model.SetShowLayer (group, 0, true);
    model.SetPlayMidi (group, true);
    model.SetMidiVol (group, 0.5f);
    model.SetMidiPan (group, -0.25f);
    model.SetAudioPlayVol (group, 1.5f);
    model.SetAudioPlayPan (group, 0.75f);
    model.SetNoteStart (group, 0.3f, false);

    // A document with another kind of song model gets no play-head log.
    if (auto* song = dynamic_cast<SongModelNonAra*> (state.songModel.get()))
        song->AddPlayHeadSnapshots (makeSnapshots());
}
} // namespace zantic::test
