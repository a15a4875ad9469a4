/*
 * Measures saving and restoring the plug-in state of a non-ARA track with five one-minute clips.
 * fiveMinuteState() fills a processor with clips and synthetic results and returns its saved
 * state. The saving benchmark then repeats getStateInformation() on that processor, while the
 * restoring one feeds the saved block to a second processor over and over. Both go through quiet()
 * before any clip arrives, so that no analysis runs beside the measured work.
 */
#include "core/NonAraGlobalState.h"
#include "core/ZanticPluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// A track of five one-minute clips, each with drum activations (5,168 hops) and 400 notes.
std::shared_ptr<AAudioToPitch::OutputResults> oneMinuteOfDrums (double start)
{
    auto r = std::make_shared<AAudioToPitch::OutputResults>();
    r->isDrums = true;
    for (const auto* name : { "onset", "velocity" })
    {
        auto b = std::make_shared<Block2d> (9, 5168);
        for (size_t i = 0; i < b->data.size(); ++i)
            b->data[i] = (float) (i % 89) / 89.0f;
        r->activations[name] = b;
    }
    r->notes = std::make_shared<NoteEventList>();
    r->hiddenNotes = std::make_shared<NoteEventList>();
    // Starts lie 0.15 s apart: the last note begins at 59.85 s and ends at 59.86 s, just inside
    // the minute.
    for (int i = 0; i < 400; ++i)
    {
        auto n = std::make_unique<NoteEvent>();
        n->startTime = (float) i * 0.15f;
        n->endTime = n->startTime + 0.01f;
        n->note = 36 + i % 9;
        n->velocity = 0.5f;
        r->notes->Insert (std::move (n));
    }
    r->songStart = start;
    r->songEnd = start + 60.0;
    r->sourceEnd = 60.0;
    r->duration = 60.0;
    return r;
}

// Drops warnings and makes both factories return null, so that clips added or restored later start
// no analysis or spectrogram task.
void quiet (NonAraGlobalState& state)
{
    state.setWarningSink ([] (const juce::String&, const juce::String&) {});
    state.setAudioToMidiTaskFactory ([] (const NonAraGlobalState::AudioToMidiRequest&) { return std::unique_ptr<AudioToMidiTask_NonAra>(); });
    state.setSpectrogramTaskFactory ([] (const NonAraSpectrogramTask::Settings&) { return std::unique_ptr<NonAraSpectrogramTask>(); });
}

juce::MemoryBlock fiveMinuteState (ZanticPluginProcessor& p)
{
    p.ensureNonAraGlobalState();
    auto& state = *p.getNonAraGlobalState();
    quiet (state);
    state.ensureTrack ("kit");
    p.getNonAraRenderer()->setCurrentTrack ("kit");

    // Each clip is added before its results, which are applied under the same name and track. Clip
    // 4 becomes "Zantic_4.wav" at 240 s.
    for (int clip = 0; clip < 5; ++clip)
    {
        const auto name = "Zantic_" + juce::String (clip) + ".wav";
        state.addCapturedClip ("kit", name, clip * 60.0, 60.0);
        state.applyRestoredResults (name, "kit", oneMinuteOfDrums (clip * 60.0), 1);
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    return saved;
}
} // namespace

static void ZanticPluginProcessor_SaveFiveMinutesOfClips (benchmark::State& s)
{
    ZanticPluginProcessor p;
    const auto bytes = fiveMinuteState (p).getSize();

    for (auto _ : s)
    {
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }

    s.counters["bytes"] = (double) bytes;
}
BENCHMARK (ZanticPluginProcessor_SaveFiveMinutesOfClips)->Unit (benchmark::kMillisecond);

static void ZanticPluginProcessor_RestoreFiveMinutesOfClips (benchmark::State& s)
{
    juce::MemoryBlock saved;
    {
        // The source processor is gone before the measured one is made; only the saved bytes
        // outlive this scope.
        ZanticPluginProcessor source;
        saved = fiveMinuteState (source);
    }

    ZanticPluginProcessor p;
    p.ensureNonAraGlobalState();
    quiet (*p.getNonAraGlobalState());

    // From the second round on, the state is restored over the same state already in place.
    for (auto _ : s)
        p.setStateInformation (saved.getData(), (int) saved.getSize());

    s.counters["bytes"] = (double) saved.getSize();
    s.counters["clips"] = (double) p.getNonAraGlobalState()->getClipKeys ("kit").size();
    // The counters tell whether the restore brought the content back: the saved state has 5 clips
    // and 400 notes in the last one. A missing result or note list counts as 0.
    const auto results = p.getNonAraGlobalState()->pitchModel.GetResults ("kit|Zantic_4.wav");
    s.counters["notes"] = results != nullptr && results->notes != nullptr ? (double) results->notes->notes.size() : 0.0;
}
BENCHMARK (ZanticPluginProcessor_RestoreFiveMinutesOfClips)->Unit (benchmark::kMillisecond);
