#include "analysis/SpectrogramGaborator.h"
#include "analysis/SpectrogramTask_NonAra.h"
#include "platform/gabor/FftwPlan.h"
#include "platform/gabor/GaborAnalyzer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Run pinned to one core (taskset -c N) for the single-layer figures: the analysis uses one
// thread and FFTW is single-threaded here, so that confines all of the work.

namespace
{
    constexpr double rate = 48000.0;

    /** A drum-like test signal: decaying noise bursts with a low thump, eight a second. */
    float drumLikeSample (int64_t i, juce::uint32 seed)
    {
        const auto t = (double) (i % 6000) / rate;
        auto h = (juce::uint32) i * 2654435761u ^ seed;
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        const auto noise = (double) (h & 0xffff) / 32768.0 - 1.0;
        const auto thump = std::sin (2.0 * 3.141592653589793 * 55.0 * t);
        return (float) (0.6 * std::exp (-t * 25.0) * (0.6 * thump + 0.4 * noise));
    }

    std::vector<float> drumLikeSignal (double seconds)
    {
        std::vector<float> x ((size_t) (seconds * rate));

        for (size_t i = 0; i < x.size(); ++i)
            x[i] = drumLikeSample ((int64_t) i, 1);

        return x;
    }

    /** The kernel's record of this process's peak resident memory, in bytes, and a way to
        start a new record from the current use. */
    int64_t readStatusBytes (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;

        while (std::getline (status, line))
            if (line.rfind (field, 0) == 0)
                return std::stoll (line.substr (std::string (field).size())) * 1024;

        return -1;
    }

    bool resetPeakMemory()
    {
        std::ofstream clear ("/proc/self/clear_refs");
        clear << "5";
        return (bool) clear;
    }

    /** Generates a long stereo drum-like clip on the fly, so that five ten-minute sources cost
        no memory before the tasks read them. */
    struct GeneratedReader  : juce::AudioFormatReader
    {
        GeneratedReader (double seconds, juce::uint32 s) : juce::AudioFormatReader (nullptr, "generated"), seed (s)
        {
            sampleRate = rate;
            numChannels = 2;
            lengthInSamples = (juce::int64) (seconds * rate);
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int count) override
        {
            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    for (int i = 0; i < count; ++i)
                        reinterpret_cast<float*> (dest[c])[offset + i] = drumLikeSample (start + i, seed + (juce::uint32) c);

            return true;
        }

        juce::uint32 seed;
    };
}

// The transform plus the rendering into the picture, as the spectrogram task computes a layer.
// range(0): seconds of 48 kHz audio. Counters: times real time, and the peak memory the
// computation added beyond the signal, against the intensities, the picture and 64 MB.
static void BM_SpectrogramGaboratorCompute (benchmark::State& state)
{
    const auto seconds = (double) state.range (0);
    const auto signal = drumLikeSignal (seconds);
    const auto columns = (int64_t) signal.size() / 512;
    const auto budget = (double) columns * 792.0 * (4.0 + 4.0) + 64.0 * 1024.0 * 1024.0;
    int64_t peakExtra = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto canMeasure = resetPeakMemory();
        const auto before = readStatusBytes ("VmRSS:");
        state.ResumeTiming();

        SpectrogramGaborator layer ("bench|clip.wav:spec", 0xffffffff);
        layer.compute (signal.data(), (int) signal.size(), rate, 108, 512, 440.0, 0.0f, 0xffffffff);
        benchmark::DoNotOptimize (layer.getImage().get());

        state.PauseTiming();

        if (canMeasure)
            peakExtra = std::max (peakExtra, readStatusBytes ("VmHWM:") - before);

        state.ResumeTiming();
    }

    state.counters["xRealTime"] = benchmark::Counter (seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peakExtraMB"] = (double) peakExtra / (1024.0 * 1024.0);
    state.counters["budgetMB"] = budget / (1024.0 * 1024.0);
}
BENCHMARK (BM_SpectrogramGaboratorCompute)->Arg (60)->Arg (600)->Unit (benchmark::kMillisecond)->UseRealTime();

