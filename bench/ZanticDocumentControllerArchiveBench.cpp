/*
 * Measures what storing and restoring the analysis results of a large project costs, through the
 * simulated host's archive calls and, for comparison, straight to memory. Project builds the
 * document in one host edit; analyse() then files a synthetic result for each region and has to
 * run before storing, or the archive would hold no results. Both storing benchmarks reuse one
 * project prepared outside the timed loop. The restoring one stores once, then builds a fresh
 * document with other ids for each round and pairs old ids with new ones through filterFrom().
 */
#include "ara/AraTrackTable.h"
#include "core/StoredAnalysisResults.h"
#include "ara/ZanticDocumentController.h"
#include "support/ara/SimulatedAraHost.h"

#include <benchmark/benchmark.h>

namespace
{
using zantic::ara::testing::SimulatedAraHost;

/** Results as the analysis leaves them for a 4 s region: onset and velocity activations of the
    nine classes at 100 frames a second, and 40 notes. */
PitchModel::ResultsPtr analysedRegion (double songStart)
{
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->isDrums = true;
    results->notes = std::make_shared<NoteEventList>();
    results->hiddenNotes = std::make_shared<NoteEventList>();
    results->sensitivity = 0.5f;
    results->thresholds = PitchModel::getDefaultDrumThresholds();
    results->thresholdsSet = true;
    results->songStart = songStart;
    results->songEnd = songStart + 4.0;
    results->sourceEnd = 4.0;
    results->duration = 4.0;

    for (const auto* name : { "onset", "velocity" })
    {
        auto block = std::make_shared<Block2d> (9, 400);

        // The values climb from 0 to 96/97 and start over, so element 97 is 0 again and all stay
        // within 0..1.
        for (size_t i = 0; i < block->data.size(); ++i)
            block->data[i] = (float) (i % 97) / 97.0f;

        results->activations[name] = block;
    }

    // Starts lie 0.1 s apart, counted from the region's start and not from songStart: the last
    // note runs from 3.9 s to 3.95 s, inside the 4 s. Pitches go from 36 to 44 and repeat after
    // nine notes.
    for (int n = 0; n < 40; ++n)
    {
        auto note = std::make_unique<NoteEvent>();
        note->note = 36 + n % 9;
        note->startTime = (float) n * 0.1f;
        note->endTime = note->startTime + 0.05f;
        note->velocity = 0.8f;
        results->notes->Insert (std::move (note));
    }

    return results;
}

/** 100 tracks of 20 analysed regions each, the regions of a track on one take of its own. */
struct Project
{
    // The suffix goes into the sources and modifications but not into the track names, so projects
    // of different suffixes have equally named tracks over different ids, such as "M7" and
    // "M7-new".
    explicit Project (const std::string& suffix)
    {
        host.edit ([&]
        {
            for (int t = 0; t < 100; ++t)
            {
                auto* source = host.addAudioSource ("take " + std::to_string (t) + suffix, 1000.0, { std::vector<float> (1000, 0.0f) }, false);
                auto* modification = host.addAudioModification (source, "M" + std::to_string (t) + suffix);
                auto* track = host.addRegionSequence ("Drums " + std::to_string (t), context);

                // Regions start 5 s apart and last 4 s, which leaves gaps of 1 s; the last one
                // covers 95 s to 99 s. They are collected track by track, so regions.back() is on
                // "Drums 99".
                for (int r = 0; r < 20; ++r)
                    regions.push_back (host.addPlaybackRegion (modification, track, { r * 5.0, 4.0 }));
            }
        });
    }

    // Gives each region a result of its own, filed under the region's identity and its track's
    // label, with its song times starting where the region starts in playback.
    void analyse()
    {
        for (auto* region : regions)
            controller.pitchModel.SetResults ({ controller.getIdentityMap().identityOf (region),
                                                getAraTrackLabel (region->getRegionSequence()).toStdString(), 1, 0 },
                                              analysedRegion (region->getStartInPlaybackTime()), PitchModel::freshResults);
    }

