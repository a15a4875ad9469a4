/*
 * Measures a drum model session in two ways: its speed over a minute of noise, and how soon a
 * running inference returns once it is told to stop. Both load a model fixture from memory through
 * the same helper and feed the session noise from a fixed seed, prepared before the timed loop.
 * The speed case runs on the benchmark's own thread, while the latency case needs a second thread
 * so that Terminate can be called during the run.
 */
#include "analysis/DrumModelRuntime.h"
#include "analysis/DrumModelSession.h"
#include "platform/onnxruntime/InferenceRuntime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
    constexpr int sampleRate = 44100;

    juce::MemoryBlock fixture (const char* name)
    {
        juce::MemoryBlock bytes;
        juce::File (ZANTIC_TEST_FIXTURES).getChildFile ("models").getChildFile (name).loadFileAsData (bytes);
        return bytes;
    }

    // Padded to whole 512-sample hops, as the transcription front end does.
    std::vector<float> noiseSeconds (double seconds)
    {
        // Rounds up to the next multiple of 512: 60 s is 2,646,000 samples, and the integer
        // division gives 5,168 hops, or 2,646,016 samples.
        const auto n = ((int) (seconds * sampleRate) + 511) / 512 * 512;
        juce::Random random (7);
        std::vector<float> samples ((size_t) n);

        for (auto& s : samples)
            s = random.nextFloat() * 2.0f - 1.0f;

        return samples;
    }

    bool load (DrumModelSession& session, const char* name)
    {
        const auto bytes = fixture (name);
        return session.LoadDrumModelFromMemory (bytes.getData(), bytes.getSize());
    }
}

// Inference over 60 s of audio; "x_realtime" is how many times faster than real time it runs.
static void DrumInferenceOverSixtySeconds (benchmark::State& state)
{
    DrumModelSession session;

    if (! load (session, "drum_model_fixture.onnx"))
        return state.SkipWithError ("no ONNX Runtime or model");

    const auto samples = noiseSeconds (60.0);
    double busySeconds = 0.0;

    for (auto _ : state)
    {
        AAudioToPitch::OutputResults result;
        const auto start = std::chrono::steady_clock::now();

        if (! session.RunDrumInference (samples.data(), (int32_t) samples.size(), result))
            return state.SkipWithError ("inference failed");

        // The result is created before the clock starts and destroyed after this line, so neither
        // is counted.
        busySeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    // Total audio over the iterations, from the padded length. Ten iterations that take 20 s in
    // all give about 600 / 20 = 30.
    const auto audioSeconds = (double) samples.size() / sampleRate * (double) state.iterations();
    state.counters["x_realtime"] = busySeconds > 0.0 ? audioSeconds / busySeconds : 0.0;
}
BENCHMARK (DrumInferenceOverSixtySeconds)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (5.0);

// Time from Terminate to the running inference returning. Argument: audio seconds.
static void TerminateLatency (benchmark::State& state, const char* model)
{
    const auto samples = noiseSeconds ((double) state.range (0));

    for (auto _ : state)
    {
        // A new session each time, so no run begins on one that was already terminated.
        DrumModelSession session;

        if (! load (session, model))
            return state.SkipWithError ("no ONNX Runtime or model");

        bool finished = false;
        // The worker holds references to this iteration's locals. The join below must come before
        // finished is read and before they go out of scope.
        std::thread worker ([&]
        {
            AAudioToPitch::OutputResults result;
            finished = session.RunDrumInference (samples.data(), (int32_t) samples.size(), result);
        });

        // Gives the worker time to get into the inference before the clock starts.
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        const auto start = std::chrono::steady_clock::now();
        session.Terminate();
        worker.join();
        const auto stop = std::chrono::steady_clock::now();

        // A completed run means there was nothing left to stop, so the time would not be a
        // latency.
        if (finished)
            return state.SkipWithError ("the run ended before it was terminated");

        // Loading, starting the thread and the 150 ms wait stay out of the reported time.
        state.SetIterationTime (std::chrono::duration<double> (stop - start).count());
    }
}
BENCHMARK_CAPTURE (TerminateLatency, slow_loop, "slow_loop.onnx")->Arg (30)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK_CAPTURE (TerminateLatency, drum_model_fixture, "drum_model_fixture.onnx")->Arg (600)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);
