#include "ara/ZanticDocumentController.h"
#include "support/ara/SimulatedAraHost.h"

#include "DenseDrumNotes.h"

#include <benchmark/benchmark.h>

namespace
{
using zantic::ara::testing::SimulatedAraHost;

/** A host document with one track of 20 regions, all cut from one 10-minute source. */
struct Document
{
    SimulatedAraHost host { { true, true, true, true, createARAFactory() } };
    ZanticDocumentController& controller = *host.getSpecialisation<ZanticDocumentController>();
    juce::ARAMusicalContext* context = host.addMusicalContext ("song", { { 0.0, 0.0 }, { 2.0, 4.0 } });
    juce::ARAAudioSource* source = host.addAudioSource ("take", 1000.0, { std::vector<float> (600000, 0.0f) });
    juce::ARARegionSequence* track = host.addRegionSequence ("Drums", context);
    std::vector<juce::ARAPlaybackRegion*> regions;

    Document()
    {
        host.edit ([&]
        {
            auto* modification = host.addAudioModification (source, "M");

            for (int r = 0; r < 20; ++r)
                regions.push_back (host.addPlaybackRegion (modification, track, { r * 30.0, 30.0, r * 30.0 }));
        });
    }

    /** The drum model's result for the whole source: dense hits and its activations, made with
        the track's settings (as the task is), so that the note model keeps the notes as they are. */
    std::shared_ptr<AAudioToPitch::OutputResults> tenMinuteResult()
    {
        const auto group = controller.pitchModel.FindGroup ("Drums");
        auto result = std::make_shared<AAudioToPitch::OutputResults>();
        result->sensitivity = controller.pitchModel.GetNoteStart (group);
        result->thresholds = controller.pitchModel.GetDrumThresholds (group);
        result->thresholdsSet = true;
        result->isDrums = true;
        result->notes = makeDenseDrumNotes (600.0);
        result->activations["onset"] = std::make_shared<Block2d> (9, 60000);
        result->activations["velocity"] = std::make_shared<Block2d> (9, 60000);
        result->duration = 600.0;
        return result;
    }
};
} // namespace

// A finished analysis of a 10-minute take goes to each of the 20 regions cut from it: each gets
// its own copy of the ~14,400 notes, and the host is told.
static void BM_CollectTenMinuteResultOntoTwentyRegions (benchmark::State& state)
{
    Document document;
    const auto result = document.tenMinuteResult();

    for (auto _ : state)
    {
        state.PauseTiming();
        AudioToMidiTask task (document.track, document.regions.front(), "drums", {}, 0.5f, nullptr);
        task.getResults().push_back (result);
        state.ResumeTiming();

        document.controller.storeAudioToMidiResults (task, "Drums");
    }
}

BENCHMARK (BM_CollectTenMinuteResultOntoTwentyRegions)->Unit (benchmark::kMillisecond)->UseRealTime();

// The host reads the notes of one region holding 5,000 of them.
static void BM_HostReadsFiveThousandNotesOfARegion (benchmark::State& state)
{
    Document document;
    auto results = document.tenMinuteResult();
    results->notes = makeDenseDrumNotes (5000.0 / 24.0);
    results->songStart = results->sourceStart = 0.0;
    results->songEnd = results->sourceEnd = 600.0;
    auto* region = document.regions.front();
    document.controller.applyRegionResults (document.controller.getIdentityMap().identityOf (region), "Drums", results, PitchModel::freshResults, {});

    if (document.host.readNoteContent (region).value_or (std::vector<ARA::ARAContentNote> {}).size() < 5000)
        state.SkipWithError ("the region does not hold the 5,000 notes");

    for (auto _ : state)
        benchmark::DoNotOptimize (document.host.readNoteContent (region));
}

BENCHMARK (BM_HostReadsFiveThousandNotesOfARegion)->Unit (benchmark::kMillisecond)->UseRealTime();
