#include "playback/CaptureAudioProcessor.h"

#include <benchmark/benchmark.h>

// The audio thread's share of a capture: one 512-sample stereo block at 48 kHz into the ring,
// with the writer thread writing the file meanwhile.
static void BM_CapturePushPerBlock (benchmark::State& state)
{
    const auto file = juce::File::createTempFile (".wav");
    CaptureAudioProcessor capture;
    capture.prepare (48000.0, 2);
    capture.startRecording (file);

    juce::AudioBuffer<float> block (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            block.setSample (ch, i, std::sin ((float) i * 0.05f + (float) ch));

    int64_t blocks = 0;

    for (auto _ : state)
    {
        capture.push (block);
        ++blocks;

        // Pushing runs far faster than real time; let the writer catch up so that every timed
        // push copies into the ring instead of meeting a full one.
        if (blocks % 400 == 0)
        {
            state.PauseTiming();
            while (capture.getSamplesInFile() < capture.getSamplesWritten())
                juce::Thread::sleep (1);
            state.ResumeTiming();
        }
    }

    capture.stopRecording();
    file.deleteFile();
    state.counters["realtime_fraction"] = benchmark::Counter ((double) blocks * 512.0 / 48000.0,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["dropped"] = (double) capture.getDroppedSamples();
}
BENCHMARK (BM_CapturePushPerBlock)->Iterations (20000);   // about 40 MB of WAV