    // Pairs the modification ids of a project made with the given suffix with those of a "-new"
    // one: for an empty suffix, "M7" goes with "M7-new". The new suffix is fixed here, so the
    // document restored into must be built with "-new".
    zantic::ara::testing::SimulatedAraHost::RestoreFilter filterFrom (const std::string& suffix) const
    {
        zantic::ara::testing::SimulatedAraHost::RestoreFilter filter;

        for (int t = 0; t < 100; ++t)
            filter.audioModificationIDs.emplace_back ("M" + std::to_string (t) + suffix, "M" + std::to_string (t) + "-new");

        return filter;
    }

    // Declaration order matters: controller and context are initialised from host, and the
    // constructor's edit uses context.
    SimulatedAraHost host { { true, true, true, true, createARAFactory() } };
    ZanticDocumentController& controller = *host.getSpecialisation<ZanticDocumentController>();
    juce::ARAMusicalContext* context = host.addMusicalContext ("song", { { 0.0, 0.0 }, { 2.0, 4.0 } });
    std::vector<juce::ARAPlaybackRegion*> regions;
};
} // namespace

// Yardstick: the same 2,000 results blocks written to memory, without the host or the archive.
static void BM_ArchiveBaselineResultsBlocksToMemory (benchmark::State& state)
{
    Project project ("");
    project.analyse();
    std::vector<PitchModel::ResultsPtr> all;

    // Looked up before the loop, so that the timing covers only the writing.
    for (auto* region : project.regions)
        all.push_back (project.controller.getResultsForRegion (region));

    for (auto _ : state)
    {
        juce::MemoryOutputStream out;

        for (const auto& results : all)
            writeNoteResults (out, results);

        benchmark::DoNotOptimize (out.getDataSize());
    }
}

BENCHMARK (BM_ArchiveBaselineResultsBlocksToMemory)->Unit (benchmark::kMillisecond)->UseRealTime();

// The host saves the project: the whole document through the host's archive writer.
static void BM_ArchiveStoreHundredTracksTwoThousandRegions (benchmark::State& state)
{
    Project project ("");
    project.analyse();
    size_t bytes = 0;

    for (auto _ : state)
    {
        const auto stored = project.host.storeArchive();
        bytes = stored.archive.bytes.size();
        benchmark::DoNotOptimize (stored.succeeded);
    }

    state.counters["archiveKiB"] = (double) bytes / 1024.0;
}

BENCHMARK (BM_ArchiveStoreHundredTracksTwoThousandRegions)->Unit (benchmark::kMillisecond)->UseRealTime();

// The host reopens it: a new document of new ids, the archive restored in the edit cycle and the
// tracks reconciled at its end. Building the document is not timed.
static void BM_ArchiveRestoreHundredTracksTwoThousandRegions (benchmark::State& state)
{
    Project original ("");
    original.analyse();
    const auto stored = original.host.storeArchive();

    for (auto _ : state)
    {
        state.PauseTiming();
        // analyse() is not called on this project, so the results it has after the restore come
        // from the archive.
        auto reopened = std::make_unique<Project> ("-new");
        const auto filter = reopened->filterFrom ("");
        state.ResumeTiming();

        reopened->host.restoreArchive (stored.archive, &filter);

        state.PauseTiming();
        benchmark::DoNotOptimize (reopened->controller.getResultsForRegion (reopened->regions.back()));
        // Destroyed while the clock is paused, so that tearing down 2,000 regions does not count
        // as restoring.
        reopened.reset();
        state.ResumeTiming();
    }

    state.counters["archiveKiB"] = (double) stored.archive.bytes.size() / 1024.0;
}

BENCHMARK (BM_ArchiveRestoreHundredTracksTwoThousandRegions)->Unit (benchmark::kMillisecond)->UseRealTime();
