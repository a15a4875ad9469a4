/*
 * Times the two song models on long songs with frequent changes: grid lines drawn from a musical
 * context, bars rebuilt from a play head log, and seconds turned into beats at steadily rising
 * times. The contexts and logs are computed by formula before the timed loops, so each run sees
 * the same song.
 */
#include "model/SongDataModelAra.h"
#include "model/SongModelNonAra.h"

#include <benchmark/benchmark.h>

namespace
{
/** A song of 1000 bars whose metre changes every 10 bars and tempo every 4 seconds. */
struct BusyContext  : MusicalContextInterface
{
    std::vector<TempoEntry> tempo;
    std::vector<BarSignature> bars;

    BusyContext()
    {
        double quarter = 0.0;

        for (int i = 0; i <= 600; ++i)
        {
            // Each entry pairs a time with the quarters elapsed by then, so it is stored before
            // the sum moves on: 0 s at 0, 4 s at 6.67 (100 bpm), 8 s at 14 (110 bpm).
            tempo.push_back ({ i * 4.0, quarter });
            quarter += 4.0 * (100.0 + (i % 7) * 10.0) / 60.0;
        }

        double position = 0.0;

        for (int i = 0; i < 100; ++i)
        {
            const auto numerator = 3 + i % 4;
            bars.push_back ({ numerator, 4, position });
            // Positions are in quarters, and with a denominator of 4 a bar lasts numerator
            // quarters. Ten bars of 3/4 put the next entry at 30, ten of 4/4 the one after at 70.
            position += 10.0 * numerator;
        }
    }

    std::optional<std::vector<TempoEntry>> readTempoEntries() const override      { return tempo; }
    std::optional<std::vector<BarSignature>> readBarSignatures() const override   { return bars; }
    std::optional<std::vector<KeySignature>> readKeySignatures() const override   { return std::nullopt; }
};

void AraGridLinesOverAThousandBars (benchmark::State& state)
{
    BusyContext context;
    SongDataModelAra song;
    song.selectMusicalContext (&context);
    std::vector<GridLine> lines;

    for (auto _ : state)
    {
        song.GetGridLines (0.0, 2000.0, false, false, lines);
        benchmark::DoNotOptimize (lines.data());
    }

    state.counters["lines"] = (double) lines.size();
    // The context is local to this function, so the song lets go of it before both are destroyed.
    song.selectMusicalContext (nullptr);
}
BENCHMARK (AraGridLinesOverAThousandBars)->Unit (benchmark::kMillisecond);

void NonAraRebuildFromAThousandBarLog (benchmark::State& state)
{
    std::vector<PlayHeadSnapshot> log;

    for (int bar = 1; bar <= 1000; ++bar)
    {
        PlayHeadSnapshot s;
        // Integer division holds a tempo for eight bars: bars 8 to 15 have 110 bpm, 16 to 23 have
        // 120, and bar 40 is back at 100.
        s.bpm = 100.0 + (bar / 8 % 5) * 10.0;
        s.timeSigNumerator = bar % 20 < 10 ? 4 : 3;
        s.barNumber = bar;
        s.timeSeconds = bar * 2.0;
        s.ppqPosition = s.ppqOfLastBarStart = bar * 4.0;
        log.push_back (s);
    }

    for (auto _ : state)
    {
        // A new model each time, so every iteration adds the log to an empty song.
        SongModelNonAra song;
        song.AddPlayHeadSnapshots (log);
        benchmark::DoNotOptimize (song.GetBars().data());
    }
}
BENCHMARK (NonAraRebuildFromAThousandBarLog)->Unit (benchmark::kMillisecond);

void NonAraIncreasingLookups (benchmark::State& state)
{
    SongModelNonAra song;
    std::vector<PlayHeadSnapshot> log;

    for (int bar = 1; bar <= 1000; ++bar)
    {
        PlayHeadSnapshot s;
        // Here the tempo differs from one bar to the next, cycling through 100 to 140 bpm.
        s.bpm = 100.0 + (bar % 5) * 10.0;
        s.barNumber = bar;
        s.timeSeconds = bar * 2.0;
        s.ppqPosition = s.ppqOfLastBarStart = bar * 4.0;
        log.push_back (s);
    }

    song.AddPlayHeadSnapshots (log);

    for (auto _ : state)
    {
        double sum = 0.0;

        // About 200 lookups fall in each 2 s bar, some 200,000 in all, which is the item count
        // reported below. Those before 2 s precede the first snapshot.
        for (double t = 0.0; t < 2000.0; t += 0.01)
            sum += song.SecondsToBeats (t);

        benchmark::DoNotOptimize (sum);
    }

    state.SetItemsProcessed (state.iterations() * 200000);
}
BENCHMARK (NonAraIncreasingLookups)->Unit (benchmark::kMillisecond);
} // namespace
