#include "editor/WaveformRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

// Waveform peaks on a ten-minute stereo 48 kHz WAV (16-bit, as captures are written). Each
// benchmark also times a fixed baseline in the same iteration and reports the ratio, so that
// figures from a busy machine can be compared: run with --benchmark_repetitions=5 and quote the
// min and median of the ratios.

namespace
{
    using namespace zantic::waveform;
    using Stopwatch = std::chrono::steady_clock;

    constexpr double rate = 48000.0;
    constexpr double takeSeconds = 600.0;

    double msSince (Stopwatch::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Stopwatch::now() - start).count();
    }

    float drumLikeSample (juce::int64 i, int channel)
    {
        const auto t = (double) (i % 12000) / rate;
        auto h = (juce::uint32) i * 2654435761u ^ (juce::uint32) (channel * 7919);
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        const auto noise = (double) (h & 0xffff) / 32768.0 - 1.0;
        return (float) (0.8 * std::exp (-t * 20.0) * (0.5 * std::sin (2.0 * 3.141592653589793 * 60.0 * t) + 0.5 * noise));
    }

    /** The ten-minute take, written once per process and removed at exit. */
    struct Take
    {
        Take()
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
            juce::AudioBuffer<float> block (2, 65536);
            const auto length = (juce::int64) (takeSeconds * rate);

            for (juce::int64 start = 0; writer != nullptr && start < length; start += block.getNumSamples())
            {
                const auto n = (int) juce::jmin ((juce::int64) block.getNumSamples(), length - start);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        block.setSample (c, i, drumLikeSample (start + i, c));

                writer->writeFromAudioSampleBuffer (block, 0, n);
            }
        }

        ~Take()   { file.deleteFile(); }

        const juce::File file = juce::File::createTempFile ("zantic-waveform-bench.wav");
    };

    const juce::File& takeFile()
    {
        static Take take;
        return take.file;
    }

    /** Reading and decoding the whole file, 32768 samples at a time: what any pass must do. */
    double readWholeFileMs()
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (takeFile()));
        juce::AudioBuffer<float> buffer (2, 32768);
        const auto start = Stopwatch::now();

        for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += 32768)
            reader->read (buffer.getArrayOfWritePointers(), 2, pos, (int) juce::jmin ((juce::int64) 32768, reader->lengthInSamples - pos));

        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        return msSince (start);
    }

    /** A fixed amount of arithmetic: the min and max of one second of stereo audio, repeated. */
    double referenceWorkMs()
    {
        static std::vector<float> second = []
        {
            std::vector<float> v (96000);

            for (size_t i = 0; i < v.size(); ++i)
                v[i] = drumLikeSample ((juce::int64) i, 0);

            return v;
        }();

        const auto start = Stopwatch::now();

        for (int r = 0; r < 10; ++r)
        {
            auto range = juce::FloatVectorOperations::findMinAndMax (second.data(), (int) second.size());
            benchmark::DoNotOptimize (range);
        }

        return msSince (start);
    }

    /** A source over the take with its first pass done, run on the calling thread. */
    std::shared_ptr<Source> completedSource (const std::shared_ptr<Worker>& worker)
    {
        auto source = std::make_shared<Source> (worker, true);
        source->setPendingFile (takeFile().getFullPathName());
        source->setViewerState (1, std::nullopt);

        while (source->useTimeSlice() == 1) {}

        return source;
    }
}

// The whole first pass: opening the file, reading and reducing ten minutes, one slice after
// another on this thread (as the worker would). Counter: ratio to reading the file alone.
static void BM_WaveformFirstPass (benchmark::State& state)
{
    auto worker = std::make_shared<Worker> (false);
    double ratio = 0.0;
    takeFile();

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto baseline = readWholeFileMs();
        auto source = std::make_shared<Source> (worker, true);
        source->setPendingFile (takeFile().getFullPathName());
        source->setViewerState (1, std::nullopt);
        state.ResumeTiming();

        const auto start = Stopwatch::now();

        while (source->useTimeSlice() == 1) {}

        const auto passMs = msSince (start);

        state.PauseTiming();

        if (source->getState().samplesReady != (juce::int64) (takeSeconds * rate))
            state.SkipWithError ("the pass did not cover the take");

        ratio = passMs / baseline;
        source.reset();
        state.ResumeTiming();
    }

    state.counters["xFileRead"] = ratio;
}
BENCHMARK (BM_WaveformFirstPass)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

// readPeaks of the whole take at 1,920 points. Counter: ratio to the reference work.
static void BM_WaveformReadPeaks (benchmark::State& state)
{
    auto worker = std::make_shared<Worker> (false);
    auto source = completedSource (worker);
    DetailRequestHandle handle;
    const auto baseline = referenceWorkMs();
    double total = 0.0;

    for (auto _ : state)
    {
        const auto start = Stopwatch::now();
        auto result = source->readPeaks (handle, 0.0, takeSeconds, 1920);
        total += msSince (start);
        benchmark::DoNotOptimize (result.channels.data());
    }

    state.counters["xReference"] = total / (double) state.iterations() / baseline;
}
BENCHMARK (BM_WaveformReadPeaks)->Unit (benchmark::kMicrosecond)->UseRealTime();