// The yardstick for the figures above, in the same run: a plain Gaussian filter bank of the
// same 792 bands on FFTW3 single precision, with no change of rate. One 2^21-point block
// spectrum (enough for the lowest band's reach) per 1.4 M new samples; each band cut out,
// moved to zero frequency and transformed back with one small inverse FFT, at least
// 4096 points so that it gives a coefficient every 512 samples or closer; magnitudes on the
// 512-sample grid into a rows x columns array. No compression or picture.
static void BM_PlainGaussianFilterbankBaseline (benchmark::State& state)
{
    using namespace zantic::gabor;

    const auto seconds = (double) state.range (0);
    const auto signal = drumLikeSignal (seconds);
    const auto length = (int64_t) signal.size();
    const auto columns = length / 512;
    constexpr int firstBand = 268, endBand = 1060, rows = endBand - firstBand;
    constexpr int n = 1 << 21;

    const analyzer layout (parameters (log_fq_scale (108, 20.0 / rate, 440.0 / rate)));
    const auto sigma = 0.7 * (std::exp2 (1.0 / 108.0) - 1.0);
    const auto reach = std::sqrt (2.0 * std::log (1.0 / 1e-5));
    const auto lowestFf = layout.band_ff (endBand - 1);
    const auto fat = (int) (std::ceil (1.1 * reach / (2.0 * 3.141592653589793 * sigma * lowestFf) / 512.0) * 512.0);
    const auto hop = n - 2 * fat;

    struct Band { int firstBin, lastBin, centreBin, size; std::vector<float> response; const FftwPlan* plan; };
    std::vector<Band> bands ((size_t) rows);
    std::vector<std::unique_ptr<FftwPlan>> plans;
    FftwPlan forward (FftwPlan::Kind::realToComplex, n);

    for (int r = 0; r < rows; ++r)
    {
        auto& b = bands[(size_t) r];
        const auto ff = layout.band_ff (firstBand + r);
        b.firstBin = (int) std::ceil (ff * std::exp (-reach * sigma) * n);
        b.lastBin = (int) std::floor (ff * std::exp (reach * sigma) * n);
        b.centreBin = (int) std::lround (ff * n);
        b.size = 4096;

        while (b.size < 2 * (b.lastBin - b.firstBin + 1))
            b.size *= 2;

        for (int bin = b.firstBin; bin <= b.lastBin; ++bin)
        {
            const auto d = (std::log ((double) bin / n) - std::log (ff)) / sigma;
            b.response.push_back ((float) (std::exp (-0.5 * d * d) / n));
        }

        b.plan = nullptr;

        for (auto& p : plans)
            if (p->getSize() == b.size)
                b.plan = p.get();

        if (b.plan == nullptr)
        {
            plans.push_back (std::make_unique<FftwPlan> (FftwPlan::Kind::complexInverseInPlace, b.size));
            b.plan = plans.back().get();
        }
    }

    FftwBuffer<float> block ((size_t) n);
    FftwBuffer<std::complex<float>> spectrum ((size_t) n / 2 + 1), bandBuffer ((size_t) (1 << 15));
    std::vector<float> intensities ((size_t) rows * (size_t) columns);

    for (auto _ : state)
    {
        for (int64_t blockStart = -fat; blockStart + fat < length; blockStart += hop)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto t = blockStart + i;
                block[(size_t) i] = t >= 0 && t < length ? signal[(size_t) t] : 0.0f;
            }

            forward.realToComplex (block.data(), spectrum.data());

            const auto firstColumn = (blockStart + fat + 511) / 512;
            const auto endColumn = std::min (columns, (blockStart + fat + hop + 511) / 512);

            for (int r = 0; r < rows; ++r)
            {
                const auto& b = bands[(size_t) r];
                auto* buffer = bandBuffer.data();
                std::fill (buffer, buffer + b.size, std::complex<float>());

                for (int bin = b.firstBin; bin <= b.lastBin; ++bin)
                    buffer[(bin - b.centreBin) & (b.size - 1)] = spectrum[(size_t) bin] * b.response[(size_t) (bin - b.firstBin)];

                b.plan->inverseInPlace (buffer);
                const auto step = n / b.size;
                auto* row = intensities.data() + (size_t) r * (size_t) columns;

                for (auto c = firstColumn; c < endColumn; ++c)
                    row[c] = std::abs (buffer[(c * 512 - blockStart) / step]);
            }
        }

        benchmark::DoNotOptimize (intensities.data());
        benchmark::ClobberMemory();
    }

    state.counters["xRealTime"] = benchmark::Counter (seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_PlainGaussianFilterbankBaseline)->Arg (60)->Arg (600)->Unit (benchmark::kMillisecond)->UseRealTime();

// Five non-ARA tasks at once, each on its own ten-minute stereo clip at 48 kHz, as the document
// state may run them: reading, summing, normalising, transform and picture. Counters: times
// real time for the five clips together (wall clock), and the peak memory they added.
static void BM_FiveConcurrentSpectrogramTasks (benchmark::State& state)
{
    const auto seconds = (double) state.range (0);
    int64_t peakExtra = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto canMeasure = resetPeakMemory();
        const auto before = readStatusBytes ("VmRSS:");
        std::vector<std::unique_ptr<SpectrogramTask_NonAra>> tasks;

        for (int i = 0; i < 5; ++i)
        {
            NonAraSpectrogramTask::Settings settings;
            settings.trackKey = "t" + juce::String (i);
            settings.clipFiles = { "/bench/clip" + juce::String (i) + ".wav" };
            settings.name = settings.trackKey;
            tasks.push_back (std::make_unique<SpectrogramTask_NonAra> (settings));

            std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
            readers.push_back (std::make_unique<GeneratedReader> (seconds, (juce::uint32) i));
            tasks.back()->setReaders (std::move (readers));
        }

        state.ResumeTiming();

        for (auto& task : tasks)
            task->startAnalysis();

        for (auto& task : tasks)
            while (! task->isFinished())
                std::this_thread::sleep_for (std::chrono::milliseconds (5));

        state.PauseTiming();

        for (auto& task : tasks)
            if (task->getResults().size() != 1 || task->getResults()[0] == nullptr)
                state.SkipWithError ("a task gave no layer");

        if (canMeasure)
            peakExtra = std::max (peakExtra, readStatusBytes ("VmHWM:") - before);

        tasks.clear();
        state.ResumeTiming();
    }

    state.counters["xRealTime"] = benchmark::Counter (5.0 * seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peakExtraMB"] = (double) peakExtra / (1024.0 * 1024.0);
}
BENCHMARK (BM_FiveConcurrentSpectrogramTasks)->Arg (600)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
