#include "DenseDrumNotes.h"
#include "analysis/DrumModelRuntime.h"
#include "analysis/DrumModelSession.h"
#include "analysis/DrumTranscription.h"
#include "analysis/EmbeddedDrumModel.h"
#include "platform/onnxruntime/InferenceRuntime.h"
#include "playback/SynthFactory.h"
#include "playback/ZanticMultiMidiTrackPlayer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <sys/resource.h>

// The host's audio thread beside an analysis: a dense drum track rendered block by block at
// real-time pace (one 512-sample block every 11.6 ms, as a host's audio callback comes), once
// alone and once while ten minutes of drum audio are transcribed on another thread. Argument:
// the analysis's intra-op threads (0 = the runtime's own settings, as before they were set).
//
//   block_ratio     median block time beside the analysis over the median alone (goal <= 1.03)
//   block_alone_us  median block time alone; block_beside_us the same beside the analysis
//   analysis_x_rt   audio seconds analysed per wall second
//   analysis_cpus   the process's CPU time over wall time while the analysis ran
//
// Run: zantic_bench --benchmark_filter=AnalysisBesideRenderer --benchmark_repetitions=3
// (each repetition analyses ten minutes of audio; "min" and "median" rows summarise them).
//
// Measured 2026-12-16, 8 cores shared with other builds (so the cores were seldom idle), audio
// thread at normal priority and not pinned; two runs of 3 repetitions, the 6 values, min / median:
//   runtime defaults     block_ratio 0.983 / 1.015   analysis median 81.4 x real time (59-104)
//   1 intra-op thread    block_ratio 0.976 / 1.018   analysis median 91.8 x real time (81-121)
//   2 intra-op threads   block_ratio 0.959 / 1.029   analysis median 97.1 x real time (75-111)
// Block alone 89-101 us (median of 2,000 paced blocks); a ten-minute analysis took 5-10 s. The
// spread of block_ratio between runs (cv about 5 %) was as large as the differences between the
// settings on this loaded machine. A second thread gave the analysis about 6 % for a second core
// and the audio thread's median more cost: the plug-in runs one.

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double analysedSeconds = 600.0;

/** The dense drum track, long enough for every block of a run. */
struct DenseTrack
{
    DenseTrack()
    {
        formats.registerBasicFormats();
        const auto notes = makeDenseDrumNotes (1200.0);
        player.prepareToPlay (blockSize, sampleRate);
        auto track = std::make_shared<MidiTrack>();
        track->setSynth (factory.createSynth ("drums"));
        track->setNotes (notes, 0.0);
        player.addTrack ("drums|region", track);
        player.setTrackActive ("drums|region", true);
    }

    /** Renders blocks at real-time pace until `keepGoing` says stop or maxBlocks are done;
        returns each block's duration in microseconds. */
    std::vector<double> play (const std::function<bool()>& keepGoing, int maxBlocks)
    {
        std::vector<double> times;
        times.reserve ((size_t) maxBlocks);
        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();

        while ((int) times.size() < maxBlocks && keepGoing())
        {
            std::this_thread::sleep_until (next);
            const auto start = std::chrono::steady_clock::now();
            out.clear();
            player.followHostPosition (position / sampleRate);
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
            benchmark::DoNotOptimize (out.getReadPointer (0));
            times.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
            position += blockSize;
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
        }

        return times;
    }

    juce::AudioFormatManager formats;
    SynthFactory factory { &formats };
    ZanticMultiMidiTrackPlayer player { &factory };
    juce::AudioBuffer<float> out { 2, blockSize };
    double position = 0.0;
};

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}

/** Ten minutes of a drum loop at 44.1 kHz: decaying bursts of noise on every eighth note. */
std::vector<float> drumAudio()
{
    std::vector<float> samples ((size_t) (analysedSeconds * sampleRate));
    juce::Random random (3);
    const auto eighth = (size_t) (0.25 * sampleRate);

    for (size_t start = 0; start < samples.size(); start += eighth)
        for (size_t i = 0; i < eighth && start + i < samples.size(); ++i)
            samples[start + i] = (random.nextFloat() * 2.0f - 1.0f) * 0.8f * std::exp (-(float) i / 2000.0f);

    return samples;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1.0e-6 + (double) usage.ru_stime.tv_sec
         + usage.ru_stime.tv_usec * 1.0e-6;
}
} // namespace

static void AnalysisBesideRenderer (benchmark::State& state)
{
    BindInferenceRuntime();
    auto& runtime = GetInferenceRuntime();

    if (! runtime.isAvailable() || EmbeddedDrumModel::getData() == nullptr)
        return state.SkipWithError ("no ONNX Runtime or embedded model");

    const auto intraOpThreads = (int) state.range (0);
    DrumModelSession session (runtime, DrumModelSession::expectedDrumModelDigest, intraOpThreads);

    if (! session.LoadDrumModelFromMemory (EmbeddedDrumModel::getData(), EmbeddedDrumModel::getSize()))
        return state.SkipWithError ("the embedded model does not load");

    const auto audio = drumAudio();
    DenseTrack track;

    for (auto _ : state)
    {
        // The same number of blocks alone as fit into the analysis, at most.
        constexpr int maxBlocks = 20000;
        const auto alone = track.play ([] { return true; }, 2000);

        std::atomic<bool> analysing { true };
        double analysisWall = 0.0, analysisCpu = 0.0;
        bool transcribed = false;

        std::thread analysis ([&]
        {
            auto samples = audio;
            AAudioToPitch::OutputResults result;
            const auto cpuBefore = processCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            transcribed = TranscribeDrums (session, samples, DrumTranscriptionParams(), result);
            analysisWall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            analysisCpu = processCpuSeconds() - cpuBefore;
            analysing = false;
        });

        const auto beside = track.play ([&] { return analysing.load(); }, maxBlocks);
        analysis.join();

        if (! transcribed)
            return state.SkipWithError ("the analysis failed");

        const auto aloneUs = median (alone), besideUs = median (beside);
        state.SetIterationTime (analysisWall);
        state.counters["block_ratio"] = aloneUs > 0.0 ? besideUs / aloneUs : 0.0;
        state.counters["block_alone_us"] = aloneUs;
        state.counters["block_beside_us"] = besideUs;
        state.counters["blocks_beside"] = (double) beside.size();
        state.counters["analysis_x_rt"] = analysedSeconds / analysisWall;
        // The paced audio thread adds its own small share to the process's CPU time.
        state.counters["analysis_cpus"] = analysisCpu / analysisWall;
    }
}
BENCHMARK (AnalysisBesideRenderer)
    ->ArgName ("intra_op_threads")->Arg (0)->Arg (1)->Arg (2)
    ->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond)
    ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); });
