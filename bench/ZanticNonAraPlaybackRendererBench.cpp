#include "playback/ZanticNonAraPlaybackRenderer.h"

#include <benchmark/benchmark.h>

// The audio thread's whole share of a capture: one 512-sample stereo block at 48 kHz through the
// renderer (ring copy, play-head log, audition), the host moving at 120 BPM in 4/4.
static void BM_NonAraCaptureBlock (benchmark::State& state)
{
    juce::MessageManager::getInstance();
    const auto file = juce::File::createTempFile (".wav");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    SynthFactory factory { &formats };
    PitchModel model { juce::ValueTree ("PitchViewer") };
    juce::MidiKeyboardState keyboard;
    PlayHeadState playHead;
    ZanticNonAraPlaybackRenderer renderer { &factory, model, keyboard };
    renderer.prepareToPlay (48000.0, 512, 2);
    renderer.startCapture (file);

    juce::AudioBuffer<float> block (2, 512);
    int64_t blocks = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, std::sin ((float) i * 0.05f + (float) ch));

        const auto seconds = (double) blocks * 512.0 / 48000.0;
        juce::AudioPlayHead::PositionInfo p;
        p.setIsPlaying (true);
        p.setTimeInSeconds (seconds);
        p.setPpqPosition (seconds * 2.0);
        p.setPpqPositionOfLastBarStart (std::floor (seconds * 0.5) * 4.0);
        p.setBpm (120.0);
        p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        const juce::Optional<juce::AudioPlayHead::PositionInfo> position (p);
        playHead.update (position, false);

        // Let the writer catch up now and then, so that the timed blocks meet a ring with room.
        if (blocks % 400 == 399)
            while (renderer.getCaptureProcessor()->getSamplesInFile() < renderer.getCaptureProcessor()->getSamplesWritten())
                juce::Thread::sleep (1);
        state.ResumeTiming();

        renderer.processBlock (block, position, playHead);
        ++blocks;
    }

    const auto result = renderer.stopCapture();
    file.deleteFile();
    state.counters["realtime_fraction"] = benchmark::Counter ((double) blocks * 512.0 / 48000.0,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["dropped_s"] = result.droppedSeconds;
}
BENCHMARK (BM_NonAraCaptureBlock)->Iterations (20000);
