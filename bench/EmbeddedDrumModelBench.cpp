#include "analysis/DrumModelRuntime.h"
#include "analysis/DrumModelSession.h"
#include "analysis/EmbeddedDrumModel.h"
#include "platform/onnxruntime/InferenceRuntime.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <sched.h>
#include <sys/resource.h>

namespace
{
    // Quiet noise at about the front end's loudness, padded to whole 512-sample hops.
    std::vector<float> noiseSeconds (double seconds)
    {
        const auto n = ((int) (seconds * 44100.0) + 511) / 512 * 512;
        juce::Random random (11);
        std::vector<float> samples ((size_t) n);

        for (auto& s : samples)
            s = (random.nextFloat() * 2.0f - 1.0f) * 0.08f;

        return samples;
    }

    // Pins the calling thread to its first allowed core for the run. The session runs on that
    // thread alone (one intra-op and one inter-op thread), so the figure is one core's; the
    // whole tool's, from reading to notes, comes from bench/one_core_speed.py.
    struct OneCore
    {
        OneCore()
        {
            sched_getaffinity (0, sizeof (before), &before);
            cpu_set_t one;
            CPU_ZERO (&one);

            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET (c, &before)) { CPU_SET (c, &one); break; }

            sched_setaffinity (0, sizeof (one), &one);
        }

        ~OneCore()  { sched_setaffinity (0, sizeof (before), &before); }

        cpu_set_t before;
    };
}

// The shipped model over a 3-minute input on one core; "x_realtime" is the speed-up over real
// time, "peak_rss_mb" the process's peak resident memory so far (see the 10-minute case).
static void EmbeddedModelInference (benchmark::State& state)
{
    OneCore pin;
    BindInferenceRuntime();
    DrumModelSession session (GetInferenceRuntime(), DrumModelSession::expectedDrumModelDigest, 1);

    if (! session.LoadDrumModelFromMemory (EmbeddedDrumModel::getData(), EmbeddedDrumModel::getSize()))
        return state.SkipWithError ("no ONNX Runtime or model");

    const auto samples = noiseSeconds ((double) state.range (0));

    for (auto _ : state)
    {
        AAudioToPitch::OutputResults result;

        if (! session.RunDrumInference (samples.data(), (int32_t) samples.size(), result))
            return state.SkipWithError ("inference failed");
    }

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    state.counters["x_realtime"] = benchmark::Counter ((double) samples.size() / 44100.0,
                                                       benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_mb"] = (double) usage.ru_maxrss / 1024.0;
}

BENCHMARK (EmbeddedModelInference)->Arg (180)->Arg (600)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