// Renderer::paint of the whole take into a 1920-pixel lane of 200 pixels (stereo), at scale
// range(0). range(1): 1 for a cache miss (a new query and a new mask every time), 0 for a hit
// (the kept mask drawn again). Counters: the ratio to the reference work, and to filling the
// same lane with a colour (the least any paint of it costs), timed in the same iterations.
static void BM_WaveformRendererPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    const auto miss = state.range (1) != 0;
    auto worker = std::make_shared<Worker> (false);
    auto source = completedSource (worker);
    Renderer renderer;
    juce::Image image (juce::Image::ARGB, (int) (1920 * scale), (int) (200 * scale), true);
    const juce::Rectangle<float> area { 0, 0, 1920, 200 };
    const auto baseline = referenceWorkMs();
    double total = 0.0, fillTotal = 0.0;
    int flip = 0;

    for (auto _ : state)
    {
        // Two time ranges a hair apart: every paint of a miss needs a new query.
        const auto end = takeSeconds - (miss && (++flip & 1) != 0 ? 1.0e-6 : 0.0);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white);

        const auto start = Stopwatch::now();
        renderer.paint (g, *source, area, area, 0.0, end);
        total += msSince (start);

        state.PauseTiming();
        const auto fillStart = Stopwatch::now();
        g.fillRect (area);
        fillTotal += msSince (fillStart);
        state.ResumeTiming();
    }

    if (renderer.getNumPoints() != (juce::int64) (1920 * scale))
        state.SkipWithError ("not one point per physical pixel");

    state.counters["xReference"] = total / (double) state.iterations() / baseline;
    state.counters["xLaneFill"] = total / fillTotal;
    state.counters["queries"] = renderer.getNumQueries();
}
BENCHMARK (BM_WaveformRendererPaint)->ArgsProduct ({ { 1, 2 }, { 1, 0 } })->Unit (benchmark::kMicrosecond)->UseRealTime();
// Fifty ten-minute takes open at once on one running worker, each shown zoomed out and zoomed
// in to raw samples over two chunks (half a MiB of detail each, 25 MiB wanted in all). Counters:
// the most peak and detail memory reserved while they compute, in MiB, against the budgets.
static void BM_WaveformFiftyTakes (benchmark::State& state)
{
    const auto mib = 1024.0 * 1024.0;
    double maxPeak = 0.0, maxDetail = 0.0;
    int granted = 0;
    takeFile();

    for (auto _ : state)
    {
        auto worker = std::make_shared<Worker>();
        std::vector<std::shared_ptr<Source>> sources;
        std::vector<std::unique_ptr<Renderer>> overviews, details;
        juce::Image image (juce::Image::ARGB, 1920, 200, true);
        granted = 0;

        for (int i = 0; i < 50; ++i)
        {
            sources.push_back (std::make_shared<Source> (worker, true));
            sources.back()->setPendingFile (takeFile().getFullPathName());
            juce::Graphics g (image);
            overviews.push_back (std::make_unique<Renderer>());
            overviews.back()->paint (g, *sources.back(), { 0, 0, 1920, 200 }, { 0, 0, 1920, 200 }, 0.0, takeSeconds);
        }

        // The worker opens the files of the shown takes; then each is also shown zoomed in.
        while (std::any_of (sources.begin(), sources.end(), [] (auto& s) { return s->hasPendingFile(); }))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        for (int i = 0; i < 50; ++i)
        {
            juce::Graphics g (image);
            const auto t0 = ((i + 1) * 10.0 * 32768.0 - 1000.0) / rate;
            details.push_back (std::make_unique<Renderer>());
            details.back()->paint (g, *sources[(size_t) i], { 0, 0, 1920, 200 }, { 0, 0, 1920, 200 }, t0, t0 + 1920 * 1.5 / rate);
            granted += details.back()->getDetailHandle().getRequest() != nullptr && details.back()->getDetailHandle().getRequest()->granted;
        }

        const auto until = Stopwatch::now() + std::chrono::seconds (3);

        while (Stopwatch::now() < until)
        {
            maxPeak = std::max (maxPeak, (double) GetPeakMemoryBudget().getUsed() / mib);
            maxDetail = std::max (maxDetail, (double) GetDetailMemoryBudget().getUsed() / mib);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        details.clear();
        overviews.clear();
        sources.clear();
        worker.reset();
    }

    state.counters["maxPeakMiB"] = maxPeak;
    state.counters["peakBudgetMiB"] = (double) GetPeakMemoryBudget().getLimit() / mib;
    state.counters["maxDetailMiB"] = maxDetail;
    state.counters["detailBudgetMiB"] = (double) GetDetailMemoryBudget().getLimit() / mib;
    state.counters["grantedDetail"] = granted;
}
BENCHMARK (BM_WaveformFiftyTakes)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
