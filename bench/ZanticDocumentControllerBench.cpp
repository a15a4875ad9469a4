#include "ara/ZanticDocumentController.h"
#include "support/ara/SimulatedAraHost.h"

#include <benchmark/benchmark.h>

namespace
{
using zantic::ara::testing::SimulatedAraHost;

/** A host holding the plug-in's document controller, one context and one source of 10 s. */
struct Document
{
    SimulatedAraHost host { { true, true, true, true, createARAFactory() } };
    juce::ARAMusicalContext* context = host.addMusicalContext ("song", { { 0.0, 0.0 }, { 2.0, 4.0 } });
    juce::ARAAudioSource* source = host.addAudioSource ("take", 1000.0, { std::vector<float> (10000, 0.0f) });
    juce::ARAAudioModification* modification = host.addAudioModification (source, "M");

    void addTracks (int tracks, int regionsPerTrack)
    {
        for (int t = 0; t < tracks; ++t)
        {
            auto* track = host.addRegionSequence ("Drums " + std::to_string (t), context);

            for (int r = 0; r < regionsPerTrack; ++r)
                host.addPlaybackRegion (modification, track, { r * 0.5, 0.25 });
        }
    }
};
} // namespace

// A project opened in the host: one edit cycle brings 100 tracks of 10 regions each, so the
// controller makes 100 tracks and places 1,000 regions in the note model.
static void BM_EditCycleAddingHundredTracksOfTenRegions (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto document = std::make_unique<Document>();
        state.ResumeTiming();

        document->host.edit ([&] { document->addTracks (100, 10); });

        state.PauseTiming();
        benchmark::DoNotOptimize (document->host.getDocument()->getRegionSequences().size());
        document.reset();
        state.ResumeTiming();
    }
}

BENCHMARK (BM_EditCycleAddingHundredTracksOfTenRegions)->Unit (benchmark::kMillisecond)->UseRealTime();

// The user renames one of those 100 tracks in the host: the track key is made again against every
// other track and the group with its results follows.
static void BM_TrackRenameAmongHundredTracks (benchmark::State& state)
{
    Document document;
    document.host.edit ([&] { document.addTracks (100, 10); });
    auto* track = document.host.getDocument()->getRegionSequences()[50];
    int round = 0;

    for (auto _ : state)
        document.host.renameRegionSequence (track, (++round % 2 == 0) ? "Drums 50" : "Kit");
}

BENCHMARK (BM_TrackRenameAmongHundredTracks)->Unit (benchmark::kMillisecond)->UseRealTime();
